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
      // The same message; after an error the conversion adds what became of
      // the address book.
      const std::string same = printed.exit_code == 1 && !printed.err.empty()
                                   ? printed.err.substr(0, printed.err.size() - 1)
                                   : printed.err;
      EXPECT_EQ(converted.err.rfind(same, 0), 0u) << converted.err << "\n" << printed.err;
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
      if (!mdb_reader) continue;
      if (const auto rows = jet::test::MdbReaderExport(mdb.string(), table)) {
        ExpectRows(expected, *rows, columns, false, what + " (mdb-reader)");
      } else {
        ADD_FAILURE() << "mdb-reader is missing: run npm ci";
      }
    }
    return converted.exit_code;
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
    // Each waypoint writes its _INDEXDATA row first, then its geocaching row.
    EXPECT_LE(geocaching_rows, index_rows);
    EXPECT_LE(index_rows, geocaching_rows + 1);
    std::cout << "run " << run << ": " << index_rows << " + " << geocaching_rows << " rows\n";
  }
  EXPECT_GT(checked, 0) << "every run was killed before the address book was made";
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
    std::string message;  // the start of the message (UTF-8)
  };
  const Case cases[] = {
      {"alles-gut.gpx", gpx(g, wpt(1) + wpt(2) + wpt(3)), 0, "Umwandeln erfolgreich beendet!"},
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
       0, "Umwandeln erfolgreich beendet!"},
      {"ohne-urlname.gpx",
       gpx(o, wpt(1) + wpt(2, "<wpt lat=\"52.5\" lon=\"13.25\">", true, false) + wpt(3)), 0,
       "Umwandeln erfolgreich beendet!"},
      {"ohne-cacheid.gpx", gpx(o, wpt(1) + "<wpt lat=\"48.5\" lon=\"9.5\"><name>X</name></wpt>\n"),
       0, "Umwandeln erfolgreich beendet!"},
      {"abgeschnitten.gpx", cut.substr(0, cut.rfind("<desc>")), 3,
       skipped + "Wegpunkt 3 (GC3): die Datei endet vor dem Ende des Wegpunkts"},
      {"alle-schlecht.gpx",
       gpx(g, wpt(1, "<wpt lat=\"x\" lon=\"1\">") + wpt(2, "<wpt lat=\"1\" lon=\"\">")), 1,
       "Kein Wegpunkt wurde umgewandelt (2 \xC3\xBC"
       "bersprungen). Erster Fehler: Wegpunkt 1 "
       "(GC1): Breite \"x\" ist keine Zahl"},
      {"GC-schlecht.db", line1 + line2, 3,
       "Umwandeln beendet, aber 2 von 4 Datens\xC3\xA4tzen wurden nicht geschrieben. Erster "
       "Fehler: Zeile 2 (GC2): Breite \"abc\" ist keine Zahl"},
      {"OC-alle-schlecht.db", line2, 1,
       "Keine Zeile wurde umgewandelt (1 \xC3\xBC"
       "bersprungen). Erster Fehler: Zeile 1 (GC2): "
       "Breite \"abc\" ist keine Zahl"},
  };
  const fs::path sources = dir_.path() / "quellen";
  fs::create_directories(sources);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = sources / c.name;
    std::ofstream(source, std::ios::binary) << c.bytes;
    std::string message;
    EXPECT_EQ(ConvertAndCompare(source, {}, &message, false), c.exit_code);
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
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
      {"Leer.gpx", " \r\n\t\n", "\" ist leer."},
      {"Leer.db", "", "\" ist leer."},
      {"Ohne.gpx",
       "<?xml version=\"1.0\"?>\n<gpx>\n  <url>http://www.geocaching.com</url>\n</gpx>\n",
       "\" enth\xC3\xA4lt keine Wegpunkte."},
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
      EXPECT_EQ(r.err.rfind("Die Datei \"" + source.string() + c.message, 0), 0u) << r.err;
    }
    EXPECT_TRUE(fs::exists(old_file));
  }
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
