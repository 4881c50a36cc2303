// The source pane's text: the source shown in its own encoding, UTF-8 when its
// bytes are valid UTF-8 and Windows-1252 otherwise; a text longer than the limit
// is shown in part, with a note. Both windows show this text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace appcore {

// Whether `bytes` are UTF-8: valid UTF-8 up to the end, where the beginning of a
// sequence cut off by a limit also counts as valid.
bool LooksLikeUtf8(std::string_view bytes);

// `shown` is at most the first `limit` bytes of a text of `size` bytes, decoded
// as UTF-8 when `utf8`, else as Windows-1252.
std::u16string PaneText(std::string_view shown, std::size_t size, std::size_t limit, bool utf8);

}  // namespace appcore
