// Name normalisation: a waypoint name in mixed encodings (UTF-8, character
// references) becomes Windows-1252 text without any apostrophe.
#pragma once

#include <string>
#include <string_view>

namespace travoxa {

enum class NameVariant {
  kApostropheRemoving,  // G-dialect GPX: apostrophes are removed
  kStandard,            // O-dialect GPX and text databases: apostrophes become B4
};

// Every occurrence of `search` replaced by `replacement`, matching without
// regard to case under the Windows-1252 upper-case mapping; replaced text is
// not searched again (text/case.h). An empty `search` leaves the text unchanged.
std::string ReplaceAllIgnoringCase(std::string_view text, std::string_view search,
                                   std::string_view replacement);

// Runs the ordered replacement table of the variant, then one left-to-right
// pass that decodes every remaining well-formed UTF-8 sequence, numeric
// reference (&#NNN; &#xHH;) and HTML 4 named reference to its Windows-1252
// byte; a character the code page lacks becomes its base letter or Latin
// transliteration, or is left out (symbols, emoji, control characters,
// non-characters): text::AppendWindows1252Approximation. Never "?". Bytes
// of the name itself (Windows-1252 text, malformed UTF-8) stay as they are.
std::string NormaliseName(std::string_view name, NameVariant variant);

// NormaliseName on `name` itself: a name that needs no work is left as it is,
// and the others are built in `scratch`, which trades places with `name`. A
// conversion keeps both strings for all its names, so a name costs no
// allocation once their capacities have grown.
void NormaliseNameInPlace(std::string& name, NameVariant variant, std::string& scratch);

}  // namespace travoxa
