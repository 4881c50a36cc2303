#include "text/case.h"

#include <array>

namespace text {

namespace {

constexpr unsigned char Upper(unsigned char c) {
  if (c >= 0x61 && c <= 0x7A) return static_cast<unsigned char>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  switch (c) {
    case 0x9A:
      return 0x8A;
    case 0x9C:
      return 0x8C;
    case 0x9E:
      return 0x8E;
    case 0xFF:
      return 0x9F;
    default:
      return c;
  }
}

constexpr std::array<unsigned char, 256> kUpper = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = Upper(static_cast<unsigned char>(c));
  return table;
}();

constexpr std::array<bool, 256> kCaseless = [] {
  std::array<bool, 256> table{};
  for (int x = 0; x < 256; ++x) {
    table[x] = true;
    for (int y = 0; y < 256; ++y)
      if (y != x && kUpper[y] == kUpper[x]) table[x] = false;
  }
  return table;
}();

}  // namespace

char ToUpper(char c) { return static_cast<char>(kUpper[static_cast<unsigned char>(c)]); }

std::string ToUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToUpper(c);
  return out;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ToUpper(a[i]) != ToUpper(b[i])) return false;
  return true;
}

bool IsCaseless(char c) { return kCaseless[static_cast<unsigned char>(c)]; }

char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  return true;
}

}  // namespace text
