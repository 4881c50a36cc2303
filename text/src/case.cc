#include "text/case.h"

#include <array>

#include "text/utf8.h"
#include "text/windows1252.h"

namespace text {

namespace {

// The Windows-1252 bytes' upper-case forms: the code-point mapping on the
// code page's characters (every capital it gives is in the code page). Made
// on first use, so that it is ready for other files' static initialisers.
const std::array<unsigned char, 256>& UpperTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
      const char16_t unicode = Windows1252ToUnicode(static_cast<unsigned char>(c));
      t[c] = static_cast<unsigned char>(UnicodeToWindows1252(ToUpper(char32_t{unicode})));
    }
    return t;
  }();
  return table;
}

const std::array<bool, 256>& CaselessTable() {
  static const std::array<bool, 256> table = [] {
    // A byte has no case when no other byte has its upper-case form.
    const std::array<unsigned char, 256>& upper = UpperTable();
    std::array<int, 256> sharing{};
    for (const unsigned char u : upper) ++sharing[u];
    std::array<bool, 256> t{};
    for (int x = 0; x < 256; ++x) t[x] = sharing[upper[x]] == 1;
    return t;
  }();
  return table;
}

}  // namespace

char32_t ToUpper(char32_t c) {
  if (c < 0x80) return c >= U'a' && c <= U'z' ? c - 0x20 : c;
  if (c < 0x100) {
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    return c == 0xFF ? char32_t{0x178} : c;
  }
  if (c < 0x180) {
    // Latin Extended-A: pairs of capital and small letter, the capital first
    // on an even code point in two ranges and on an odd one in two others.
    if ((c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
      return c & ~char32_t{1};
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 0 ? c - 1 : c;
    return c;  // dotted and dotless i, kra, n preceded by apostrophe, Y diaeresis, long s
  }
  // Greek.
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3CB) return c - 0x20;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  // Cyrillic.
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

char ToUpper(char c) { return static_cast<char>(UpperTable()[static_cast<unsigned char>(c)]); }

std::string ToUpper(std::string_view s) {
  const std::array<unsigned char, 256>& upper = UpperTable();
  std::string out(s);
  for (char& c : out) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
  return out;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const std::array<unsigned char, 256>& upper = UpperTable();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper[static_cast<unsigned char>(a[i])] != upper[static_cast<unsigned char>(b[i])])
      return false;
  return true;
}

bool IsCaseless(char c) { return CaselessTable()[static_cast<unsigned char>(c)]; }

std::string ToUpperUtf8(std::string_view utf8) {
  std::string out(utf8);
  // ASCII letters in place; the rest from the first byte beyond ASCII on.
  std::size_t i = 0;
  for (; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 0x80) break;
    if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 0x20);
  }
  if (i == out.size()) return out;
  out.resize(i);
  while (i < utf8.size()) {
    const std::optional<Utf8Char> c = DecodeUtf8(utf8.substr(i));
    if (!c) {
      out.push_back(utf8[i++]);
      continue;
    }
    AppendUtf8(out, ToUpper(c->code_point));
    i += c->length;
  }
  return out;
}

bool EqualIgnoringCaseUtf8(std::string_view a, std::string_view b) {
  // Equal ASCII prefixes compare byte by byte; from the first byte beyond
  // ASCII on (a character boundary in both) the upper-case forms decide.
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  for (; i < n; ++i) {
    if (((static_cast<unsigned char>(a[i]) | static_cast<unsigned char>(b[i])) & 0x80) != 0) break;
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  if (i == n) return a.size() == b.size();
  return ToUpperUtf8(a.substr(i)) == ToUpperUtf8(b.substr(i));
}

char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  return true;
}

}  // namespace text
