// Rows given to a prepared insert as cells are the rows the INSERT statements
// with the same values write, refused with the same errors: one database
// takes statements, a copy of it takes cells, and both files end alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "expect_intact.h"
#include "jet/database.h"
#include "test_util.h"

namespace jet {
namespace {

// Reads the whole file as raw bytes so the two databases can be compared byte for byte once both
// are closed; a file that cannot be opened yields an empty string.
std::string Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The statement holding these values: texts quoted (quotes doubled), numbers bare.
std::string Statement(const std::string& table, const std::vector<std::string>& columns,
                      const std::vector<Cell>& values) {
  // Builds the statement from the same columns and cells the prepared insert gets, e.g. table
  // "Orte", column "Kennung", text cell "GC8" gives "INSERT INTO Orte (Kennung) VALUES ('GC8')";
  // the column and value counts are not matched, so "too few values" becomes a statement with four
  // columns and one value.
  std::string sql = "INSERT INTO " + table + " (";
  for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
  sql += ") VALUES (";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) sql += ", ";
    // A number cell's text goes in unquoted and unchanged, so "1.5e3" and "99999999999" reach the
    // parser as numeric literals, while "-12" and "abc" in text cells stay quoted strings.
    if (values[i].kind == Cell::Kind::kNumber) {
      sql += values[i].text;
      continue;
    }
    sql += '\'';
    // Each single quote is doubled, so a text holding "'s" is written as "''s" inside the literal
    // and reads back as one quote.
    for (char c : values[i].text) sql += c == '\'' ? std::string("''") : std::string(1, c);
    sql += '\'';
  }
  return sql + ")";
}

// "ok 1", or the error's description.
std::string Outcome(const std::function<ExecResult()>& run) {
  try {
    // Both sides go through this so they compare as plain strings: a success becomes "ok" plus the
    // affected count, a JetError becomes its description, and any other exception escapes and
    // fails the test.
    return "ok " + std::to_string(run().records_affected);
  } catch (const JetError& e) {
    return e.description();
  }
}

