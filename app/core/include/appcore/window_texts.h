// The windows' own German texts along the flow (choose the planner folder,
// click the file, "Start umwandeln"): the hint under the buttons at each step,
// the questions, and the summary after a conversion. UTF-8; names are passed
// as they are and quoted here („name“).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appcore/main_window_core.h"

namespace appcore {

// A name or path as the window's messages quote it: „name“ (QuotedText).
std::string QuotedName(std::string_view name);
// `n` with the German thousands separator: "100.000" (NumberText).
std::string GermanNumber(std::int64_t n);

// The hints, step by step. `name` is a file's name, `folder` and `book` paths.
std::string HintAtStart(bool planner_chosen);
std::string HintClickFile();
std::string HintChooseFileInList();
std::string HintChosenWithoutPlanner(std::string_view name);
std::string HintNotPreparedChoosePlanner(std::string_view name);
std::string HintNotProgMov(std::string_view folder);
std::string HintPlannerFound(std::string_view folder);
std::string HintPlannersFound(int count);
std::string HintLoading(std::string_view name);
std::string HintDialectNotChosen(std::string_view name);
// `members`: the files of a ZIP that go into the book, in their order.
std::string HintReady(std::string_view name, std::string_view book,
                      const std::vector<std::string>& members = {});
// Not prepared, with the first line of the message that says why.
std::string HintNotPreparedBecause(std::string_view name, std::string_view why);
std::string HintConverting(std::string_view name);
std::string HintCancelling();
// Not converted, with the first line of the message that says why; a
// `damaged` file is downloaded again rather than clicked again.
std::string HintNotConvertedBecause(std::string_view name, std::string_view why, bool damaged);
std::string HintDone(std::string_view name);
// Finished, but rows were refused.
std::string HintDoneWithRowsRefused(std::string_view name);

// The progress text during and after a conversion: "12.345 von 100.000 Caches".
std::string ProgressText(std::int64_t position, std::int64_t total);

// Questions and refusals of the window.
std::string DialectQuestion(std::string_view name);
// `mixed`: its waypoints point to both kinds of site; otherwise the header's
// link names no known site (`letter`: the first letter of the one it names).
std::string DialectQuestionDetail(std::string_view letter, bool mixed);
std::string NotProgMovQuestion(std::string_view folder);
std::string NotProgMovQuestionDetail();
inline constexpr char kConvertingOnClose[] =
    "Die Umwandlung läuft noch. Abbrechen und travoxa beenden?";
inline constexpr char kConvertingOnCloseDetail[] =
    "Beim Abbrechen bleibt das bisherige Adressbuch unverändert.";

// The check box of a ZIP file's additional waypoints ("-wpts": parking,
// stages), on by default (ConverterCore::SetCachesOnly when off), and its
// tool tip.
inline constexpr char kAdditionalWaypointsLabel[] =
    "Zusatzwegpunkte (Parkplätze, Stationen) aufnehmen";
inline constexpr char kAdditionalWaypointsTip[] =
    "Bei einer ZIP-Datei (Pocket Query) auch die Datei „…-wpts.gpx“ mit Parkplätzen, Stationen "
    "und Startpunkten in dasselbe Adressbuch aufnehmen";

// The message after a finished conversion: the outcome's `message`, then
// what was written where (`caches` when every row was written), then where
// the route planner shows it.
std::string ConversionSummary(std::string_view message, bool every_row, std::int64_t caches,
                              std::string_view book, std::string_view book_name);

}  // namespace appcore
