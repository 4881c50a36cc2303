// End to end through travoxa-cli: a source file converted into a route planner's
// folder gives two databases whose rows, as two readers nobody here wrote
// (mdb-export and mdb-reader) read them, are exactly the values of the statements
// the dry run prints for the same file and date.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jet/database.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;
using jet::test::ShellQuote;
using jet::test::Table;

constexpr char kToday[] = "13.12.2024";

struct CliResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs travoxa-cli with `args` (each quoted), stdout and stderr apart.
CliResult RunCli(const std::vector<std::string>& args, const fs::path& scratch) {
  std::string command = ShellQuote(TRAVOXA_CLI);
  for (const std::string& a : args) command += " " + ShellQuote(a);
  const fs::path err_file = scratch / "stderr.txt";
  int status = 0;
  CliResult r;
  r.out = jet::test::Run(command + " 2>" + ShellQuote(err_file.string()), &status);
  r.exit_code = status;
  std::ifstream in(err_file, std::ios::binary);
  r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return r;
}

// One printed statement: its table and, by column name, the value as written
// in the statement (a text literal's content, or a bare number).
struct Statement {
  std::string table;
  std::map<std::string, std::string> values;
};

// Reads "INSERT INTO T (c, ...) VALUES (v, ...)" as the engine prints it.
Statement ParseInsert(const std::string& sql) {
  Statement s;
  const std::string head = "INSERT INTO ";
  EXPECT_EQ(sql.rfind(head, 0), 0u) << sql;
  std::size_t at = head.size();
  const std::size_t open = sql.find(" (", at);
  s.table = sql.substr(at, open - at);
  const std::size_t close = sql.find(") VALUES (", open);
  std::vector<std::string> columns;
  std::string names = sql.substr(open + 2, close - open - 2);
  for (std::size_t p = 0; p <= names.size();) {
    const std::size_t comma = std::min(names.find(", ", p), names.size());
    columns.push_back(names.substr(p, comma - p));
    p = comma + 2;
  }
  at = close + 10;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string value;
    if (sql[at] == '\'') {
      ++at;
      while (at < sql.size()) {
        if (sql[at] == '\'' && at + 1 < sql.size() && sql[at + 1] == '\'') {
          value += '\'';
          at += 2;
        } else if (sql[at] == '\'') {
          ++at;
          break;
        } else {
          value += sql[at++];
        }
      }
    } else {
      const std::size_t end = sql.find_first_of(",)", at);
      value = sql.substr(at, end - at);
      at = end;
    }
    s.values[columns[i]] = value;
    at += 2;  // ", " or ")"
  }
  return s;
}

std::vector<Statement> ParseStatements(const std::string& printed) {
  std::vector<Statement> out;
  std::size_t p = 0;
  while (p < printed.size()) {
    const std::size_t nl = std::min(printed.find('\n', p), printed.size());
    if (nl > p) out.push_back(ParseInsert(printed.substr(p, nl - p)));
    p = nl + 1;
  }
  return out;
}

bool IsNumericColumn(std::uint8_t type) { return type >= 1 && type <= 7; }

