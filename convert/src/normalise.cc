#include "convert/normalise.h"

#include <array>
#include <bitset>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "text/case.h"
#include "text/utf8.h"
#include "text/windows1252.h"

namespace travoxa {

namespace {

// First match at or after `from`, or npos.
std::size_t FindMatch(std::string_view text, std::string_view search, bool ignore_case,
                      std::size_t from) {
  // Candidates start with the searched text's first byte when it has no case.
  const bool by_first = !ignore_case || text::IsCaseless(search[0]);
  for (std::size_t i = from; i + search.size() <= text.size(); ++i) {
    if (by_first) {
      i = text.find(search[0], i);
      if (i == std::string_view::npos || i + search.size() > text.size()) break;
    }
    const std::string_view here = text.substr(i, search.size());
    if (ignore_case ? text::EqualIgnoringCase(here, search) : here == search) return i;
  }
  return std::string_view::npos;
}

// Replaces every match in `text`; leaves it untouched (no copy) when there
// is none. True when it replaced one. The result is built in `scratch`,
// which then trades places (and capacity) with `text`.
bool ReplaceAllInPlace(std::string& text, std::string_view search, std::string_view replacement,
                       bool ignore_case, std::string& scratch) {
  if (search.empty()) return false;
  std::size_t at = FindMatch(text, search, ignore_case, 0);
  if (at == std::string_view::npos) return false;
  std::string& out = scratch;
  out.clear();
  std::size_t done = 0;
  while (at != std::string_view::npos) {
    out.append(text, done, at - done);
    out.append(replacement);
    done = at + search.size();
    at = FindMatch(text, search, ignore_case, done);
  }
  out.append(text, done);
  text.swap(out);
  return true;
}

struct Row {
  std::string_view search;
  std::string_view replacement;
  bool exact;  // compare bytes exactly (the UTF-8 rows)
};

using namespace std::string_view_literals;

// Rows 1 to 53; row 0 (apostrophe removed) runs before them in the
// apostrophe-removing variant.
constexpr std::array<Row, 53> kRows = {{
    {"\xC3\xBC"sv, "\xFC"sv, true}, {"\xC3\xB6"sv, "\xF6"sv, true}, {"\xC3\xA4"sv, "\xE4"sv, true},
    {"\xC3\x9F"sv, "\xDF"sv, true}, {"\xC3\x9C"sv, "\xDC"sv, true}, {"&amp;"sv, "&"sv, false},
    {"&quot;"sv, "\xB4"sv, false},  {"&#228;"sv, "\xE4"sv, false},  {"&#252;"sv, "\xFC"sv, false},
    {"&#246;"sv, "\xF6"sv, false},  {"&#223;"sv, "\xDF"sv, false},  {"&amp;"sv, "&"sv, false},
    {"&quot;"sv, "\xB4"sv, false},  {"&#169;"sv, "\xA9"sv, false},  {"&#180;"sv, "`"sv, false},
    {"&#233;"sv, "\xE9"sv, false},  {"&#224;"sv, "\xE0"sv, false},  {"&#220;"sv, "\xDC"sv, false},
    {"&#196;"sv, "\xC4"sv, false},  {"&#174;"sv, "\xAE"sv, false},  {"&#176;"sv, "\xB0"sv, false},
    {"&#178;"sv, "\xB2"sv, false},  {"&#214;"sv, "\xD6"sv, false},  {"&#231;"sv, "\xE7"sv, false},
    {"&#232;"sv, "\xE8"sv, false},  {"&#181;"sv, "\xB5"sv, false},  {"&#240;"sv, "\xF0"sv, false},
    {"&#243;"sv, "\xF3"sv, false},  {"&#225;"sv, "\xE1"sv, false},  {"&#237;"sv, "\xED"sv, false},
    {"&#216;"sv, "\xD8"sv, false},  {"&#229;"sv, "\xE5"sv, false},  {"&#230;"sv, "\xE6"sv, false},
    {"&#248;"sv, "\xF8"sv, false},  {"&#186;"sv, "\xBA"sv, false},  {"&#197;"sv, "\xC5"sv, false},
    {"&#236;"sv, "\xEC"sv, false},  {"&#238;"sv, "\xEE"sv, false},  {"&#193;"sv, "\xC1"sv, false},
    {"&#241;"sv, "\xF1"sv, false},  {"&#250;"sv, "\xFA"sv, false},  {"&#192;"sv, "\xC0"sv, false},
    {"&#239;"sv, "\xEF"sv, false},  {"&#211;"sv, "\xD3"sv, false},  {"&#179;"sv, "\xB3"sv, false},
    {"&#187;"sv, ">>"sv, false},    {"&#171;"sv, "<<"sv, false},    {"&#251;"sv, "\xFB"sv, false},
    {"&auml;"sv, "\xE4"sv, false},  {"'"sv, "\xB4"sv, false},       {"&ouml;"sv, "\xF6"sv, false},
    {"&szlig;"sv, "\xDF"sv, false}, {"&uuml;"sv, "\xFC"sv, false},
}};

// The entity rows' second bytes in upper case (all ASCII, where the code
// page's upper case is the ASCII one).
constexpr std::array<bool, 256> kEntitySeconds = [] {
  std::array<bool, 256> seconds{};
  for (const Row& row : kRows) {
    if (row.exact || row.search.size() < 2 || row.search[0] != '&') continue;
    char c = row.search[1];
    if (static_cast<unsigned char>(c) >= 0x80) throw "an entity row's second byte is not ASCII";
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    seconds[static_cast<unsigned char>(c)] = true;
  }
  return seconds;
}();

// The bytes the other rows need in the name: an exact row's first byte, a
// one-byte row's byte (never a letter, so without a case). A name holding
// none of them and no entity is past every row that is left.
constexpr std::array<bool, 256> kLeadBytes = [] {
  std::array<bool, 256> leads{};
  for (const Row& row : kRows) {
    const char c = row.search[0];
    if (!row.exact && row.search.size() >= 2 && c == '&') continue;
    if (!row.exact && (row.search.size() != 1 || static_cast<unsigned char>(c) >= 0x80 ||
                       (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
      throw "a row is neither exact, an entity nor a caseless byte";
    leads[static_cast<unsigned char>(c)] = true;
  }
  return leads;
}();

// HTML 4 names of the code points A0 to FF, in order.
constexpr std::array<std::string_view, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

constexpr std::array<std::pair<std::string_view, char16_t>, 29> kOtherNames = {{
    {"quot", 0x22},     {"amp", 0x26},      {"lt", 0x3C},       {"gt", 0x3E},
    {"apos", 0x27},     {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},
    {"scaron", 0x161},  {"Yuml", 0x178},    {"fnof", 0x192},    {"circ", 0x2C6},
    {"tilde", 0x2DC},   {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},
    {"rsquo", 0x2019},  {"sbquo", 0x201A},  {"ldquo", 0x201C},  {"rdquo", 0x201D},
    {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022},
    {"hellip", 0x2026}, {"permil", 0x2030}, {"lsaquo", 0x2039}, {"rsaquo", 0x203A},
    {"euro", 0x20AC},
}};

// Code point of a named reference, or -1.
long NamedReference(std::string_view name) {
  for (std::size_t i = 0; i < kLatin1Names.size(); ++i)
    if (kLatin1Names[i] == name) return static_cast<long>(0xA0 + i);
  for (const auto& [n, cp] : kOtherNames)
    if (n == name) return cp;
  if (name == "trade") return 0x2122;
  return -1;
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A reference starting at text[i] == '&': its code point and length, or -1.
long Reference(std::string_view text, std::size_t i, std::size_t& length) {
  const std::size_t semi = text.find(';', i + 1);
  if (semi == std::string_view::npos || semi - i > 12) return -1;
  const std::string_view body = text.substr(i + 1, semi - i - 1);
  length = semi - i + 1;
  if (body.size() >= 2 && body[0] == '#') {
    long value = 0;
    if (body[1] == 'x' || body[1] == 'X') {
      if (body.size() < 3) return -1;
      for (char c : body.substr(2)) {
        if (!IsHex(c)) return -1;
        value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        if (value > 0x10FFFF) return -1;
      }
    } else {
      for (char c : body.substr(1)) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        if (value > 0x10FFFF) return -1;
      }
    }
    return value;
  }
  return NamedReference(body);
}

// Writes the decoded `text` to `out` (which must not be `text`).
void DecodeRemaining(std::string_view text, NameVariant variant, std::string& out) {
  out.clear();
  out.reserve(text.size());
  // A character left out (an emoji, a symbol) leaves no blank doubled, at the
  // start or at the end of the name: "Höhle 🐉 am See" is "Höhle am See".
  bool left_out = false;
  // Bytes that start no reference and no UTF-8 sequence stay as they are.
  const auto plain = [&](std::size_t i) {
    return text[i] != '&' && static_cast<unsigned char>(text[i]) < 0xC2;
  };
  for (std::size_t i = 0; i < text.size();) {
    if (!left_out && plain(i)) {
      std::size_t end = i + 1;
      while (end < text.size() && plain(end)) ++end;
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    long cp = -1;
    if (c == '&') {
      cp = Reference(text, i, length);
    } else if (c >= 0xC2) {
      if (const std::optional<text::Utf8Char> u = text::DecodeUtf8(text.substr(i))) {
        cp = static_cast<long>(u->code_point);
        length = u->length;
      }
    }
    if (cp < 0) {
      if (left_out && c == ' ' && (out.empty() || out.back() == ' ')) {
        ++i;
        continue;
      }
      out += text[i++];
      left_out = false;
      continue;
    }
    i += length;
    if (cp == '\'') {
      if (variant == NameVariant::kStandard) out += '\xB4';
      left_out = false;
    } else {
      const std::size_t before = out.size();
      text::AppendWindows1252Approximation(out, static_cast<char32_t>(cp));
      left_out = out.size() == before;
    }
  }
  if (left_out && !out.empty() && out.back() == ' ') out.pop_back();
}

// The upper-case form of a byte: ASCII letters without a table.
char UpperOf(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return static_cast<unsigned char>(c) < 0x80 ? c : text::ToUpper(c);
}

bool NeedsWork(std::string_view name) {
  for (char c : name)
    if (c == '&' || c == '\'' || static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

}  // namespace

std::string ReplaceAllIgnoringCase(std::string_view text, std::string_view search,
                                   std::string_view replacement) {
  std::string out(text);
  std::string scratch;
  ReplaceAllInPlace(out, search, replacement, true, scratch);
  return out;
}

std::string NormaliseName(std::string_view name, NameVariant variant) {
  std::string text(name);
  std::string scratch;
  NormaliseNameInPlace(text, variant, scratch);
  return text;
}

void NormaliseNameInPlace(std::string& text, NameVariant variant, std::string& scratch) {
  if (!NeedsWork(text)) return;
  if (variant == NameVariant::kApostropheRemoving) ReplaceAllInPlace(text, "'", "", false, scratch);
  // A row is searched only where the name holds its first two bytes: the
  // exact rows' bytes anywhere, the entity rows' second byte (in upper case)
  // behind an "&". Most names hold few of them; every replacement renews the
  // sets.
  std::bitset<256> present, behind_ampersand;
  bool entities = false;  // an "&" in front of a byte that an entity row has there
  bool leads = false;     // a byte of kLeadBytes
  const auto take_stock = [&] {
    present.reset();
    behind_ampersand.reset();
    entities = false;
    leads = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      present[static_cast<unsigned char>(text[i])] = true;
      leads = leads || kLeadBytes[static_cast<unsigned char>(text[i])];
      if (text[i] == '&' && i + 1 < text.size()) {
        const auto behind = static_cast<unsigned char>(UpperOf(text[i + 1]));
        behind_ampersand[behind] = true;
        entities = entities || kEntitySeconds[behind];
      }
    }
  };
  take_stock();
  for (const Row& row : kRows) {
    if (!entities && !leads) break;
    const auto has = [&](char c) { return present[static_cast<unsigned char>(c)]; };
    bool may_match = true;
    if (row.exact)
      may_match = has(row.search[0]) && (row.search.size() < 2 || has(row.search[1]));
    else if (row.search[0] == '&' && row.search.size() >= 2)
      may_match = entities && behind_ampersand[static_cast<unsigned char>(UpperOf(row.search[1]))];
    else if (row.search.size() == 1 && text::IsCaseless(row.search[0]))
      may_match = has(row.search[0]);
    if (may_match && ReplaceAllInPlace(text, row.search, row.replacement, !row.exact, scratch))
      take_stock();
  }
  DecodeRemaining(text, variant, scratch);
  text.swap(scratch);
}

}  // namespace travoxa
