// Output helpers of the command line: the texts of this run's language,
// messages on stderr (Windows-1252 engine texts shown as UTF-8) and a
// progress bar for terminals.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "appcore/messages.h"

namespace travoxa::cli {

// The language of this run, from the locale variables (appcore/messages.h).
appcore::Language Language();
// A text of the catalog in this run's language.
std::string Say(appcore::Text text, std::initializer_list<std::string_view> args = {});
// "1 Cache", "2 Caches" in this run's language.
std::string SayCount(std::int64_t n, appcore::Text one, appcore::Text many);
// Prints a usage error of `command` on stderr; returns the exit code of
// wrong usage (2).
int UsageError(std::string_view command, std::string_view message);

// Writes one line to stderr, converting the Windows-1252 text to UTF-8.
void PrintMessage(std::string_view windows1252);
// Writes one line of UTF-8 text to stderr (nothing for an empty text).
void PrintUtf8Message(std::string_view utf8);

// The percentage of `position` in 0..`maximum`, held within 0..100 (the
// core's positions run past the maximum while the book is prepared; a
// maximum of 0 or less has no progress: 0).
int ProgressPercent(std::int64_t position, std::int64_t maximum);

// One drawing of the bar, without the carriage return that puts it over the
// last one: "[#####...     ]  42% phase". `percent` is held within 0..100.
std::string ProgressLine(std::string_view phase, int percent);

// A one-line progress bar on stderr, drawn only when stderr is a terminal
// (and not switched off) and only when what it shows changes. Each phase
// (reading, converting) runs from 0 to 100 % and never goes back: the core
// returns its position to 0 when a step ends, which a terminal would show as
// a jump back.
class ProgressBar {
 public:
  explicit ProgressBar(bool wanted = true);
  ~ProgressBar();
  // Starts a phase named `phase` at 0 %.
  void BeginPhase(std::string phase);
  void SetMaximum(std::int32_t maximum);
  void SetPosition(std::int32_t position);
  // The phase came to its end: 100 %.
  void Finish();
  void Clear();

 private:
  void Draw(int percent);

  bool enabled_;
  std::string phase_;
  std::size_t drawn_width_ = 0;  // columns of the line on the terminal; 0: none
  std::int32_t maximum_ = 0;
  int percent_ = -1;
};

}  // namespace travoxa::cli
