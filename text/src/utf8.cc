/*
 * Decodes UTF-8 strictly one sequence at a time, scans quickly for the ASCII front part of a text,
 * and encodes one code point. DecodeUtf8 finds the length from the lead byte and narrows the range
 * allowed for the second byte, so that overlong forms, surrogates and values beyond U+10FFFF fail.
 * AppendUtf8 writes the shortest form.
 */
#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace text {

std::optional<Utf8Char> DecodeUtf8(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return Utf8Char{lead, 1};
  std::size_t n;
  char32_t cp;
  // The second byte's range excludes overlong forms, surrogates and values
  // beyond U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  // The leads C0 and C1 could only encode values below 0x80, which would be overlong, so two-byte
  // leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    cp = lead & 0x0F;
    // After E0 a second byte below A0 would give a value below U+0800 (overlong); after ED one
    // above 9F would give a surrogate, D800 to DFFF.
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    cp = lead & 0x07;
    // After F0 a second byte below 90 would give a value below U+10000; after F4 one above 8F
    // would exceed U+10FFFF. The leads F5 and up, and every continuation byte, fall to the else
    // branch.
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the text fails here, before any byte past the end is read.
  if (bytes.size() < n) return std::nullopt;
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned char t = b(k);
    if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return std::nullopt;
    cp = (cp << 6) | (t & 0x3F);
  }
  return Utf8Char{cp, n};
}

std::size_t AsciiPrefixLength(std::string_view bytes) {
  std::size_t i = 0;
  // Eight bytes at a time while none has its top bit set.
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    // The word is only tested for a set top bit in any byte, so byte order does not matter; the
    // byte loop below then finds the exact stop inside the word.
    if (word & 0x8080808080808080u) break;
  }
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Example: 0xE9 writes C3 A9, that is 0xC0 | (0xE9 >> 6) and then 0x80 | (0xE9 & 0x3F).
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace text
