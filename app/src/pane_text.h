// The source pane's text: Windows-1252 bytes shown as Unicode through the one
// shared table; a text longer than the limit is shown in part, with a note.
#pragma once

#include <QString>
#include <string_view>

// `shown` is at most the first `limit` bytes of a text of `size` bytes.
QString PaneText(std::string_view shown, std::size_t size, qsizetype limit);
