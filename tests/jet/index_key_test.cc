// Index keys: the worked examples Access and Jackcess wrote, the order the
// keys give per column type, and the keys stored in real Access indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "errors.h"
#include "format.h"
#include "index/btree.h"
#include "index/key_encoding.h"
#include "index_test_support.h"
#include "text/utf16.h"

namespace jet::index {
namespace {

using testing::Hex;

// Column type codes as the key encoder receives them in KeyColumn's first field; the test at 227
// also passes 0x0B, which is not among these.
constexpr uint8_t kBool = 0x01, kByte = 0x02, kInt = 0x03, kLong = 0x04, kMoney = 0x05,
                  kSingle = 0x06, kDouble = 0x07, kDate = 0x08, kBinary = 0x09, kText = 0x0A,
                  kGuidType = 0x0F, kNumeric = 0x10;

// One worked example: the columns and values passed together to EncodeKey, and the key expected
// back, written as spaced uppercase hex.
struct KeyCase {
  const char* name;
  std::vector<KeyColumn> columns;
  std::vector<Value> values;
  const char* hex;
};

TEST(IndexKey, WorkedExamples) {
  // KeyColumn fields are type, ascending, and scale (the scale matters only for the Decimal cases,
  // as in the scale-2 case below).
  const KeyColumn long_asc{kLong, true, 0}, long_desc{kLong, false, 0};
  const KeyColumn text_asc{kText, true, 0};
  // Each key opens with a byte per column: 7F for an ascending value, 80 for a descending value,
  // 00 for an ascending NULL and FF for a descending NULL. A NULL Yes/No is the exception and is
  // keyed like No. Multi-column keys simply follow one column's bytes with the next, as in
  // ParentIdName.
  const KeyCase cases[] = {
      {"Long 2", {long_asc}, {int64_t{2}}, "7F 80 00 00 02"},
      {"Long 0x0F000001", {long_asc}, {int64_t{0x0F000001}}, "7F 8F 00 00 01"},
      {"Long minimum", {long_asc}, {int64_t{-2147483648LL}}, "7F 00 00 00 00"},
      {"ParentIdName",
       {long_asc, text_asc},
       {int64_t{0x0F000000}, std::string("Tables")},
       "7F 8F 00 00 00 7F 6D 4A 4C 5E 51 6B 01 00"},
      {"descending Long 19", {long_desc}, {int64_t{19}}, "80 7F FF FF EC"},
      {"descending NULL", {long_desc}, {std::monostate{}}, "FF"},
      {"ascending NULL", {text_asc}, {std::monostate{}}, "00"},
      {"Yes ascending", {{kBool, true, 0}}, {true}, "7F 00"},
      {"No ascending", {{kBool, true, 0}}, {false}, "7F FF"},
      {"NULL Yes/No counts as No", {{kBool, true, 0}}, {std::monostate{}}, "7F FF"},
      {"Yes descending", {{kBool, false, 0}}, {true}, "80 FF"},
      {"Byte descending", {{kByte, false, 0}}, {int64_t{1}}, "80 FE"},
      {"Integer -1", {{kInt, true, 0}}, {int64_t{-1}}, "7F 7F FF"},
      {"Currency 3.5", {{kMoney, true, 0}}, {Decimal{"3.5000"}}, "7F 80 00 00 00 00 00 88 B8"},
      {"Double 1", {{kDouble, true, 0}}, {1.0}, "7F BF F0 00 00 00 00 00 00"},
      {"Double -1", {{kDouble, true, 0}}, {-1.0}, "7F 40 0F FF FF FF FF FF FF"},
      {"Single 1 descending", {{kSingle, false, 0}}, {1.0}, "80 40 7F FF FF"},
      {"Date 1974-09-21", {{kDate, true, 0}}, {DateTime{27293.0}}, "7F C0 DA A7 40 00 00 00 00"},
      {"Binary 3 bytes", {{kBinary, true, 0}}, {Bytes{1, 2, 3}}, "7F 01 02 03 00 00 00 00 00 03"},
      {"Binary 9 bytes descending",
       {{kBinary, false, 0}},
       {Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}},
       "80 FE FD FC FB FA F9 F8 F7 09 F6 FF FF FF FF FF FF FF FE"},
      {"GUID in text order",
       {{kGuidType, true, 0}},
       {Guid{{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD,
              0xEE, 0xFF}}},
       "7F 00 11 22 33 44 55 66 77 09 88 99 AA BB CC DD EE FF 08"},
      {"Decimal 1",
       {{kNumeric, true, 0}},
       {Decimal{"1"}},
       "7F FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
      {"Decimal -1",
       {{kNumeric, true, 0}},
       {Decimal{"-1"}},
       "7F 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FE"},
      {"Decimal -1 descending",
       {{kNumeric, false, 0}},
       {Decimal{"-1"}},
       "80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
      {"Decimal 1.25 scale 2 descending",
       {{kNumeric, false, 2}},
       {Decimal{"1.25"}},
       "80 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF 82"},
  };
  for (const KeyCase& c : cases) {
    // Comparing hex strings rather than byte vectors makes a failure print both keys readably,
    // tagged with the case name.
    EXPECT_EQ(Hex(EncodeKey(c.columns, c.values)), c.hex) << c.name;
  }
}

// A text value as UTF-8 source and its expected single-column ascending key in hex.
struct TextCase {
  const char* text;  // UTF-8
  const char* hex;
};

// Every case ends in 01 00 or a longer tail after the inline bytes; the tail grows when the text
// holds accents or punctuation, while the letter bytes alone ignore case, as "ABC" shows.
TEST(IndexKey, GeneralSortOrderTexts) {
  const TextCase cases[] = {
      {"GC1234", "7F 55 4D 38 3A 3C 3E 01 00"},
      {"Zweiter's", "7F 78 73 51 59 6D 51 69 6B 01 01 01 01 80 23 06 80 00"},
      {" leading", "7F 07 5E 51 4A 4F 59 62 55 01 00"},
      {"trailing   ", "7F 6D 69 4A 59 5E 59 62 55 01 00"},
      {"Café au lait", "7F 4D 4A 53 51 07 4A 6F 07 5E 4A 59 6D 01 02 02 02 0E 00"},
      {"a-b-c", "7F 4A 4C 4D 01 01 01 01 80 0B 06 82 80 0F 06 82 00"},
      {"O'Brien-Smith",
       "7F 64 4C 69 59 51 62 6B 60 59 6D 57 01 01 01 01 80 0B 06 80 80 1F 06 82 00"},
      {"Schöne Aussicht - Teil 1",
       "7F 6B 4D 57 64 62 51 07 4A 6F 6B 6B 59 4D 57 6D 07 07 6D 51 59 5E 07 38 01 02 02 02 13 "
       "01 01 01 80 47 06 82 00"},
      {"Straße 12", "7F 6B 6D 69 4A 6B 6B 51 07 38 3A 01 00"},
      {"-", "7F 01 01 01 01 80 07 06 82 00"},
      {"ümlaut", "7F 6F 60 5E 4A 6F 6D 01 13 00"},
      {"ääkkösiä", "7F 4A 4A 5C 5C 64 6B 59 4A 01 13 13 02 02 13 02 02 13 00"},
      {"", "7F 01 00"},
      {"€", "7F 35 A1 01 00"},
      {"–", "7F 01 01 01 01 80 07 06 89 00"},  // en dash, unprintable class
      {"Š", "7F 6B 01 14 00"},                 // S with caron, international
      {"ABC", "7F 4A 4C 4D 01 00"},            // case is not recorded
      {"Мир", "7F 79 43 79 3B 79 48 01 00"},   // Cyrillic: two inline bytes each
  };
  for (const TextCase& c : cases) {
    // Each text is encoded as the only column, ascending, after conversion to a std::string Value.
    EXPECT_EQ(Hex(EncodeKey(std::vector<KeyColumn>{{kText, true, 0}},
                            std::vector<Value>{std::string(c.text)})),
              c.hex)
        << c.text;
  }
}

// Descending text is the ascending key with every byte inverted plus an extra trailing 00. Here 4A
// 4C 01 00 becomes B5 B3 FE FF, then 00 is appended.
TEST(IndexKey, DescendingTextInvertsAndAddsEndByte) {
  std::vector<uint8_t> asc =
      EncodeKey(std::vector<KeyColumn>{{kText, true, 0}}, std::vector<Value>{std::string("ab")});
  EXPECT_EQ(Hex(asc), "7F 4A 4C 01 00");
  std::vector<uint8_t> desc =
      EncodeKey(std::vector<KeyColumn>{{kText, false, 0}}, std::vector<Value>{std::string("ab")});
  EXPECT_EQ(Hex(desc), "80 B5 B3 FE FF 00");
}

// AppendTextKey writes no flag byte, so for plain letters the key is one byte per kept character
// plus the two closing bytes 01 00. 300 letters are cut to 255, giving 257.
TEST(IndexKey, TextIsCutAt255Characters) {
  std::vector<uint8_t> key;
  AppendTextKey(key, std::u16string(300, u'a'), true);
  EXPECT_EQ(key.size(), 255u + 2u);
}

TEST(IndexKey, EveryCharacterOfTheBasicPlaneHasACode) {
  // Walks all 65536 code units one at a time, so a single unmapped character fails with its number
  // printed.
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    const std::u16string text(1, static_cast<char16_t>(c));
    std::vector<uint8_t> key;
    // Only the surrogate range D800–DFFF is expected to throw JetError; every other single code
    // unit must encode.
    if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate: half of a character beyond U+FFFF, which has no code.
      EXPECT_THROW(AppendTextKey(key, text, true), JetError) << static_cast<uint32_t>(c);
    } else {
      EXPECT_NO_THROW(AppendTextKey(key, text, true)) << static_cast<uint32_t>(c);
    }
  }
}

// Keys of ascending values must ascend as bytes; descending keys descend.
TEST(IndexKey, KeysFollowValueOrder) {
  // A column type, its scale, and values listed from smallest to largest, with NULL first.
  struct OrderCase {
    uint8_t type;
    uint8_t scale;
    std::vector<Value> ascending_values;
  };
  // The values include each type's extremes and neighbours of zero. Text includes "GC100" before
  // "GC2" because text sorts character by character, not numerically.
  const OrderCase cases[] = {
      {kByte,
       0,
       {std::monostate{}, int64_t{0}, int64_t{1}, int64_t{127}, int64_t{128}, int64_t{255}}},
      {kInt,
       0,
       {std::monostate{}, int64_t{-32768}, int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{32767}}},
      {kLong,
       0,
       {std::monostate{}, int64_t{-2147483648LL}, int64_t{-70000}, int64_t{0}, int64_t{65536}}},
      {kMoney,
       0,
       {std::monostate{}, Decimal{"-922337203685477.5808"}, Decimal{"-0.0001"}, Decimal{"0"},
        Decimal{"0.0001"}, Decimal{"12.5"}, Decimal{"922337203685477.5807"}}},
      {kSingle, 0, {std::monostate{}, -1e30, -2.5, -0.5, 0.0, 0.25, 3.0, 1e30}},
      {kDouble, 0, {std::monostate{}, -1e300, -2.5, -1e-300, 0.0, 1e-300, 2.5, 1e300}},
      {kDate,
       0,
       {std::monostate{}, DateTime{-700000.5}, DateTime{-1.25}, DateTime{0}, DateTime{45000.75}}},
      {kBinary,
       0,
       {std::monostate{}, Bytes{0}, Bytes{0, 0}, Bytes{1}, Bytes{1, 2, 3, 4, 5, 6, 7, 8},
        Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0}, Bytes{2}}},
      {kNumeric,
       3,
       {std::monostate{}, Decimal{"-123456789012.345"}, Decimal{"-1"}, Decimal{"-0.001"},
        Decimal{"0"}, Decimal{"0.001"}, Decimal{"1"}, Decimal{"99999999.999"}}},
      {kText,
       0,
       {std::monostate{}, std::string(""), std::string("a"), std::string("ab"), std::string("b"),
        std::string("GC100"), std::string("GC2"), std::string("z")}},
  };
  for (const OrderCase& c : cases) {
    for (bool asc : {true, false}) {
      // Jet 4 orders descending Decimal keys wrongly (negative values after
      // positive ones); the stored form must follow Jet, not the numbers.
      if (c.type == kNumeric && !asc) continue;
      // The same values are checked once ascending and once descending, except Decimal descending,
      // skipped above.
      KeyColumn col{c.type, asc, c.scale};
      std::vector<std::vector<uint8_t>> keys;
      for (const Value& v : c.ascending_values) {
        std::vector<uint8_t> key;
        // AppendColumnKey writes this column's flag byte and value bytes into a fresh key, so each
        // key holds one column only.
        AppendColumnKey(key, col, v);
        keys.push_back(key);
      }
      for (size_t i = 1; i < keys.size(); ++i) {
        if (asc) {
          // std::vector's operator< compares element by element, so this is the byte-wise order an
          // index uses. Descending keys must strictly decrease instead.
          EXPECT_LT(keys[i - 1], keys[i]) << "type " << int(c.type) << " value #" << i;
        } else {
          EXPECT_GT(keys[i - 1], keys[i]) << "type " << int(c.type) << " value #" << i << " (desc)";
        }
      }
    }
  }
}

