// The text module: the Windows-1252 table, case folding, UTF-8 and UTF-16.
#include <gtest/gtest.h>

#include <string>

#include "text/case.h"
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

}  // namespace
}  // namespace text
