// UTF-16 and its subset UCS-2 (one unit per character, as Jet stores texts):
// units from and to bytes of either order, and the conversions to UTF-8 and
// Windows-1252.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace text {

enum class ByteOrder { kLittleEndian, kBigEndian };

// The byte order mark at the front of `bytes` (FF FE little-endian, FE FF
// big-endian), or false when there is none.
bool HasUtf16ByteOrderMark(std::string_view bytes, ByteOrder* order);

// The units of `bytes` read in `order`; an odd last byte becomes U+FFFD.
std::u16string Utf16FromBytes(std::string_view bytes, ByteOrder order);
std::u16string Utf16FromBytes(const std::uint8_t* bytes, std::size_t size, ByteOrder order);

// The little-endian bytes of the units.
std::vector<std::uint8_t> Utf16LeBytes(std::u16string_view units);

// UTF-16 as UTF-8: surrogate pairs become one character, an unpaired
// surrogate becomes U+FFFD. The second form reads the units from `bytes` in
// `order` (an odd last byte becomes U+FFFD), without a copy of the units.
std::string Utf16ToUtf8(std::u16string_view units);
std::string Utf16ToUtf8(std::string_view bytes, ByteOrder order);

// UTF-8 as UTF-16: characters beyond U+FFFF become surrogate pairs, every
// byte outside a well-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// The same units written to out, which has room for utf8.size() units (no
// text needs more); returns how many were written. For callers that convert
// many short texts into room of their own.
std::size_t Utf8ToUtf16(std::string_view utf8, char16_t* out);

// UTF-16 as Windows-1252: one byte per character, "?" where the code page has
// none (a surrogate pair, or an unpaired surrogate, gives one "?").
std::string Utf16ToWindows1252(std::u16string_view units);

// The same for `units` little-endian units at `bytes` (Jet's stored texts).
std::string Utf16LeToWindows1252(const std::uint8_t* bytes, std::size_t units);

}  // namespace text
