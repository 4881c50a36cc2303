// Code page 437, the original IBM PC code page: the code page of ZIP member
// names that do not carry the archive format's UTF-8 flag.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The Unicode code point of one code-page-437 byte. Bytes below 80 hex are
// ASCII (file names hold no control characters, so the graphic forms the code
// page gives the bytes 01-1F on screen do not matter here).
char16_t Cp437ToUnicode(unsigned char byte);

// The whole text as UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace text
