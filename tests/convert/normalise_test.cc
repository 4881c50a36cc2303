#include "convert/normalise.h"

#include <gtest/gtest.h>

namespace travoxa {
namespace {

struct Case {
  std::string name;
  std::string g;  // apostrophe-removing variant
  std::string o;  // standard variant
};

TEST(NormaliseName, TableAndFinalPass) {
  const Case cases[] = {
      {"M&uuml;hle", "M\xFChle", "M\xFChle"},
      {"M\xC3\xBChle", "M\xFChle", "M\xFChle"},
      {"K&Auml;SE", "K\xE4SE", "K\xE4SE"},
      {"Rock'n'Roll", "RocknRoll", "Rock\xB4n\xB4Roll"},
      {"Tom &amp;amp; Jerry", "Tom & Jerry", "Tom & Jerry"},
      // Two table passes undo two levels; the final pass decodes the third.
      {"&amp;amp;amp;", "&", "&"},
      {"&quot;Top&quot;", "\xB4Top\xB4", "\xB4Top\xB4"},
      {"say \"hi\"", "say \"hi\"", "say \"hi\""},
      {"&amp;#228;", "\xE4", "\xE4"},
      {"G\xE4rtnerei", "G\xE4rtnerei", "G\xE4rtnerei"},
      {"&#239;", "\xEF", "\xEF"},
      {"&#180;", "`", "`"},
      {"&#187;x&#171;", ">>x<<", ">>x<<"},
      {"", "", ""},
      // UTF-8 rows compare bytes exactly: C3 8C is I with grave, not U with diaeresis.
      {"\xC3\x8C", "\xCC", "\xCC"},
      // The final pass: remaining UTF-8, numeric and named references.
      {"\xC3\x84pfel \xC3\x96l", "\xC4pfel \xD6l", "\xC4pfel \xD6l"},
      {"&#207;", "\xCF", "\xCF"},
      {"&#x41;&#X42;", "AB", "AB"},
      {"&lt;b&gt;", "<b>", "<b>"},
      {"a&nbsp;b",
       "a\xA0"
       "b",
       "a\xA0"
       "b"},
      {"caf&eacute;", "caf\xE9", "caf\xE9"},
      {"&#39;n&apos;", "n", "\xB4n\xB4"},
      {"\xE2\x82\xAC 5", "\x80 5", "\x80 5"},
      // Characters the code page lacks: base letters and transliterations;
      // symbols, emoji, controls and non-characters are left out.
      {"\xC5\x81\xC3\xB3\x64\xC5\xBA \xC5\x99 \xF0\x9F\xA6\x95MATRIX\xF0\x9F\xA6\x96 "
       "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
       "L\xF3"
       "dz r MATRIX Ellada",
       "L\xF3"
       "dz r MATRIX Ellada"},
      {"&#8364;&euro;&#9731;", "\x80\x80", "\x80\x80"},
      {"\xF0\x9F\x98\x80!", "!", "!"},
      {"&#x142;&#322;\xC5\x91 \xC5\xA0", "llo \x8A", "llo \x8A"},
      {"&#0;a&#x1;&#9;&#x7F;&#x85;b&#xFFFF;&#xFDD0;&#xD800;", "ab", "ab"},
      {"\xC2\x81x\xC2\x9D", "x", "x"},
      {"\xD0\x96\xD1\x83\xD0\xBA \xD0\xA9\xD1\x83\xD0\xBA\xD0\xB0", "Zhuk Shchuka", "Zhuk Shchuka"},
      {"\xCE\x98\xCE\xAD\xCF\x81\xCE\xBC\xCE\xB7", "Thermi", "Thermi"},
      {"e\xCC\x81 \xE1\xBB\x87 \xEF\xAC\x81 \xEF\xBC\xA1\xEF\xBC\x87 a\xE2\x80\x83"
       "b\xE2\x88\x92"
       "c",
       "e e fi A a b-c", "e e fi A a b-c"},
      {"\xE1\xBA\x9E \xC7\x86 \xC8\x98\xC8\x9B", "SS dz St", "SS dz St"},
      // A character left out leaves no blank doubled, in front or at the end;
      // other blanks stay.
      {"H\xC3\xB6hle \xF0\x9F\x90\x89 am  See \xE2\x98\x85", "H\xF6hle am  See",
       "H\xF6hle am  See"},
      {"\xF0\x9F\x90\x89 \xF0\x9F\x90\x89  x \xE2\x9B\xB0\xEF\xB8\x8F", "x", "x"},
      {" x&#x2605; ", " x ", " x "},
      {" 'x' ", " x ", " \xB4x\xB4 "},
      {"\xE2\x80\x9E"
       "Gru\xC3\x9F"
       "\xE2\x80\x9C",
       "\x84Gru\xDF\x93", "\x84Gru\xDF\x93"},
      // Malformed UTF-8 and unknown references stay.
      {"\xC3(x\xE4", "\xC3(x\xE4", "\xC3(x\xE4"},
      {"\xED\xA0\x80", "\xED\xA0\x80", "\xED\xA0\x80"},
      {"&unknown; &#; &#x; &", "&unknown; &#; &#x; &", "&unknown; &#; &#x; &"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormaliseName(c.name, NameVariant::kApostropheRemoving), c.g) << c.name;
    EXPECT_EQ(NormaliseName(c.name, NameVariant::kStandard), c.o) << c.name;
  }
}

TEST(NormaliseName, NoApostropheLeft) {
  for (const char* name : {"'''", "&#39;&#x27;&apos;'", "a'&amp;#39;b"}) {
    EXPECT_EQ(NormaliseName(name, NameVariant::kApostropheRemoving).find('\''), std::string::npos);
    EXPECT_EQ(NormaliseName(name, NameVariant::kStandard).find('\''), std::string::npos);
  }
}

TEST(ReplaceAllIgnoringCase, Windows1252CaseMapping) {
  EXPECT_EQ(ReplaceAllIgnoringCase("<![cdata[x<![CDATA[", "<![CDATA[", ""), "x");
  EXPECT_EQ(ReplaceAllIgnoringCase("\xE4\xC4", "\xC4", "-"), "--");
  EXPECT_EQ(ReplaceAllIgnoringCase("\x9A\x8A\xFF\x9F", "\x8A\x9F", "!"), "\x9A!\x9F");
  EXPECT_EQ(ReplaceAllIgnoringCase("\xF7\xD7", "\xD7", "x"), "\xF7x");
  EXPECT_EQ(ReplaceAllIgnoringCase("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAllIgnoringCase("", "a", "b"), "");
}

}  // namespace
}  // namespace travoxa
