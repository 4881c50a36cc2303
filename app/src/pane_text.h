// The source pane's text as the Qt window shows it (appcore/pane_text.h).
#pragma once

#include <QString>
#include <string_view>

#include "appcore/pane_text.h"

using appcore::LooksLikeUtf8;

// `shown` is at most the first `limit` bytes of a text of `size` bytes, decoded
// as UTF-8 when `utf8`, else as Windows-1252.
QString PaneText(std::string_view shown, std::size_t size, qsizetype limit, bool utf8);
