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
      {"\xE4\x80", {0xE4, 0, 0xAC, 0x20, ' ', 0}, "\xE4\x80 "},  // the Euro sign is U+20AC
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

}  // namespace
}  // namespace jet