// The rows a table must hold: the statements for it, in order, as field texts
// in the table's column order ("<NULL>" for columns a statement leaves out).
Table ExpectedRows(const std::vector<Statement>& statements, const std::string& table,
                   const std::vector<jet::ColumnInfo>& columns) {
  Table rows;
  for (const Statement& s : statements) {
    if (s.table != table) continue;
    std::vector<std::string> row;
    for (const jet::ColumnInfo& c : columns) {
      const auto v = s.values.find(c.name);
      row.push_back(v == s.values.end() ? "<NULL>" : v->second);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<jet::ColumnInfo> Columns(const fs::path& mdb, const std::string& table) {
  jet::OpenOptions options;
  options.read_only = true;
  const auto db = jet::Database::Open(mdb.string(), options);
  const jet::ExecResult result = db->Execute("SELECT * FROM " + table);
  db->Close();
  return result.records->columns;
}

// Compares a reader's rows with the statements' values: numeric columns by
// value, texts byte for byte (Windows-1252). `empty_is_null`: the reader shows
// a zero-length text as NULL (mdb-export).
void ExpectRows(const Table& expected, const Table& actual,
                const std::vector<jet::ColumnInfo>& columns, bool empty_is_null,
                const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what << ": row count";
  for (std::size_t r = 0; r < expected.size(); ++r) {
    ASSERT_EQ(actual[r].size(), columns.size()) << what << ": row " << r;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      std::string e = expected[r][c];
      if (empty_is_null && e.empty()) e = "<NULL>";
      const std::string& a = actual[r][c];
      if (IsNumericColumn(columns[c].type) && e != "<NULL>" && a != "<NULL>") {
        EXPECT_EQ(std::strtod(e.c_str(), nullptr), std::strtod(a.c_str(), nullptr))
            << what << ": row " << r << " " << columns[c].name << ": \"" << e << "\" / \"" << a
            << "\"";
      } else {
        EXPECT_EQ(e, a) << what << ": row " << r << " " << columns[c].name;
      }
    }
  }
}

class EndToEnd : public ::testing::Test {
 protected:
  EndToEnd() {
    planner_ = dir_.path() / "prog.mov";
    fs::create_directories(planner_);
  }

  // Converts `source` into the planner folder and checks both databases with
  // both readers against the dry run's statements. Returns the exit code.
  int ConvertAndCompare(const fs::path& source, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> dry = {"convert", "--dry-run", "--print-sql", "--today", kToday};
    dry.insert(dry.end(), extra.begin(), extra.end());
    dry.push_back(source.string());
    const CliResult printed = RunCli(dry, dir_.path());
    std::vector<std::string> real = {"convert", "--planner", planner_.string(), "--today", kToday};
    real.insert(real.end(), extra.begin(), extra.end());
    real.push_back(source.string());
    const CliResult converted = RunCli(real, dir_.path());
    if (printed.exit_code != 0) {
      EXPECT_EQ(converted.exit_code, printed.exit_code) << converted.err;
      EXPECT_EQ(converted.err, printed.err);
    } else {
      EXPECT_EQ(converted.exit_code, 0) << converted.err;
    }
    if (!fs::exists(Book(source))) return converted.exit_code;  // refused before the click
    const std::vector<Statement> statements = ParseStatements(printed.out);
    for (const auto& [file, table] :
         {std::pair<const char*, const char*>{"GEO00001.mdb", "_INDEXDATA"},
          {"KEY00001.mdb", "geocaching"}}) {
      const fs::path mdb = Book(source) / file;
      const std::vector<jet::ColumnInfo> columns = Columns(mdb, table);
      const Table expected = ExpectedRows(statements, table, columns);
      const std::string what = source.filename().string() + " " + table;
      ExpectRows(expected, jet::test::MdbExport(mdb.string(), table), columns, true,
                 what + " (mdb-export)");
      if (const auto rows = jet::test::MdbReaderExport(mdb.string(), table)) {
        ExpectRows(expected, *rows, columns, false, what + " (mdb-reader)");
      } else {
        ADD_FAILURE() << "mdb-reader is missing: run npm ci";
      }
      ExpectCheckOk(mdb);
    }
    return converted.exit_code;
  }

  // travoxa-cli check finds nothing wrong with the file.
  void ExpectCheckOk(const fs::path& mdb) {
    const CliResult checked = RunCli({"check", mdb.string()}, dir_.path());
    EXPECT_EQ(checked.exit_code, 0) << checked.err;
    EXPECT_EQ(checked.out, "ok\n") << mdb;
  }

  fs::path Book(const fs::path& source) const {
    const std::string name = source.filename().string();
    return planner_ / (name.substr(0, name.find('.')) + ".adr");
  }

  jet::test::TempDir dir_;
  fs::path planner_;
};

// Every real GPX file and text database of the shared fixtures.
TEST_F(EndToEnd, FixturesReadBackAsTheirStatements) {
  const fs::path folder = fs::path(TRAVOXA_FIXTURES_DIR) / "gpx";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "shared fixtures not found (" << folder << ")";
  if (!jet::test::HaveCommand("mdb-export")) GTEST_SKIP() << "mdb-export is missing";
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".gpx" || ext == ".db") sources.push_back(entry.path());
  }
  std::sort(sources.begin(), sources.end());
  ASSERT_FALSE(sources.empty());
  for (const fs::path& source : sources) {
    SCOPED_TRACE(source.filename().string());
    ConvertAndCompare(source);
  }
}

