// Every index of every Jet 4 fixture (user and system tables): the entries
// Access stored are exactly the keys and row pointers our encoder computes
// from the rows the engine reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "test_process.h"

#include "catalog.h"
#include "errors.h"
#include "expect_intact.h"
#include "format.h"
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

// Calls visit for every table (user and system) of a Jet 4 file.
void ForEachTable(const std::filesystem::path& file,
                  const std::function<void(FixtureTable&)>& visit) {
  std::vector<uint8_t> bytes = testing::ReadFile(file);
  if (bytes.size() < 4096 || bytes[0x14] == 0) return;  // Jet 3
  testing::MemoryPageStore store(std::move(bytes));
  for (const CatalogEntry& entry : ReadCatalog(store)) {
    if (entry.type != kObjectTypeTable) continue;
    FixtureTable table{file.filename().string() + " " + entry.name,
                       &store,
                       ReadTableDef(store, static_cast<uint32_t>(entry.id) & 0xFFFFFF),
                       {}};
    ScanTable(store, table.def, [&](uint32_t row_pointer, std::vector<Value>&& values) {
      table.rows.emplace_back(row_pointer, std::move(values));
    });
    visit(table);
  }
}

// Calls visit for every table (user and system) of every Jet 4 fixture.
void ForEachFixtureTable(const std::string& dir, const std::function<void(FixtureTable&)>& visit) {
  for (const auto& file : std::filesystem::directory_iterator(dir + "/mdb")) {
    if (file.path().extension() == ".mdb") ForEachTable(file.path(), visit);
  }
}

// Checks that every index of the table holds exactly one entry per row
// (none for all-NULL rows of "ignore nulls" indexes) with the row's key and
// row pointer. Returns the number of entries checked.
size_t CheckIndexesOf(FixtureTable& table, size_t& indexes_checked) {
  SCOPED_TRACE(table.where);
  size_t entries_checked = 0;
  IndexMaintainer maintainer(*table.store, table.def);
  for (size_t i = 0; i < table.def.real_indexes.size(); ++i) {
    SCOPED_TRACE("real index " + std::to_string(i));
    const RealIndex& index = table.def.real_indexes[i];
    std::vector<IndexEntry> want;
    for (const auto& [row_pointer, values] : table.rows) {
      std::vector<uint8_t> key = maintainer.KeyFor(i, values);
      if (!key.empty()) want.push_back(IndexEntry{key, row_pointer, 0});
    }
    std::sort(want.begin(), want.end(),
              [](const IndexEntry& a, const IndexEntry& b) { return CompareEntries(a, b) < 0; });
    IndexTree tree(*table.store, table.def.tdef_page, index.root_page, 0);
    std::vector<IndexEntry> stored = tree.Entries();
    EXPECT_EQ(stored.size(), want.size());
    if (stored.size() != want.size()) continue;
    for (size_t k = 0; k < stored.size(); ++k) {
      EXPECT_EQ(testing::Hex(stored[k].key), testing::Hex(want[k].key)) << "entry " << k;
      EXPECT_EQ(stored[k].row_pointer, want[k].row_pointer) << "entry " << k;
      if (stored[k].key != want[k].key || stored[k].row_pointer != want[k].row_pointer) break;
    }
    ++indexes_checked;
    entries_checked += stored.size();
  }
  return entries_checked;
}

TEST(IndexFixtures, StoredEntriesAreTheKeysOfTheRows) {
  auto dir = testing::FixturesDir();
  if (!dir) TRAVOXA_SHARED_MISSING("fixtures folder " << TRAVOXA_FIXTURES_DIR << " is absent");
  size_t indexes_checked = 0, entries_checked = 0;
  ForEachFixtureTable(*dir, [&](FixtureTable& table) {
    entries_checked += CheckIndexesOf(table, indexes_checked);
  });
  EXPECT_GT(indexes_checked, 150u);   // 198 when written
  EXPECT_GT(entries_checked, 2000u);  // 2737 when written
}

