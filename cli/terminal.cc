/*
 * Supplies the run's texts and output on stderr. The language is looked up once and reused by Say
 * and SayCount. ProgressBar redraws one line with a carriage return, moving only forward within a
 * phase, and pads with spaces to erase a longer earlier drawing. BeginPhase resets the drawn
 * percentage, so the next phase can start again at 0.
 */
#include "terminal.h"

#include <cstdio>
#include <string>

#include "platform/system.h"
#include "text/windows1252.h"

namespace travoxa::cli {

appcore::Language Language() {
  // Set on the first call only; later changes to the environment are not seen.
  static const appcore::Language language = appcore::LanguageFromEnvironment();
  return language;
}

std::string Say(appcore::Text text, std::initializer_list<std::string_view> args) {
  return appcore::Message(Language(), text, args);
}

std::string SayCount(std::int64_t n, appcore::Text one, appcore::Text many) {
  return appcore::CountText(Language(), n, one, many);
}

int UsageError(std::string_view command, std::string_view message) {
  const std::string text = Say(appcore::Text::kUsageError, {command, message});
  std::fprintf(stderr, "%s\n", text.c_str());
  return 2;
}

void PrintMessage(std::string_view windows1252) {
  PrintUtf8Message(text::Windows1252ToUtf8(windows1252));
}

void PrintUtf8Message(std::string_view utf8) {
  if (utf8.empty()) return;
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fputc('\n', stderr);
}

int ProgressPercent(std::int64_t position, std::int64_t maximum) {
  if (maximum <= 0 || position <= 0) return 0;
  if (position >= maximum) return 100;
  // Position 50 of 200 gives 25. The division truncates, so 199 of 200 gives 99.
  return static_cast<int>(position * 100 / maximum);
}

std::string ProgressLine(std::string_view phase, int percent) {
  constexpr int kWidth = 40;
  percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  // 42 % fills 16 of the 40 cells (1680 / 100, truncated).
  const int filled = percent * kWidth / 100;
  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kWidth - filled), ' ');
  char number[8];
  std::snprintf(number, sizeof number, "] %3d%%", percent);
  line += number;
  if (!phase.empty()) line.append(" ").append(phase);
  return line;
}

ProgressBar::ProgressBar(bool wanted) : enabled_(wanted && platform::IsTerminal(stderr)) {}

ProgressBar::~ProgressBar() { Clear(); }

void ProgressBar::BeginPhase(std::string phase) {
  phase_ = std::move(phase);
  maximum_ = 0;
  percent_ = -1;
}

void ProgressBar::SetMaximum(std::int32_t maximum) { maximum_ = maximum; }

void ProgressBar::SetPosition(std::int32_t position) {
  if (maximum_ <= 0) return;
  Draw(ProgressPercent(position, maximum_));
}

void ProgressBar::Finish() { Draw(100); }

void ProgressBar::Draw(int percent) {
  // Equal or lower percentages are skipped, so a position falling back to 0 draws nothing.
  if (!enabled_ || percent <= percent_) return;
  percent_ = percent;
  const std::string line = ProgressLine(phase_, percent);
  // Columns, not bytes: the phase may hold UTF-8 letters.
  std::size_t width = 0;
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), which is one per code
  // point.
  for (const char c : line) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  // Spaces cover the rest of a wider earlier line. The recorded width includes them, so Clear
  // blanks all of it.
  const std::size_t pad = drawn_width_ > width ? drawn_width_ - width : 0;
  std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
  std::fflush(stderr);
  drawn_width_ = width + pad;
}

void ProgressBar::Clear() {
  if (drawn_width_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_width_), "");
  std::fflush(stderr);
  drawn_width_ = 0;
}

}  // namespace travoxa::cli
