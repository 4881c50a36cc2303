#include "text/nfc.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "text/utf8.h"

namespace text {

namespace {

struct Decomposition {
  char32_t character;
  char32_t first;
  char32_t second;  // 0: a singleton, the character is replaced by `first`
  bool composes;    // NFC makes the character again from the pair
};

struct Composition {
  char32_t first;
  char32_t second;
  char32_t character;
};

struct CombiningClass {
  char32_t character;
  std::uint8_t value;
};

#include "nfc_table.inc"

const Decomposition* FindDecomposition(char32_t c) {
  const auto* end = std::end(kDecompositions);
  const auto* it =
      std::lower_bound(std::begin(kDecompositions), end, c,
                       [](const Decomposition& d, char32_t v) { return d.character < v; });
  return it != end && it->character == c ? it : nullptr;
}

std::optional<char32_t> FindComposition(char32_t first, char32_t second) {
  const auto* end = std::end(kCompositions);
  const auto* it =
      std::lower_bound(std::begin(kCompositions), end, std::pair{first, second},
                       [](const Composition& c, const std::pair<char32_t, char32_t>& v) {
                         return c.first != v.first ? c.first < v.first : c.second < v.second;
                       });
  if (it != end && it->first == first && it->second == second) return it->character;
  return std::nullopt;
}

std::uint8_t ClassOf(char32_t c) {
  const auto* end = std::end(kCombiningClasses);
  const auto* it =
      std::lower_bound(std::begin(kCombiningClasses), end, c,
                       [](const CombiningClass& m, char32_t v) { return m.character < v; });
  return it != end && it->character == c ? it->value : 0;
}

// Appends the full canonical decomposition of `c`.
void Decompose(char32_t c, std::vector<char32_t>& out) {
  const Decomposition* d = FindDecomposition(c);
  if (d == nullptr) {
    out.push_back(c);
    return;
  }
  Decompose(d->first, out);
  if (d->second != 0) Decompose(d->second, out);
}

}  // namespace

std::string ComposeNfc(std::string_view utf8) {
  std::size_t ascii = AsciiPrefixLength(utf8);
  if (ascii == utf8.size()) return std::string(utf8);
  // The last ASCII letter may be the base of the marks that follow it.
  if (ascii > 0) --ascii;
  std::vector<char32_t> chars;
  for (std::string_view rest = utf8.substr(ascii); !rest.empty();) {
    const std::optional<Utf8Char> c = DecodeUtf8(rest);
    if (!c) return std::string(utf8);
    Decompose(c->code_point, chars);
    rest.remove_prefix(c->length);
  }
  // Combining marks in canonical order: each run of marks sorted by class, stably.
  for (std::size_t i = 0; i < chars.size();) {
    if (ClassOf(chars[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < chars.size() && ClassOf(chars[end]) != 0) ++end;
    std::stable_sort(chars.begin() + static_cast<std::ptrdiff_t>(i),
                     chars.begin() + static_cast<std::ptrdiff_t>(end),
                     [](char32_t a, char32_t b) { return ClassOf(a) < ClassOf(b); });
    i = end;
  }
  // Composition: a character joins the last starter when nothing between
  // them blocks it (a character of the same or a higher class, or a
  // starter); a text that begins with a mark has no starter until the first.
  std::size_t starter = 0;
  int last_class = ClassOf(chars[0]) == 0 ? 0 : 256;
  std::size_t kept = 1;
  for (std::size_t i = 1; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    const int cls = ClassOf(c);
    if (last_class < cls || last_class == 0) {
      if (const std::optional<char32_t> composed = FindComposition(chars[starter], c)) {
        chars[starter] = *composed;
        continue;
      }
    }
    if (cls == 0) starter = kept;
    last_class = cls;
    chars[kept++] = c;
  }
  chars.resize(kept);
  std::string out(utf8.substr(0, ascii));
  for (const char32_t c : chars) AppendUtf8(out, c);
  return out;
}

}  // namespace text
