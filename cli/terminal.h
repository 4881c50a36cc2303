// Output helpers of the command line: messages on stderr (Windows-1252
// engine texts shown as UTF-8) and a progress bar for terminals.
#pragma once

#include <cstdint>
#include <string_view>

namespace travoxa::cli {

// Writes one line to stderr, converting the Windows-1252 text to UTF-8.
void PrintMessage(std::string_view windows1252);
// Writes one line of UTF-8 text to stderr (nothing for an empty text).
void PrintUtf8Message(std::string_view utf8);

// A one-line progress bar on stderr, drawn only when stderr is a terminal
// and only when its percentage changes.
class ProgressBar {
 public:
  ProgressBar();
  ~ProgressBar();
  void SetMaximum(std::int32_t maximum);
  void SetPosition(std::int32_t position);
  void Clear();

 private:
  bool enabled_;
  bool drawn_ = false;
  std::int32_t maximum_ = 0;
  int percent_ = -1;
};

}  // namespace travoxa::cli
