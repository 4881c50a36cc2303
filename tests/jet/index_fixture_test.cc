// Every index of every Jet 4 fixture (user and system tables): the entries
// Access stored are exactly the keys and row pointers our encoder computes
// from the rows the engine reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "catalog.h"
#include "index/btree.h"
#include "index/index.h"
#include "index/key_encoding.h"
#include "index_test_support.h"
#include "table_def.h"

namespace jet::index {
namespace {

// A table of a Jet 4 fixture file: its definition and live rows.
struct FixtureTable {
  std::string where;  // file and table name, for messages
  testing::MemoryPageStore* store;
  TableDef def;
  std::vector<std::pair<uint32_t, std::vector<Value>>> rows;  // row pointer, values
};

// Calls visit for every table (user and system) of every Jet 4 fixture.
void ForEachFixtureTable(const std::string& dir, const std::function<void(FixtureTable&)>& visit) {
  for (const auto& file : std::filesystem::directory_iterator(dir + "/mdb")) {
    if (file.path().extension() != ".mdb") continue;
    std::vector<uint8_t> bytes = testing::ReadFile(file.path());
    if (bytes.size() < 4096 || bytes[0x14] == 0) continue;  // Jet 3
    testing::MemoryPageStore store(std::move(bytes));
    for (const CatalogEntry& entry : ReadCatalog(store)) {
      if (entry.type != kObjectTypeTable) continue;
      FixtureTable table{file.path().filename().string() + " " + entry.name,
                         &store,
                         ReadTableDef(store, static_cast<uint32_t>(entry.id) & 0xFFFFFF),
                         {}};
      ScanTable(store, table.def, [&](uint32_t row_pointer, std::vector<Value>&& values) {
        table.rows.emplace_back(row_pointer, std::move(values));
      });
      visit(table);
    }
  }
}

// Texts with characters that Windows-1252 lacks (Cyrillic, Greek, ...) reach
// the engine with '?' in their place; keys of such texts are checked from
// mdb-export's output in index_key_test.cc instead.
bool HasLossyText(const FixtureTable& table, const RealIndex& index) {
  for (const auto& row : table.rows) {
    for (const IndexColumn& ic : index.columns) {
      const ColumnDef* col = table.def.ColumnByNumber(ic.column_number);
      const auto* text = std::get_if<std::string>(&row.second[col - table.def.columns.data()]);
      if (text != nullptr && text->find('?') != std::string::npos) return true;
    }
  }
  return false;
}

TEST(IndexFixtures, StoredEntriesAreTheKeysOfTheRows) {
  auto dir = testing::FixturesDir();
  if (!dir) GTEST_SKIP() << "fixtures folder " << TRAVOXA_FIXTURES_DIR << " is absent";
  size_t indexes_checked = 0, entries_checked = 0;
  ForEachFixtureTable(*dir, [&](FixtureTable& table) {
    SCOPED_TRACE(table.where);
    IndexMaintainer maintainer(*table.store, table.def);
    for (size_t i = 0; i < table.def.real_indexes.size(); ++i) {
      SCOPED_TRACE("real index " + std::to_string(i));
      const RealIndex& index = table.def.real_indexes[i];
      if (HasLossyText(table, index)) continue;
      std::vector<IndexEntry> want;
      for (const auto& [row_pointer, values] : table.rows) {
        std::vector<uint8_t> key = maintainer.KeyFor(i, values);
        if (!key.empty()) want.push_back(IndexEntry{key, row_pointer, 0});
      }
      std::sort(want.begin(), want.end(),
                [](const IndexEntry& a, const IndexEntry& b) { return CompareEntries(a, b) < 0; });
      IndexTree tree(*table.store, table.def.tdef_page, index.root_page, 0);
      std::vector<IndexEntry> stored = tree.Entries();
      ASSERT_EQ(stored.size(), want.size());
      for (size_t k = 0; k < stored.size(); ++k) {
        ASSERT_EQ(testing::Hex(stored[k].key), testing::Hex(want[k].key)) << "entry " << k;
        ASSERT_EQ(stored[k].row_pointer, want[k].row_pointer) << "entry " << k;
      }
      ++indexes_checked;
      entries_checked += stored.size();
    }
  });
  EXPECT_GT(indexes_checked, 150u);   // 196 when written
  EXPECT_GT(entries_checked, 2000u);  // 2721 when written
}

// Every value the engine reads from an indexable column is accepted by the
// key encoder for that column's type (no kind mismatch between the two).
TEST(IndexFixtures, EveryReadValueHasAKey) {
  auto dir = testing::FixturesDir();
  if (!dir) GTEST_SKIP() << "fixtures folder " << TRAVOXA_FIXTURES_DIR << " is absent";
  std::set<uint8_t> types_seen;
  ForEachFixtureTable(*dir, [&](FixtureTable& table) {
    SCOPED_TRACE(table.where);
    for (const auto& row : table.rows) {
      for (size_t c = 0; c < table.def.columns.size(); ++c) {
        const ColumnDef& col = table.def.columns[c];
        if (col.type == format::kOle || col.type > format::kDecimal) continue;
        for (bool ascending : {true, false}) {
          std::vector<uint8_t> key;
          EXPECT_NO_THROW(
              AppendColumnKey(key, KeyColumn{col.type, ascending, col.scale}, row.second[c]))
              << col.name;
        }
        types_seen.insert(col.type);
      }
    }
  });
  EXPECT_GE(types_seen.size(), 11u);
}

}  // namespace
}  // namespace jet::index
