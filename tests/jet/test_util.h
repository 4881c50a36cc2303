// Helpers of the engine tests: fixtures, temporary copies, running the
// independent readers (mdb-export, mdb-reader) and printing values the way
// they print them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "jet/database.h"
#include "shared_fixtures.h"

namespace jet::test {

// The folder of the real Access files, or "" when the shared fixtures are
// absent.
std::string MdbFixturesDir();

#define JET_REQUIRE_FIXTURES()                                                            \
  do {                                                                                    \
    if (::jet::test::MdbFixturesDir().empty())                                            \
      TRAVOXA_SHARED_MISSING("shared fixtures not found (" TRAVOXA_FIXTURES_DIR "/mdb)"); \
  } while (0)

// A fresh temporary folder, removed when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::filesystem::path path() const { return path_; }
  // Copies a fixture into the folder (writable) and returns its path.
  std::string CopyFixture(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// A new database "punkte.mdb" in dir with table Punkte (Kennung TEXT(50)
// indexed, Name TEXT(255), X LONG) holding `rows` rows: Kennung "GC0000",
// "GC0001", ..., Name "Ort 0", ..., X = 1000 + the row's number.
std::string NewTestTable(const TempDir& dir, int rows);

// Where the parts of that table lie in its file.
struct TableLayout {
  uint32_t tdef = 0;                 // definition page
  std::vector<uint32_t> data_pages;  // ascending
  uint32_t index_root = 0;           // of index Kennung
  std::vector<uint32_t> leaves;      // of index Kennung, in chain order
};
TableLayout InspectTestTable(const std::string& path);

// Runs a shell command; returns its standard output. Sets *status to the
// exit status when given.
std::string Run(const std::string& command, int* status = nullptr);
bool HaveCommand(const std::string& name);
std::string ShellQuote(const std::string& s);

// One table as rows of field texts, NULL as "<NULL>".
using Table = std::vector<std::vector<std::string>>;

// The table as mdb-export prints it (binary as hex, dates as
// "YYYY-MM-DD HH:MM:SS"); texts are UTF-8, as the engine gives them.
Table MdbExport(const std::string& file, const std::string& table);
// mdb-export prints zero-length texts as NULL; this maps "" to "<NULL>" in
// our rows before comparing with it.
Table EmptyAsNull(Table rows);
// The same through our engine, printed the way mdb-export prints.
Table EngineExport(Database& db, const std::string& table);
// Compares field texts; numbers compare by value (single precision for
// Single columns), so formatting differences do not count.
void ExpectSameTable(const Table& expected, const Table& actual, const std::string& what);

// Field text of a value as mdb-export prints it.
std::string FieldText(const Value& v, uint8_t type);

// The table as the npm package mdb-reader reads it (same form as
// MdbExport), or nullopt when node or the package is not installed.
std::optional<Table> MdbReaderExport(const std::string& file, const std::string& table,
                                     const std::string& password = "");

// mdb-reader's JSON of one table (node tools/mdbreader/dump.mjs), or "" when
// node or the package is missing.
std::string MdbReaderDump(const std::string& file, const std::string& table,
                          const std::string& password = "");

}  // namespace jet::test
