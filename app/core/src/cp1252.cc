/*
 * Converts between Windows-1252 bytes and Unicode. Each byte maps to one UTF-16 unit through the
 * conversion library's table, and UTF-8 is built by hand from those units. The reverse decodes
 * UTF-8 sequences and maps each code point back to one byte, writing '?' for malformed input.
 */
#include "appcore/cp1252.h"

#include <cstdint>

#include "convert/normalise.h"

namespace appcore {

char16_t Cp1252ToUnicode(unsigned char byte) { return travoxa::Windows1252ToUnicode(byte); }

std::u16string DecodeCp1252(std::string_view bytes) {
  std::u16string out;
  // One output unit per input byte, so the string is sized once and filled by index.
  out.resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[i] = Cp1252ToUnicode(static_cast<unsigned char>(bytes[i]));
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char byte : bytes) {
    const char16_t cp = Cp1252ToUnicode(static_cast<unsigned char>(byte));
    // A char16_t never exceeds 0xFFFF, so three bytes are the most needed. For example, cp 0xE9
    // gives 0xC3 0xA9, and 0x20AC gives 0xE2 0x82 0xAC.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      out.push_back('?');
      ++i;
      continue;
    }
    // The last continuation byte must lie inside the input: C3 A9 decodes to cp 0xE9, but a lone
    // C3 at the end gives '?'. On failure only the lead byte is skipped, so the bytes after it are
    // read again as leads.
    bool valid = i + static_cast<std::size_t>(extra) < utf8.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
      } else {
        cp = (cp << 6) | (next & 0x3F);
      }
    }
    if (!valid) {
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(cp < 0x80 ? static_cast<char>(cp) : travoxa::UnicodeToWindows1252(cp));
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

}  // namespace appcore
