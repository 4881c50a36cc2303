// The text module: the Windows-1252 table, case folding, UTF-8 and UTF-16.
#include <gtest/gtest.h>

#include <string>

#include "text/case.h"
#include "text/cp437.h"
#include "text/nfc.h"
#include "text/path.h"
#include "text/utf16.h"
#include "text/utf8.h"
#include "text/windows1252.h"

namespace text {
namespace {

TEST(Windows1252, EveryByteRoundTripsThroughUnicode) {
  for (int byte = 0; byte < 256; ++byte) {
    const char16_t cp = Windows1252ToUnicode(static_cast<unsigned char>(byte));
    EXPECT_EQ(static_cast<unsigned char>(UnicodeToWindows1252(cp)), byte) << byte;
  }
}

TEST(Windows1252, TableEntries) {
  struct Case {
    unsigned char byte;
    char16_t unicode;
  } cases[] = {
      {0x00, 0x0000}, {0x41, u'A'},   {0x80, 0x20AC}, {0x8A, 0x0160}, {0x9F, 0x0178},
      {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
      {0xA0, 0x00A0}, {0xE4, 0x00E4}, {0xFF, 0x00FF},
  };
  for (const Case& c : cases) EXPECT_EQ(Windows1252ToUnicode(c.byte), c.unicode) << int(c.byte);
  // Code points the code page lacks, including the C1 controls that the
  // assigned bytes 80-9F replace.
  for (char32_t cp : {0x0080u, 0x0085u, 0x009Fu, 0x0100u, 0x20ADu, 0xD800u, 0x1F600u})
    EXPECT_EQ(UnicodeToWindows1252(cp), '?') << static_cast<std::uint32_t>(cp);
}

TEST(Windows1252, WholeTexts) {
  EXPECT_EQ(Windows1252ToUtf16("Gr\xFCn \x80"), u"Gr\u00FCn \u20AC");
  EXPECT_EQ(Windows1252ToUtf8("Gr\xFCn \x80\x81"), "Gr\xC3\xBCn \xE2\x82\xAC\xC2\x81");
  struct Case {
    const char* utf8;
    const char* windows1252;
  } cases[] = {
      {"Tour", "Tour"},
      {"\xC3\x9C"
       "bersicht",
       "\xDC"
       "bersicht"},
      {"Preis \xE2\x82\xAC", "Preis \x80"},
      {"\xE6\x9D\xB1", "?"},        // a character the code page lacks
      {"\xF0\x9F\x98\x80!", "?!"},  // four bytes, one character
      {"a\xFF"
       "b",
       "a?b"},                  // not UTF-8
      {"a\xC3", "a?"},          // cut off
      {"\xC0\xAF", "??"},       // overlong "/": two stray bytes, no slash
      {"\xED\xA0\x80", "???"},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.windows1252) << c.utf8;
}

// ZIP member names without the UTF-8 flag: umlauts, the box-drawing and
// Greek rows, ASCII as it is.
TEST(Cp437, MemberNamesBecomeUtf8) {
  EXPECT_EQ(text::Cp437ToUnicode(0x81), u'\u00FC');  // ü
  EXPECT_EQ(text::Cp437ToUnicode(0x9A), u'\u00DC');  // Ü
  EXPECT_EQ(text::Cp437ToUnicode(0xE1), u'\u00DF');  // ß
  EXPECT_EQ(text::Cp437ToUnicode(0xC4), u'\u2500');  // ─
  EXPECT_EQ(text::Cp437ToUnicode(0xE0), u'\u03B1');  // α
  EXPECT_EQ(text::Cp437ToUnicode(0xFF), u'\u00A0');
  EXPECT_EQ(text::Cp437ToUtf8("Stra\xE1"
                              "e \x84\x94\x81.gpx"),
            "Straße äöü.gpx");
}

// Characters the code page lacks, for names: base letters, transliterations,
// or nothing; never "?".
TEST(Windows1252, Approximation) {
  struct Case {
    char32_t code_point;
    const char* text;
  } cases[] = {
      // In the code page: its own byte.
      {U'A', "A"},
      {0xE9, "\xE9"},
      {0x20AC, "\x80"},
      {0x0160, "\x8A"},
      {U'?', "?"},
      // One letter with a diacritic in each row of sixteen of the Latin
      // tables (their base letter by the Unicode decomposition).
      {0x0100, "A"},  // Latin Capital Letter A With Macron
      {0x0112, "E"},  // Latin Capital Letter E With Macron
      {0x0120, "G"},  // Latin Capital Letter G With Dot Above
      {0x0130, "I"},  // Latin Capital Letter I With Dot Above
      {0x0143, "N"},  // Latin Capital Letter N With Acute
      {0x0150, "O"},  // Latin Capital Letter O With Double Acute
      {0x0162, "T"},  // Latin Capital Letter T With Cedilla
      {0x0170, "U"},  // Latin Capital Letter U With Double Acute
      {0x01A0, "O"},  // Latin Capital Letter O With Horn
      {0x01B0, "u"},  // Latin Small Letter U With Horn
      {0x01CD, "A"},  // Latin Capital Letter A With Caron
      {0x01D0, "i"},  // Latin Small Letter I With Caron
      {0x01E0, "A"},  // Latin Capital Letter A With Dot Above And Macron
      {0x01F0, "j"},  // Latin Small Letter J With Caron
      {0x0200, "A"},  // Latin Capital Letter A With Double Grave
      {0x0210, "R"},  // Latin Capital Letter R With Double Grave
      {0x0226, "A"},  // Latin Capital Letter A With Dot Above
      {0x0230, "O"},  // Latin Capital Letter O With Dot Above And Macron
      {0x1E00, "A"},  // Latin Capital Letter A With Ring Below
      {0x1E10, "D"},  // Latin Capital Letter D With Cedilla
      {0x1E20, "G"},  // Latin Capital Letter G With Macron
      {0x1E30, "K"},  // Latin Capital Letter K With Acute
      {0x1E40, "M"},  // Latin Capital Letter M With Dot Above
      {0x1E50, "O"},  // Latin Capital Letter O With Macron And Grave
      {0x1E60, "S"},  // Latin Capital Letter S With Dot Above
      {0x1E70, "T"},  // Latin Capital Letter T With Circumflex Below
      {0x1E80, "W"},  // Latin Capital Letter W With Grave
      {0x1E90, "Z"},  // Latin Capital Letter Z With Circumflex
      {0x1EA0, "A"},  // Latin Capital Letter A With Dot Below
      {0x1EB0, "A"},  // Latin Capital Letter A With Breve And Grave
      {0x1EC0, "E"},  // Latin Capital Letter E With Circumflex And Grave
      {0x1ED0, "O"},  // Latin Capital Letter O With Circumflex And Acute
      {0x1EE0, "O"},  // Latin Capital Letter O With Horn And Tilde
      {0x1EF0, "U"},  // Latin Capital Letter U With Horn And Dot Below
      // Letters without a decomposition, and letters that become two.
      {0x0141, "L"},
      {0x0142, "l"},
      {0x0111, "d"},
      {0x0127, "h"},
      {0x0131, "i"},
      {0x0167, "t"},
      {0x0132, "IJ"},
      {0x01C6, "dz"},
      {0x01C8, "Lj"},
      {0x1E9E, "SS"},
      {0x01E2, "\xC6"},
      {0x01FE, "\xD8"},
      {0x0218, "S"},
      {0x021B, "t"},
      {0x0259, "e"},
      // Greek and Cyrillic.
      {0x0391, "A"},
      {0x0398, "Th"},
      {0x03A7, "Ch"},
      {0x03C8, "ps"},
      {0x03AC, "a"},
      {0x03C2, "s"},
      {0x0390, "i"},
      {0x03CE, "o"},
      {0x0387, ""},
      {0x0416, "Zh"},
      {0x0449, "shch"},
      {0x044C, ""},
      {0x0457, "yi"},
      {0x0491, "g"},
      {0x042E, "Yu"},
      {0x045F, "dz"},
      // Spaces, dashes, fullwidth ASCII, ligatures.
      {0x2003, " "},
      {0x3000, " "},
      {0x2011, "-"},
      {0x2212, "-"},
      {0xFF21, "A"},
      {0xFF07, ""},
      {0xFB01, "fi"},
      {0xFB03, "ffi"},
      // Left out: controls, symbols, emoji, marks, other scripts, non-characters.
      {0x00, ""},
      {0x09, ""},
      {0x7F, ""},
      {0x81, ""},
      {0x9D, ""},
      {0x2605, ""},
      {0x1F995, ""},
      {0x0301, ""},
      {0xFE0F, ""},
      {0x200D, ""},
      {0x4E2D, ""},
      {0x05D0, ""},
      {0xFFFF, ""},
      {0xFDD0, ""},
      {0x10FFFF, ""},
      {0xD800, ""},
      {0xE000, ""},
  };
  for (const Case& c : cases) {
    std::string out = "<";
    AppendWindows1252Approximation(out, c.code_point);
    EXPECT_EQ(out, std::string("<") + c.text)
        << std::hex << static_cast<std::uint32_t>(c.code_point);
  }
}

TEST(Case, Windows1252UpperCaseMapping) {
  for (int c = 0; c < 256; ++c) {
    int expected = c;
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) expected = c - 0x20;
    if (c == 0x9A || c == 0x9C || c == 0x9E) expected = c - 0x10;
    if (c == 0xFF) expected = 0x9F;
    EXPECT_EQ(static_cast<unsigned char>(ToUpper(static_cast<char>(c))), expected) << c;
  }
  EXPECT_EQ(ToUpper("gr\xFC\xDF"
                    "e \x9A\xFF\xF7"),
            "GR\xDC\xDF"
            "E \x8A\x9F\xF7");
}

TEST(Case, Comparisons) {
  EXPECT_TRUE(EqualIgnoringCase("<![cdata[", "<![CDATA["));
  EXPECT_TRUE(EqualIgnoringCase("\xE4rger", "\xC4RGER"));
  EXPECT_FALSE(EqualIgnoringCase("\xF7", "\xD7"));  // division and multiplication signs
  EXPECT_FALSE(EqualIgnoringCase("a", "ab"));
  EXPECT_TRUE(IsCaseless('<'));
  EXPECT_TRUE(IsCaseless('\xDF'));
  EXPECT_FALSE(IsCaseless('a'));
  EXPECT_FALSE(IsCaseless('\x9F'));
  EXPECT_EQ(ToLowerAscii('Q'), 'q');
  EXPECT_EQ(ToLowerAscii('\xC4'), '\xC4');
  EXPECT_EQ(ToLowerAscii('_'), '_');
  EXPECT_TRUE(EqualIgnoringAsciiCase("Tour.GpX", "tour.gpx"));
  EXPECT_FALSE(EqualIgnoringAsciiCase("x.\xC4", "x.\xE4"));  // bytes of UTF-8 sequences
  EXPECT_FALSE(EqualIgnoringAsciiCase(".db", ".db "));
}

TEST(Case, UnicodeLetters) {
  struct Case {
    char32_t small, capital;
  } cases[] = {
      {U'a', U'A'},   {0xFC, 0xDC},   {0xFF, 0x178},  {0x101, 0x100},
      {0x13A, 0x139}, {0x161, 0x160}, {0x17E, 0x17D}, {0x3B1, 0x391},
      {0x3C2, 0x3A3}, {0x3C3, 0x3A3}, {0x3AC, 0x386}, {0x3AF, 0x38A},
      {0x3CE, 0x38F}, {0x430, 0x410}, {0x44F, 0x42F}, {0x451, 0x401},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUpper(c.small), c.capital) << static_cast<std::uint32_t>(c.small);
    EXPECT_EQ(ToUpper(c.capital), c.capital) << static_cast<std::uint32_t>(c.capital);
  }
  for (const char32_t caseless : {U'1', char32_t{0xDF}, char32_t{0xF7}, char32_t{0x131},
                                  char32_t{0x192}, char32_t{0x4E2D}, char32_t{0x1F600}})
    EXPECT_EQ(ToUpper(caseless), caseless) << static_cast<std::uint32_t>(caseless);
  // On the code page's characters the mapping is the Windows-1252 one.
  for (int byte = 0; byte < 256; ++byte) {
    const char16_t unicode = Windows1252ToUnicode(static_cast<unsigned char>(byte));
    EXPECT_EQ(UnicodeToWindows1252(ToUpper(char32_t{unicode})), ToUpper(static_cast<char>(byte)))
        << byte;
  }
}

TEST(Case, Utf8Texts) {
  EXPECT_EQ(ToUpperUtf8("Gr\xC3\xBC\xC3\x9F \xD0\xBC\xD0\xB8\xD1\x80 \xCE\xBA\xCF\x8D"),
            "GR\xC3\x9C\xC3\x9F \xD0\x9C\xD0\x98\xD0\xA0 \xCE\x9A\xCE\x8E");
  EXPECT_EQ(ToUpperUtf8("a\xFF\xC3"), "A\xFF\xC3");  // stray bytes stay
  EXPECT_TRUE(EqualIgnoringCaseUtf8("\xC3\xA4rger", "\xC3\x84RGER"));
  EXPECT_TRUE(EqualIgnoringCaseUtf8("\xD0\x9C\xD0\xB8\xD1\x80", "\xD0\xBC\xD0\x98\xD0\xA0"));
  EXPECT_FALSE(EqualIgnoringCaseUtf8("\xC3\xB7", "\xC3\x97"));  // division, multiplication
  EXPECT_FALSE(EqualIgnoringCaseUtf8("a", "ab"));
}

TEST(Utf8, DecodesOnlyWellFormedSequences) {
  struct Case {
    std::string bytes;
    char32_t code_point;  // 0 with length 0: not well-formed
    std::size_t length;
  } cases[] = {
      {"A", U'A', 1},
      {"\xC3\xBC", 0xFC, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"", 0, 0},
      {"\x80", 0, 0},              // continuation byte
      {"\xC1\xBF", 0, 0},          // overlong
      {"\xE0\x9F\xBF", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},      // surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\xC3", 0, 0},              // cut off
      {"\xE2\x28\xA1", 0, 0},      // bad continuation
      {"\xFE", 0, 0},
  };
  for (const Case& c : cases) {
    const auto decoded = DecodeUtf8(c.bytes);
    if (c.length == 0) {
      EXPECT_FALSE(decoded.has_value()) << c.bytes;
      continue;
    }
    ASSERT_TRUE(decoded.has_value()) << c.bytes;
    EXPECT_EQ(static_cast<std::uint32_t>(decoded->code_point),
              static_cast<std::uint32_t>(c.code_point));
    EXPECT_EQ(decoded->length, c.length);
    std::string encoded;
    AppendUtf8(encoded, c.code_point);
    EXPECT_EQ(encoded, c.bytes);
  }
  std::string replaced;
  AppendUtf8(replaced, 0xD800);
  AppendUtf8(replaced, 0x110000);
  EXPECT_EQ(replaced, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf16, BytesByteOrderMarksAndUtf8) {
  ByteOrder order{};
  EXPECT_TRUE(HasUtf16ByteOrderMark("\xFF\xFE<", &order));
  EXPECT_EQ(order, ByteOrder::kLittleEndian);
  EXPECT_TRUE(HasUtf16ByteOrderMark("\xFE\xFF", &order));
  EXPECT_EQ(order, ByteOrder::kBigEndian);
  EXPECT_FALSE(HasUtf16ByteOrderMark("\xEF\xBB\xBF", &order));
  EXPECT_FALSE(HasUtf16ByteOrderMark("\xFF", &order));

  const std::string le("<\0\xFC\0=\xD8\0\xDE", 8);
  const std::string be("\0<\0\xFC\xD8=\xDE\0", 8);
  const std::u16string units = u"<\u00FC\U0001F600";
  EXPECT_EQ(Utf16FromBytes(le, ByteOrder::kLittleEndian), units);
  EXPECT_EQ(Utf16FromBytes(be, ByteOrder::kBigEndian), units);
  EXPECT_EQ(Utf16FromBytes(std::string_view("a\0b", 3), ByteOrder::kLittleEndian), u"a\uFFFD");
  const std::vector<std::uint8_t> le_bytes = Utf16LeBytes(units);
  EXPECT_EQ(std::string(le_bytes.begin(), le_bytes.end()), le);

  EXPECT_EQ(Utf16ToUtf8(units), "<\xC3\xBC\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(le, ByteOrder::kLittleEndian), "<\xC3\xBC\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(be, ByteOrder::kBigEndian), "<\xC3\xBC\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::string_view("a\0\0\xD8!", 5), ByteOrder::kLittleEndian),
            "a\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToUtf16("<\xC3\xBC\xF0\x9F\x98\x80"), units);
  EXPECT_EQ(Utf16ToUtf8(u"a\xD800"
                        "b\xDC00"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToUtf16("a\xFF"), u"a\uFFFD");
}

// Into the caller's room: as many units as the text has bytes are always
// enough (a 4-byte character takes two, a stray byte one), and nothing past
// the units written is touched.
TEST(Utf16, FromUtf8IntoRoom) {
  const std::vector<std::pair<std::string_view, std::u16string_view>> cases = {
      {"", u""},
      {"GC12AB Ort", u"GC12AB Ort"},
      {"Gr\xC3\xBCn \xE2\x82\xAC", u"Gr\u00FCn \u20AC"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", u"\U0001F600\U0001F600"},
      {"\xFF\xC3\x80\xE2\x82", u"\uFFFD\u00C0\uFFFD\uFFFD"},
      {std::string_view("a\0b", 3), std::u16string_view(u"a\0b", 3)},
  };
  for (const auto& [utf8, units] : cases) {
    SCOPED_TRACE(std::string(utf8));
    std::u16string room(utf8.size() + 1, u'#');
    const std::size_t n = Utf8ToUtf16(utf8, room.data());
    EXPECT_EQ(std::u16string_view(room.data(), n), units);
    EXPECT_EQ(room[utf8.size()], u'#');
  }
}

TEST(Utf16, ToWindows1252) {
  EXPECT_EQ(Utf16ToWindows1252(u"Gr\u00FCn \u20AC\U0001F600\xD800!"),
            "Gr\xFCn \x80?"
            "?!");
  const std::string le("K\0\xAC\x20=\xD8\0\xDE\0\xD8", 10);
  EXPECT_EQ(Utf16LeToWindows1252(reinterpret_cast<const std::uint8_t*>(le.data()), 5), "K\x80??");
  EXPECT_EQ(Utf16LeToWindows1252(reinterpret_cast<const std::uint8_t*>(le.data()), 0), "");
}

TEST(Path, EntersMessagesAsUtf8Once) {
  EXPECT_EQ(PathText(PathFromText("/tmp/Pr\xC3\xBC"
                                  "fung/a.gpx")),
            "/tmp/Pr\xC3\xBC"
            "fung/a.gpx");
  EXPECT_EQ(PathText(std::filesystem::path(u8"Pr\u00FCfung")),
            "Pr\xC3\xBC"
            "fung");
}

// The UTF-8 bytes of a text given as code points.
std::string Utf8(std::u32string_view chars) {
  std::string out;
  for (const char32_t c : chars) text::AppendUtf8(out, c);
  return out;
}

TEST(Nfc, ComposesLatinGreekAndCyrillic) {
  struct Case {
    std::u32string in, out;
  };
  const Case cases[] = {
      {U"Mu\u0308ller", U"M\u00FCller"},                 // the mark after an ASCII letter
      {U"Cafe\u0301 \u00E9", U"Caf\u00E9 \u00E9"},       // decomposed and precomposed
      {U"e\u0323\u0302", U"\u1EC7"},                     // two marks
      {U"e\u0302\u0323", U"\u1EC7"},                     // the same in another order
      {U"u\u0308\u0304", U"\u01D6"},                     // composed twice
      {U"a\u0323\u0308", U"\u1EA1\u0308"},               // no letter for the second mark
      {U"\u03B1\u0313\u0301\u0345", U"\u1F84"},          // Greek, three marks
      {U"\u2126 \u0387", U"\u03A9 \u00B7"},              // singletons
      {U"\u0344", U"\u0308\u0301"},                      // never composed again
      {U"\u0418\u0306 \u0435\u0308", U"\u0419 \u0451"},  // Cyrillic
      {U"\u0308a", U"\u0308a"},                          // a mark without a letter before it
      {U"Tour", U"Tour"},
      {U"", U""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.in));
    EXPECT_EQ(text::ComposeNfc(Utf8(c.in)), Utf8(c.out));
  }
  // Every letter with a mark of Windows-1252, decomposed, composes back.
  const std::u32string decomposed =
      U"A\u0300A\u0301A\u0302A\u0303A\u0308A\u030AC\u0327E\u0300E\u0301E"
      U"\u0302E\u0308I\u0300I\u0301I\u0302I\u0308N\u0303O\u0300O\u0301O"
      U"\u0302O\u0303O\u0308U\u0300U\u0301U\u0302U\u0308Y\u0301a\u0300a"
      U"\u0301a\u0302a\u0303a\u0308a\u030Ac\u0327e\u0300e\u0301e\u0302e"
      U"\u0308i\u0300i\u0301i\u0302i\u0308n\u0303o\u0300o\u0301o\u0302o"
      U"\u0303o\u0308u\u0300u\u0301u\u0302u\u0308y\u0301y\u0308S\u030Cs"
      U"\u030CZ\u030Cz\u030CY\u0308";
  const std::u32string composed =
      U"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C7\u00C8\u00C9\u00CA"
      U"\u00CB\u00CC\u00CD\u00CE\u00CF\u00D1\u00D2\u00D3\u00D4\u00D5"
      U"\u00D6\u00D9\u00DA\u00DB\u00DC\u00DD\u00E0\u00E1\u00E2\u00E3"
      U"\u00E4\u00E5\u00E7\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED\u00EE"
      U"\u00EF\u00F1\u00F2\u00F3\u00F4\u00F5\u00F6\u00F9\u00FA\u00FB"
      U"\u00FC\u00FD\u00FF\u0160\u0161\u017D\u017E\u0178";
  EXPECT_EQ(text::ComposeNfc(Utf8(decomposed)), Utf8(composed));
  // Bytes that are not UTF-8 stay as they are.
  EXPECT_EQ(text::ComposeNfc("Mu\xCC"), "Mu\xCC");
  EXPECT_EQ(text::ComposeNfc("M\xFCller"), "M\xFCller");
}

}  // namespace
}  // namespace text
