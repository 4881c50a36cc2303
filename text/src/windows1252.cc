/*
 * Maps between Windows-1252 bytes and Unicode with one 32-entry table for the bytes 80 to 9F;
 * every other byte is the code point of the same value, as in Latin-1. The converters to UTF-16
 * and UTF-8, and the one from UTF-8, are all built on these two single-character mappings.
 */
#include "text/windows1252.h"

#include <array>

#include "text/utf8.h"

namespace text {

namespace {

// Code points of the bytes 80-9F; the five unassigned bytes map to the C1
// controls of the same value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char16_t Windows1252ToUnicode(unsigned char byte) {
  // Example: the byte 80 reads kHigh[0], U+20AC, while the byte E9 stays U+00E9.
  return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
}

char UnicodeToWindows1252(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF))
    return static_cast<char>(code_point);
  // For the rest a linear search of the 32 entries; the C1 controls listed there, such as U+0081,
  // are found too, so the five unassigned bytes come back unchanged.
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == code_point) return static_cast<char>(0x80 + i);
  return '?';
}

std::u16string Windows1252ToUtf16(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    out[i] = Windows1252ToUnicode(static_cast<unsigned char>(bytes[i]));
  return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Runs of ASCII bytes are copied as they are.
  for (std::size_t i = 0; i < bytes.size();) {
    // run is where the ASCII run that starts at i ends; the byte at run, if there is one, is
    // beyond ASCII and becomes two or three UTF-8 bytes.
    const std::size_t run = i + AsciiPrefixLength(bytes.substr(i));
    out.append(bytes.data() + i, run - i);
    if (run == bytes.size()) break;
    AppendUtf8(out, Windows1252ToUnicode(static_cast<unsigned char>(bytes[run])));
    i = run + 1;
  }
  return out;
}

std::string Utf8ToWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::optional<Utf8Char> c = DecodeUtf8(utf8.substr(i));
    // Each ill-formed byte gives its own '?', so a three-byte sequence cut off after E2 82 gives
    // two.
    if (!c) {
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(UnicodeToWindows1252(c->code_point));
    i += c->length;
  }
  return out;
}

}  // namespace text
