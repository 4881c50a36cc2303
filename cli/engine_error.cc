/*
 * Turns an engine error into the command line's text: two journal result codes map to a reason,
 * and only when there is both a reason and a file is the message worded by OutcomeMessage in the
 * run's language. Otherwise the engine's description is returned unchanged.
 */
#include "engine_error.h"

#include "appcore/messages.h"
#include "terminal.h"

namespace travoxa::cli {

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