// Out-of-range integers, a value of the wrong kind for its column, unparsable or non-fixed-point
// decimal strings, a one-byte GUID and an unlisted type code must each throw JetError rather than
// produce a key.
TEST(IndexKey, ValuesThatDoNotFitAreRefused) {
  struct BadCase {
    uint8_t type;
    Value value;
  };
  const BadCase cases[] = {
      {kByte, int64_t{256}},       {kByte, int64_t{-1}},  {kInt, int64_t{40000}},
      {kLong, int64_t{1LL << 31}}, {kText, int64_t{5}},   {kNumeric, Decimal{"1x"}},
      {kMoney, Decimal{"1e5"}},    {kGuidType, Bytes{1}}, {0x0B, Bytes{1}},
  };
  for (const BadCase& c : cases) {
    std::vector<uint8_t> key;
    EXPECT_THROW(AppendColumnKey(key, KeyColumn{c.type, true, 0}, c.value), JetError)
        << int(c.type);
  }
}

// The leaf entries of real Access indexes hold exactly the keys our encoder
// computes from the rows mdb-export prints.
struct FixtureIndex {
  // Fixture file name under the mdb folder.
  const char* file;
  // Table passed to mdb-export to get the rows that feed the index.
  const char* table;
  // Page number of the index tree's root in the fixture file.
  uint32_t root;
  // Each pair maps a CSV field position in the exported row to the key column it feeds, in key
  // order.
  std::vector<std::pair<size_t, KeyColumn>> columns;  // CSV column, key column
  // True when rows whose key columns are all NULL have no entry and must be skipped.
  bool ignore_nulls;
  size_t min_rows;  // rows whose key must be found
};

