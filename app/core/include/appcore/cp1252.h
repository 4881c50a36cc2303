// Windows-1252, the single-byte code page of every text inside travoxa, and its
// conversion to and from Unicode at the edges (the window, file names, terminals).
// The code page's one table is the conversion engine's (convert/normalise.h).
#pragma once

#include <string>
#include <string_view>

namespace appcore {

// The Unicode code point of one Windows-1252 byte. The five bytes that the code
// page leaves unassigned (81, 8D, 8F, 90, 9D hex) map to the C1 controls of the
// same value, as Windows itself maps them, so that no byte is lost.
char16_t Cp1252ToUnicode(unsigned char byte);

// The whole text as UTF-16.
std::u16string DecodeCp1252(std::string_view bytes);

// The whole text as UTF-8 (for messages and terminals).
std::string Cp1252ToUtf8(std::string_view bytes);

// UTF-8 text (a file name) as Windows-1252; characters the code page lacks, and
// bytes that are not UTF-8, become "?".
std::string Utf8ToCp1252(std::string_view utf8);

}  // namespace appcore
