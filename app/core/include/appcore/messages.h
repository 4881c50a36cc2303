// The command line's message catalog: every text travoxa-cli shows of its own
// (help, usage errors, progress phases, summaries, steps), in German and in
// English. One language per run, chosen from the locale variables.
//
// The texts of the conversion itself ("Umwandeln erfolgreich beendet!", the
// warning about rows not written, "Das bisherige Adressbuch bleibt
// unverändert.", the refusals of a click) are the system's own and the
// window's; they come from the core and the engine in German in both
// languages.
//
// A text may hold placeholders "{1}" to "{9}", replaced by Message's
// arguments in order of their number.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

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
  kDialectHint,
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
  kStepPrepared,
  kStepTable,
  kStepTime,
  kDecimalSeparator,
  kSummaryBook,
  kSummaryPrinted,
  kSummaryChecked,
  kSummaryNotConverted,
  kCount,  // not a text: the number of texts
};

// The text in `language` (UTF-8) with its placeholders replaced.
std::string Message(Language language, Text text,
                    std::initializer_list<std::string_view> args = {});
// The text as it stands in the catalog, placeholders and all.
std::string_view CatalogText(Language language, Text text);
// `n` with the text for one or for many: "1 Cache", "2 Caches".
std::string CountText(Language language, std::int64_t n, Text one, Text many);

}  // namespace appcore
