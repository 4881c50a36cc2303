/*
 * Builds the subcommand table as a function-local static array of four rows, each pairing a name
 * with its summary, usage text and run function; main looks up commands by name in it.
 */
#include "commands.h"

#include <array>

#include "sql_command.h"

namespace travoxa::cli {

using appcore::Text;

std::span<const Command> Commands() {
  static const std::array<Command, 4> kCommands = {{
      {"convert", Text::kSummaryConvert, Text::kConvertUsage, &RunConvert},
      {"list", Text::kSummaryList, Text::kListUsage, &RunList},
      {"sql", Text::kSummarySql, Text::kSqlUsage, &RunSql},
      {"check", Text::kSummaryCheck, Text::kCheckUsage, &RunCheck},
  }};
  return kCommands;
}

}  // namespace travoxa::cli
