/*
 * Hands the core's UTF-16 pane text to Qt as a QString.
 */
#include "pane_text.h"

QString PaneText(std::string_view shown, std::size_t total, qsizetype limit, bool utf8) {
  return QString::fromStdU16String(
      appcore::PaneText(shown, total, static_cast<std::size_t>(limit), utf8));
}
