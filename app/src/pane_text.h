// The source pane's text: the source shown in its own encoding, UTF-8 when its
// bytes are valid UTF-8 and Windows-1252 otherwise; a text longer than the limit
// is shown in part, with a note.
#pragma once

#include <QString>
#include <string_view>

// Whether `bytes` are UTF-8: valid UTF-8 up to the end, where the beginning of a
// sequence cut off by a limit also counts as valid.
bool LooksLikeUtf8(std::string_view bytes);

// `shown` is at most the first `limit` bytes of a text of `size` bytes, decoded
// as UTF-8 when `utf8`, else as Windows-1252.
QString PaneText(std::string_view shown, std::size_t size, qsizetype limit, bool utf8);
