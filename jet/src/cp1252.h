// Windows-1252 <-> Unicode for the edges of the engine where Jet stores
// UCS-2 (text columns, names, the password): one shared table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jet::cp1252 {

// Unicode code points of bytes 0x80..0x9F; 0 where Windows-1252 has no
// character (those bytes map to the same code point, as Windows does).
inline constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

inline char16_t ToUnicode(uint8_t byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
}

// The Windows-1252 byte of a code point, or '?' when it has none.
inline char FromUnicode(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// UCS-2LE bytes of a Windows-1252 text.
inline std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char ch : text) out.push_back(ToUnicode(static_cast<uint8_t>(ch)));
  return out;
}

// Reads n UCS-2LE characters (surrogate pairs become '?').
inline std::string FromUcs2(const uint8_t* p, size_t chars) {
  std::string out;
  out.reserve(chars);
  for (size_t i = 0; i < chars; ++i) {
    char16_t c = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < chars) ++i;
    out.push_back(FromUnicode(c));
  }
  return out;
}

}  // namespace jet::cp1252