// Text databases with the awkward texts: quotes, apostrophes, umlauts and
// signs of the Windows-1252 range 80-9F, both templates.
TEST_F(EndToEnd, TextDatabasesReadBackAsTheirStatements) {
  if (!jet::test::HaveCommand("mdb-export")) GTEST_SKIP() << "mdb-export is missing";
  const std::string lines =
      "4711 \"Am Teich\" 2008 06 15 52.5 13.25 \"Traditional Cache\" \"Regular\" GC1A2B3 \"A\"\r\n"
      "4712 \"O'Briens \xC4rger \x80 \x84Rast\x93\" 2024 12 01 -33.5 -70.25 \"Multi-cache\" "
      "\"Small\" GC1A2B4 \"B\"\r\n"
      "\r\n"
      "4713 \"\" 2009 07 16 48.5 9.05 \"Unknown Cache\" \"\" GC1A2B5 \"C\"\r\n";
  for (const char* name : {"GC-Liste.db", "OC-Liste.db"}) {
    SCOPED_TRACE(name);
    const fs::path source = dir_.path() / name;
    std::ofstream(source, std::ios::binary) << lines;
    EXPECT_EQ(ConvertAndCompare(source), 0);
  }
}

TEST_F(EndToEnd, ExampleConvertedTwiceHoldsItsRowsOnce) {
  if (!jet::test::HaveCommand("mdb-export")) GTEST_SKIP() << "mdb-export is missing";
  const fs::path example = fs::path(TRAVOXA_SOURCE_DIR) / "examples" / "Beispiel.gpx";
  EXPECT_EQ(ConvertAndCompare(example), 0);
  EXPECT_EQ(ConvertAndCompare(example), 0);
  const CliResult listed = RunCli({"list", Book(example).string()}, dir_.path());
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 14) << listed.out;
  EXPECT_EQ(listed.out.rfind("_INDEXDATA\tX=", 0), 0u) << listed.out;
}

// A text database of `count` caches with distinct numbers.
std::string ManyCaches(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += std::to_string(100000 + i) + " \"Cache Nummer " + std::to_string(i) +
            "\" 2008 06 15 52.5 13.25 \"Traditional Cache\" \"Regular\" GC" + std::to_string(i) +
            " \"A\"\r\n";
  }
  return text;
}

// A conversion killed (SIGKILL) at a random moment leaves two databases that
// both readers open, each holding a prefix of its statements' rows.
TEST_F(EndToEnd, KilledConversionsLeavePrefixesBothReadersOpen) {
  if (!jet::test::HaveCommand("mdb-export")) GTEST_SKIP() << "mdb-export is missing";
  const fs::path source = dir_.path() / "GC-Viele.db";
  std::ofstream(source, std::ios::binary) << ManyCaches(20000);
  const CliResult printed = RunCli(
      {"convert", "--dry-run", "--print-sql", "--today", kToday, source.string()}, dir_.path());
  ASSERT_EQ(printed.exit_code, 0) << printed.err;
  const std::vector<Statement> statements = ParseStatements(printed.out);

  std::mt19937 random(20241213);
  const std::string planner = planner_.string();
  const std::string file = source.string();
  std::vector<char*> argv = {const_cast<char*>(TRAVOXA_CLI),  const_cast<char*>("convert"),
                             const_cast<char*>("--planner"),  const_cast<char*>(planner.c_str()),
                             const_cast<char*>("--today"),    const_cast<char*>(kToday),
                             const_cast<char*>(file.c_str()), nullptr};
  int checked = 0;
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, TRAVOXA_CLI, nullptr, nullptr, argv.data(), environ), 0);
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 300)(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const fs::path book = planner_ / "GC-Viele.adr";
    if (!fs::exists(book / "KEYTAB.INI")) continue;  // killed before the address book was made
    ++checked;
    std::size_t index_rows = 0, geocaching_rows = 0;
    for (const auto& [name, table] :
         {std::pair<const char*, const char*>{"GEO00001.mdb", "_INDEXDATA"},
          {"KEY00001.mdb", "geocaching"}}) {
      const fs::path mdb = book / name;
      if (!fs::exists(mdb)) continue;  // killed between the copy of the two files
      int export_status = -1;
      jet::test::Run("mdb-export " + ShellQuote(mdb.string()) + " " + table + " >/dev/null 2>&1",
                     &export_status);
      EXPECT_EQ(export_status, 0) << "mdb-export cannot read " << mdb;
      const std::vector<jet::ColumnInfo> columns = Columns(mdb, table);
      Table expected = ExpectedRows(statements, table, columns);
      const Table exported = jet::test::MdbExport(mdb.string(), table);
      ASSERT_LE(exported.size(), expected.size());
      expected.resize(exported.size());
      ExpectRows(expected, exported, columns, true, std::string(table) + " (mdb-export)");
      if (const auto rows = jet::test::MdbReaderExport(mdb.string(), table)) {
        ExpectRows(expected, *rows, columns, false, std::string(table) + " (mdb-reader)");
      }
      (std::string(table) == "_INDEXDATA" ? index_rows : geocaching_rows) = exported.size();
    }
    // The files are whole but for the statement the kill interrupted, which
    // the journal beside them undoes at the next open for writing.
    for (const char* name : {"GEO00001.mdb", "KEY00001.mdb"}) {
      const fs::path mdb = book / name;
      if (!fs::exists(mdb)) continue;
      const CliResult checked = RunCli({"check", mdb.string()}, dir_.path());
      std::istringstream lines(checked.out);
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("an interrupted statement left its journal", 0) == 0) continue;
        EXPECT_EQ(line, "ok") << mdb;
      }
      RunCli({"sql", mdb.string(), "SELECT * FROM MSysObjects"}, dir_.path());
      ExpectCheckOk(mdb);
    }
    // Each waypoint writes its _INDEXDATA row first, then its geocaching row.
    EXPECT_LE(geocaching_rows, index_rows);
    EXPECT_LE(index_rows, geocaching_rows + 1);
    std::cout << "run " << run << ": " << index_rows << " + " << geocaching_rows << " rows\n";
  }
  EXPECT_GT(checked, 0) << "every run was killed before the address book was made";
}