TEST(IndexKey, ReproducesKeysStoredByAccess) {
  auto dir = testing::FixturesDir();
  // Without the fixtures folder, control goes to TRAVOXA_SHARED_MISSING instead of reading any
  // file.
  if (!dir) TRAVOXA_SHARED_MISSING("fixtures folder " << TRAVOXA_FIXTURES_DIR << " is absent");
  const FixtureIndex cases[] = {
      {"jackcess_compIndexTestV2000.mdb", "Table1", 29, {{0, {kLong, false, 0}}}, false, 512},
      {"jackcess_testUnicodeCompV2003.mdb", "Table", 57, {{1, {kText, true, 0}}}, false, 8},
      {"jackcess_testUnicodeCompV2003.mdb", "Table", 56, {{0, {kLong, true, 0}}}, false, 8},
      {"jackcess_testIndexPropertiesV2000.mdb",
       "TableIgnoreNulls1",
       27,
       {{1, {kText, true, 0}}},
       true,
       6},
      {"jackcess_testIndexPropertiesV2000.mdb",
       "TableIgnoreNulls2",
       42,
       {{1, {kText, true, 0}}, {2, {kLong, true, 0}}},
       true,
       9},
      {"jackcess_testIndexPropertiesV2000.mdb",
       "TableUnique2_temp",
       58,
       {{1, {kText, true, 0}}, {2, {kLong, true, 0}}},
       false,
       11},
      {"jackcess_testIndexPropertiesV2000.mdb",
       "TableUnique1_temp",
       55,
       {{0, {kText, true, 0}}},
       false,
       10},
      {"jackcess_testV2000.mdb", "Table1", 28, {{0, {kText, true, 0}}}, false, 2},
      {"jackcess_testV2000.mdb", "Table1", 26, {{1, {kText, true, 0}}}, false, 2},
      {"jackcess_indexTestV2000.mdb", "Table1", 45, {{1, {kLong, true, 0}}}, false, 4},
      {"jackcess_test2V2000.mdb", "MSP_PROJECTS", 17, {{1, {kText, true, 0}}}, false, 1},
  };
  for (const FixtureIndex& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.root));
    std::string path = *dir + "/mdb/" + c.file;
    testing::MemoryPageStore store(testing::ReadFile(path));
    IndexTree tree(store, 0, c.root, 0);
    // A multiset with KeyLess keeps duplicate stored keys, so two rows with equal keys need two
    // stored entries.
    std::multiset<std::vector<uint8_t>, testing::KeyLess> stored;
    for (IndexEntry& e : tree.Entries()) stored.insert(e.key);

    size_t matched = 0;
    for (const auto& row : testing::ExportRows(path, c.table)) {
      std::vector<uint8_t> key;
      bool all_null = true;
      // Builds the key column by column from the CSV text, mirroring what EncodeKey would do for
      // these column types.
      for (const auto& [csv, col] : c.columns) {
        const testing::Field& f = row.at(csv);
        all_null = all_null && !f.has_value();
        if (!f) {
          // An empty CSV field is NULL and contributes only its flag byte.
          key.push_back(col.ascending ? kAscendingNull : kDescendingNull);
        } else if (col.type == kText) {
          // AppendTextKey writes no flag, so the value flag is pushed here first.
          key.push_back(col.ascending ? kAscendingValue : kDescendingValue);
          AppendTextKey(key, text::Utf8ToUtf16(*f), col.ascending);
        } else {
          // Every non-text column in these fixtures is a Long, so the field is parsed as an
          // integer; a non-numeric field would make std::stoll throw.
          AppendColumnKey(key, col, int64_t{std::stoll(*f)});
        }
      }
      // Checked after all columns are seen, so a row is skipped only when every key column is
      // NULL.
      if (all_null && c.ignore_nulls) continue;
      auto it = stored.find(key);
      ASSERT_NE(it, stored.end()) << "no stored key " << Hex(key);
      // Erasing a single iterator removes one copy, so each stored key can match at most one row.
      stored.erase(it);
      ++matched;
    }
    // The lower bound guards against an export that returned too few rows for the check to mean
    // anything.
    EXPECT_GE(matched, c.min_rows);
    // Leftover stored keys would mean the index holds entries the computed keys did not account
    // for.
    EXPECT_TRUE(stored.empty()) << stored.size() << " stored keys unmatched";
  }
}

}  // namespace
}  // namespace jet::index
