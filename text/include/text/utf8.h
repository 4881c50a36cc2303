// UTF-8 coding, strict: only well-formed sequences are decoded (shortest
// form, no surrogates, at most U+10FFFF); what to do with any other byte is
// the caller's choice.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace text {

struct Utf8Char {
  char32_t code_point;
  std::size_t length;  // 1 to 4 bytes
};

// The well-formed UTF-8 sequence at the front of `bytes`, or nothing when the
// front is not one (an empty text, a stray continuation byte, an overlong or
// cut-off sequence, a surrogate, a value beyond U+10FFFF).
std::optional<Utf8Char> DecodeUtf8(std::string_view bytes);

// The length of the longest front part of `bytes` that is ASCII (every byte
// below 0x80): bytes that are the same text in UTF-8, Windows-1252 and
// Latin-1.
std::size_t AsciiPrefixLength(std::string_view bytes);

// Appends the UTF-8 bytes of a code point; surrogates and values beyond
// U+10FFFF are written as U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace text
