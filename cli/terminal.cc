#include "terminal.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "text/windows1252.h"

namespace travoxa::cli {

void PrintMessage(std::string_view windows1252) {
  PrintUtf8Message(text::Windows1252ToUtf8(windows1252));
}

void PrintUtf8Message(std::string_view utf8) {
  if (utf8.empty()) return;
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fputc('\n', stderr);
}

ProgressBar::ProgressBar() : enabled_(isatty(STDERR_FILENO) != 0) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::SetMaximum(std::int32_t maximum) {
  maximum_ = maximum;
  percent_ = -1;
}

void ProgressBar::SetPosition(std::int32_t position) {
  if (!enabled_ || maximum_ <= 0) return;
  const int percent = static_cast<int>(static_cast<std::int64_t>(position) * 100 / maximum_);
  if (percent == percent_) return;
  percent_ = percent;
  const int filled = percent * 40 / 100;
  std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
               40 - filled, "", percent);
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Clear() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r%*s\r", 48, "");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace travoxa::cli
