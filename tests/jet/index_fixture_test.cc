// Every index of every Jet 4 fixture (user and system tables): the entries
// Access stored are exactly the keys and row pointers our encoder computes
// from the rows the engine reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "catalog.h"
#include "index/btree.h"
#include "index/index.h"
#include "index/key_encoding.h"
#include "index_test_support.h"
#include "table_def.h"

namespace jet::index {
namespace {

TEST(IndexFixtures, StoredEntriesAreTheKeysOfTheRows) {
  auto dir = testing::FixturesDir();
  if (!dir) GTEST_SKIP() << "fixtures folder " << TRAVOXA_FIXTURES_DIR << " is absent";
  size_t indexes_checked = 0, entries_checked = 0;
  for (const auto& file : std::filesystem::directory_iterator(*dir + "/mdb")) {
    if (file.path().extension() != ".mdb") continue;
    std::vector<uint8_t> bytes = testing::ReadFile(file.path());
    if (bytes.size() < 4096 || bytes[0x14] == 0) continue;  // Jet 3
    testing::MemoryPageStore store(std::move(bytes));
    for (const CatalogEntry& entry : ReadCatalog(store)) {
      if (entry.type != kObjectTypeTable) continue;
      const uint32_t tdef_page = static_cast<uint32_t>(entry.id) & 0xFFFFFF;
      TableDef def = ReadTableDef(store, tdef_page);
      if (def.real_indexes.empty()) continue;
      SCOPED_TRACE(file.path().filename().string() + " " + entry.name);
      std::vector<std::pair<uint32_t, std::vector<Value>>> rows;
      ScanTable(store, def, [&](uint32_t row_pointer, std::vector<Value>&& values) {
        rows.emplace_back(row_pointer, std::move(values));
      });
      IndexMaintainer maintainer(store, def);
      for (size_t i = 0; i < def.real_indexes.size(); ++i) {
        SCOPED_TRACE("real index " + std::to_string(i));
        // Texts with characters that Windows-1252 lacks (Cyrillic, Greek,
        // ...) reach the engine with '?' in their place; their keys are
        // checked from mdb-export's output in index_key_test.cc instead.
        bool lossy = false;
        for (const auto& row : rows) {
          for (const IndexColumn& ic : def.real_indexes[i].columns) {
            const ColumnDef* col = def.ColumnByNumber(ic.column_number);
            size_t pos = static_cast<size_t>(col - def.columns.data());
            const auto* text = std::get_if<std::string>(&row.second[pos]);
            lossy = lossy || (text != nullptr && text->find('?') != std::string::npos);
          }
        }
        if (lossy) continue;
        std::vector<IndexEntry> want;
        for (const auto& [row_pointer, values] : rows) {
          std::vector<uint8_t> key = maintainer.KeyFor(i, values);
          if (!key.empty()) want.push_back(IndexEntry{key, row_pointer, 0});
        }
        std::sort(want.begin(), want.end(), [](const IndexEntry& a, const IndexEntry& b) {
          return CompareEntries(a, b) < 0;
        });
        IndexTree tree(store, tdef_page, def.real_indexes[i].root_page, 0);
        std::vector<IndexEntry> stored = tree.Entries();
        ASSERT_EQ(stored.size(), want.size());
        for (size_t k = 0; k < stored.size(); ++k) {
          ASSERT_EQ(testing::Hex(stored[k].key), testing::Hex(want[k].key)) << "entry " << k;
          ASSERT_EQ(stored[k].row_pointer, want[k].row_pointer) << "entry " << k;
        }
        ++indexes_checked;
        entries_checked += stored.size();
      }
    }
  }
  EXPECT_GT(indexes_checked, 150u);   // 196 when written
  EXPECT_GT(entries_checked, 2000u);  // 2721 when written
}

// Every value the engine reads from an indexable column is accepted by the
// key encoder for that column's type (no kind mismatch between the two).
TEST(IndexFixtures, EveryReadValueHasAKey) {
  auto dir = testing::FixturesDir();
  if (!dir) GTEST_SKIP() << "fixtures folder " << TRAVOXA_FIXTURES_DIR << " is absent";
  std::set<uint8_t> types_seen;
  for (const auto& file : std::filesystem::directory_iterator(*dir + "/mdb")) {
    if (file.path().extension() != ".mdb") continue;
    std::vector<uint8_t> bytes = testing::ReadFile(file.path());
    if (bytes.size() < 4096 || bytes[0x14] == 0) continue;  // Jet 3
    testing::MemoryPageStore store(std::move(bytes));
    for (const CatalogEntry& entry : ReadCatalog(store)) {
      if (entry.type != kObjectTypeTable) continue;
      TableDef def = ReadTableDef(store, static_cast<uint32_t>(entry.id) & 0xFFFFFF);
      SCOPED_TRACE(file.path().filename().string() + " " + entry.name);
      ScanTable(store, def, [&](uint32_t, std::vector<Value>&& values) {
        for (size_t c = 0; c < def.columns.size(); ++c) {
          const ColumnDef& col = def.columns[c];
          if (col.type == format::kOle || col.type > format::kDecimal) continue;
          for (bool ascending : {true, false}) {
            std::vector<uint8_t> key;
            EXPECT_NO_THROW(
                AppendColumnKey(key, KeyColumn{col.type, ascending, col.scale}, values[c]))
                << col.name;
          }
          types_seen.insert(col.type);
        }
      });
    }
  }
  // Yes/No, Byte, Integer, Long, Currency, Single?, Double, Date, Binary, Text, Memo, GUID, Decimal
  EXPECT_GE(types_seen.size(), 11u);
}

}  // namespace
}  // namespace jet::index