// A route-planner folder that cannot be written: a clear error, and the old
// address book of that name is still there.
TEST_F(EndToEnd, ReadOnlyPlannerFolderKeepsWhatWasThere) {
  if (geteuid() == 0) GTEST_SKIP() << "running as root: a read-only folder can still be written";
  const fs::path example = fs::path(TRAVOXA_SOURCE_DIR) / "examples" / "Beispiel.gpx";
  const fs::path old_file = planner_ / "Beispiel.adr" / "alt.txt";
  fs::create_directories(old_file.parent_path());
  std::ofstream(old_file) << "alt";
  fs::permissions(planner_, fs::perms::owner_read | fs::perms::owner_exec);
  const CliResult r =
      RunCli({"convert", "--planner", planner_.string(), example.string()}, dir_.path());
  fs::permissions(planner_, fs::perms::owner_all);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find(planner_.string()), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(old_file));
}

// A row the database refuses (a number longer than the Kennung columns hold)
// is counted and reported: exit code 3, the other rows written.
TEST_F(EndToEnd, RefusedRowsGiveExitCodeThree) {
  const fs::path source = dir_.path() / "GC-Liste.db";
  std::ofstream(source, std::ios::binary)
      << "4711 \"Am Teich\" 2008 06 15 52.5 13.25 \"Traditional Cache\" \"Regular\" GC1 \"A\"\r\n"
      << std::string(60, '9')
      << " \"Zu lang\" 2008 06 15 52.5 13.25 \"Traditional Cache\" \"Regular\" GC2 \"B\"\r\n";
  const CliResult r = RunCli(
      {"convert", "--planner", planner_.string(), "--today", kToday, source.string()}, dir_.path());
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(r.err.rfind("Umwandeln beendet, aber 2 von 4", 0), 0u) << r.err;
  const CliResult listed = RunCli({"list", (planner_ / "GC-Liste.adr").string()}, dir_.path());
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 2) << listed.out;
  ExpectCheckOk(planner_ / "GC-Liste.adr" / "GEO00001.mdb");
  ExpectCheckOk(planner_ / "GC-Liste.adr" / "KEY00001.mdb");
}

TEST_F(EndToEnd, ClickFailuresGiveExitCodeOneAndAMessage) {
  const fs::path example = fs::path(TRAVOXA_SOURCE_DIR) / "examples" / "Beispiel.gpx";
  const fs::path empty_templates = dir_.path() / "keine-vorlagen";
  fs::create_directories(empty_templates);
  struct Case {
    std::vector<std::string> args;
    std::string in_message;
  };
  const Case cases[] = {
      {{"--templates", empty_templates.string(), "--planner", planner_.string()},
       (empty_templates / "travoxa.adr").string()},
      {{"--planner", (dir_.path() / "fehlt").string()}, (dir_.path() / "fehlt").string()},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(example.string());
    const CliResult r = RunCli(args, dir_.path());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(c.in_message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(planner_ / "Beispiel.adr"));
  }
}

}  // namespace
