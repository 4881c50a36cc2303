// Letter case. Windows-1252 texts (everything inside the conversion engine and
// the Jet engine) fold by the code page's upper-case mapping: the cleaning of
// GPX texts, the name replacements, Jet's table, column and key-word names.
// UTF-8 texts (file names, command-line words, connection-string keys) fold
// their ASCII letters only, as their other bytes are parts of sequences.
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

// A-Z become a-z; every other byte stays. Also for orders that are defined
// over ASCII letters only (the order of names in a Jet table definition).
char ToLowerAscii(char c);

// True when the texts have the same length and differ only in the case of
// ASCII letters.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace text
