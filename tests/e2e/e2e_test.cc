// End to end through travoxa-cli: a source file converted into a route planner's
// folder gives two databases whose rows, as two readers nobody here wrote
// (mdb-export and mdb-reader) read them, are exactly the values of the statements
// the dry run prints for the same file and date.
#include <fcntl.h>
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
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jet/database.h"
#include "test_util.h"
#include "text/windows1252.h"
#include "zip_writer.h"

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

// Runs travoxa-cli with `args` (each quoted), stdout and stderr apart, in
// German (the summary lines the tests read).
CliResult RunCli(const std::vector<std::string>& args, const fs::path& scratch) {
  std::string command = "env -u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8 " + ShellQuote(TRAVOXA_CLI);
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
// value, texts byte for byte (UTF-8). `empty_is_null`: the reader shows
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
  // both readers (`mdb_reader` false: with mdb-export only) against the dry
  // run's statements. Returns the exit code; `message` (may be null) receives
  // the conversion's message.
  int ConvertAndCompare(const fs::path& source, const std::vector<std::string>& extra = {},
                        std::string* message = nullptr, bool mdb_reader = true) {
    std::vector<std::string> dry = {"convert", "--dry-run", "--print-sql", "--today", kToday};
    dry.insert(dry.end(), extra.begin(), extra.end());
    dry.push_back(source.string());
    const CliResult printed = RunCli(dry, dir_.path());
    std::vector<std::string> real = {"convert", "--planner", planner_.string(), "--today", kToday};
    real.insert(real.end(), extra.begin(), extra.end());
    real.push_back(source.string());
    const CliResult converted = RunCli(real, dir_.path());
    if (message) *message = converted.err;
    if (printed.exit_code != 0) {
      EXPECT_EQ(converted.exit_code, printed.exit_code) << converted.err;
      // The same message on the first line; after an error the conversion
      // adds what became of the address book.
      const std::string same = printed.err.substr(0, printed.err.find('\n'));
      EXPECT_EQ(converted.err.rfind(same, 0), 0u) << converted.err << "\n" << printed.err;
    } else {
      EXPECT_EQ(converted.exit_code, 0) << converted.err;
    }
    if (!fs::exists(Book(source))) return converted.exit_code;  // refused before the click
    // The statements are Windows-1252, the readers print UTF-8: one
    // conversion, which keeps every byte apart, compares them byte for byte.
    const std::vector<Statement> statements = ParseStatements(text::Windows1252ToUtf8(printed.out));
    for (const auto& [file, table] :
         {std::pair<const char*, const char*>{"GEO00001.mdb", "_INDEXDATA"},
          {"KEY00001.mdb", "geocaching"}}) {
      const fs::path mdb = Book(source) / file;
      const std::vector<jet::ColumnInfo> columns = Columns(mdb, table);
      const Table expected = ExpectedRows(statements, table, columns);
      const std::string what = source.filename().string() + " " + table;
      ExpectRows(expected, jet::test::MdbExport(mdb.string(), table), columns, true,
                 what + " (mdb-export)");
      if (!mdb_reader) continue;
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
  if (!fs::is_directory(folder))
    TRAVOXA_SHARED_MISSING("shared fixtures not found (" << folder << ")");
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

// The files of today's forms in tests/data (coord.info links, names beyond
// Windows-1252, Opencaching links without cacheid=, GSAK smart names): what
// the dry run prints is what both readers read back.
TEST_F(EndToEnd, TodaysFilesReadBackAsTheirStatements) {
  if (!jet::test::HaveCommand("mdb-export")) GTEST_SKIP() << "mdb-export is missing";
  const fs::path data = fs::path(TRAVOXA_SOURCE_DIR) / "tests" / "data";
  for (const char* file : {"g-coord-info-emoji/GC9ZK4T.gpx", "o-opencaching-pl/Krakow.gpx",
                           "g-gsak-smart-names/Ceske-Stredohori.gpx"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(ConvertAndCompare(data / file), 0);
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

// A text database of `count` caches with distinct numbers from `first` on.
std::string ManyCaches(int count, int first = 100000) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += std::to_string(first + i) + " \"Cache Nummer " + std::to_string(i) +
            "\" 2008 06 15 52.5 13.25 \"Traditional Cache\" \"Regular\" GC" + std::to_string(i) +
            " \"A\"\r\n";
  }
  return text;
}

// A running travoxa-cli (no shell in between, so that a signal reaches it).
class Spawned {
 public:
  explicit Spawned(const std::vector<std::string>& args) {
    std::vector<char*> argv = {const_cast<char*>(TRAVOXA_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, TRAVOXA_CLI, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Spawned() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  bool started() const { return pid_ > 0; }
  bool Running() {
    if (exited_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) Note(status);
    return !exited_;
  }
  void Kill() {
    if (!exited_) kill(pid_, SIGKILL);
  }
  // The exit code, or -1 when a signal ended it.
  int Wait() {
    int status = 0;
    if (!exited_ && waitpid(pid_, &status, 0) == pid_) Note(status);
    return exit_code_;
  }

 private:
  void Note(int status) {
    exited_ = true;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid_ = -1;
  bool exited_ = false;
  int exit_code_ = -1;
};

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// A text database of `count` caches with distinct numbers from `first` on.
void WriteCaches(const fs::path& file, int count, int first = 100000) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << ManyCaches(count, first);
}

// Two sources of one book "GC-Viele.adr": 3 caches (the old book) and 20,000
// (the new one).
std::pair<fs::path, fs::path> OldAndNewSourcesIn(const fs::path& folder) {
  const fs::path old_source = folder / "alt" / "GC-Viele.db";
  const fs::path new_source = folder / "neu" / "GC-Viele.db";
  WriteCaches(old_source, 3, 500);
  WriteCaches(new_source, 20000);
  return {old_source, new_source};
}

// Both databases of a book: `travoxa-cli list`, and the row counts mdb-export
// and mdb-reader read from each file (which must match the listing's). A
// file whose bytes both readers have already read (`*read_back`) is not read
// again.
std::string ListAndReadBack(const fs::path& book, const fs::path& scratch,
                            std::set<std::string>* read_back) {
  const CliResult listed = RunCli({"list", book.string()}, scratch);
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  for (const auto& [file, table] :
       {std::pair<const char*, const char*>{"GEO00001.mdb", "_INDEXDATA"},
        {"KEY00001.mdb", "geocaching"}}) {
    const fs::path mdb = book / file;
    std::ifstream in(mdb, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!read_back->insert(bytes).second) continue;
    const std::string start = std::string(table) + "\t";
    std::size_t listed_rows = 0;
    for (std::size_t p = 0; (p = listed.out.find(start, p)) != std::string::npos; ++p)
      if (p == 0 || listed.out[p - 1] == '\n') ++listed_rows;
    EXPECT_EQ(jet::test::MdbExport(mdb.string(), table).size(), listed_rows) << mdb;
    if (const auto rows = jet::test::MdbReaderExport(mdb.string(), table)) {
      EXPECT_EQ(rows->size(), listed_rows) << mdb;
    } else {
      ADD_FAILURE() << "mdb-reader is missing: run npm ci";
    }
  }
  return listed.out;
}

// The name of the lock file in a planner folder (one for all its books).
std::string LockFileOf(const fs::path& planner, const std::string& book_name) {
  std::string name = ".travoxa.lock";
  if (!fs::is_regular_file(planner / name)) ADD_FAILURE() << "no lock file for " << book_name;
  return name;
}

// Conversions killed (SIGKILL) at random moments into a folder that holds a
// book: afterwards the book is the old one or the complete new one, both
// readers read both its databases, and the next conversion removes what the
// killed runs left.
TEST_F(EndToEnd, KilledConversionsLeaveTheOldOrTheNewBook) {
  if (!jet::test::HaveCommand("mdb-export")) GTEST_SKIP() << "mdb-export is missing";
  const auto [old_source, new_source] = OldAndNewSourcesIn(dir_.path());
  const fs::path book = planner_ / "GC-Viele.adr";
  const auto convert = [&](const fs::path& source) {
    return std::vector<std::string>{"convert", "--planner", planner_.string(),
                                    "--today", kToday,      source.string()};
  };
  // The new book once, timed, to spread the kills over a whole run.
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_EQ(RunCli(convert(new_source), dir_.path()).exit_code, 0);
  const long run_ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - begun)
                                            .count());
  std::set<std::string> read_back;  // database files both readers have read
  const std::string new_rows = ListAndReadBack(book, dir_.path(), &read_back);
  ASSERT_EQ(RunCli(convert(old_source), dir_.path()).exit_code, 0);
  const std::string old_rows = ListAndReadBack(book, dir_.path(), &read_back);
  ASSERT_NE(old_rows, new_rows);
  const std::set<std::string> clean = {"GC-Viele.adr", LockFileOf(planner_, "GC-Viele.adr")};

  std::mt19937 random(20241213);
  int old_seen = 0, new_seen = 0;
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Spawned cli(convert(new_source));
    ASSERT_TRUE(cli.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(
        std::uniform_int_distribution<long>(0, run_ms + run_ms / 5)(random)));
    cli.Kill();
    cli.Wait();
    const std::string rows = ListAndReadBack(book, dir_.path(), &read_back);
    if (rows == old_rows) {
      ++old_seen;
    } else {
      ++new_seen;
      ASSERT_EQ(rows, new_rows) << "neither the old nor the complete new book";
      ASSERT_EQ(RunCli(convert(old_source), dir_.path()).exit_code, 0);  // the old book again
    }
  }
  std::cout << old_seen << " kills left the old book, " << new_seen << " the new one\n";
  EXPECT_GT(old_seen, 0);
  ASSERT_EQ(RunCli(convert(old_source), dir_.path()).exit_code, 0);
  EXPECT_EQ(Names(planner_), clean) << "the next conversion removed the leftovers";
}

// While a conversion runs, the book another program reads is the old one,
// complete; after the swap it is the new one, complete; never a mix.
TEST_F(EndToEnd, ListShowsTheOldBookWhileAConversionRuns) {
  const auto [old_source, new_source] = OldAndNewSourcesIn(dir_.path());
  const fs::path book = planner_ / "GC-Viele.adr";
  const auto convert = [&](const fs::path& source) {
    return std::vector<std::string>{"convert", "--planner", planner_.string(), source.string()};
  };
  ASSERT_EQ(RunCli(convert(new_source), dir_.path()).exit_code, 0);
  const std::string new_rows = RunCli({"list", book.string()}, dir_.path()).out;
  ASSERT_EQ(RunCli(convert(old_source), dir_.path()).exit_code, 0);
  const std::string old_rows = RunCli({"list", book.string()}, dir_.path()).out;

  Spawned cli(convert(new_source));
  ASSERT_TRUE(cli.started());
  int old_while_running = 0;
  while (cli.Running()) {
    const std::string rows = RunCli({"list", book.string()}, dir_.path()).out;
    const bool still_running = cli.Running();
    if (rows == old_rows && still_running) ++old_while_running;
    if (rows != old_rows) {
      ASSERT_EQ(rows, new_rows) << "a mixed or incomplete book";
    }
  }
  EXPECT_EQ(cli.Wait(), 0);
  EXPECT_GT(old_while_running, 0);
  EXPECT_EQ(RunCli({"list", book.string()}, dir_.path()).out, new_rows);
}

// Two conversions into the same book at the same time: one succeeds and the
// other is refused at once (or, when the first was done before the second
// began, both succeed in turn); the book is always one source's, complete.
TEST_F(EndToEnd, ConcurrentConversionsIntoOneBook) {
  const fs::path sources[2] = {dir_.path() / "a" / "GC-Tour.db", dir_.path() / "b" / "GC-Tour.db"};
  const fs::path book = planner_ / "GC-Tour.adr";
  std::string listings[2];
  for (int i = 0; i < 2; ++i) {
    WriteCaches(sources[i], 3000, 100000 * (i + 1));
    ASSERT_EQ(RunCli({"convert", "--planner", planner_.string(), sources[i].string()}, dir_.path())
                  .exit_code,
              0);
    listings[i] = RunCli({"list", book.string()}, dir_.path()).out;
  }
  int refused = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Spawned first({"convert", "--planner", planner_.string(), sources[0].string()});
    Spawned second({"convert", "--planner", planner_.string(), sources[1].string()});
    const int codes[2] = {first.Wait(), second.Wait()};
    EXPECT_TRUE((codes[0] == 0 && codes[1] == 0) || (codes[0] == 0 && codes[1] == 1) ||
                (codes[0] == 1 && codes[1] == 0))
        << codes[0] << " " << codes[1];
    refused += (codes[0] == 1) + (codes[1] == 1);
    const std::string rows = RunCli({"list", book.string()}, dir_.path()).out;
    EXPECT_TRUE(rows == listings[0] || rows == listings[1]) << "a mixed or incomplete book";
  }
  std::cout << refused << " of 4 rounds refused one side\n";
  // The refusal as a user sees it, while another conversion holds the book.
  Spawned holder({"convert", "--planner", planner_.string(), sources[0].string()});
  CliResult r;
  do {
    r = RunCli({"convert", "--planner", planner_.string(), sources[1].string()}, dir_.path());
  } while (r.exit_code == 0 && holder.Running());
  holder.Wait();
  if (r.exit_code != 0) {
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("wird gerade von einem anderen Umwandeln geschrieben"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Das bisherige Adressbuch bleibt unverändert."), std::string::npos);
  }
  const std::string rows = RunCli({"list", book.string()}, dir_.path()).out;
  EXPECT_TRUE(rows == listings[0] || rows == listings[1]) << "a mixed or incomplete book";
}

// Damaged and unusual sources, each through the dry run and into an address
// book: the same rows and the same message both ways, exit code 0 (every row
// written), 3 (waypoints skipped and counted) or 1 (nothing to convert).
TEST_F(EndToEnd, DamagedSourcesThroughDryRunAndPlanner) {
  if (!jet::test::HaveCommand("mdb-export")) GTEST_SKIP() << "mdb-export is missing";
  const auto wpt = [](int n, const std::string& start = "<wpt lat=\"52.5\" lon=\"13.25\">",
                      bool time = true, bool urlname = true) {
    const std::string id = std::to_string(n);
    return start + "\n" + (time ? "    <time>2008-06-1" + id + "T00:00:00Z</time>\n" : "") +
           "    <name>GC" + id + "</name>\n    <desc>Beschreibung " + id + "</desc>\n" +
           "    <url>http://www.opencaching.de/viewcache.php?cacheid=10" + id + "</url>\n" +
           (urlname ? "    <urlname>Cache " + id + "</urlname>\n" : "") +
           "    <type>Geocache|Multi-cache</type>\n  </wpt>\n  ";
  };
  const auto gpx = [](const std::string& site, const std::string& waypoints) {
    return "<?xml version=\"1.0\"?>\n<gpx>\n  <url>http://www." + site +
           "</url>\n  <time>2024-01-01</time>\n  " + waypoints + "</gpx>\n";
  };
  const std::string g = "geocaching.com", o = "opencaching.de";
  // Three waypoints, the second one with the start tag `start`.
  const auto second = [&](const std::string& site, const std::string& start) {
    return gpx(site, wpt(1) + wpt(2, start) + wpt(3));
  };
  const std::string skipped =
      "Umwandeln beendet, aber 2 von 6 Datens\xC3\xA4tzen wurden nicht geschrieben. Erster "
      "Fehler: ";
  const std::string cut = gpx(g, wpt(1) + wpt(2) + wpt(3));
  const std::string line1 =
      "1 \"Eins\" 2008 06 15 52.5 13.25 \"Traditional Cache\" \"R\" GC1 \"\"\r\n";
  const std::string line2 =
      "2 \"Zwei\" 2008 06 15 abc 13.25 \"Traditional Cache\" \"R\" GC2 \"\"\r\n";
  struct Case {
    std::string name;
    std::string bytes;
    int exit_code;
    std::string message;  // the start of the message (UTF-8); none: the summary line
  };
  const Case cases[] = {
      {"alles-gut.gpx", gpx(g, wpt(1) + wpt(2) + wpt(3)), 0, ""},
      {"lat-fehlt.gpx", second(g, "<wpt lon=\"13.25\">"), 3,
       skipped + "Wegpunkt 2 (GC2): Breite fehlt"},
      {"lat-leer.gpx", second(g, "<wpt lat=\"\" lon=\"13.25\">"), 3,
       skipped + "Wegpunkt 2 (GC2): Breite ist leer"},
      {"lat-abc.gpx", second(o, "<wpt lat=\"abc\" lon=\"13.25\">"), 3,
       skipped + "Wegpunkt 2 (GC2): Breite \"abc\" ist keine Zahl"},
      {"lon-999.gpx", second(g, "<wpt lat=\"52.5\" lon=\"999\">"), 3,
       skipped + "Wegpunkt 2 (GC2): L\xC3\xA4nge 999 liegt nicht zwischen -180 und 180"},
      {"lat-90.gpx", second(g, "<wpt lat=\"90\" lon=\"13.25\">"), 3,
       skipped + "Wegpunkt 2 (GC2): Breite 90 liegt nicht zwischen -90 und 90"},
      {"ohne-time.gpx", gpx(g, wpt(1) + wpt(2, "<wpt lat=\"52.5\" lon=\"13.25\">", false) + wpt(3)),
       0, ""},
      {"ohne-urlname.gpx",
       gpx(o, wpt(1) + wpt(2, "<wpt lat=\"52.5\" lon=\"13.25\">", true, false) + wpt(3)), 0, ""},
      {"ohne-cacheid.gpx", gpx(o, wpt(1) + "<wpt lat=\"48.5\" lon=\"9.5\"><name>X</name></wpt>\n"),
       0, ""},
      {"abgeschnitten.gpx", cut.substr(0, cut.rfind("<desc>")), 3,
       skipped + "Wegpunkt 3 (GC3): die Datei endet vor dem Ende des Wegpunkts"},
      {"alle-schlecht.gpx",
       gpx(g, wpt(1, "<wpt lat=\"x\" lon=\"1\">") + wpt(2, "<wpt lat=\"1\" lon=\"\">")), 1,
       "ließ sich kein Wegpunkt umwandeln (2 übersprungen; der erste: Wegpunkt 1 (GC1): Breite "
       "\"x\" ist keine Zahl)"},
      {"GC-schlecht.db", line1 + line2, 3,
       "Umwandeln beendet, aber 2 von 4 Datens\xC3\xA4tzen wurden nicht geschrieben. Erster "
       "Fehler: Zeile 2 (GC2): Breite \"abc\" ist keine Zahl"},
      {"OC-alle-schlecht.db", line2, 1,
       "ließ sich keine Zeile umwandeln (1 übersprungen; die erste: Zeile 1 (GC2): Breite "
       "\"abc\" ist keine Zahl)"},
  };
  const fs::path sources = dir_.path() / "quellen";
  fs::create_directories(sources);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = sources / c.name;
    std::ofstream(source, std::ios::binary) << c.bytes;
    std::string message;
    EXPECT_EQ(ConvertAndCompare(source, {}, &message, false), c.exit_code);
    // Without a warning or an error, the one line says what was written where.
    if (c.message.empty()) {
      EXPECT_EQ(message.rfind(source.string() + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(" Caches \u2192 " + Book(source).string() + "\n"), std::string::npos)
          << message;
    } else {
      // The message names the file, then says what happened.
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }

  // UTF-16 in either byte order: the statements of the same text in UTF-8.
  const std::string utf8 = cases[0].bytes;
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (const char ch : utf8) {
    le += {ch, '\0'};
    be += {'\0', ch};
  }
  const auto dry_run = [&](const fs::path& source) {
    return RunCli({"convert", "--dry-run", "--print-sql", "--today", kToday, source.string()},
                  dir_.path());
  };
  const CliResult expected = dry_run(sources / cases[0].name);
  ASSERT_EQ(expected.exit_code, 0) << expected.err;
  for (const auto& [name, bytes] :
       {std::pair<std::string, std::string>{"utf16le.gpx", le}, {"utf16be.gpx", be}}) {
    SCOPED_TRACE(name);
    const fs::path source = sources / name;
    std::ofstream(source, std::ios::binary) << bytes;
    EXPECT_EQ(dry_run(source).out, expected.out);
    EXPECT_EQ(ConvertAndCompare(source, {}, nullptr, false), 0);
  }
}

// Sources refused when they are loaded: exit code 1 and a message naming the
// file, and an address book of that name stays as it was.
TEST_F(EndToEnd, RefusedSourcesLeaveTheAddressBook) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string message;  // after the path
  };
  const Case cases[] = {
      {"Leer.gpx", " \r\n\t\n", "“ ist leer."},
      {"Leer.db", "", "“ ist leer."},
      {"Ohne.gpx",
       "<?xml version=\"1.0\"?>\n<gpx>\n  <url>http://www.geocaching.com</url>\n</gpx>\n",
       "“ enth\xC3\xA4lt keine Wegpunkte."},
  };
  const fs::path sources = dir_.path() /
                           "Pr\xC3\xBC"
                           "fung";
  fs::create_directories(sources);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = sources / c.name;
    std::ofstream(source, std::ios::binary) << c.bytes;
    const fs::path old_file = Book(source) / "alt.txt";
    fs::create_directories(old_file.parent_path());
    std::ofstream(old_file) << "alt";
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"--dry-run"}, {"--planner", planner_.string()}}) {
      std::vector<std::string> args = {"convert"};
      args.insert(args.end(), mode.begin(), mode.end());
      args.push_back(source.string());
      const CliResult r = RunCli(args, dir_.path());
      EXPECT_EQ(r.exit_code, 1) << r.err;
      // The path appears once, in UTF-8 ("Prüfung", not "PrÃ¼fung"); the
      // conversion adds what became of the address book.
      std::string expected = "Die Datei „";
      expected.append(source.string()).append(c.message);
      EXPECT_EQ(r.err.rfind(expected, 0), 0u) << r.err;
    }
    EXPECT_TRUE(fs::exists(old_file));
  }
}

