// The row codec on rows it encodes itself: fixed-length Text columns are
// stored uncompressed and padded with blanks to their width.
#include <gtest/gtest.h>

#include "page_file.h"
#include "row_codec.h"
#include "table_def.h"

namespace jet {
namespace {

TEST(RowCodecTest, FixedLengthTextIsPaddedToItsWidth) {
  struct Case {
    const char* text;
    std::vector<uint8_t> stored;  // the column's bytes in the fixed area
    const char* read;
  };
  const Case cases[] = {
      {"N", {'N', 0, ' ', 0, ' ', 0}, "N  "},
      {"abc", {'a', 0, 'b', 0, 'c', 0}, "abc"},
      {"", {' ', 0, ' ', 0, ' ', 0}, "   "},
      {"ä€", {0xE4, 0, 0xAC, 0x20, ' ', 0}, "ä€ "},  // the Euro sign is U+20AC
      {"Ωμ", {0xA9, 0x03, 0xBC, 0x03, ' ', 0}, "Ωμ "},
  };
  TableDef def;
  ColumnDef id{
      .type = format::kLong, .number = 0, .length = 4, .flags = format::kColumnFixed, .name = "id"};
  ColumnDef flag{.type = format::kText,
                 .number = 1,
                 .fixed_offset = 4,
                 .length = 6,
                 .flags = format::kColumnFixed,
                 .extra_flags = format::kExtraCompressedUnicode,  // not used for fixed text
                 .sort_order = 0x0409,
                 .name = "flag"};
  def.columns = {id, flag};
  def.max_columns = 2;
  PageCache store(NewMemoryFile({}), format::kJet4, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> row = EncodeRow(store, def, {int64_t{7}, std::string(c.text)});
    ASSERT_EQ(row.size(), 2u + 4 + 6 + 1);  // count, fixed area, null mask
    EXPECT_EQ(std::vector<uint8_t>(row.begin() + 6, row.begin() + 12), c.stored);
    std::vector<Value> values = DecodeRow(store, def, row);
    EXPECT_EQ(values[1], Value(std::string(c.read)));
  }
}

// Texts as Jet 4 stores them: UCS-2, or compressed (one byte per character
// of U+0001-U+00FF, a zero byte switching to two bytes per character) where
// the column allows it and it saves room.
TEST(RowCodecTest, TextsInEveryStoredForm) {
  struct Case {
    const char* text;
    bool compression_allowed;
    std::vector<uint8_t> stored;
  };
  const Case cases[] = {
      {"Köln", true, {0xFF, 0xFE, 'K', 0xF6, 'l', 'n'}},
      {"Köln", false, {'K', 0, 0xF6, 0, 'l', 0, 'n', 0}},
      {"ab", true, {'a', 0, 'b', 0}},  // two characters do not get shorter
      {"Мир", true, {0x1C, 0x04, 0x38, 0x04, 0x40, 0x04}},
      {"a€", true, {'a', 0, 0xAC, 0x20}},
      {"😀", false, {0x3D, 0xD8, 0x00, 0xDE}},  // a surrogate pair
      // Longer texts are looked at eight bytes at a time: the character
      // outside ASCII in the second and in the last eight.
      {"Am Bahnhof 12",
       true,
       {0xFF, 0xFE, 'A', 'm', ' ', 'B', 'a', 'h', 'n', 'h', 'o', 'f', ' ', '1', '2'}},
      {"Am Bahnhöf 12",
       true,
       {0xFF, 0xFE, 'A', 'm', ' ', 'B', 'a', 'h', 'n', 'h', 0xF6, 'f', ' ', '1', '2'}},
      {"An der Straßenbahn", true, {0xFF, 0xFE, 'A', 'n',  ' ', 'd', 'e', 'r', ' ', 'S',
                                    't',  'r',  'a', 0xDF, 'e', 'n', 'b', 'a', 'h', 'n'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EncodeText(c.text, c.compression_allowed), c.stored);
    EXPECT_EQ(DecodeText(c.stored, true), c.text);
  }
  // A NUL character has no compressed form: the text stays UCS-2.
  std::vector<uint8_t> with_nul;
  for (const char c : std::string_view("Abcdefgh\0ijk", 12)) {
    with_nul.insert(with_nul.end(), {static_cast<uint8_t>(c), 0});
  }
  EXPECT_EQ(EncodeText(std::string_view("Abcdefgh\0ijk", 12), true), with_nul);
  // Access also switches modes inside one compressed text.
  const std::vector<uint8_t> mixed = {0xFF, 0xFE, 'A', 0x00, 0x1C, 0x04, 0x00, 'b'};
  EXPECT_EQ(DecodeText(mixed, true), "AМb");
  // Jet 3 texts are bytes of the code page.
  const std::vector<uint8_t> jet3 = {'S', 't', 'r', 'a', 0xDF, 'e', ' ', 0x80};
  EXPECT_EQ(DecodeText(jet3, false), "Straße €");
}

}  // namespace
}  // namespace jet
