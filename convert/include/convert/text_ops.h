// The text operations every extraction uses: 1-based positions, with the
// copy and removal rules of the conversion. Texts are Windows-1252 bytes.
// Depends on the standard library only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace travoxa::textops {

// 1-based position of the first occurrence of `needle` in `s`; 0 when absent
// or when `needle` is empty.
std::int64_t Pos(std::string_view needle, std::string_view s);

// `count` bytes of `s` from the 1-based `start`. A start below 1 copies from
// 1; a start beyond the end or a negative count gives an empty text; a count
// past the end stops at the end. The view points into `s`.
std::string_view CopyView(std::string_view s, std::int64_t start, std::int64_t count);
inline std::string Copy(std::string_view s, std::int64_t start, std::int64_t count) {
  return std::string(CopyView(s, start, count));
}

// Removes `count` bytes of `s` from the 1-based `start`. Nothing happens for a
// start below 1 or beyond the end, or a count of 0 or less; a count past the
// end stops at the end.
void Delete(std::string& s, std::int64_t start, std::int64_t count);

// The same removal on a view whose start is always 1: drops the first `count`
// bytes (all of them when `count` exceeds the length, none when it is <= 0).
void DeleteFront(std::string_view& s, std::int64_t count);

}  // namespace travoxa::textops