// The Russian, Greek (with polytonic accents) and Japanese texts of the
// Unicode fixture: their keys use the sort order's codes above U+00FF,
// including modifiers of the extra part and the flag part.
TEST(IndexFixtures, KeysOfTextsBeyondLatin1) {
  auto dir = testing::FixturesDir();
  if (!dir) TRAVOXA_SHARED_MISSING("fixtures folder " << TRAVOXA_FIXTURES_DIR << " is absent");
  size_t indexes_checked = 0, entries_checked = 0;
  ForEachTable(*dir + "/mdb/jackcess_testUnicodeCompV2003.mdb", [&](FixtureTable& table) {
    if (table.where.ends_with(" Table")) entries_checked += CheckIndexesOf(table, indexes_checked);
  });
  EXPECT_EQ(indexes_checked, 2u);
  EXPECT_EQ(entries_checked, 2u * 8u);
}

// Rows inserted through the engine into a copy of an Access file: every
// index (a text primary key, a two-column unique index) still holds exactly
// the keys of all rows, across thousands of rows and many page splits; a
// duplicate is refused with Jet's message and changes nothing.
TEST(IndexFixtures, InsertedRowsKeepEveryIndexExact) {
  auto dir = testing::FixturesDir();
  if (!dir) TRAVOXA_SHARED_MISSING("fixtures folder " << TRAVOXA_FIXTURES_DIR << " is absent");
  namespace fs = std::filesystem;
  fs::path copy = fs::temp_directory_path() /
                  ("travoxa_index_insert_" + std::to_string(test::ProcessId()) + ".mdb");
  fs::copy_file(*dir + "/mdb/jackcess_testIndexPropertiesV2000.mdb", copy,
                fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
  {
    auto db = Database::Open(copy.string());
    for (int i = 0; i < 3000; ++i) {
      std::string n = std::to_string(i);
      db->Execute("INSERT INTO TableUnique2_temp (row, data1, data2) VALUES ('new row " + n +
                  "', 'Straße " + n + "', " + std::to_string(i % 7) + ")");
    }
    std::vector<uint8_t> before = testing::ReadFile(copy);
    try {
      db->Execute(
          "INSERT INTO TableUnique2_temp (row, data1, data2) VALUES ('other', "
          "'STRASSE 12', 5)");
      ADD_FAILURE() << "duplicate accepted";
    } catch (const JetError& e) {
      EXPECT_EQ(e.description(), errors::DuplicateKey().description());
    }
    EXPECT_EQ(testing::ReadFile(copy), before);
    db->Close();
  }
  size_t indexes_checked = 0, entries_checked = 0;
  ForEachTable(copy, [&](FixtureTable& table) {
    if (!table.where.ends_with(" TableUnique2_temp")) return;
    entries_checked += CheckIndexesOf(table, indexes_checked);
    // Access had counted 14 and 10 unique keys; each new row adds one.
    ASSERT_EQ(table.def.real_indexes.size(), 2u);
    EXPECT_EQ(table.def.real_indexes[0].unique_count, 14u + 3000u);
    EXPECT_EQ(table.def.real_indexes[1].unique_count, 10u + 3000u);
    for (const RealIndex& index : table.def.real_indexes) {
      EXPECT_FALSE(ParseIndexPage(table.store->ReadPage(index.root_page), index.root_page).leaf)
          << "the root never split";
    }
  });
  EXPECT_EQ(indexes_checked, 2u);
  EXPECT_EQ(entries_checked, 2 * (3000u + 11u));
  EXPECT_EQ(testing::ExportRows(copy.string(), "TableUnique2_temp").size(), 3000u + 11u);
  travoxa::test::ExpectIntact(copy.string());
  fs::remove(copy);
}

// A new database: one index per column type (some descending) and a
// two-column unique index, thousands of rows with NULLs through SQL; every
// index then holds exactly the keys of the rows, in order across its pages.
TEST(IndexFixtures, EveryColumnTypeIndexedThroughSql) {
  namespace fs = std::filesystem;
  fs::path file = fs::temp_directory_path() /
                  ("travoxa_index_types_" + std::to_string(test::ProcessId()) + ".mdb");
  fs::remove(file);
  {
    auto db = Database::Create(file.string());
    db->Execute(
        "CREATE TABLE K (Nr COUNTER PRIMARY KEY, T TEXT(40), B BYTE, S SHORT, L LONG, F SINGLE, "
        "D DOUBLE, C CURRENCY, Z DATETIME, Y YESNO, G GUID)");
    for (const char* ddl :
         {"CREATE INDEX it ON K (T)", "CREATE INDEX ib ON K (B DESC)", "CREATE INDEX iss ON K (S)",
          "CREATE INDEX il ON K (L DESC)", "CREATE INDEX iff ON K (F)",
          "CREATE INDEX id ON K (D DESC)", "CREATE INDEX ic ON K (C)", "CREATE INDEX iz ON K (Z)",
          "CREATE INDEX iy ON K (Y)", "CREATE INDEX ig ON K (G DESC)",
          "CREATE UNIQUE INDEX iu ON K (T, L)"}) {
      db->Execute(ddl);
    }
    const char* words[] = {"Straße", "Äpfel", "cafe", "Café", "O''Brien",
                           "a-b",    "zz",    "Мир",  "漢字", "κύκλος"};
    for (int i = 0; i < 2500; ++i) {
      const int r = (i * 7919) % 2500;
      std::string text =
          i % 13 == 0 ? "NULL" : "'" + std::string(words[r % 10]) + " " + std::to_string(r) + "'";
      std::string value_l = i % 13 == 0 ? "NULL" : std::to_string(r * 104729 - 130000000);
      char guid[64];
      std::snprintf(guid, sizeof guid, "'{%08X-%04X-%04X-0000-%012X}'", r * 2654435761u, r % 65536,
                    (r * 31) % 65536, r);
      db->Execute("INSERT INTO K (T, B, S, L, F, D, C, Z, Y, G) VALUES (" + text + ", " +
                  std::to_string(r % 256) + ", " + std::to_string(r * 25 - 31000) + ", " + value_l +
                  ", " + std::to_string(r - 1250) + ".25, " + std::to_string(r * 1e-3 - 1.0) +
                  ", '" + std::to_string(r - 1000) + ".1234', " + std::to_string(r * 3.5 - 100) +
                  ", " + (r % 2 ? "-1" : "0") + ", " + guid + ")");
    }
    try {
      db->Execute("INSERT INTO K (T, L) VALUES ('STRASSE 10', " +
                  std::to_string(10 * 104729 - 130000000) + ")");
      ADD_FAILURE() << "duplicate accepted";
    } catch (const JetError& e) {
      EXPECT_EQ(e.description(), errors::DuplicateKey().description());
    }
    db->Close();
  }
  size_t indexes_checked = 0, entries_checked = 0;
  ForEachTable(file, [&](FixtureTable& table) {
    if (table.where.ends_with(" K")) entries_checked += CheckIndexesOf(table, indexes_checked);
  });
  EXPECT_EQ(indexes_checked, 12u);
  EXPECT_EQ(entries_checked, 12u * 2500u);
  EXPECT_EQ(testing::ExportRows(file.string(), "K").size(), 2500u);
  travoxa::test::ExpectIntact(file.string());
  fs::remove(file);
}

// Every value the engine reads from an indexable column is accepted by the
// key encoder for that column's type (no kind mismatch between the two).
TEST(IndexFixtures, EveryReadValueHasAKey) {
  auto dir = testing::FixturesDir();
  if (!dir) TRAVOXA_SHARED_MISSING("fixtures folder " << TRAVOXA_FIXTURES_DIR << " is absent");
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
