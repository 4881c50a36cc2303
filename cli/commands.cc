#include "commands.h"

#include <array>
#include <cstdio>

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

appcore::Language Language() {
  static const appcore::Language language = appcore::LanguageFromEnvironment();
  return language;
}

std::string Say(Text text, std::initializer_list<std::string_view> args) {
  return appcore::Message(Language(), text, args);
}

std::string SayCount(std::int64_t n, Text one, Text many) {
  return appcore::CountText(Language(), n, one, many);
}

int UsageError(std::string_view command, std::string_view message) {
  const std::string text = Say(Text::kUsageError, {command, message});
  std::fprintf(stderr, "%s\n", text.c_str());
  return kExitUsage;
}

}  // namespace travoxa::cli