// A user who may write the book's folder but not the planner folder, and a
// template file the user cannot read: a clear error, and the old book is as
// it was, file for file.
TEST_F(EndToEnd, NoWriteAccessOrUnreadableTemplateKeepsTheOldBook) {
  const fs::path example = fs::path(TRAVOXA_SOURCE_DIR) / "examples" / "Beispiel.gpx";
  ASSERT_EQ(
      RunCli({"convert", "--planner", planner_.string(), example.string()}, dir_.path()).exit_code,
      0);
  const fs::path book = planner_ / "Beispiel.adr";
  const auto files = [&book] {
    std::map<std::string, std::string> bytes;
    for (const auto& entry : fs::directory_iterator(book)) {
      std::ifstream in(entry.path(), std::ios::binary);
      bytes[entry.path().filename()] = {std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
    }
    return bytes;
  };
  const std::map<std::string, std::string> old_files = files();
  // Another user where the tests run as root (root may write anything).
  std::string as_user;
  if (geteuid() == 0) {
    if (!jet::test::HaveCommand("setpriv")) GTEST_SKIP() << "running as root without setpriv";
    as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    jet::test::Run("chown -R 65534:65534 " + ShellQuote(book.string()));
  } else {
    fs::permissions(planner_, fs::perms::owner_read | fs::perms::owner_exec);
  }
  const auto run = [&](const std::vector<std::string>& args) {
    std::string command = as_user;
    command.append("env -u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8 ")
        .append(ShellQuote(TRAVOXA_CLI));
    for (const std::string& a : args) command.append(" ").append(ShellQuote(a));
    int status = 0;
    std::string err = jet::test::Run(command + " 2>&1 >/dev/null", &status);
    return std::pair<int, std::string>{status, std::move(err)};
  };
  const auto [status, err] = run({"convert", "--planner", planner_.string(), example.string()});
  EXPECT_EQ(status, 1) << err;
  EXPECT_NE(err.find(planner_.string()), std::string::npos) << err;
  EXPECT_NE(err.find("Das bisherige Adressbuch bleibt unverändert."), std::string::npos) << err;
  fs::permissions(planner_, fs::perms::owner_all);

  if (geteuid() == 0) {
    // The planner folder is the user's now, but one template file is not readable.
    const fs::path templates = dir_.path() / "vorlagen";
    fs::copy(TRAVOXA_TEMPLATES_DIR, templates, fs::copy_options::recursive);
    fs::permissions(templates / "travoxa.adr" / "KEY00001.mdb", fs::perms::owner_read);
    jet::test::Run("chown -R 65534:65534 " + ShellQuote(planner_.string()));
    const auto [code, message] = run({"convert", "--templates", templates.string(), "--planner",
                                      planner_.string(), example.string()});
    EXPECT_EQ(code, 1) << message;
    std::string named = "Die Vorlage des Adressbuchs „";
    named.append((templates / "travoxa.adr").string()).append("“ fehlt oder ist beschädigt.");
    EXPECT_NE(message.find(named), std::string::npos) << message;
    EXPECT_NE(message.find("Das bisherige Adressbuch bleibt unverändert."), std::string::npos);
  }
  EXPECT_EQ(files(), old_files);
}

// A source that cannot be converted (a failed download left it empty, or it
// is garbage or UTF-16 of something else) is refused with exit code 1 before
// anything on disk changes: the book converted from it before lists exactly
// its old rows.
TEST_F(EndToEnd, UnconvertibleSourceKeepsTheBookConvertedBefore) {
  const fs::path source = dir_.path() / "gc3abcd.gpx";
  fs::copy_file(fs::path(TRAVOXA_SOURCE_DIR) / "examples" / "Beispiel.gpx", source);
  const std::vector<std::string> convert = {"convert", "--planner", planner_.string(),
                                            source.string()};
  ASSERT_EQ(RunCli(convert, dir_.path()).exit_code, 0);
  const fs::path book = planner_ / "gc3abcd.adr";
  const std::string old_rows = RunCli({"list", book.string()}, dir_.path()).out;
  ASSERT_FALSE(old_rows.empty());
  const std::set<std::string> names = Names(planner_);
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"garbage", std::string("\x00\x01\xFF\xFE binary \x7F\x80", 14)},
      {"UTF-16", std::string("\xFE\xFF\0<\0?\0x\0m\0l", 12)},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    std::ofstream(source, std::ios::binary | std::ios::trunc) << bytes;
    const CliResult r = RunCli(convert, dir_.path());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("Das bisherige Adressbuch bleibt unverändert."), std::string::npos)
        << r.err;
    EXPECT_EQ(RunCli({"list", book.string()}, dir_.path()).out, old_rows);
    EXPECT_EQ(Names(planner_), names);
  }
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

