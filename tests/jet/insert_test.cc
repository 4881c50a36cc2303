// Inserting rows into copies of real Access files: the rows read back the
// same through mdb-export, mdb-reader and our own reader; a refused
// statement changes nothing and reports Jet's message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "catalog.h"
#include "data_page.h"
#include "expect_intact.h"
#include "index/btree.h"
#include "index/index.h"
#include "jet/database.h"
#include "le.h"
#include "page_file.h"
#include "test_util.h"
#include "usage_map.h"

namespace jet {
namespace {

std::vector<char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every reader sees the same rows, `rows` of them.
void ExpectReadersAgree(const std::string& path, const std::string& table,
                        const std::string& password, size_t rows) {
  OpenOptions options;
  options.password = password;
  options.read_only = true;
  auto db = Database::Open(path, options);
  test::Table ours = test::EngineExport(*db, table);
  EXPECT_EQ(ours.size(), rows) << table;
  if (test::HaveCommand("mdb-export")) {
    test::ExpectSameTable(test::MdbExport(path, table), test::EmptyAsNull(ours),
                          "mdb-export " + table);
  }
  if (auto reader = test::MdbReaderExport(path, table, password)) {
    test::ExpectSameTable(*reader, ours, "mdb-reader " + table);
  }
}

// Every real index of the table holds exactly the keys and row pointers of
// its rows, in order (the index code computes the keys from the rows).
void ExpectIndexesMatchRows(const std::string& path, const std::string& table) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  PageCache store(NewMemoryFile(std::move(bytes)), format::kJet4, false);
  for (const CatalogEntry& entry : ReadCatalog(store)) {
    if (entry.type != kObjectTypeTable || entry.name != table) continue;
    TableDef def = ReadTableDef(store, static_cast<uint32_t>(entry.id));
    std::vector<std::pair<uint32_t, std::vector<Value>>> rows;
    ScanTable(store, def, [&](uint32_t row_pointer, std::vector<Value>&& values) {
      rows.emplace_back(row_pointer, std::move(values));
    });
    index::IndexMaintainer maintainer(store, def);
    for (size_t i = 0; i < def.real_indexes.size(); ++i) {
      std::vector<index::IndexEntry> want;
      for (const auto& [row_pointer, values] : rows) {
        std::vector<uint8_t> key = maintainer.KeyFor(i, values);
        if (!key.empty()) want.push_back(index::IndexEntry{key, row_pointer, 0});
      }
      std::sort(want.begin(), want.end(),
                [](const auto& a, const auto& b) { return index::CompareEntries(a, b) < 0; });
      index::IndexTree tree(store, def.tdef_page, def.real_indexes[i].root_page, 0);
      std::vector<index::IndexEntry> stored = tree.Entries();
      ASSERT_EQ(stored.size(), want.size()) << table << " index " << i;
      for (size_t k = 0; k < stored.size(); ++k) {
        ASSERT_EQ(stored[k].key, want[k].key) << table << " index " << i << " entry " << k;
        ASSERT_EQ(stored[k].row_pointer, want[k].row_pointer) << table << " index " << i;
      }
    }
    return;
  }
  ADD_FAILURE() << "no table " << table;
}

struct InsertCase {
  const char* fixture;
  const char* password;
  const char* table;
  std::vector<std::string> statements;
  size_t rows_after;
};

TEST(InsertTest, InsertedRowsReadBackThroughEveryReader) {
  JET_REQUIRE_FIXTURES();
  const std::string memo_1000(1000, 'm');
  std::string memo_10000;
  for (int i = 0; i < 1000; ++i) memo_10000 += "Zeile " + std::to_string(1000 + i) + ";";
  const std::vector<InsertCase> cases = {
      // Text primary key, indexed text, every fixed numeric type, Yes/No.
      {"jackcess_testV2000.mdb",
       "",
       "Table1",
       {"INSERT INTO Table1 (A,B,C,D,E,F,G,H,I) VALUES "
        "('neu','zweiter',5,'12','-7','1,5','15.06.2008','12.3456',true)",
        "insert into [Table1] values ('O''Brien', 'Straße 12', 255, -32768, 2147483647, "
        "'-1.25e3', '2008-06-15 13:45:10', -3.5, 'No')",
        "INSERT INTO Table1 (A, B, I) VALUES ('nur A', NULL, 0)",
        "INSERT INTO Table1 (A, B) VALUES ('Ärger über Öl', 'ä')"},
       6},
      // AutoNumber Long primary key; GUID AutoNumber primary key.
      {"jackcess_testV2000.mdb",
       "",
       "Table3",
       {"INSERT INTO Table3 (b) VALUES ('erste')", "INSERT INTO Table3 (b) VALUES ('zweite')",
        "INSERT INTO Table3 (a, b) VALUES (10, 'gesetzt')",
        "INSERT INTO Table3 (b) VALUES ('elf')"},
       4},
      {"jackcess_testV2000.mdb",
       "",
       "Table4",
       {"INSERT INTO Table4 (name) VALUES ('neu')",
        "INSERT INTO Table4 VALUES ('fest', '{6FA459EA-EE8A-3CA4-894E-DB77E160355E}')"},
       2},
      // 73 columns: Memo, OLE, Yes/No, two unique indexes.
      {"jackcess_test2V2000.mdb",
       "",
       "MSP_PROJECTS",
       {"INSERT INTO MSP_PROJECTS (PROJ_ID, PROJ_NAME, PROJ_PROP_AUTHOR, RESERVED_BINARY_DATA) "
        "VALUES (2, 'Project2', '" +
        memo_1000 + "', 'OLE-Daten')"},
       2},
      // AutoNumber primary key, Access 2007-saved file with a password.
      {"mdbreader_V2000_with-password.mdb",
       "password",
       "Table1",
       {"INSERT INTO Table1 (Data) VALUES ('Four')", "INSERT INTO Table1 (Data) VALUES ('Five')"},
       5},
      // Memo inline, in one long-value row and in a chain; Decimal(18,0).
      {"jackcess_fixedNumericTestV2000.mdb",
       "",
       "test",
       {"INSERT INTO test VALUES ('kurz', 12345678901234567, '-3', 0, NULL, '1,6', -1)",
        "INSERT INTO test (col1, col2) VALUES ('" + memo_1000 + "', 2)",
        "INSERT INTO test (col1, col2) VALUES ('" + memo_10000 + "', 3)"},
       4},
      // Indexed Text(255) with international characters.
      {"jackcess_testUnicodeCompV2003.mdb",
       "",
       "Table",
       {"INSERT INTO [Table] (ID, [Unicode]) VALUES (100, 'Grüße aus Köln')",
        "INSERT INTO [Table] (ID, [Unicode]) VALUES (101, 'a-b-c O''Brien')",
        "INSERT INTO [Table] (ID, [Unicode]) VALUES (102, 'Καλημέρα κόσμε')",
        "INSERT INTO [Table] (ID, [Unicode]) VALUES (103, 'Привет, мир')",
        "INSERT INTO [Table] (ID, [Unicode]) VALUES (104, '日本語のテキスト')"},
       13},
      // A fixed-length Text(1) column with an index (Access pads such columns
      // to their width).
      {"jackcess_fixedTextTestV2000.mdb",
       "",
       "users",
       {"INSERT INTO users VALUES (3, 'neu', 'geheim', '-1', 'Neuer Nutzer', 1, 2, 3, 'Y', "
        "'2024-01-02 03:04:05')"},
       3},
      // A descending Long index.
      {"jackcess_compIndexTestV2000.mdb",
       "",
       "Table1",
       {"INSERT INTO Table1 VALUES (7, 'x', 'y')", "INSERT INTO Table1 VALUES (NULL, 'n', NULL)"},
       514},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    test::TempDir dir;
    std::string path = dir.CopyFixture(c.fixture);
    {
      OpenOptions options;
      options.password = c.password;
      auto db = Database::Open(path, options);
      for (const std::string& sql : c.statements) {
        ExecResult r = db->Execute(sql);
        EXPECT_EQ(r.records_affected, 1) << sql;
      }
      db->Close();
    }
    ExpectReadersAgree(path, c.table, c.password, c.rows_after);
    ExpectIndexesMatchRows(path, c.table);
    travoxa::test::ExpectIntact(path, c.password);
  }
}

TEST(InsertTest, AutoNumberAndDefaultsAreApplied) {
  JET_REQUIRE_FIXTURES();
  test::TempDir dir;
  std::string path = dir.CopyFixture("mdbreader_V2000_no-password.mdb");
  auto db = Database::Open(path);
  db->Execute("INSERT INTO Table1 (Data) VALUES ('Four')");
  ExecResult r = db->Execute("SELECT ID, Data FROM Table1 ORDER BY ID DESC");
  ASSERT_EQ(r.records->rows.size(), 4u);
  EXPECT_EQ(r.records->rows[0][0], Value(int64_t{4}));
  EXPECT_EQ(r.records->rows[0][1], Value(std::string("Four")));

  std::string path2 = dir.CopyFixture("jackcess_testV2000.mdb");
  auto db2 = Database::Open(path2);
  db2->Execute("INSERT INTO Table1 (A) VALUES ('defaults')");
  ExecResult r2 = db2->Execute("SELECT B, C, D, E, F, H, I FROM Table1 ORDER BY A DESC");
  ASSERT_EQ(r2.records->rows.size(), 3u);
  const auto& row = r2.records->rows[0];  // "defaults" sorts after "abcdefg"
  EXPECT_EQ(row[0], Value());             // Text without a default: NULL
  EXPECT_EQ(row[1], Value(int64_t{0}));   // DefaultValue "0" of the numeric columns
  EXPECT_EQ(row[4], Value(0.0));
  EXPECT_EQ(row[5], Value(Decimal{"0.0000"}));
  EXPECT_EQ(row[6], Value(false));
  db->Close();
  db2->Close();
  travoxa::test::ExpectIntact(path);
  travoxa::test::ExpectIntact(path2);
}

TEST(InsertTest, ThousandsOfRowsSplitIndexPages) {
  JET_REQUIRE_FIXTURES();
  test::TempDir dir;
  std::string path = dir.CopyFixture("jackcess_compIndexTestV2000.mdb");
  std::string text_path = dir.CopyFixture("jackcess_testUnicodeCompV2003.mdb");
  std::mt19937 rng(7);
  {
    auto db = Database::Open(path);
    auto text_db = Database::Open(text_path);
    for (int i = 0; i < 3000; ++i) {
      int key = static_cast<int>(rng() % 100000) - 50000;
      db->Execute("INSERT INTO Table1 VALUES (" + std::to_string(key) + ", 'Name " +
                  std::to_string(i) + "', 'Ort')");
      text_db->Execute("INSERT INTO [Table] (ID, [Unicode]) VALUES (" + std::to_string(1000 + i) +
                       ", 'GC" + std::to_string(rng() % 1000000) + " Schöne Aussicht')");
    }
    db->Close();
    text_db->Close();
  }
  ExpectReadersAgree(path, "Table1", "", 3512);
  ExpectReadersAgree(text_path, "Table", "", 3008);
  ExpectIndexesMatchRows(path, "Table1");
  ExpectIndexesMatchRows(text_path, "Table");
  travoxa::test::ExpectIntact(path);
  travoxa::test::ExpectIntact(text_path);
}

// Files of long text keys (100-240 characters, accented, Cyrillic, Greek)
// whose next key once split a node page below another node through its tail
// and put the new parent entry at the wrong place, or was refused because a
// leaf's entries had fitted only through a long shared prefix. Each row is
// now stored, and every reader and check agrees.
TEST(InsertTest, LongTextKeysOfTheReproFilesAreStored) {
  JET_REQUIRE_FIXTURES();
  struct Repro {
    const char* file;  // below repro/
    const char* statement;
    size_t rows_after;
  };
  const Repro repros[] = {
      {"idx_order/s333.mdb", "idx_order/st334.sql", 334},
      {"idx_order_short/vf1309.mdb", "idx_order_short/vf1310.sql", 1310},
      {"long_key_refused/vd486.mdb", "long_key_refused/vd487.sql", 487},
  };
  const std::filesystem::path repro = std::filesystem::path(test::MdbFixturesDir()) / "repro";
  test::TempDir dir;
  for (const Repro& r : repros) {
    SCOPED_TRACE(r.file);
    const std::string path = (dir.path() / std::filesystem::path(r.file).filename()).string();
    std::filesystem::copy_file(repro / r.file, path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::ifstream in(repro / r.statement);
    std::string statement;
    std::getline(in, statement);
    auto db = Database::Open(path);
    EXPECT_NO_THROW(db->Execute(statement));
    db->Close();
    ExpectReadersAgree(path, "Table1", "", r.rows_after);
    ExpectIndexesMatchRows(path, "Table1");
    travoxa::test::ExpectIntact(path);
  }
}

// Keys that share a long prefix (listing links differing only in their
// code) fill a leaf with a few bytes each; a key before them all, or NULL,
// ends the prefix, and the leaf's entries go to as many pages as they need.
TEST(InsertTest, KeyEndingALongSharedPrefixIsAccepted) {
  struct Case {
    int rows;
    bool index_first;
    const char* value;
  };
  const Case cases[] = {{200, true, "'a'"},  {200, true, "NULL"},   {200, false, "'a'"},
                        {1000, true, "'a'"}, {1000, false, "NULL"}, {50, true, "'a'"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, " + c.value);
    test::TempDir dir;
    const std::string path = (dir.path() / "links.mdb").string();
    auto db = Database::Create(path);
    db->Execute("CREATE TABLE t (a TEXT(50), h TEXT(255))");
    if (c.index_first) db->Execute("CREATE INDEX ih ON t (h)");
    for (int i = 1; i <= c.rows; ++i) {
      db->Execute(
          "INSERT INTO t (a, h) VALUES ('x', "
          "'http://www.geocaching.com/seek/cache_details.aspx?wp=GC" +
          std::to_string(i) + "&Submit6=Find')");
    }
    if (!c.index_first) db->Execute("CREATE INDEX ih ON t (h)");
    EXPECT_NO_THROW(db->Execute(std::string("INSERT INTO t (a, h) VALUES ('k', ") + c.value + ")"));
    db->Close();
    ExpectReadersAgree(path, "t", "", size_t(c.rows) + 1);
    ExpectIndexesMatchRows(path, "t");
    travoxa::test::ExpectIntact(path);
  }
}

// A table of thousands of pages: its owned-pages map outgrows one inline
// window and becomes a reference map; both readers still find every row.
TEST(InsertTest, ManyPagesTurnUsageMapsIntoReferenceMaps) {
  test::TempDir dir;
  std::string path = (dir.path() / "gross.mdb").string();
  const int kRows = 20000;
  {
    auto db = Database::Create(path);
    db->Execute(
        "CREATE TABLE geocaching (Kennung TEXT(50), Name TEXT(255), Homepage MEMO, X LONG)");
    db->Execute("CREATE INDEX Kennung ON geocaching (Kennung)");
    for (int i = 0; i < kRows; ++i) {
      std::string n = std::to_string(i * 7919 % 100000);
      db->Execute("INSERT INTO geocaching VALUES ('GC" + n + "', 'Name " + n + " " +
                  std::string(i % 120, 'x') + "', '" + std::string(i % 300, 'h') + "', " + n + ")");
    }
    db->Close();
  }
  EXPECT_GT(std::filesystem::file_size(path), 600u * 4096);
  ExpectReadersAgree(path, "geocaching", "", kRows);
  ExpectIndexesMatchRows(path, "geocaching");
  travoxa::test::ExpectIntact(path);
}

// Access's own 743-page files: pages added beyond the global map's 768 pages
// grow its inline row (testV2000) or stay in use in its reference row
// (testRefGlobalV2000, where no page is free).
TEST(InsertTest, GlobalMapCoversPagesAddedToLargeFiles) {
  JET_REQUIRE_FIXTURES();
  for (const char* fixture : {"jackcess_testV2000.mdb", "jackcess_testRefGlobalV2000.mdb"}) {
    SCOPED_TRACE(fixture);
    test::TempDir dir;
    std::string path = dir.CopyFixture(fixture);
    {
      auto db = Database::Open(path);
      db->Execute("CREATE TABLE Gross (id LONG, m MEMO)");
      for (int i = 0; i < 40; ++i) {
        db->Execute("INSERT INTO Gross VALUES (" + std::to_string(i) + ", '" +
                    std::string(4000, static_cast<char>('a' + i % 26)) + "')");
      }
      db->Close();
    }
    std::vector<char> file = FileBytes(path);
    PageCache store(NewMemoryFile(std::vector<uint8_t>(file.begin(), file.end())), format::kJet4,
                    false);
    const uint32_t pages = store.page_count();
    ASSERT_GT(pages, 768u);
    const uint32_t global = le::MakeRowPointer(format::kGlobalMapPage, 0);
    std::span<const uint8_t> row = RowAt(store, global);
    if (std::string(fixture) == "jackcess_testV2000.mdb") {
      ASSERT_EQ(row[0], format::kMapInline);
      EXPECT_EQ(row.size(), 5u + 128);  // 1024 pages
      std::vector<uint32_t> free_pages = UsageMapPages(store, global);
      ASSERT_FALSE(free_pages.empty());
      EXPECT_EQ(free_pages.front(), pages);  // every page of the file is used
      EXPECT_EQ(free_pages.back(), 1023u);
    } else {
      ASSERT_EQ(row[0], format::kMapReference);
      for (size_t entry = 0; entry < 24; ++entry) EXPECT_EQ(le::Get32(&row[1 + 4 * entry]), 0u);
    }
    ExpectReadersAgree(path, "Gross", "", 40);
    ExpectReadersAgree(path, "Table1", "", 2);
    travoxa::test::ExpectIntact(path);
  }
}

struct RefusedCase {
  std::string sql;
  std::string description;
  uint32_t hresult;
};

TEST(InsertTest, RefusedStatementChangesNothing) {
  JET_REQUIRE_FIXTURES();
  const std::string duplicate =
      "The changes you requested to the table were not successful because they would create "
      "duplicate values in the index, primary key, or relationship.  Change the data in the "
      "field or fields that contain duplicate data, remove the index, or redefine the index to "
      "permit duplicate entries and try again.";
  const std::string too_small =
      "The field is too small to accept the amount of data you attempted to add.  Try "
      "inserting or pasting less data.";
  const std::vector<RefusedCase> cases = {
      {"INSERT INTO Nope (A) VALUES ('x')",
       "The Microsoft Jet database engine cannot find the input table or query 'Nope'.  Make "
       "sure it exists and that its name is spelled correctly.",
       0x80040E37},
      {"INSERT INTO Table1 (A, Zz) VALUES ('x', 1)",
       "The INSERT INTO statement contains the following unknown field name: 'Zz'.  Make sure "
       "you have typed the name correctly, and try the operation again.",
       0x80040E14},
      {"INSERT INTO Table1 (A VALUES ('x')", "Syntax error in INSERT INTO statement.", 0x80040E14},
      {"INSERT INTO Table1 (A) VALUES ('x)", "Syntax error in INSERT INTO statement.", 0x80040E14},
      {"INSERT INTO Table1 (A, C) VALUES ('x', 'zwei')",
       "Data type mismatch in criteria expression.", 0x80040E07},
      {"INSERT INTO Table1 (A, G) VALUES ('x', '31.02.2008')",
       "Data type mismatch in criteria expression.", 0x80040E07},
      {"INSERT INTO Table1 (A) VALUES ('" + std::string(51, 'y') + "')", too_small, 0x80004005},
      {"INSERT INTO Table1 (A, C) VALUES ('x', 256)", "Numeric field overflow.", 0x80040E57},
      {"INSERT INTO Table1 (A, B) VALUES ('x')",
       "Number of query values and destination fields are not the same.", 0x80004005},
      {"INSERT INTO Table1 (A, B) VALUES ('a', 'neu')", duplicate, 0x80004005},
      {"INSERT INTO Table1 (A, B) VALUES ('ABCDEFG', 'neu')", duplicate, 0x80004005},
      {"DELETE FROM Table1",
       "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.",
       0x80040E14},
      {"SELECT Zz FROM Table1", "No value given for one or more required parameters.", 0x80040E10},
      {"SELECT * FROM", "Syntax error in FROM clause.", 0x80040E14},
  };
  test::TempDir dir;
  std::string path = dir.CopyFixture("jackcess_testV2000.mdb");
  auto db = Database::Open(path);
  const std::vector<char> before = FileBytes(path);
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      db->Execute(c.sql);
      ADD_FAILURE() << "accepted";
    } catch (const JetError& e) {
      EXPECT_EQ(e.description(), c.description);
      EXPECT_EQ(static_cast<uint32_t>(e.hresult()), c.hresult);
      EXPECT_EQ(e.source(), "Microsoft JET Database Engine");
    }
    EXPECT_TRUE(FileBytes(path) == before) << "the file changed";
  }
  // The database stays usable after refusals.
  db->Execute("INSERT INTO Table1 (A, B) VALUES ('x', 'y')");
  db->Close();
  ExpectReadersAgree(path, "Table1", "", 3);
  ExpectIndexesMatchRows(path, "Table1");
  travoxa::test::ExpectIntact(path);
}

// A private file keeps only the bytes a statement changes to undo it (and
// whole pages where it changes them whole): refused rows among thousands,
// refused after the row reached its data page or before anything was
// written, leave the file byte for byte as if they had never been tried.
TEST(InsertTest, RefusedRowsInAPrivateFileLeaveNoTrace) {
  JET_REQUIRE_FIXTURES();
  test::TempDir tried_dir, clean_dir;
  const std::string tried = tried_dir.CopyFixture("jackcess_testV2000.mdb");
  const std::string clean = clean_dir.CopyFixture("jackcess_testV2000.mdb");
  OpenOptions options;
  options.private_file = true;
  auto with_refusals = Database::Open(tried, options);
  auto without = Database::Open(clean, options);
  const int kRows = 2000;  // data pages fill, index pages split
  int refused = 0;
  for (int i = 0; i < kRows; ++i) {
    const std::string row = "INSERT INTO Table1 (A, B, C) VALUES ('Zeile " + std::to_string(i) +
                            "', 'B', " + std::to_string(i % 200) + ")";
    with_refusals->Execute(row);
    without->Execute(row);
    if (i % 7 != 3) continue;
    for (const std::string& sql :
         {std::string("INSERT INTO Table1 (A, B) VALUES ('a', 'schon da')"),  // after its row
          "INSERT INTO Table1 (A, B, C) VALUES ('Zeile " + std::to_string(i / 2) + "', 'B', 1)",
          "INSERT INTO Table1 (A) VALUES ('" + std::string(51, 'y') + "')"}) {  // before
      EXPECT_THROW(with_refusals->Execute(sql), JetError) << sql;
      ++refused;
    }
  }
  with_refusals->Close();
  without->Close();
  EXPECT_GT(refused, 0);
  EXPECT_TRUE(FileBytes(tried) == FileBytes(clean)) << "a refused row left bytes behind";
  ExpectReadersAgree(tried, "Table1", "", 2 + kRows);
  ExpectIndexesMatchRows(tried, "Table1");
  travoxa::test::ExpectIntact(tried);
  travoxa::test::ExpectIntact(clean);
}

}  // namespace
}  // namespace jet
