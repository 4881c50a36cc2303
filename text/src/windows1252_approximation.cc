// The Windows-1252 form of characters the code page lacks, for texts that must
// keep their letters (waypoint names): base letters, the usual Latin
// transliteration of Greek and Cyrillic, blanks and hyphens for other spaces
// and dashes; everything else is left out.
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "text/windows1252.h"

namespace text {

namespace {

// Latin letters with diacritics, strokes and hooks: their base letter (from
// the Unicode decomposition where there is one, else from the letter's name).
// The few code points that the code page holds (Œ, Š, Ÿ, Ž, ƒ) never get here.
// U+0100 to U+024F, one base letter per code point ("." for none).
constexpr std::string_view kLatinExtended =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGg"                    // U+0100
    "GgGgHhHhIiIiIiIiIi..JjKkkLlLlLlL"                    // U+0120
    "lLlNnNnNnnNnOoOoOo..RrRrRrSsSsSs"                    // U+0140
    "..TtTtTtUuUuUuUuUuUuWwYy.ZzZz..s"                    // U+0160
    "bBBb..OCc.DDd.EEEF.G...IKkl..NnO"                    // U+0180
    "Oo..Pp.....tTtTUu.VYyZz........."                    // U+01A0
    ".............AaIiOoUuUuUuUuUueAa"                    // U+01C0
    "Aa\xC6\xE6GgGgKkOoOo..j...Gg..NnAa\xC6\xE6\xD8\xF8"  // U+01E0
    "AaAaEeEeIiIiOoOoRrRrUuUuSsTt..Hh"                    // U+0200
    "Nd..ZzAaEeOoOoOoOoYylntj..ACcLTs"                    // U+0220
    "z..B..EeJj.qRrYy"                                    // U+0240
    ;
// U+1E00 to U+1EFF, one base letter per code point ("." for none).
constexpr std::string_view kLatinExtendedAdditional =
    "AaBbBbBbCcDdDdDdDdDdEeEeEeEeEeFf"  // U+1E00
    "GgHhHhHhHhHhIiIiKkKkKkLlLlLlLlMm"  // U+1E20
    "MmMmNnNnNnNnOoOoOoOoPpPpRrRrRrRr"  // U+1E40
    "SsSsSsSsSsTtTtTtTtUuUuUuUuUuVvVv"  // U+1E60
    "WwWwWwWwWwXxXxYyZzZzZzhtwyasss.."  // U+1E80
    "AaAaAaAaAaAaAaAaAaAaAaAaEeEeEeEe"  // U+1EA0
    "EeEeEeEeIiIiOoOoOoOoOoOoOoOoOoOo"  // U+1EC0
    "OoOoUuUuUuUuUuUuUuYyYyYyYy..VvYy"  // U+1EE0
    ;
static_assert(kLatinExtended.size() == 0x150);
static_assert(kLatinExtendedAdditional.size() == 0x100);

// Letters of the two tables above that become two.
constexpr std::pair<char32_t, std::string_view> kLatinDigraphs[] = {
    {0x0132, "IJ"}, {0x0133, "ij"}, {0x0195, "hv"}, {0x01A2, "OI"}, {0x01A3, "oi"},
    {0x01C4, "DZ"}, {0x01C5, "Dz"}, {0x01C6, "dz"}, {0x01C7, "LJ"}, {0x01C8, "Lj"},
    {0x01C9, "lj"}, {0x01CA, "NJ"}, {0x01CB, "Nj"}, {0x01CC, "nj"}, {0x01F1, "DZ"},
    {0x01F2, "Dz"}, {0x01F3, "dz"}, {0x01F6, "Hv"}, {0x0222, "OU"}, {0x0223, "ou"},
    {0x0238, "db"}, {0x0239, "qp"}, {0x1E9E, "SS"}, {0x1EFA, "LL"}, {0x1EFB, "ll"},
};

// Greek: the transliteration of modern Greek as road signs and maps write it
// (η, ι, υ as i, i, y; θ th, χ ch, ψ ps); letters with tonos or dialytika as
// their base letter.
// U+0386 to U+03CF.
constexpr std::string_view kGreek[] = {
    "A", "",  "E", "I",  "I",  "",   "O",  "",  "Y", "O", "i", "A", "V", "G", "D",
    "E", "Z", "I", "Th", "I",  "K",  "L",  "M", "N", "X", "O", "P", "R", "",  "S",
    "T", "Y", "F", "Ch", "Ps", "O",  "I",  "Y", "a", "e", "i", "i", "y", "a", "v",
    "g", "d", "e", "z",  "i",  "th", "i",  "k", "l", "m", "n", "x", "o", "p", "r",
    "s", "s", "t", "y",  "f",  "ch", "ps", "o", "i", "y", "o", "y", "o", "",
};

// Cyrillic (Russian, Ukrainian, Belarusian, Bulgarian, Serbian, Macedonian):
// the usual English transliteration; the hard and soft signs are left out.
// U+0400 to U+045F.
constexpr std::string_view kCyrillic[] = {
    "E", "E", "Dj", "G", "Ye", "Dz", "I",  "Yi", "J",  "Lj",   "Nj", "C", "K", "I", "U",  "Dz",
    "A", "B", "V",  "G", "D",  "E",  "Zh", "Z",  "I",  "Y",    "K",  "L", "M", "N", "O",  "P",
    "R", "S", "T",  "U", "F",  "Kh", "Ts", "Ch", "Sh", "Shch", "",   "Y", "",  "E", "Yu", "Ya",
    "a", "b", "v",  "g", "d",  "e",  "zh", "z",  "i",  "y",    "k",  "l", "m", "n", "o",  "p",
    "r", "s", "t",  "u", "f",  "kh", "ts", "ch", "sh", "shch", "",   "y", "",  "e", "yu", "ya",
    "e", "e", "dj", "g", "ye", "dz", "i",  "yi", "j",  "lj",   "nj", "c", "k", "i", "u",  "dz",
};

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Spaces of other widths (the no-break space A0 is in the code page).
bool IsOtherSpace(char32_t cp) {
  return cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Hyphens and dashes other than the code page's en and em dash.
bool IsOtherDash(char32_t cp) {
  return cp == 0x2010 || cp == 0x2011 || cp == 0x2012 || cp == 0x2015 || cp == 0x2212 ||
         cp == 0xFE58 || cp == 0xFE63 || cp == 0xFF0D;
}

void AppendLatin(std::string& out, std::string_view table, char32_t first, char32_t cp) {
  for (const auto& [code_point, letters] : kLatinDigraphs) {
    if (code_point == cp) {
      out.append(letters);
      return;
    }
  }
  const char letter = table[cp - first];
  if (letter != '.') out += letter;
}

}  // namespace

void AppendWindows1252Approximation(std::string& out, char32_t cp) {
  if (IsControl(cp)) return;
  if (const char byte = UnicodeToWindows1252(cp); byte != '?' || cp == U'?') {
    out += byte;
  } else if (cp >= 0x100 && cp - 0x100 < kLatinExtended.size()) {
    AppendLatin(out, kLatinExtended, 0x100, cp);
  } else if (cp >= 0x1E00 && cp - 0x1E00 < kLatinExtendedAdditional.size()) {
    AppendLatin(out, kLatinExtendedAdditional, 0x1E00, cp);
  } else if (cp >= 0x386 && cp - 0x386 < std::size(kGreek)) {
    out.append(kGreek[cp - 0x386]);
  } else if (cp >= 0x400 && cp - 0x400 < std::size(kCyrillic)) {
    out.append(kCyrillic[cp - 0x400]);
  } else if (cp == 0x259) {  // the small schwa of Azerbaijani, beside its capital at 18F
    out += 'e';
  } else if (cp == 0x490 || cp == 0x491) {  // Ukrainian ghe with upturn
    out += cp == 0x490 ? 'G' : 'g';
  } else if (IsOtherSpace(cp)) {
    out += ' ';
  } else if (IsOtherDash(cp)) {
    out += '-';
  } else if (cp >= 0xFF01 && cp <= 0xFF5E && cp != 0xFF07) {
    // Fullwidth forms of ASCII (East Asian input), but the apostrophe, which
    // no name may hold.
    out += static_cast<char>(cp - 0xFEE0);
  } else if (cp >= 0xFB00 && cp <= 0xFB06) {
    static constexpr std::string_view kLigatures[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    out.append(kLigatures[cp - 0xFB00]);
  }
  // Anything else has no Windows-1252 form: symbols, emoji, combining marks,
  // letters of other scripts, non-characters, unassigned code points.
}

}  // namespace text
