// CREATE TABLE, CREATE INDEX and DROP TABLE through the engine, read back by
// our reader, mdbtools and mdb-reader; many inserts into a created table.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>

#include "catalog.h"
#include "engine.h"
#include "expect_intact.h"
#include "index/btree.h"
#include "index/index.h"
#include "jet/database.h"
#include "le.h"
#include "test_process.h"
#include "test_util.h"

namespace jet {
namespace {

using test::ShellQuote;
using test::TempDir;

// mdb-reader's view of one table in compact lines: "column NAME TYPE SIZE"
// per column, then one JSON line per row; "" when node is missing.
std::string MdbReaderLines(const std::string& file, const std::string& table,
                           const std::string& password = "") {
  if (!test::HaveCommand("node") ||
      !std::filesystem::exists(std::string(TRAVOXA_SOURCE_DIR) + "/node_modules/mdb-reader")) {
    return "";
  }
  // Builds a shell line that runs the dump script on one table, quoting every path and name, so
  // spaces or quotes in the temporary folder cannot split the arguments.
  std::string command = "node " +
                        ShellQuote(std::string(TRAVOXA_SOURCE_DIR) + "/tools/mdbreader/dump.mjs") +
                        " " + ShellQuote(file) + " --table " + ShellQuote(table);
  if (!password.empty()) command += " --password " + ShellQuote(password);
  // Standard error goes into the same text. When the dump fails, JSON.parse in the second step
  // fails too, and that error text comes back as the result. The non-empty result then makes each
  // expected piece fail, with the text printed.
  const std::string json = test::Run(command + " 2>&1");
  // The JSON goes to a file named after this process's id, so test processes running at the same
  // time do not overwrite each other's dump.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("jet-dump-" + std::to_string(::test::ProcessId()) + ".json"))
                               .string();
  {
    // The stream closes at the end of this block, which flushes the JSON before node reads the
    // file.
    std::ofstream out(path);
    out << json;
  }
  // Prints "column NAME TYPE SIZE" for each column, then one JSON object per row. Prints "no
  // table" when the dump lacks the table, so a missing table shows up in the output rather than as
  // a script error.
  const std::string script =
      "const d=JSON.parse(require('fs').readFileSync(process.argv[1],'utf8'));"
      "const t=d.tables[process.argv[2]];if(!t){console.log('no table');process.exit(0);}"
      "for(const c of t.columns)console.log('column',c.name,c.type,c.size);"
      "for(const r of t.rows)console.log(JSON.stringify(r));";
  const std::string lines = test::Run("node -e " + ShellQuote(script) + " " + ShellQuote(path) +
                                      " " + ShellQuote(table) + " 2>&1");
  std::filesystem::remove(path);
  return lines;
}

// Creates the file at the same place that Path returns for the same name, so a test can close the
// database and reopen or inspect it by path.
std::unique_ptr<Database> NewDatabase(const TempDir& dir, const std::string& name = "t.mdb") {
  return Database::Create((dir.path() / name).string());
}

std::string Path(const TempDir& dir, const std::string& name = "t.mdb") {
  return (dir.path() / name).string();
}

size_t Rows(Database& db, const std::string& table) {
  // Counts rows with a full SELECT. It dereferences records without a check, so it is only for
  // statements that return rows.
  return db.Execute("SELECT * FROM " + table).records->rows.size();
}

constexpr char kAllTypes[] =
    "CREATE TABLE Alle (Nr COUNTER PRIMARY KEY, T TEXT(40) WITH COMPRESSION NOT NULL, "
    "V VARCHAR(10), M MEMO, B BYTE, S SHORT, I INTEGER, L LONG, F SINGLE, D DOUBLE, "
    "C CURRENCY, Z DATETIME, J BIT, Y YESNO, G GUID, U LONG UNIQUE, W TEXT, "
    "H CHAR)";

TEST(CreateTable, EveryColumnTypeAsTheReadersSeeIt) {
  TempDir dir;
  auto db = NewDatabase(dir);
  db->Execute(kAllTypes);
  EXPECT_EQ(db->TableNames(), std::vector<std::string>{"Alle"});
  const RecordSet rs = *db->Execute("SELECT * FROM Alle").records;
  std::vector<std::string> got;
  for (const ColumnInfo& c : rs.columns) {
    got.push_back(c.name + " " + std::to_string(c.type) + " " + std::to_string(c.size));
  }
  // Sizes are in bytes. TEXT(40) reports 80 and VARCHAR(10) reports 20, two bytes per character.
  // TEXT without a size becomes type 12 like MEMO, while CHAR without a size gets 510, twice 255.
  EXPECT_EQ(got,
            (std::vector<std::string>{"Nr 4 4", "T 10 80", "V 10 20", "M 12 0", "B 2 1", "S 3 2",
                                      "I 4 4", "L 4 4", "F 6 4", "D 7 8", "C 5 8", "Z 8 8", "J 1 1",
                                      "Y 1 1", "G 15 16", "U 4 4", "W 12 0", "H 10 510"}));
  // Numbers, the date and the GUID are given as quoted text and converted by each column's type.
  // The date is written day.month.year. Nr is left out so the COUNTER fills it.
  db->Execute(
      "INSERT INTO Alle (T, V, M, B, S, I, L, F, D, C, Z, J, Y, G, U) VALUES ('Grün', 'kurz', "
      "'lang', '7', '-3', '70000', '5', '1.5', '2.25', '3.5', '15.06.2008', 1, 0, "
      "'{6B29FC40-CA47-1067-B31D-00DD010662DA}', '9')");
  db->Execute("INSERT INTO Alle (T, U) VALUES ('zwei', '10')");
  try {  // NOT NULL is stored as the column's Required property and enforced
    db->Execute("INSERT INTO Alle (U) VALUES ('11')");
    ADD_FAILURE() << "NULL accepted in a NOT NULL column";
  } catch (const JetError& e) {
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // the text; the rest of Jet's message may vary.
    EXPECT_EQ(e.description().rfind("The field 'Alle.T' cannot contain a Null value", 0), 0u)
        << e.description();
  }
  db->Close();
  travoxa::test::ExpectIntact(Path(dir));
  const std::string path = Path(dir);

  // The mdbtools checks run only when the tool is installed; each piece is mdb-schema's bracketed
  // name, three tabs and its type name.
  if (test::HaveCommand("mdb-schema")) {
    const std::string schema = test::Run("mdb-schema --indexes " + ShellQuote(path));
    for (const char* piece :
         {"[Nr]\t\t\tLong Integer", "[T]\t\t\tText (40)", "[V]\t\t\tText (10)",
          "[M]\t\t\tMemo/Hyperlink (255)", "[B]\t\t\tByte", "[S]\t\t\tInteger",
          "[I]\t\t\tLong Integer", "[F]\t\t\tSingle", "[D]\t\t\tDouble", "[C]\t\t\tCurrency",
          "[Z]\t\t\tDateTime", "[J]\t\t\tBoolean", "[G]\t\t\tReplication ID"}) {
      EXPECT_NE(schema.find(piece), std::string::npos) << piece << "\n" << schema;
    }
    const test::Table exported = test::MdbExport(path, "Alle");
    ASSERT_EQ(exported.size(), 2u);
    EXPECT_EQ(exported[0][0], "1");
    EXPECT_EQ(exported[0][1], "Grün");
    EXPECT_EQ(exported[1][0], "2");
    EXPECT_EQ(exported[1][1], "zwei");
  }
  // Empty when node or the mdb-reader package is missing, which skips these checks.
  const std::string lines = MdbReaderLines(path, "Alle");
  if (!lines.empty()) {
    // The last piece checks that the second row's V, never given a value, reads as null right
    // after T, so keys follow column order.
    for (const char* piece :
         {"column Nr long 4", "column T text 80", "column M memo", "column B byte 1",
          "column S integer 2", "column F float 4", "column D double 8", "column C currency 8",
          "column Z datetime 8", "column J boolean", "column G repid 16", "\"T\":\"Grün\"",
          "\"M\":\"lang\"", "\"I\":70000", "\"T\":\"zwei\",\"V\":null"}) {
      EXPECT_NE(lines.find(piece), std::string::npos) << piece << "\n" << lines;
    }
  }
}

TEST(CreateTable, ConstraintsAndIndexesAreEnforced) {
  TempDir dir;
  auto db = NewDatabase(dir);
  // A two-column primary key, so only the pair (A, B) must be unique and neither part may be NULL.
  db->Execute("CREATE TABLE [P] (A TEXT(10), B LONG, C TEXT(5), CONSTRAINT pk PRIMARY KEY (A, B))");
  db->Execute("CREATE UNIQUE INDEX ci ON P (C DESC)");
  db->Execute("INSERT INTO P VALUES ('x', 1, 'c1')");
  // Each refused statement is matched by the start of its message. The list covers two duplicate
  // keys, a NULL key part, and names compared without regard to case ('p' against P, 'z' against
  // Z). It also covers a TEXT size over 255, a second primary key, unknown types and names, and
  // dropping a system table.
  const struct {
    const char* statement;
    const char* message_start;
  } refused[] = {
      {"INSERT INTO P VALUES ('x', 1, 'c2')", "The changes you requested"},
      {"INSERT INTO P VALUES ('y', 2, 'c1')", "The changes you requested"},
      {"INSERT INTO P (B, C) VALUES (3, 'c3')", "Index or primary key cannot contain a Null"},
      {"CREATE TABLE p (Z LONG)", "Table 'p' already exists."},
      {"CREATE TABLE Q (Z LONG, z TEXT(4))", "Cannot define field more than once."},
      {"CREATE TABLE Q (Z TEXT(256))", "Size of field 'Z' is too long."},
      {"CREATE TABLE Q (Z LONG PRIMARY KEY, Y LONG PRIMARY KEY)", "Primary key already exists."},
      {"CREATE TABLE Q (Z NOSUCHTYPE)", "Syntax error in CREATE TABLE statement."},
      {"CREATE TABLE Q Z LONG", "Syntax error in CREATE TABLE statement."},
      {"CREATE INDEX ci ON P (B)", "Table 'P' already has an index named 'ci'."},
      {"CREATE INDEX x ON Nothing (B)", "Cannot find table or constraint."},
      {"CREATE INDEX x ON P (Nothing)", "The field 'Nothing' used in index"},
      {"DROP TABLE Nothing", "Table 'Nothing' does not exist."},
      // One text for a DROP syntax error, whether the words or the grammar are wrong.
      {"DROP TABLE P ?", "Syntax error in DROP TABLE or DROP INDEX."},
      {"DROP TABLE P Q", "Syntax error in DROP TABLE or DROP INDEX."},
      {"DROP TABLE MSysObjects", "Cannot update.  Database or object is read-only."},
  };
  // The same database stays open through every refused statement, so each one must leave the file
  // usable for the next.
  for (const auto& r : refused) {
    try {
      db->Execute(r.statement);
      ADD_FAILURE() << "accepted: " << r.statement;
    } catch (const JetError& e) {
      EXPECT_EQ(e.description().rfind(r.message_start, 0), 0u)
          << r.statement << " -> " << e.description();
    }
  }
  // One row and one table after all the refusals show that no failed statement left rows or a
  // half-made table behind.
  EXPECT_EQ(Rows(*db, "P"), 1u);
  EXPECT_EQ(db->TableNames(), std::vector<std::string>{"P"});
  db->Close();
  travoxa::test::ExpectIntact(Path(dir));
  if (test::HaveCommand("mdb-schema")) {
    // mdbtools prints indexes only in the form of other databases.
    const std::string schema =
        test::Run("mdb-schema --indexes " + ShellQuote(Path(dir)) + " postgres");
    EXPECT_NE(schema.find("CREATE UNIQUE INDEX \"p_ci_idx\" ON \"p\" (\"c\" DESC);"),
              std::string::npos)
        << schema;
    EXPECT_NE(schema.find("ADD CONSTRAINT \"p_pkey\" PRIMARY KEY (\"a\", \"b\");"),
              std::string::npos)
        << schema;
  }
}

TEST(CreateTable, IndexOnExistingRowsAndDropTable) {
  TempDir dir;
  auto db = NewDatabase(dir);
  db->Execute("CREATE TABLE A (K LONG, N TEXT(20))");
  db->Execute("CREATE TABLE B (K LONG PRIMARY KEY, M MEMO)");
  // K takes i % 50, so each key value appears six times in A's 300 rows. Each of B's rows carries
  // a 3000-character memo, so B fills many pages.
  for (int i = 0; i < 300; ++i) {
    db->Execute("INSERT INTO A VALUES (" + std::to_string(i % 50) + ", 'n" + std::to_string(i) +
                "')");
    db->Execute("INSERT INTO B VALUES (" + std::to_string(i) + ", '" + std::string(3000, 'm') +
                "')");
  }
  db->Execute("CREATE INDEX byk ON A (K)");
  // Refused because K already holds duplicates; the plain index byk on the same column was
  // accepted just before.
  EXPECT_THROW(db->Execute("CREATE UNIQUE INDEX uk ON A (K)"), JetError);
  db->Execute("DROP TABLE B");
  EXPECT_EQ(db->TableNames(), std::vector<std::string>{"A"});
  db->Execute("CREATE TABLE C (X TEXT(5))");
  db->Execute("INSERT INTO C VALUES ('neu')");
  db->Close();

  // The pages of B are free again in the global usage map.
  auto engine = Engine::OpenFile(Path(dir), {});
  // Reads a 16-bit little-endian position at byte 14 of page 1, then counts the set bits of the 64
  // bytes from that position plus 5: 512 pages.
  const std::span<const uint8_t> global = engine->pages().ReadPage(1);
  const size_t at = le::Get16(&global[14]);
  size_t free_pages = 0;
  for (size_t i = at + 5; i < at + 69; ++i) free_pages += std::popcount(global[i]);
  // Set bits for pages beyond the file's end are subtracted out, so more than 200 free bits must
  // come from pages inside the file, such as those B used.
  EXPECT_GT(free_pages, 512u - engine->pages().page_count() + 200u);
  EXPECT_EQ(Rows(*engine, "A"), 300u);
  engine->Close();
  travoxa::test::ExpectIntact(Path(dir));

  if (test::HaveCommand("mdb-tables")) {
    EXPECT_EQ(test::Run("mdb-tables -1 " + ShellQuote(Path(dir))), "A\nC\n");
    EXPECT_EQ(test::MdbExport(Path(dir), "A").size(), 300u);
    const std::string schema =
        test::Run("mdb-schema --indexes " + ShellQuote(Path(dir)) + " postgres");
    EXPECT_NE(schema.find("CREATE INDEX \"a_byk_idx\" ON \"a\" (\"k\");"), std::string::npos)
        << schema;
  }
  const std::string lines = MdbReaderLines(Path(dir), "C");
  if (!lines.empty()) {
    EXPECT_NE(lines.find("{\"X\":\"neu\"}"), std::string::npos) << lines;
  }
}

// Repeated INSERTs find their table and columns again after the table was
// made anew with its columns in another order, and after refused statements.
TEST(CreateTable, RepeatedInsertsFollowATableMadeAnew) {
  TempDir dir;
  auto db = NewDatabase(dir);
  db->Execute("CREATE TABLE T (A TEXT(10), B LONG)");
  db->Execute("INSERT INTO T (A, B) VALUES ('eins', 1)");
  // A refused INSERT naming an unknown column must not disturb the INSERT that follows.
  EXPECT_THROW(db->Execute("INSERT INTO T (A, Zz) VALUES ('x', 1)"), JetError);
  db->Execute("INSERT INTO T (A, B) VALUES ('zwei', 2)");
  db->Execute("DROP TABLE T");
  // T comes back with the types swapped: B is now text and A is a number. Lookups by the old
  // column positions or types would put values in the wrong columns.
  db->Execute("CREATE TABLE T (B TEXT(10), A LONG)");
  db->Execute("INSERT INTO T (A, B) VALUES (3, 'drei')");
  // 'vier' cannot go into the LONG column A, so the new layout is what the INSERT checks against.
  EXPECT_THROW(db->Execute("INSERT INTO T (A, B) VALUES ('vier', 4)"), JetError);
  db->Execute("INSERT INTO T (A, B) VALUES (5, 'fünf')");
  const ExecResult r = db->Execute("SELECT B, A FROM T ORDER BY A");
  ASSERT_TRUE(r.records);
  ASSERT_EQ(r.records->rows.size(), 2u);
  EXPECT_EQ(r.records->rows[0], (std::vector<Value>{std::string("drei"), int64_t{3}}));
  EXPECT_EQ(r.records->rows[1], (std::vector<Value>{std::string("fünf"), int64_t{5}}));
  db->Close();
  travoxa::test::ExpectIntact(Path(dir));
}

// A definition longer than one page (continuation pages) reads back
// everywhere; 255 columns is the most Jet takes.
TEST(CreateTable, WideTableSpansDefinitionPages) {
  TempDir dir;
  auto db = NewDatabase(dir);
  std::string create = "CREATE TABLE Breit (";
  std::string insert = "INSERT INTO Breit VALUES (";
  // Column i is TEXT(20) when i % 3 is 0 and gets 't' plus i; otherwise it is LONG and gets i. For
  // example, columns 0, 1 and 2 get 't0', 1 and 2. Column 254 has 254 % 3 = 2, so it holds the
  // number 254.
  for (int i = 0; i < 255; ++i) {
    create += (i ? ", " : "") + std::string("Spalte_mit_langem_Namen_") + std::to_string(i) +
              (i % 3 ? " LONG" : " TEXT(20)");
    if (i) insert += ", ";
    insert += i % 3 ? "" : "'t";
    insert += std::to_string(i);
    insert += i % 3 ? "" : "'";
  }
  db->Execute(create + ")");
  db->Execute(insert + ")");
  // Repeats all 255 column definitions with one more, Zuviel, added, and expects a refusal.
  EXPECT_THROW(db->Execute(create.substr(0, create.find('(')) + "2 (" +
                           create.substr(create.find('(') + 1) + ", Zuviel LONG)"),
               JetError);
  // The engine's own export is the reference that both outside readers must match cell for cell.
  const test::Table ours = test::EngineExport(*db, "Breit");
  ASSERT_EQ(ours.size(), 1u);
  ASSERT_EQ(ours[0].size(), 255u);
  EXPECT_EQ(ours[0][254], "254");
  db->Close();
  travoxa::test::ExpectIntact(Path(dir));
  if (test::HaveCommand("mdb-export")) {
    test::ExpectSameTable(test::MdbExport(Path(dir), "Breit"), ours, "mdb-export");
  }
  if (const auto rows = test::MdbReaderExport(Path(dir), "Breit")) {
    test::ExpectSameTable(*rows, ours, "mdb-reader");
  }
}

// Thousands of rows in a table made by CREATE TABLE, with a primary key and a
// text index that split their pages, read back by both independent readers.
TEST(CreateTable, ThousandsOfInsertsReadBack) {
  TempDir dir;
  auto db = NewDatabase(dir);
  // The text primary key and the index on the long Name values make both index trees split across
  // several pages over 3000 rows.
  db->Execute(
      "CREATE TABLE geocaching (Kennung TEXT(20) PRIMARY KEY, Name TEXT(255), X LONG, "
      "Homepage TEXT(255))");
  db->Execute("CREATE INDEX byname ON geocaching (Name)");
  constexpr int kRows = 3000;
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i);
    // X is given as quoted text; it is stored as a LONG, so the readers return 1473332 + i as a
    // number.
    db->Execute("INSERT INTO geocaching VALUES ('GC" + n + "', 'Cache Nummer " + n +
                " am Teich', '" + std::to_string(1473332 + i) +
                "', 'http://example.org/seek/cache_details.aspx?wp=GC" + n + "&Submit6=Find')");
  }
  EXPECT_EQ(Rows(*db, "geocaching"), static_cast<size_t>(kRows));
  db->Close();
  travoxa::test::ExpectIntact(Path(dir));
  const std::string path = Path(dir);
  if (test::HaveCommand("mdb-export")) {
    const test::Table rows = test::MdbExport(path, "geocaching");
    ASSERT_EQ(rows.size(), static_cast<size_t>(kRows));
    // The check expects rows in insertion order, so the last row is GC2999 with X = 1473332 + 2999
    // = 1476331.
    EXPECT_EQ(rows[kRows - 1][0], "GC" + std::to_string(kRows - 1));
    EXPECT_EQ(rows[kRows - 1][2], std::to_string(1473332 + kRows - 1));
  }
  const std::string lines = MdbReaderLines(path, "geocaching");
  if (!lines.empty()) {
    // The four column lines plus one line per row: 4 + 3000 = 3004 newlines.
    EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')), 4u + kRows);
    EXPECT_NE(lines.find("{\"Kennung\":\"GC2999\",\"Name\":\"Cache Nummer 2999 am Teich\","
                         "\"X\":1476331,"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace jet

namespace jet {
namespace {

// Every index of a system table holds exactly one entry per live row, with
// the key of that row.
void ExpectCatalogIndexesMatchRows(Engine& db, const char* table) {
  SCOPED_TRACE(table);
  // Takes the table's definition through the catalog id that FindTable returns; the scan and the
  // index trees both use this definition.
  TableDef& def = db.Definition(static_cast<uint32_t>(db.FindTable(table).id));
  index::IndexMaintainer keys(db.pages(), def);
  std::vector<std::vector<std::pair<std::vector<uint8_t>, uint32_t>>> expected(
      def.real_indexes.size());
  size_t rows = 0;
  ScanTable(db.pages(), def, [&](uint32_t rp, std::vector<Value>&& values) {
    ++rows;
    for (size_t i = 0; i < def.real_indexes.size(); ++i) {
      // KeyFor builds the key the engine would store for index i from this row's values. An empty
      // key means the row is expected to have no entry in that index.
      std::vector<uint8_t> key = keys.KeyFor(i, values);
      if (!key.empty()) expected[i].emplace_back(std::move(key), rp);
    }
  });
  // (The stored row count is not compared: Access leaves it inexact, e.g. 64
  // for 67 rows of MSysACEs in jackcess_testV2000.mdb.)
  EXPECT_GT(rows, 0u);
  for (size_t i = 0; i < def.real_indexes.size(); ++i) {
    const RealIndex& real = def.real_indexes[i];
    // Reads index i through its root page and usage map, yielding every stored key with its row
    // pointer.
    index::IndexTree tree(db.pages(), def.tdef_page, real.root_page, real.usage_map);
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> got;
    for (const index::IndexEntry& e : tree.Entries()) got.emplace_back(e.key, e.row_pointer);
    // In index order (index::CompareEntries: unsigned key bytes, then row).
    const auto in_order = [](const auto& a, const auto& b) {
      return index::CompareEntries(a.first, a.second, b.first, b.second) < 0;
    };
    // Both lists are sorted the same way, so neither the scan order nor the tree's order affects
    // the comparison. Missing, extra or stale entries all show as differences.
    std::sort(expected[i].begin(), expected[i].end(), in_order);
    std::sort(got.begin(), got.end(), in_order);
    EXPECT_EQ(got, expected[i]) << "index " << i;
  }
}

// Counts the MSysACEs rows whose first column equals the object id. std::get throws if that value
// is not an int64_t, such as when it is NULL.
size_t AceRows(Engine& db, uint32_t object) {
  size_t n = 0;
  TableDef& def = db.Definition(static_cast<uint32_t>(db.FindTable("MSysACEs").id));
  ScanTable(db.pages(), def, [&](uint32_t, std::vector<Value>&& values) {
    if (std::get<int64_t>(values[0]) == object) ++n;
  });
  return n;
}

// New tables in files we made ("") and in files Access made: registered with
// their rights, catalog indexes right, read by both readers, and gone again
// after DROP TABLE.
TEST(CreateTable, RegisteredInTheCatalogAsAccessDoes) {
  JET_REQUIRE_FIXTURES();
  const char* files[] = {"",
                         "jackcess_empty_V2000.mdb",
                         "jackcess_empty_V2003.mdb",
                         "jackcess_testV2000.mdb",
                         "jackcess_indexTestV2000.mdb",
                         "mdbreader_V2000_no-password.mdb"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    TempDir dir;
    // An empty name stands for a file this engine creates itself; any other name copies that
    // fixture, so the fixture itself is never changed.
    const std::string path = *name ? dir.CopyFixture(name) : (dir.path() / "new.mdb").string();
    if (!*name) Database::Create(path)->Close();
    auto db = Engine::OpenFile(path, {});
    // The table list before CREATE TABLE lets the DROP below be checked to restore exactly this
    // list.
    const std::vector<std::string> before = db->TableNames();
    db->Execute("CREATE TABLE Neu (K TEXT(20) PRIMARY KEY, N LONG, M MEMO)");
    db->Execute("INSERT INTO Neu VALUES ('a', 1, 'memo')");
    const auto id = static_cast<uint32_t>(db->FindTable("Neu").id);
    // Access's rights on a new table: one row per group holding rights on
    // the Tables container, except the read-only group.
    EXPECT_EQ(AceRows(*db, id), 3u);
    ExpectCatalogIndexesMatchRows(*db, "MSysObjects");
    ExpectCatalogIndexesMatchRows(*db, "MSysACEs");
    db->Close();
    travoxa::test::ExpectIntact(path);
    if (const auto rows = test::MdbReaderExport(path, "Neu")) {
      EXPECT_EQ(*rows, (test::Table{{"a", "1", "memo"}}));
    }
    if (test::HaveCommand("mdb-export")) {
      EXPECT_EQ(test::MdbExport(path, "Neu"), (test::Table{{"a", "1", "memo"}}));
    }

    // Reopens from disk so the DROP runs against what was written, not state held over from the
    // first open.
    db = Engine::OpenFile(path, {});
    if (std::string(name) == "jackcess_indexTestV2000.mdb") {  // Table1..3 are related
      try {
        db->Execute("DROP TABLE Table2");
        ADD_FAILURE() << "dropped a table in a relationship";
      } catch (const JetError& e) {
        EXPECT_EQ(e.description(),
                  "Cannot delete a table that participates in one or more relationships.");
      }
    }
    db->Execute("DROP TABLE Neu");
    // The same list as before shows DROP TABLE removed only Neu. The zero ACE rows below show its
    // rights were removed with it.
    EXPECT_EQ(db->TableNames(), before);
    EXPECT_EQ(AceRows(*db, id), 0u);
    ExpectCatalogIndexesMatchRows(*db, "MSysObjects");
    ExpectCatalogIndexesMatchRows(*db, "MSysACEs");
    db->Close();
    travoxa::test::ExpectIntact(path);
    if (test::HaveCommand("mdb-tables")) {
      // find returning npos means "Neu" appears nowhere in mdbtools' list of tables.
      EXPECT_EQ(test::Run("mdb-tables -1 " + ShellQuote(path)).find("Neu"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace jet
