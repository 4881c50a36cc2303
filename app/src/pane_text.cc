#include "pane_text.h"

#include "text/windows1252.h"

QString PaneText(std::string_view shown, std::size_t total, qsizetype limit) {
  const auto size = static_cast<qsizetype>(total);
  if (size <= limit) return QString::fromStdU16String(text::Windows1252ToUtf16(shown));
  // Cut at the end of a line, so that the last line shown is whole.
  shown = shown.substr(0, static_cast<std::size_t>(limit));
  const std::size_t line_end = shown.find_last_of("\r\n");
  if (line_end != std::string_view::npos && line_end > 0) shown = shown.substr(0, line_end + 1);
  QString text = QString::fromStdU16String(text::Windows1252ToUtf16(shown));
  text += QStringLiteral(
              "\n[Die Datei ist zu groß, um sie ganz anzuzeigen: gezeigt werden die ersten %1 "
              "von %2 Bytes. Umgewandelt wird die ganze Datei.]")
              .arg(static_cast<qsizetype>(shown.size()))
              .arg(size);
  return text;
}
