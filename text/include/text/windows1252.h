// Windows-1252, the single-byte code page of every text inside travoxa (the
// conversion engine, the Jet engine's texts), and its one table to and from
// Unicode.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The Unicode code point of one Windows-1252 byte. The five bytes the code page
// leaves unassigned (81, 8D, 8F, 90, 9D hex) map to the C1 controls of the same
// value, as Windows maps them, so that no byte is lost.
char16_t Windows1252ToUnicode(unsigned char byte);

// The Windows-1252 byte of a code point, or '?' where the code page has none.
// Code point 0 gives the byte 0.
char UnicodeToWindows1252(char32_t code_point);

// Appends the closest Windows-1252 text of a code point, for texts that must
// keep their letters though the code page lacks some (waypoint names): the
// code point's own byte where the code page has one; else its base letter
// (ł l, ř r, ő o, ẞ SS) or the usual Latin transliteration (Greek and Cyrillic
// letters: Ελλάδα Ellada, Жук Zhuk), a blank for other spaces, "-" for other
// dashes, ASCII for fullwidth ASCII, the letters of the Latin ligatures.
// Appends nothing, never "?", for everything else: control characters (C0,
// DEL, C1), symbols and emoji, combining marks, letters of other scripts,
// non-characters (U+FFFF) and unassigned code points.
void AppendWindows1252Approximation(std::string& out, char32_t code_point);

// The whole text as UTF-16, one unit per byte.
std::u16string Windows1252ToUtf16(std::string_view bytes);

// The whole text as UTF-8 (for messages, terminals and file names).
std::string Windows1252ToUtf8(std::string_view bytes);

// UTF-8 text as Windows-1252: characters the code page lacks become "?", and so
// does every byte that does not belong to a well-formed UTF-8 sequence.
std::string Utf8ToWindows1252(std::string_view utf8);

}  // namespace text
