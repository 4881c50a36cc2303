/*
 * Checks the Windows-1252 conversions both ways: single bytes and whole strings decode to UTF-16,
 * and UTF-8 text encodes to Windows-1252 with a question mark for each character it cannot map or
 * cannot read.
 */
#include "appcore/cp1252.h"

#include <gtest/gtest.h>

namespace appcore {
namespace {

TEST(Cp1252Test, DecodesEveryByteThroughTheTable) {
  struct Case {
    unsigned char byte;
    char16_t unicode;
  } cases[] = {
      {0x41, u'A'},   {0x80, u'\u20AC'}, {0x8A, u'\u0160'}, {0x9F, u'\u0178'}, {0x81, 0x0081},
      {0x9D, 0x009D}, {0xA0, 0x00A0},    {0xE4, u'\u00E4'}, {0xFF, 0x00FF},    {0x00, 0x0000},
  };
  // The int cast makes a failing case print its byte as a number instead of a raw, often
  // unprintable char.
  for (const Case& c : cases) EXPECT_EQ(Cp1252ToUnicode(c.byte), c.unicode) << int(c.byte);
  EXPECT_EQ(DecodeCp1252("Gr\xFCn \x80"), u"Grün €");
}

TEST(Cp1252Test, FileNamesBecomeWindows1252) {
  struct Case {
    const char* utf8;
    const char* cp1252;
  } cases[] = {
      {"Tour", "Tour"},
      {"\xC3\x9C"
       "bersicht",
       "\xDC"
       "bersicht"},                          // Ü
      {"Preis \xE2\x82\xAC", "Preis \x80"},  // €
      {"\xE6\x9D\xB1", "?"},                 // a character the code page lacks
      {"\xF0\x9F\x98\x80!", "?!"},           // four bytes
      {"a\xFF"
       "b",
       "a?b"},          // not UTF-8
      {"a\xC3", "a?"},  // cut off
  };
  // A four-byte character yields one question mark, while each invalid or cut-off byte yields its
  // own.
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
}

}  // namespace
}  // namespace appcore
