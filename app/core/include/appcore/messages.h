// The command line's message catalog: every text travoxa-cli shows of its own
// (help, usage errors, progress phases, summaries, steps), in German and in
// English. One language per run, chosen from the locale variables.
//
// The messages of an outcome (appcore::Outcome) are worded here from its
// reason, for the window (German) and the command line (either language):
// a sentence that names the cause and the next step, what became of the old
// address book, then the system's or engine's own words in parentheses.
//
// A text may hold placeholders "{1}" to "{9}", replaced by Message's
// arguments in order of their number.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "appcore/main_window_core.h"

namespace appcore {

enum class Language { kGerman, kEnglish };

// The language of a run from the values of LC_ALL, LC_MESSAGES and LANG
// (each may be null): the first one set and not empty decides; German when it
// begins with "de", English otherwise (also when none is set).
Language LanguageOf(const char* lc_all, const char* lc_messages, const char* lang);
// LanguageOf the process's environment.
Language LanguageFromEnvironment();

enum class Text {
  // travoxa-cli and its commands
  kUsageHead,
  kUsageTail,
  kSummaryConvert,
  kSummaryList,
  kSummarySql,
  kSummaryCheck,
  kUnknownCommand,
  kUsageError,
  kConvertUsage,
  kListUsage,
  kSqlUsage,
  kCheckUsage,
  // convert: wrong usage
  kNoFile,
  kPlannerOrDryRun,
  kPrintSqlNeedsDryRun,
  kNameNeedsOneFile,
  kStdinNeedsNameAndKind,
  kUnknownKind,
  kUnknownOption,
  kNeedsValue,
  kKindValues,
  kDialectValues,
  kTodayFormat,
  kQuietOrVerbose,
  kNameEmpty,
  kNameDot,
  kNameSlash,
  kNameControlCharacter,
  kNameWindowsCharacter,
  kNameTrailingBlankOrDot,
  kNameDevice,
  kNameTooLong,
  // sql and check: the password
  kPasswordOnce,
  kPasswordFileTooLong,
  // convert: refusals of its own
  kNotProgMov,
  kStdinUnreadable,
  kOutOfMemory,
  // convert: progress, steps and summaries
  kPhaseReading,
  kPhaseConverting,
  kWaypointOne,
  kWaypointMany,
  kCacheOne,
  kCacheMany,
  kStatementOne,
  kStatementMany,
  kRowWrittenOne,
  kRowWrittenMany,
  kStepRead,
  kStepReadCounted,
  kStepZipMembers,
  kStepPrepared,
  kStepTable,
  kStepTime,
  kDecimalSeparator,
  kSummaryBook,
  kSummaryPrinted,
  kSummaryChecked,
  kSummaryNotConverted,
  // the messages of an outcome, one per reason
  kReasonSuccess,
  kReasonRowsRefused,
  kReasonRowsRefusedFirst,
  kSkippedNotOpencaching,
  kSkippedNotGeocaching,
  kReasonNoPlannerFolder,
  kReasonPlannerFolderMissing,
  kReasonSourceUnreadable,
  kReasonSourceEmpty,
  kReasonNoWaypoints,
  kReasonDialectUnknown,
  kReasonDialectUnknownOption,
  kReasonDialectMixed,
  kReasonDialectMixedOption,
  kReasonNothingConverted,
  kReasonNothingConvertedFirst,
  kReasonNotOpencaching,
  kReasonNotOpencachingOption,
  kReasonNotGeocaching,
  kReasonNotGeocachingOption,
  kReasonNoLineConverted,
  kReasonNoLineConvertedFirst,
  kReasonNoLineInFormat,
  kReasonNoWaypointBehindHeader,
  kReasonNoWaypointBehindHeaderO,
  kReasonBadBookName,
  kReasonSourceInsideBook,
  kReasonTemplateMissing,
  kReasonDiskFull,
  kReasonNoPermission,
  kReasonBookInUse,
  kReasonBookHeldOpen,
  kReasonForeignLockFile,
  kReasonForeignLockOwner,
  kReasonForeignEntry,
  kReasonStagingReplaced,
  kReasonCancelled,
  kReasonNotPrepared,
  kReasonKindChanged,
  kReasonOutOfMemory,
  kReasonConversionError,
  kReasonFileSystem,
  kReasonDatabase,
  kReasonNotASource,
  kReasonZipDamaged,
  kReasonZipMemberDamaged,
  kReasonZipEncrypted,
  kReasonZipMemberTooLarge,
  kReasonZip64,
  kReasonZipMethod,
  kReasonNoGpxMember,
  kReasonNoCacheMember,
  kReasonForeignJournal,
  kReasonForeignJournalOwner,
  kReasonUnexpected,
  kBookKept,
  kBookNoneMade,
  kCount,  // not a text: the number of texts
};

// The text in `language` (UTF-8) with its placeholders replaced.
std::string Message(Language language, Text text,
                    std::initializer_list<std::string_view> args = {});
// The text as it stands in the catalog, placeholders and all.
std::string_view CatalogText(Language language, Text text);
// `n` with the text for one or for many: "1 Cache", "2 Caches".
std::string CountText(Language language, std::int64_t n, Text one, Text many);
// `n` with the language's thousands separator: "100.000", "100,000".
std::string NumberText(Language language, std::int64_t n);
// A file or folder name as the language quotes it: „name“, "name".
std::string QuotedText(Language language, std::string_view name);

// Where a message is shown: the command line names its options (a GPX file
// of an unknown kind: "--dialect g|o"), the window asks instead.
enum class Front { kWindow, kCommandLine };
// The message of `outcome` in `language`, worded from its reason; empty for
// Outcome::None().
std::string OutcomeMessage(Language language, const Outcome& outcome, Front front);

}  // namespace appcore