// A folder not named prog.mov (the route planner's main folder, say) is refused
// before anything is written, unless --force-folder says to write there anyway.
TEST_F(EndToEnd, FolderNotNamedProgMovNeedsForceFolder) {
  const fs::path example = fs::path(TRAVOXA_SOURCE_DIR) / "examples" / "Beispiel.gpx";
  const fs::path main_folder = dir_.path() / "Routenplaner";
  fs::create_directories(main_folder);
  const CliResult refused =
      RunCli({"convert", "--planner", main_folder.string(), example.string()}, dir_.path());
  EXPECT_EQ(refused.exit_code, 1) << refused.err;
  EXPECT_NE(refused.err.find(main_folder.string()), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--force-folder"), std::string::npos) << refused.err;
  EXPECT_TRUE(fs::is_empty(main_folder));

  const CliResult forced =
      RunCli({"convert", "--planner", main_folder.string(), "--force-folder", example.string()},
             dir_.path());
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_TRUE(fs::is_directory(main_folder / "Beispiel.adr"));

  // Any letter case of prog.mov is the planner's folder.
  const fs::path upper = dir_.path() / "PROG.MOV";
  fs::create_directories(upper);
  const CliResult cased =
      RunCli({"convert", "--planner", upper.string(), example.string()}, dir_.path());
  EXPECT_EQ(cased.exit_code, 0) << cased.err;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A pocket query as geocaching.com mails it, made at run time from the two
// real files of one (the additional waypoints' file first inside): one book
// holding every cache and additional waypoint with unique numbers, with
// --caches-only the caches alone; both databases read back by both readers
// as the dry run's statements, and checked. Then the ZIP files of
// tests/data the same way.
TEST_F(EndToEnd, PocketQueryZipGivesOneBookWithUniqueNumbers) {
  const fs::path folder = fs::path(TRAVOXA_FIXTURES_DIR) / "gpx";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "shared fixtures not found (" << folder << ")";
  if (!jet::test::HaveCommand("mdb-export")) GTEST_SKIP() << "mdb-export is missing";
  const fs::path zip = dir_.path() / "1234567.zip";
  std::ofstream(zip, std::ios::binary) << test_support::MakeZip(
      {{"1234567-wpts.gpx", ReadBytes(folder / "renamed_waypoints_wpts.gpx")},
       {"1234567.gpx", ReadBytes(folder / "renamed_waypoints.gpx")}});
  struct Case {
    std::vector<std::string> options;
    std::size_t rows;
  } cases[] = {{{}, 25 + 90}, {{"--caches-only"}, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "all" : "caches only");
    std::string message;
    EXPECT_EQ(ConvertAndCompare(zip, c.options, &message), 0);
    EXPECT_NE(message.find("1234567.zip: " + std::to_string(c.rows) + " Caches"), std::string::npos)
        << message;
    const Table rows = jet::test::MdbExport((Book(zip) / "KEY00001.mdb").string(), "geocaching");
    ASSERT_EQ(rows.size(), c.rows);
    std::set<std::string> numbers;
    for (const auto& row : rows) numbers.insert(row.at(0));  // Kennung
    EXPECT_EQ(numbers.size(), c.rows) << "two rows share a number";
  }
  for (const char* name : {"pq-zip/1234567_Harz.zip", "oc-zip/OC-Export.zip"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ConvertAndCompare(fs::path(TRAVOXA_SOURCE_DIR) / "tests" / "data" / name), 0);
  }
}

// A damaged ZIP file (a member whose CRC does not match) is refused by the
// dry run and by the conversion alike; the old book stays, file for file.
TEST_F(EndToEnd, DamagedZipKeepsTheOldBook) {
  const fs::path damaged =
      fs::path(TRAVOXA_SOURCE_DIR) / "tests" / "data" / "zip-damaged" / "Kaputt.zip";
  const fs::path old_file = Book(damaged) / "GEO00001.mdb";
  fs::create_directories(old_file.parent_path());
  std::ofstream(old_file) << "das alte Adressbuch";
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"--dry-run"}, {"--planner", planner_.string()}}) {
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), mode.begin(), mode.end());
    args.push_back(damaged.string());
    const CliResult r = RunCli(args, dir_.path());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    std::string start = "Die ZIP-Datei „";
    start += damaged.string();
    start += "“ ist beschädigt: die Datei „Kaputt.gpx“ darin";
    EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
  }
  EXPECT_EQ(ReadBytes(old_file), "das alte Adressbuch");
  EXPECT_EQ(Names(planner_), (std::set<std::string>{"Kaputt.adr"}));
}

}  // namespace
