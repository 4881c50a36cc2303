#include "commands.h"

#include <array>

#include "sql_command.h"

namespace travoxa::cli {

std::span<const Command> Commands() {
  static const std::array<Command, 4> kCommands = {{
      {"convert", "convert a GPX file or text database into an address book", kConvertUsage,
       &RunConvert},
      {"list", "print the rows of an address book", kListUsage, &RunList},
      {"sql", "run statements on an Access database", kSqlUsage, &RunSql},
      {"check", "check an Access database for damage", kCheckUsage, &RunCheck},
  }};
  return kCommands;
}

}  // namespace travoxa::cli