// Both files start from one schema: the statements file is created with a unique index on Kennung
// and closed, then copied, so any later difference comes from how rows were inserted.
TEST(PreparedInsert, SameRowsAndRefusalsAsStatements) {
  test::TempDir dir;
  const std::string statements = (dir.path() / "statements.mdb").string();
  const std::string cells = (dir.path() / "cells.mdb").string();
  {
    auto db = Database::Create(statements);
    db->Execute("CREATE TABLE Punkte (Kennung TEXT(10), N LONG, Wann DATETIME, Name TEXT(255))");
    db->Execute("CREATE UNIQUE INDEX Kennung ON Punkte (Kennung)");
    db->Close();
  }
  // Copied only after Close, so the copy holds what Close wrote; the fresh temp directory means
  // the target cannot already exist.
  std::filesystem::copy_file(statements, cells);

  using K = Cell::Kind;
  const std::vector<std::string> columns = {"Kennung", "N", "Wann", "Name"};
  struct Row {
    const char* what;
    std::string table;
    std::vector<std::string> columns;
    std::vector<Cell> values;
  };
  // Three rows are accepted and eight refused, which is the count checked at the end; the
  // duplicate key row is refused because "GC1" went into both files with the first row.
  const std::vector<Row> rows = {
      {"a row",
       "Punkte",
       columns,
       {{K::kText, "GC1"},
        {K::kNumber, "22491609"},
        {K::kText, "15.06.2008"},
        {K::kText, "Am Teich"}}},
      {"quotes and letters beyond ASCII",
       "Punkte",
       columns,
       {{K::kText, "GC2"},
        {K::kText, "-12"},
        {K::kText, "2008-06-15"},
        {K::kText, "M\xC3\xBChle's \"Blick\""}}},
      {"a duplicate key",
       "Punkte",
       columns,
       {{K::kText, "GC1"}, {K::kNumber, "1"}, {K::kText, ""}, {K::kText, "zweimal"}}},
      {"a text longer than its column",
       "Punkte",
       columns,
       {{K::kText, "GC12345678901"}, {K::kNumber, "1"}, {K::kText, ""}, {K::kText, "x"}}},
      {"a number too large",
       "Punkte",
       columns,
       {{K::kText, "GC3"}, {K::kNumber, "99999999999"}, {K::kText, ""}, {K::kText, "x"}}},
      {"a text that is no number",
       "Punkte",
       columns,
       {{K::kText, "GC4"}, {K::kText, "abc"}, {K::kText, ""}, {K::kText, "x"}}},
      {"a text that is no date",
       "Punkte",
       columns,
       {{K::kText, "GC5"}, {K::kNumber, "1"}, {K::kText, "gestern"}, {K::kText, "x"}}},
      {"the next row after refusals",
       "Punkte",
       columns,
       {{K::kText, "GC6"}, {K::kNumber, "1.5e3"}, {K::kText, "01.01.2000 12:30"}, {K::kText, ""}}},
      {"an unknown column", "Punkte", {"Kennung", "Ort"}, {{K::kText, "GC7"}, {K::kText, "x"}}},
      {"an unknown table", "Orte", {"Kennung"}, {{K::kText, "GC8"}}},
      {"too few values", "Punkte", columns, {{K::kText, "GC9"}}},
  };

  auto by_statement = Database::Open(statements);
  auto by_cells = Database::Open(cells);
  std::vector<size_t> prepared;
  prepared.reserve(rows.size());
  // Every insert is prepared before any row runs, so PrepareInsert must not throw even for the
  // unknown table or column or too few values; those rows have to be refused later by
  // ExecuteInsert with the statement's error.
  for (const Row& r : rows) prepared.push_back(by_cells->PrepareInsert(r.table, r.columns));
  int refused = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.what);
    const std::string sql = Statement(r.table, r.columns, r.values);
    // Rows run in the same order on both files, so a refusal on one side leaves both files in the
    // same state for the next row.
    const std::string want = Outcome([&] { return by_statement->Execute(sql); });
    const std::string got = Outcome([&] { return by_cells->ExecuteInsert(prepared[i], r.values); });
    EXPECT_EQ(got, want) << sql;
    // Refusals are counted from the statement side only; the cell side is tied to it by the
    // equality check above.
    refused += want.starts_with("ok") ? 0 : 1;
  }
  EXPECT_EQ(refused, 8);
  // The rows must match before the byte comparison, which needs both files closed so each is
  // complete on disk.
  EXPECT_EQ(by_cells->Execute("SELECT * FROM Punkte").records->rows,
            by_statement->Execute("SELECT * FROM Punkte").records->rows);
  by_statement->Close();
  by_cells->Close();
  EXPECT_TRUE(Bytes(cells) == Bytes(statements)) << "the files differ";
  travoxa::test::ExpectIntact(statements);
  travoxa::test::ExpectIntact(cells);
}

// A text whose caller has not made it UTF-8 is checked as a statement's text
// is: a byte that starts no UTF-8 character refuses the row.
TEST(PreparedInsert, RefusesTextThatIsNoUtf8) {
  test::TempDir dir;
  const std::string path = (dir.path() / "cells.mdb").string();
  {
    auto db = Database::Create(path);
    db->Execute("CREATE TABLE Punkte (Kennung TEXT(10), Name TEXT(255))");
    // One prepared handle serves both attempts, so a refused row must leave it usable.
    const size_t insert = db->PrepareInsert("Punkte", {"Kennung", "Name"});
    const std::vector<Cell> latin1 = {{Cell::Kind::kText, "GC1"}, {Cell::Kind::kText, "M\xFChle"}};
    const std::string refused = Outcome([&] { return db->ExecuteInsert(insert, latin1); });
    // The expected message names the first byte that starts no UTF-8 character; only the start of
    // the description is checked.
    EXPECT_TRUE(refused.starts_with("The statement is not UTF-8 text: byte 0xFC")) << refused;
    const std::vector<Cell> utf8 = {{Cell::Kind::kText, "GC1"},
                                    {Cell::Kind::kText, "M\xC3\xBChle", true}};
    EXPECT_EQ(Outcome([&] { return db->ExecuteInsert(insert, utf8); }), "ok 1");
    const auto rows = db->Execute("SELECT Name FROM Punkte").records->rows;
    // Exactly one row means the refused attempt wrote nothing, which also lets the second row
    // reuse the unique key "GC1".
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(rows[0][0]), "M\xC3\xBChle");
    db->Close();
  }
  travoxa::test::ExpectIntact(path);
}

}  // namespace
}  // namespace jet
