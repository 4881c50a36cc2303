/*
 * Writes engine messages to stderr as UTF-8. When stderr is a terminal, it also draws a 40-cell
 * progress bar there, redrawing the same line whenever the whole-number percentage changes.
 */
#include "terminal.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace travoxa::cli {

namespace {

// Code points of the Windows-1252 bytes 80-9F; undefined bytes keep their value.
constexpr char16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

std::string ToUtf8(std::string_view text) {
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes below 0x80 stay as they are, 0x80 to 0x9F go through the table, and the rest are their
    // own code point. Each result fits in 16 bits, so at most three bytes are written.
    const char32_t cp = c < 0x80 ? c : (c < 0xA0 ? kHigh[c - 0x80] : c);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // Two-byte form: 0xE9 gives C3 A9.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace

void PrintMessage(std::string_view windows1252) {
  const std::string line = ToUtf8(windows1252) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

ProgressBar::ProgressBar() : enabled_(isatty(STDERR_FILENO) != 0) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::SetMaximum(std::int32_t maximum) {
  maximum_ = maximum;
  // A new maximum forgets the last percentage, so the next position draws even when its percentage
  // is the same.
  percent_ = -1;
}

void ProgressBar::SetPosition(std::int32_t position) {
  if (!enabled_ || maximum_ <= 0) return;
  const int percent = static_cast<int>(static_cast<std::int64_t>(position) * 100 / maximum_);
  if (percent == percent_) return;
  percent_ = percent;
  const int filled = percent * 40 / 100;
  // Prints the first `filled` characters of the 40 hashes, then pads with spaces to 40 cells.
  std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
               40 - filled, "", percent);
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Clear() {
  if (!drawn_) return;
  // 48 spaces cover the 47 columns that a bar of up to 100 % takes.
  std::fprintf(stderr, "\r%*s\r", 48, "");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace travoxa::cli
