// Letter case. Windows-1252 texts (everything inside the conversion engine)
// fold by the code page's upper-case mapping: the cleaning of GPX texts, the
// name replacements. Unicode texts in UTF-8 fold by the same mapping extended
// to the letters of the code page's scripts' neighbours (the Jet engine's
// table, column and key-word names). File names, command-line words and
// connection-string keys fold their ASCII letters only.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The upper-case form of a Windows-1252 byte: a-z, the letters E0-FE except
// the division sign F7, and 9A, 9C, 9E, FF (s, oe, z with caron, y with
// diaeresis) become their capitals; every other byte stays.
char ToUpper(char c);
std::string ToUpper(std::string_view s);

// True when the texts have the same length and the same upper-case form.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// True when no other byte has the same upper-case form as `c` (digits, signs,
// and the few letters without a partner such as the sharp s).
bool IsCaseless(char c);

// The upper-case form of a code point: the small letters of Basic Latin,
// Latin-1, Latin Extended-A, Greek and Cyrillic become their capitals (one
// character each; the sharp s, the dotless i and the final sigma's capital
// is the sigma); every other code point stays. The Windows-1252 mapping
// above is this mapping on the code page's characters.
char32_t ToUpper(char32_t code_point);

// A UTF-8 text with every character upper-cased; bytes outside well-formed
// sequences stay as they are.
std::string ToUpperUtf8(std::string_view utf8);

// True when the UTF-8 texts have the same upper-case form.
bool EqualIgnoringCaseUtf8(std::string_view a, std::string_view b);

// A-Z become a-z; every other byte stays. Also for orders that are defined
// over ASCII letters only (the order of names in a Jet table definition).
char ToLowerAscii(char c);

// True when the texts have the same length and differ only in the case of
// ASCII letters.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace text
