#include "commands.h"

#include <array>

#include "jet/database.h"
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

std::string EngineErrorText(const jet::JetError& error) {
  appcore::Reason reason = appcore::Reason::kNone;
  if (error.hresult() == jet::kJournalNotAFileResult) reason = appcore::Reason::kForeignJournal;
  if (error.hresult() == jet::kJournalOwnerResult) reason = appcore::Reason::kForeignJournalOwner;
  if (reason == appcore::Reason::kNone || error.file().empty()) return error.description();
  return appcore::OutcomeMessage(Language(),
                                 appcore::Outcome::Error(error.description())
                                     .Because(reason, error.file(), error.description()),
                                 appcore::Front::kCommandLine);
}

}  // namespace travoxa::cli
