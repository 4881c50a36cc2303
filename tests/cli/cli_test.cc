// travoxa-cli as a user runs it: the end-to-end cases in tests/data/<case>/
// and the usage rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "terminal.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, because nothing is inserted into the
// output stream.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Wraps an argument for sh in single quotes. Each quote inside becomes '\'' , so it's turns into
// 'it'\''s'.
std::string Quote(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// exit_code is -1 when the process did not end by exiting, for example when a signal killed it.
struct Result {
  int exit_code;
  std::string out, err;
};

// The locale under which the program speaks German, used by the cases whose expected texts are
// German.
constexpr char kGerman[] = "de_DE.UTF-8";

// Runs travoxa-cli with `args` in the folder `cwd`, in the language of the
// locale `lang` (LANG; LC_ALL and LC_MESSAGES unset), its standard input
// read from `input` (none: /dev/null).
Result RunCli(const std::vector<std::string>& args, const fs::path& cwd = fs::temp_directory_path(),
              const std::string& lang = "C", const fs::path& input = "/dev/null") {
  // Per process: ctest runs the tests of this program side by side.
  const std::string stem = "travoxa_cli_test." + std::to_string(getpid());
  // stdout and stderr go to files and are read back whole, so output the program writes without a
  // newline is also compared.
  const fs::path out = fs::temp_directory_path() / (stem + ".out");
  const fs::path err = fs::temp_directory_path() / (stem + ".err");
  std::string command = "cd " + Quote(cwd.string()) +
                        " && env -u LC_ALL -u LC_MESSAGES LANG=" + Quote(lang) + " " +
                        Quote(TRAVOXA_CLI);
  for (const auto& a : args) {
    command += ' ';
    command += Quote(a);
  }
  // Standard input defaults to /dev/null, so a program that reads input sees end of file at once
  // instead of waiting.
  command +=
      " <" + Quote(input.string()) + " >" + Quote(out.string()) + " 2>" + Quote(err.string());
  const int status = std::system(command.c_str());
  // The files are read before they are removed, and removing them lets the next run of this
  // process start with none.
  Result result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
  fs::remove(out);
  fs::remove(err);
  return result;
}

// Empty lines are dropped, so a trailing newline or a blank line does not count: "a\n\nb\n" gives
// {"a", "b"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The same case run into a fresh route-planner folder: the dry-run options
// give way to --planner, and `travoxa-cli list` prints the address book made.
Result RunIntoPlanner(const std::vector<std::string>& dry_run_args, const fs::path& cwd,
                      std::string* listed) {
  // A scratch folder per process, emptied before use and removed after, so every run starts with
  // an empty prog.mov.
  const fs::path scratch =
      fs::temp_directory_path() / ("travoxa_cli_test." + std::to_string(getpid()));
  const fs::path planner = scratch / "prog.mov";
  fs::remove_all(scratch);
  fs::create_directories(planner);
  std::vector<std::string> args;
  // Only the dry-run options are dropped. Every other option of the case stays as it was.
  for (const std::string& a : dry_run_args)
    if (a != "--dry-run" && a != "--print-sql") args.push_back(a);
  // --planner is put just before the last argument, which must be the file. For example, {convert,
  // --dry-run, x.gpx} becomes {convert, --planner, P, x.gpx}.
  args.insert(args.end() - 1, {"--planner", planner.string()});
  Result r = RunCli(args, cwd, kGerman);
  // The book is named by the file name up to its first dot: "Am Teich.gpx" gives "Am Teich.adr".
  // list runs in the C locale.
  const std::string file = fs::path(args.back()).filename();
  *listed = RunCli({"list", (planner / (file.substr(0, file.find('.')) + ".adr")).string()}).out;
  fs::remove_all(scratch);
  return r;
}

// Each folder holds `args` (one argument per line, run inside the folder),
// the input file it names, `expected.sql` (the exact standard output), and
// optionally `expected.exit` and `expected.stderr` (exact). With
// `expected.list`, the same conversion into a route planner's folder must
// end with the same exit code and an address book that `travoxa-cli list`
// prints as that file says.
TEST(CliCases, EveryDataFolder) {
  // Counts the folders, so an empty or wrong TRAVOXA_TEST_DATA fails at the end instead of passing
  // with nothing checked.
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(TRAVOXA_TEST_DATA)) {
    // Plain files beside the case folders are skipped.
    if (!entry.is_directory()) continue;
    const fs::path& dir = entry.path();
    SCOPED_TRACE(dir.filename().string());
    ++cases;
    const std::vector<std::string> args = Lines(ReadAll(dir / "args"));
    const Result r = RunCli(args, dir, kGerman);
    EXPECT_EQ(r.out, ReadAll(dir / "expected.sql"));
    // Without expected.exit the run must exit 0. stoi ignores the file's trailing newline.
    const int exit_code =
        fs::exists(dir / "expected.exit") ? std::stoi(ReadAll(dir / "expected.exit")) : 0;
    EXPECT_EQ(r.exit_code, exit_code) << r.err;
    // stderr is compared only where the case gives expected.stderr, since many cases print varying
    // steps.
    if (fs::exists(dir / "expected.stderr")) {
      EXPECT_EQ(r.err, ReadAll(dir / "expected.stderr"));
    }
    // The planner run repeats the same arguments and must reach the dry run's exit code.
    if (fs::exists(dir / "expected.list")) {
      std::string listed;
      const Result into = RunIntoPlanner(args, dir, &listed);
      EXPECT_EQ(into.exit_code, exit_code) << into.err;
      EXPECT_EQ(listed, ReadAll(dir / "expected.list"));
    }
  }
  EXPECT_GT(cases, 0) << "no case folders in " << TRAVOXA_TEST_DATA;
}

// Each case runs in the temporary folder under LANG=C, so the messages are English. Only the start
// of stderr is compared, and stdout must stay empty.
TEST(CliUsage, ExitCodes) {
  const fs::path gpx = fs::path(TRAVOXA_TEST_DATA) / "g-worked-example" / "Am Teich.gpx";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err_start;
  } cases[] = {
      {{}, 2, "Usage: travoxa-cli COMMAND"},
      {{"frobnicate"}, 2, "travoxa-cli: unknown command 'frobnicate'"},
      {{"convert"}, 2, "travoxa-cli convert: no FILE given"},
      {{"convert", "--print-sql", gpx.string()}, 2, "travoxa-cli convert: give either"},
      {{"convert", "--dry-run", "--planner", "/tmp", gpx.string()},
       2,
       "travoxa-cli convert: give either"},
      {{"convert", "--planner", "/tmp", "--print-sql", gpx.string()},
       2,
       "travoxa-cli convert: --print-sql needs --dry-run"},
      {{"list"}, 2, "Usage: travoxa-cli list"},
      {{"list", "/nonexistent/Tour.adr"},
       1,
       "travoxa-cli list: /nonexistent/Tour.adr/GEO00001.mdb"},
      {{"convert", "--dry-run", "--bogus", gpx.string()},
       2,
       "travoxa-cli convert: unknown option '--bogus'"},
      {{"convert", "--dry-run", "--kind", "xml", gpx.string()},
       2,
       "travoxa-cli convert: --kind must be"},
      {{"convert", "--dry-run", "--today", "2024-12-13", gpx.string()},
       2,
       "travoxa-cli convert: --today must"},
      {{"convert", "--dry-run", "--dialect", "x", gpx.string()},
       2,
       "travoxa-cli convert: --dialect must"},
      {{"convert", "--dry-run", "--today"}, 2, "travoxa-cli convert: --today needs a value"},
      {{"convert", "--dry-run", "list.txt"}, 2, "travoxa-cli convert: cannot tell the kind"},
      // .zip is a GPX source: the file is opened (and here is missing).
      {{"convert", "--dry-run", "/nonexistent/1234567.ZIP"},
       1,
       "The file \"/nonexistent/1234567.ZIP\" cannot be read. Check that it is still there and "
       "choose it again.\n(No such file or directory)\n"},
      {{"convert", "--dry-run", "/nonexistent/Tour.gpx"},
       1,
       "The file \"/nonexistent/Tour.gpx\" cannot be read. Check that it is still there and "
       "choose it again.\n(No such file or directory)\n"},
      {{"convert", "--dry-run", "--kind=gpx", "--today=13.12.2024", gpx.string()},
       0,
       gpx.string() + ": 2 statements checked, nothing written\n"},
      {{"convert", "--planner", gpx.string(), gpx.string()},
       1,
       "The folder \"" + gpx.string() + "\" is missing or is not a folder."},
  };
  // A case with an empty err_start checks the exit code and the empty stdout only.
  for (const auto& c : cases) {
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // When stderr is shorter than the expected start, substr gives all of it and the comparison
    // fails.
    EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
    EXPECT_EQ(r.out, "");
  }
}

// What convert says on stderr: one summary line per file; -q only errors and
// warnings; -v the steps too. The dry run counts the statements instead of
// claiming a success, and stdout holds nothing but the statements.
TEST(CliConvert, QuietNormalVerbose) {
  // Removed first, so a folder left by an earlier process with the same pid cannot change the
  // results.
  const fs::path dir = fs::temp_directory_path() / ("travoxa_cli_say." + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "prog.mov");
  const fs::path data = TRAVOXA_TEST_DATA;
  fs::copy_file(data / "g-worked-example" / "Am Teich.gpx", dir / "GC7FB56.gpx");
  fs::copy_file(data / "number-error" / "Fehler.gpx", dir / "Fehler.gpx");
  fs::copy_file(data / "unknown-dialect" / "Fremd.gpx", dir / "Fremd.gpx");
  // The same statements the worked example's case expects, checked again here with --print-sql.
  const std::string sql = ReadAll(data / "g-worked-example" / "expected.sql");
  const std::string warning =
      "Umwandeln beendet, aber 2 von 4 Datensätzen wurden nicht geschrieben. Erster Fehler: "
      "Wegpunkt 2 (GC2): Breite \"abc\" ist keine Zahl\n";
  const std::string unknown =
      "travoxa erkennt nicht, von welcher Seite die GPX-Datei „Fremd.gpx“ stammt. Bitte die Art "
      "mit --dialect g (Geocaching) oder --dialect o (Opencaching) angeben.\n";
  // Exactly one of err and err_has decides: an empty err_has means stderr must equal err.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err;                   // exactly, unless `err_has` is given
    std::vector<std::string> err_has;  // lines (without "\n") stderr holds, in this order
  } cases[] = {
      {{"--planner", "prog.mov", "GC7FB56.gpx"},
       0,
       "",
       "GC7FB56.gpx: 1 Cache → prog.mov/GC7FB56.adr\n",
       {}},
      {{"-q", "--planner", "prog.mov", "GC7FB56.gpx"}, 0, "", "", {}},
      {{"--verbose", "--planner", "prog.mov", "GC7FB56.gpx"},
       0,
       "",
       "",
       {"  gelesen: 1 Wegpunkt", "  _INDEXDATA (GEO00001.mdb): 1 Zeile geschrieben",
        "  geocaching (KEY00001.mdb): 1 Zeile geschrieben", "  Umwandeln erfolgreich beendet!",
        "GC7FB56.gpx: 1 Cache → prog.mov/GC7FB56.adr"}},
      {{"--dry-run", "--print-sql", "GC7FB56.gpx"},
       0,
       sql,
       "GC7FB56.gpx: 2 Anweisungen ausgegeben, nichts geschrieben\n",
       {}},
      {{"--dry-run", "GC7FB56.gpx"},
       0,
       "",
       "GC7FB56.gpx: 2 Anweisungen geprüft, nichts geschrieben\n",
       {}},
      {{"--dry-run", "--print-sql", "-q", "GC7FB56.gpx"}, 0, sql, "", {}},
      {{"-q", "--planner", "prog.mov", "Fehler.gpx"}, 3, "", warning, {}},
      {{"--planner", "prog.mov", "Fehler.gpx"},
       3,
       "",
       warning + "Fehler.gpx: 1 Cache → prog.mov/Fehler.adr\n",
       {}},
      {{"-q", "--dry-run", "Fremd.gpx"}, 1, "", unknown, {}},
      {{"--dry-run", "Fremd.gpx"}, 1, "", unknown + "Fremd.gpx: nicht umgewandelt\n", {}},
      {{"-q", "-v", "--dry-run", "Fremd.gpx"},
       2,
       "",
       "",
       {"travoxa-cli convert: entweder -q oder -v angeben"}},
  };
  for (const Case& c : cases) {
    // A fixed --today keeps dates in the output the same from run to run.
    std::vector<std::string> args = {"convert", "--today", "13.12.2024"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string trace;
    for (const auto& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const Result r = RunCli(args, dir, kGerman);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (c.err_has.empty()) {
      EXPECT_EQ(r.err, c.err);
    } else {
      // Each search starts where the last line was found, so the lines must appear in the given
      // order. Once one is missing, every later line is reported missing too.
      std::size_t at = 0;
      for (const std::string& line : c.err_has) {
        at = r.err.find(line + "\n", at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << r.err;
      }
    }
    // Only the --verbose case may print the success line, so a default or quiet run claiming
    // success is caught.
    if (c.args[0] != "--verbose") {
      EXPECT_EQ(r.err.find("erfolgreich"), std::string::npos) << r.err;
    }
  }
  fs::remove_all(dir);
}

// A folder for one test with a route planner's folder prog.mov and copies of
// the case files under the names given.
class CliFolder {
 public:
  // Named by tag and pid, and removed first. The destructor removes it again, also when an ASSERT
  // leaves the test early.
  explicit CliFolder(const std::string& tag)
      : dir_(fs::temp_directory_path() / ("travoxa_cli_" + tag + "." + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "prog.mov");
  }
  ~CliFolder() { fs::remove_all(dir_); }
  const fs::path& path() const { return dir_; }
  // copy_file with default options throws when the target already exists, so each name is copied
  // once per folder.
  void Copy(const std::string& case_file, const std::string& name) const {
    fs::copy_file(fs::path(TRAVOXA_TEST_DATA) / case_file, dir_ / name);
  }
  // Overwrites the file with exactly these bytes.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // What `travoxa-cli list` prints of the book NAME.adr ("" when there is none).
  std::string List(const std::string& name) const {
    // list runs in the C locale from the temporary folder.
    const fs::path book = dir_ / "prog.mov" / (name + ".adr");
    return fs::exists(book) ? RunCli({"list", book.string()}).out : "";
  }

 private:
  fs::path dir_;
};

// Several files in one run: each into its own book, in order, one summary
// line each, and the exit code the worst of all (1 over 3 over 0).
TEST(CliConvert, SeveralFilesInOneRun) {
  // Four case files: one converts, one converts with other content, one has rows refused (exit 3)
  // and one is refused (exit 1).
  const CliFolder dir("several");
  dir.Copy("g-worked-example/Am Teich.gpx", "GC7FB56.gpx");
  dir.Copy("o-dialect/Liste.gpx", "OC-Liste.gpx");
  dir.Copy("number-error/Fehler.gpx", "Fehler.gpx");
  dir.Copy("unknown-dialect/Fremd.gpx", "Fremd.gpx");
  const std::string ok = "GC7FB56.gpx: 1 Cache → prog.mov/GC7FB56.adr\n";
  const std::string ok2 = "OC-Liste.gpx: 2 Caches → prog.mov/OC-Liste.adr\n";
  const std::string warned =
      "Umwandeln beendet, aber 2 von 4 Datensätzen wurden nicht geschrieben. Erster Fehler: "
      "Wegpunkt 2 (GC2): Breite \"abc\" ist keine Zahl\nFehler.gpx: 1 Cache → "
      "prog.mov/Fehler.adr\n";
  const std::string failed =
      "travoxa erkennt nicht, von welcher Seite die GPX-Datei „Fremd.gpx“ stammt. Bitte die Art "
      "mit --dialect g (Geocaching) oder --dialect o (Opencaching) angeben. Es wurde kein "
      "Adressbuch angelegt.\nFremd.gpx: nicht umgewandelt\n";
  struct Case {
    std::vector<std::string> files;
    int exit_code;
    std::string err;
  } cases[] = {
      {{"GC7FB56.gpx", "OC-Liste.gpx"}, 0, ok + ok2},
      {{"GC7FB56.gpx", "Fehler.gpx"}, 3, ok + warned},
      {{"Fehler.gpx", "GC7FB56.gpx"}, 3, warned + ok},
      {{"GC7FB56.gpx", "Fehler.gpx", "Fremd.gpx"}, 1, ok + warned + failed},
      {{"Fremd.gpx", "Fehler.gpx", "OC-Liste.gpx"}, 1, failed + warned + ok2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front() + "...");
    // prog.mov is made anew for every case, so no book of an earlier case is met.
    fs::remove_all(dir.path() / "prog.mov");
    fs::create_directories(dir.path() / "prog.mov");
    std::vector<std::string> args = {"convert", "--today", "13.12.2024", "--planner", "prog.mov"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    const Result r = RunCli(args, dir.path(), kGerman);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.err, c.err);
    // Each file's book is the one a run with that file alone makes.
    for (const std::string& file : c.files) {
      const std::string name = file.substr(0, file.find('.'));
      const std::string listed = dir.List(name);
      // Only Fremd.gpx is refused, so it alone leaves no book.
      EXPECT_EQ(listed.empty(), file == "Fremd.gpx") << file;
      if (listed.empty()) continue;
      fs::remove_all(dir.path() / "prog.mov" / (name + ".adr"));
      RunCli({"convert", "-q", "--today", "13.12.2024", "--planner", "prog.mov", file}, dir.path());
      EXPECT_EQ(dir.List(name), listed) << file;
    }
  }
}

// A list of which no line converts (words, or fields separated by tabs)
// writes no row: exit 1, a message that says why, and the book of the run
// before kept with exactly its rows.
TEST(CliConvert, ListWithoutRowsKeepsTheBook) {
  const CliFolder dir("norows");
  dir.Copy("db-worked-example/GC-Liste.db", "GCwords.db");
  const std::vector<std::string> args = {"convert",   "--today",  "13.12.2024",
                                         "--planner", "prog.mov", "GCwords.db"};
  // The first run makes the book that the failing lists below must leave as it is.
  ASSERT_EQ(RunCli(args, dir.path(), kGerman).exit_code, 0);
  const std::string before = dir.List("GCwords");
  ASSERT_FALSE(before.empty());
  std::string tabs = ReadAll(dir.path() / "GCwords.db");
  // Every space becomes a tab, so each line's fields are separated by tabs.
  std::replace(tabs.begin(), tabs.end(), ' ', '\t');
  for (const std::string& list : {std::string("foo\nbar\n"), tabs}) {
    dir.Write("GCwords.db", list);
    const Result r = RunCli(args, dir.path(), kGerman);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    // rfind(text, 0) == 0 is a starts-with test: the message begins with this sentence.
    EXPECT_EQ(r.err.rfind("Keine Zeile der Datei „GCwords.db“ hat das Format einer Cache-Liste: "
                          "Nummer, dann der Name in Anführungszeichen, ",
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find("Das bisherige Adressbuch bleibt unverändert.\nGCwords.db: nicht "
                         "umgewandelt\n"),
              std::string::npos)
        << r.err;
    // The list is compared with the one taken before, row for row.
    EXPECT_EQ(dir.List("GCwords"), before);
  }
}

// --name names the book instead of the file; it is checked as a file's base
// name is, and a dot is refused (a book's name ends before its first dot).
TEST(CliConvert, NameOption) {
  const CliFolder dir("name");
  dir.Copy("g-worked-example/Am Teich.gpx", "GC7FB56.gpx");
  const Result r =
      RunCli({"convert", "--planner", "prog.mov", "--name", "Harz Tour", "GC7FB56.gpx"}, dir.path(),
             kGerman);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "GC7FB56.gpx: 1 Cache → prog.mov/Harz Tour.adr\n");
  // With --name the file's own name gives no book.
  EXPECT_FALSE(fs::exists(dir.path() / "prog.mov" / "GC7FB56.adr"));
  EXPECT_NE(dir.List("Harz Tour"), "");
  struct Case {
    std::vector<std::string> args;
    std::string err_start;
  } cases[] = {
      {{"--name", "Tour.Harz", "GC7FB56.gpx"},
       "travoxa-cli convert: --name 'Tour.Harz': the name of an address book ends before its "
       "first dot"},
      {{"--name", "a/b", "GC7FB56.gpx"},
       "travoxa-cli convert: --name 'a/b': a name holds no \"/\""},
      {{"--name", "a\\b", "GC7FB56.gpx"}, "travoxa-cli convert: --name 'a\\b': a name holds no"},
      {{"--name", "", "GC7FB56.gpx"}, "travoxa-cli convert: --name: the name is empty"},
      {{"--name", "a\tb", "GC7FB56.gpx"},
       "travoxa-cli convert: --name: the name holds control characters"},
      {{"--name", std::string(300, 'x'), "GC7FB56.gpx"},
       "travoxa-cli convert: --name: the name is too long (300 bytes, at most 251)"},
      {{"--name", "Tour", "GC7FB56.gpx", "GC7FB56.gpx"},
       "travoxa-cli convert: --name needs exactly one FILE"},
      {{"--name", "Wo?", "GC7FB56.gpx"},
       "travoxa-cli convert: --name 'Wo?': a name holds none of the characters * ? : \" < > |"},
      {{"--name", "Tour ", "GC7FB56.gpx"},
       "travoxa-cli convert: --name 'Tour ': a name does not end with a blank"},
      {{"--name", "Lpt1", "GC7FB56.gpx"},
       "travoxa-cli convert: --name 'Lpt1': a device name on Windows"},
  };
  for (const Case& c : cases) {
    // Only the first 20 characters are traced, so the 300-byte name does not fill the output.
    SCOPED_TRACE(c.args[1].substr(0, 20));
    std::vector<std::string> args = {"convert", "--planner", "prog.mov"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result refused = RunCli(args, dir.path());
    // Each refusal is a usage error (exit 2) and runs in the C locale, so the messages are
    // English.
    EXPECT_EQ(refused.exit_code, 2) << refused.err;
    EXPECT_EQ(refused.err.rfind(c.err_start, 0), 0u) << refused.err;
  }
  // Nothing but the one book and its lock file.
  std::vector<std::string> names;
  // The lock file is skipped because a conversion leaves it beside the book.
  for (const auto& entry : fs::directory_iterator(dir.path() / "prog.mov"))
    if (entry.path().extension() != ".lock") names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"Harz Tour.adr"});
}

// "-" reads the source from standard input (with --name and --kind): the
// same book as from the file; an empty input leaves the old book as it was.
TEST(CliConvert, StandardInput) {
  const CliFolder dir("stdin");
  dir.Copy("g-worked-example/Am Teich.gpx", "GC7FB56.gpx");
  dir.Copy("db-worked-example/GC-Liste.db", "GC-Liste.db");
  dir.Write("leer.gpx", "");
  const std::vector<std::string> today = {"convert", "--today", "13.12.2024"};
  // Every call is prefixed with convert and a fixed --today. `input` names the file in the folder
  // given as standard input.
  const auto run = [&](std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), today.begin(), today.end());
    return RunCli(args, dir.path(), kGerman, dir.path() / input);
  };
  // From the file, then the same bytes from standard input into another book.
  ASSERT_EQ(run({"--planner", "prog.mov", "GC7FB56.gpx"}, "leer.gpx").exit_code, 0);
  Result r = run({"--planner", "prog.mov", "--name", "Tour", "--kind", "gpx", "-"}, "GC7FB56.gpx");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "-: 1 Cache → prog.mov/Tour.adr\n");
  EXPECT_EQ(dir.List("Tour"), dir.List("GC7FB56"));
  EXPECT_NE(dir.List("Tour"), "");

  // A text database takes its dialect from --name as from a file's name.
  const Result from_file = run({"--dry-run", "--print-sql", "GC-Liste.db"}, "leer.gpx");
  // Both lines must be alike, so --name gives the standard input the same treatment as the file's
  // name.
  r = run({"--dry-run", "--print-sql", "--kind", "db", "--name", "GC-Liste", "-"}, "GC-Liste.db");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, from_file.out);
  EXPECT_NE(r.out, "");

  // An empty input: refused, and the book of that name stays as it was.
  const std::string old_rows = dir.List("Tour");
  // leer.gpx is empty, so the source read from standard input is empty.
  r = run({"--planner", "prog.mov", "--name", "Tour", "--kind", "gpx", "-"}, "leer.gpx");
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("ist leer"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Das bisherige Adressbuch bleibt unverändert."), std::string::npos) << r.err;
  EXPECT_EQ(dir.List("Tour"), old_rows);

  // Each of these is a usage error (exit 2): "-" without --name, "-" without --kind, and "-"
  // together with another file.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--dry-run", "--kind", "gpx", "-"},
        {"--dry-run", "--name", "Tour", "-"},
        {"--dry-run", "--name", "Tour", "--kind", "gpx", "-", "GC7FB56.gpx"}}) {
    r = run(args, "GC7FB56.gpx");
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// One language per run, from LC_ALL, LC_MESSAGES or LANG (the first one set
// and not empty): help, usage errors, summaries and the conversion's
// messages alike.
TEST(CliLanguage, GermanOrEnglishByTheLocale) {
  const CliFolder dir("lang");
  dir.Copy("g-worked-example/Am Teich.gpx", "GC7FB56.gpx");
  dir.Copy("number-error/Fehler.gpx", "Fehler.gpx");
  struct Case {
    std::string env;  // the locale variables of the run
    bool german;
  } cases[] = {
      {"LANG=de_DE.UTF-8", true},
      {"LANG=C", false},
      {"LANG=en_US.UTF-8", false},
      {"", false},
      {"LANG=C LC_MESSAGES=de_AT.UTF-8", true},
      {"LANG=de_DE.UTF-8 LC_ALL=C", false},
      {"LANG=de_DE.UTF-8 LC_ALL=", true},
      {"LANG=C LC_MESSAGES= LC_ALL=de_CH.UTF-8", true},
  };
  // All three locale variables are removed first and then `env` sets those of the case. An empty
  // `env` runs with none of them set.
  const auto run = [&](const std::string& env, const std::string& args) {
    const fs::path out = dir.path() / "out.txt", err = dir.path() / "err.txt";
    const std::string command = "cd " + Quote(dir.path().string()) +
                                " && env -u LC_ALL -u LC_MESSAGES -u LANG " + env + " " +
                                Quote(TRAVOXA_CLI) + " " + args + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    const Result help = run(c.env, "help convert");
    EXPECT_EQ(
        help.out.rfind(c.german ? "Aufruf: travoxa-cli convert" : "Usage: travoxa-cli convert", 0),
        0u)
        << help.out;
    const Result usage = run(c.env, "convert --dry-run");
    EXPECT_EQ(usage.exit_code, 2);
    // The hint after the usage error differs in the two languages, not only in wording: the German
    // one points to help convert.
    EXPECT_EQ(usage.err, c.german ? "travoxa-cli convert: keine DATEI angegeben\n'travoxa-cli help "
                                    "convert' zeigt den Aufruf.\n"
                                  : "travoxa-cli convert: no FILE given\nRun 'travoxa-cli convert "
                                    "--help' for usage.\n");
    // Two files, the second with refused rows, so the exit code is 3 in every language.
    const Result converted =
        run(c.env, "convert --today 13.12.2024 --planner prog.mov GC7FB56.gpx Fehler.gpx");
    EXPECT_EQ(converted.exit_code, 3);
    const std::string caches = c.german ? " 1 Cache → " : " 1 cache -> ";
    // The English text of refused rows is shorter: it names no first error.
    const std::string refused =
        c.german ? "Umwandeln beendet, aber 2 von 4 Datensätzen wurden nicht geschrieben. Erster "
                   "Fehler: Wegpunkt 2 (GC2): Breite \"abc\" ist keine Zahl\n"
                 : "Conversion finished, but 2 of 4 rows were not written.\n";
    EXPECT_EQ(converted.err, "GC7FB56.gpx:" + caches + "prog.mov/GC7FB56.adr\n" + refused +
                                 "Fehler.gpx:" + caches + "prog.mov/Fehler.adr\n");
    const Result dry = run(c.env, "convert --dry-run --print-sql GC7FB56.gpx");
    EXPECT_EQ(dry.err, c.german ? "GC7FB56.gpx: 2 Anweisungen ausgegeben, nichts geschrieben\n"
                                : "GC7FB56.gpx: 2 statements printed, nothing written\n");
  }
}

TEST(CliUsage, Version) {
  const Result r = RunCli({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  // TRAVOXA_VERSION is a string literal joined to the others at compile time.
  EXPECT_EQ(r.out, "travoxa-cli " TRAVOXA_VERSION "\n");
}

// "--" ends the options of every command: files named like options.
TEST(CliUsage, DoubleDashEndsTheOptions) {
  const fs::path dir = fs::temp_directory_path() / ("travoxa_cli_dash." + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(fs::path(TRAVOXA_TEST_DATA) / "g-worked-example" / "Am Teich.gpx", dir / "-x.gpx");
  fs::copy_file(dir / "-x.gpx", dir / "--help.gpx");
  const fs::path expected = fs::path(TRAVOXA_TEST_DATA) / "g-worked-example" / "expected.sql";
  // After "--" both names are files, even "--help.gpx". The output must be the worked example's
  // statements.
  for (const char* name : {"-x.gpx", "--help.gpx"}) {
    SCOPED_TRACE(name);
    const Result r =
        RunCli({"convert", "--dry-run", "--print-sql", "--today", "13.12.2024", "--", name}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, ReadAll(expected));
  }
  // Without "--", "-x.gpx" is taken as an unknown option: exit 2.
  EXPECT_EQ(RunCli({"convert", "--dry-run", "-x.gpx"}, dir).exit_code, 2);
  const Result listed = RunCli({"list", "--", "-nicht-da.adr"}, dir);
  EXPECT_EQ(listed.exit_code, 1);
  // The error names the path as given, with the database file's name added.
  EXPECT_EQ(listed.err.rfind("travoxa-cli list: -nicht-da.adr/GEO00001.mdb", 0), 0u) << listed.err;
  fs::remove_all(dir);
}

// The general help, and each command's own help by "help COMMAND" and by
// "COMMAND --help" alike.
TEST(CliUsage, Help) {
  const std::string general = RunCli({"--help"}).out;
  EXPECT_EQ(general.rfind("Usage: travoxa-cli COMMAND", 0), 0u) << general;
  // "help" with no command prints the same text as --help.
  EXPECT_EQ(RunCli({"help"}).out, general);
  // Each command's help must begin with its own usage line and be the same by both ways of asking.
  for (const char* command : {"convert", "list", "sql", "check"}) {
    SCOPED_TRACE(command);
    const Result own = RunCli({command, "--help"});
    EXPECT_EQ(own.exit_code, 0);
    EXPECT_EQ(own.out.rfind(std::string("Usage: travoxa-cli ") + command, 0), 0u) << own.out;
    const Result by_help = RunCli({"help", command});
    EXPECT_EQ(by_help.exit_code, 0);
    EXPECT_EQ(by_help.out, own.out);
  }
  EXPECT_NE(RunCli({"help", "convert"}).out.find("--today DD.MM.YYYY"), std::string::npos);
  const Result unknown = RunCli({"help", "frobnicate"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err.rfind("travoxa-cli: unknown command 'frobnicate'", 0), 0u) << unknown.err;
}

// The progress line: held within 0..100 %, whatever positions the core
// reports (its click runs to 10 on a bar of 7), with the phase named.
TEST(CliProgress, PercentAndLine) {
  // The cases show clamping and truncation: 1 of 7 gives 14, 1 of 3 gives 33, and 2,999,999,999 of
  // 3,000,000,000 gives 99, not 100. A maximum of 0 or below gives 0.
  struct Case {
    std::int64_t position, maximum;
    int percent;
  } cases[] = {
      {0, 7, 0},  {1, 7, 14}, {7, 7, 100}, {8, 7, 100}, {10, 7, 100},
      {-1, 7, 0}, {3, 0, 0},  {5, -2, 0},  {1, 3, 33},  {2'999'999'999, 3'000'000'000, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + "/" + std::to_string(c.maximum));
    EXPECT_EQ(travoxa::cli::ProgressPercent(c.position, c.maximum), c.percent);
  }
  // A bar of 40 cells, one '#' for each 2.5 %, so 50 % fills 20. The percent is right-aligned in
  // three columns. 140 is drawn as 100 and -3 as 0.
  EXPECT_EQ(travoxa::cli::ProgressLine("reading", 0),
            "[" + std::string(40, ' ') + "]   0% reading");
  EXPECT_EQ(travoxa::cli::ProgressLine("converting", 50),
            "[" + std::string(20, '#') + std::string(20, ' ') + "]  50% converting");
  EXPECT_EQ(travoxa::cli::ProgressLine("x", 140), "[" + std::string(40, '#') + "] 100% x");
  EXPECT_EQ(travoxa::cli::ProgressLine("x", -3), travoxa::cli::ProgressLine("x", 0));
}

// What travoxa-cli writes on its stderr when that is a terminal.
std::string RunOnTerminal(const std::vector<std::string>& args, const char* lang, int* exit_code) {
  // A pseudo-terminal makes the child's stderr a terminal, which it would not be under std::system
  // with redirection.
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  const pid_t child = fork();
  // In the child: the locale is set as RunCli sets it, stderr goes to the terminal and stdout to
  // /dev/null.
  if (child == 0) {
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", lang, 1);
    dup2(slave, STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(master);
    std::vector<char*> argv{const_cast<char*>(TRAVOXA_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // _exit when execv fails, so the child runs none of the test process's exit handlers.
    execv(TRAVOXA_CLI, argv.data());
    _exit(127);
  }
  // The parent closes its copy of the slave side. Otherwise the terminal would stay open after the
  // child ends, and read would block instead of failing.
  close(slave);
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has closed the terminal
    }
  }
  close(master);
  int status = 0;
  // The child is reaped only after all output is read, so a full terminal buffer cannot hold it
  // up.
  waitpid(child, &status, 0);
  *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// On a terminal the bar names its phase, never shows more than 100 %, and
// ends each phase at 100 %; nothing is left of it on the line afterwards.
TEST(CliProgress, OnATerminal) {
  const fs::path dir = fs::temp_directory_path() / ("travoxa_cli_pty." + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "prog.mov");
  const fs::path gpx = fs::path(TRAVOXA_TEST_DATA) / "g-worked-example" / "Am Teich.gpx";
  // Into the planner in English, the dry run in German.
  struct Case {
    bool dry_run;
    const char* lang;
    std::string reading, converting;
  } cases[] = {{false, "C", "reading", "converting"}, {true, kGerman, "Einlesen", "Umwandeln"}};
  // One case writes into the planner in English, the other is a dry run in German, so both phase
  // names are checked in both languages.
  for (const auto& [dry_run, lang, reading, converting] : cases) {
    SCOPED_TRACE(dry_run ? "dry run" : "into the planner");
    std::vector<std::string> args = {"convert", "--today", "13.12.2024"};
    if (dry_run) {
      args.push_back("--dry-run");
    } else {
      args.insert(args.end(), {"--planner", (dir / "prog.mov").string()});
    }
    args.push_back(gpx.string());
    int exit_code = -1;
    const std::string out = RunOnTerminal(args, lang, &exit_code);
    EXPECT_EQ(exit_code, 0) << out;
    std::vector<std::pair<std::string, int>> shown;  // phase, percent
    std::istringstream in(out);
    // Each redraw of the bar starts with a carriage return, so the pieces between them are single
    // frames. Pieces not starting with '[' or lacking "] " are other text and are skipped.
    for (std::string piece; std::getline(in, piece, '\r');) {
      const auto close = piece.find("] ");
      if (piece.rfind('[', 0) != 0 || close == std::string::npos) continue;
      // The three characters after "] " are the right-aligned percent, and stoi skips leading
      // blanks. "]   0%" gives "  0", "]  50%" gives " 50", and "] 100%" gives "100".
      const int percent = std::stoi(piece.substr(close + 2, 3));
      const auto sign = piece.find("% ", close);
      ASSERT_NE(sign, std::string::npos) << piece;
      std::string phase = piece.substr(sign + 2);
      // Trailing blanks are trimmed, so frames of one phase compare equal with or without padding.
      phase.erase(phase.find_last_not_of(' ') + 1);
      EXPECT_LE(percent, 100) << piece;
      EXPECT_GE(percent, 0) << piece;
      // Within one phase the percent must rise strictly, so a frame repeated with the same value
      // fails.
      if (!shown.empty() && shown.back().first == phase) {
        EXPECT_GT(percent, shown.back().second) << piece;
      }
      shown.emplace_back(phase, percent);
    }
    ASSERT_FALSE(shown.empty()) << out;
    EXPECT_EQ(shown.front(), (std::pair<std::string, int>{reading, 0}));
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::pair<std::string, int>{reading, 100}),
              shown.end());
    // The last frame must be the converting phase at 100 %, which proves the bar ends its last
    // phase.
    EXPECT_EQ(shown.back(), (std::pair<std::string, int>{converting, 100}));
  }
  fs::remove_all(dir);
}

// check: "ok" and 0 for a sound file, one line per problem and 1 for a
// damaged one, 2 for wrong usage.
TEST(CliCheck, OkProblemsAndUsage) {
  const fs::path dir =
      fs::temp_directory_path() / ("travoxa_cli_check." + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "Tour.mdb").string();
  // Creates a one-row database to check.
  ASSERT_EQ(RunCli({"sql", "--create", file, "CREATE TABLE t (a TEXT(10))",
                    "INSERT INTO t (a) VALUES ('x')"})
                .exit_code,
            0);
  Result r = RunCli({"check", file});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
  EXPECT_FALSE(fs::exists(file + "-journal"));  // checking writes nothing
  // Cutting 10 bytes leaves a file that is no longer a whole number of pages.
  fs::resize_file(file, fs::file_size(file) - 10);
  r = RunCli({"check", file});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("not a whole number of 4096-byte pages"), std::string::npos) << r.out;
  // Missing file argument and unknown option are usage errors (exit 2).
  EXPECT_EQ(RunCli({"check"}).exit_code, 2);
  EXPECT_EQ(RunCli({"check", "--bogus", file}).exit_code, 2);
  r = RunCli({"check", (dir / "fehlt.mdb").string()});
  EXPECT_EQ(r.exit_code, 1);
  // A missing file is exit 1, unlike usage errors.
  EXPECT_EQ(r.err.rfind("travoxa-cli check: Could not find file", 0), 0u) << r.err;
  fs::remove_all(dir);
}

// check takes the password as sql does: from the first line of a file of at
// most 4096 bytes, from --password, or from TRAVOXA_PASSWORD.
TEST(CliCheck, PasswordAsSqlTakesIt) {
  const CliFolder dir("checkpw");
  const std::string file = (dir.path() / "Tour.mdb").string();
  const std::string secret = (dir.path() / "geheim.txt").string();
  // Only the first line is the password. The second line must be ignored for the checks below to
  // pass.
  dir.Write("geheim.txt",
            "Gr\xC3\xBC\xC3\x9F"
            "e\nzweite Zeile\n");
  ASSERT_EQ(
      RunCli({"sql", "--create", "--password-file", secret, file, "CREATE TABLE t (a TEXT(10))"})
          .exit_code,
      0);
  // Without any password the encrypted file is refused with exit 1.
  Result r = RunCli({"check", file});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "travoxa-cli check: Not a valid password.\n");
  // Three ways to give the same password: option with separate value, option with '=', and
  // --password followed by "--".
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", "--password-file", secret, file},
        std::vector<std::string>{"check", "--password-file=" + secret, file},
        std::vector<std::string>{"check", "--password", std::string("Gr\xC3\xBC\xC3\x9F") + "e",
                                 "--", file}}) {
    r = RunCli(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");
  }
  ::setenv("TRAVOXA_PASSWORD",
           "Gr\xC3\xBC\xC3\x9F"
           "e",
           1);
  r = RunCli({"check", file});
  ::unsetenv("TRAVOXA_PASSWORD");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // /dev/zero never ends, so this shows the size limit is kept without reading the whole file.
  r = RunCli({"check", "--password-file", "/dev/zero", file});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "travoxa-cli check: The password file \"/dev/zero\" is longer than 4096 bytes and is "
            "not read: the password is the first line of a short file.\n");
  // Two password sources at once, or --password-file without a value, are usage errors.
  EXPECT_EQ(RunCli({"check", "--password-file", secret, "--password", "x", file}).exit_code, 2);
  EXPECT_EQ(RunCli({"check", "--password-file"}).exit_code, 2);
}

// A prog.mov that other users may write: another user's file where a book's
// lock file belongs is named in the refusal, with what to do.
TEST(CliConvert, ForeignLockFileIsNamed) {
  if (geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "needs root and setpriv to act as a second user";
  const CliFolder dir("foreignlock");
  // The folder is closed to writing by others, prog.mov is open to all, and Tour.db is readable by
  // all but writable only by its owner.
  fs::permissions(dir.path(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  fs::permissions(dir.path() / "prog.mov", fs::perms::all);
  dir.Copy("db-worked-example/GC-Liste.db", "Tour.db");
  fs::permissions(dir.path() / "Tour.db", fs::perms::owner_read | fs::perms::group_read |
                                              fs::perms::others_read | fs::perms::owner_write);
  // The lock file's name, as a first conversion (by this user) leaves it.
  ASSERT_EQ(RunCli({"convert", "-q", "--planner", "prog.mov", "Tour.db"}, dir.path()).exit_code, 0);
  fs::remove_all(dir.path() / "prog.mov" / "Tour.adr");
  std::string lock;
  for (const auto& entry : fs::directory_iterator(dir.path() / "prog.mov"))
    if (entry.path().extension() == ".lock") lock = entry.path().filename();
  ASSERT_FALSE(lock.empty());
  fs::permissions(dir.path() / "prog.mov" / lock,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read);  // 0644 of root: nobody else can lock it
  // The second run acts as user 65534 through setpriv, and stderr is merged into the pipe.
  const std::string command =
      "cd " + Quote(dir.path().string()) +
      " && env LANG=de_DE.UTF-8 setpriv --reuid=65534 --regid=65534 --clear-groups " +
      Quote(TRAVOXA_CLI) + " convert --planner prog.mov Tour.db 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  // Reads until fread returns 0, which happens when the program has ended and closed the pipe.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  // pclose gives the wait status of the shell that ran the command.
  EXPECT_EQ(WEXITSTATUS(status), 1) << out;
  EXPECT_EQ(out.rfind("Die Sperrdatei „prog.mov/" + lock +
                          "“ des Adressbuchs gehört einem anderen Benutzer und kann nicht "
                          "gesperrt werden. ",
                      0),
            0u)
      << out;
  EXPECT_NE(out.find("Sperrdatei vom Besitzer des Ordners prog.mov löschen lassen"),
            std::string::npos)
      << out;
  // The refused run must not have made the book.
  EXPECT_FALSE(fs::exists(dir.path() / "prog.mov" / "Tour.adr"));
}

// list and SELECT meeting a damaged data page: exit 1 naming the damage, as
// check does, and no row printed; with --partial the rows read before it.
TEST(CliList, DamagedDataPageIsAnError) {
  const CliFolder dir("damaged");
  const fs::path book = dir.path() / "prog.mov" / "Tour.adr";
  fs::create_directories(book);
  std::string inserts;
  // 3000 rows, enough for the table to span at least the three data pages checked below.
  for (int i = 0; i < 3000; ++i)
    inserts += "INSERT INTO _INDEXDATA (Kennung) VALUES ('GC" + std::to_string(i) + "')\n";
  dir.Write("inserts.sql", inserts);
  const std::string geo = (book / "GEO00001.mdb").string();
  const std::string key = (book / "KEY00001.mdb").string();
  ASSERT_EQ(
      RunCli({"sql", "--create", geo, "CREATE TABLE _INDEXDATA (Kennung TEXT(50))"}).exit_code, 0);
  // The statements are read one per line from standard input, in one run.
  ASSERT_EQ(RunCli({"sql", geo}, dir.path(), "C", dir.path() / "inserts.sql").exit_code, 0);
  ASSERT_EQ(RunCli({"sql", "--create", key, "CREATE TABLE geocaching (Kennung TEXT(50))",
                    "INSERT INTO geocaching (Kennung) VALUES ('GC1')"})
                .exit_code,
            0);
  // The count before the damage, against which the partial lists are judged.
  ASSERT_EQ(Lines(RunCli({"list", book.string()}).out).size(), 3001u);

  // Zero the middle one of the data pages of the table (those of the most common owner).
  std::string bytes = ReadAll(geo);
  std::map<std::uint32_t, std::vector<std::size_t>> data_pages;
  // Pages are 4096 bytes and page 0 is skipped. A page whose first byte is 1 is grouped by the
  // little-endian 32-bit value in its bytes 4 to 7.
  for (std::size_t page = 1; page < bytes.size() / 4096; ++page) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&bytes[page * 4096]);
    if (p[0] == 1)
      data_pages[p[4] | p[5] << 8 | p[6] << 16 | std::uint32_t{p[7]} << 24].push_back(page);
  }
  const auto most = std::max_element(
      data_pages.begin(), data_pages.end(),
      [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
  ASSERT_GE(most->second.size(), 3u);
  // The middle page has data pages before it, so --partial can list some rows but not all: more
  // than 0 and fewer than 3000.
  const std::size_t middle = most->second[most->second.size() / 2];
  // The zeroed page is written back over the whole file with trunc.
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(middle * 4096), 4096, '\0');
  std::ofstream(geo, std::ios::binary | std::ios::trunc) << bytes;
  // A zeroed page reads as page type 0, which the message names.
  const std::string damage =
      "page " + std::to_string(middle) + " is not a data page of the table (page type 0)";

  Result r = RunCli({"list", book.string()});
  EXPECT_EQ(r.exit_code, 1);
  // Without --partial, not a single row is printed before the error.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(geo + ": Unrecognized database format '" + geo + "'."), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(damage), std::string::npos) << r.err;
  r = RunCli({"list", "--partial", book.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(damage), std::string::npos) << r.err;
  const std::size_t listed = Lines(r.out).size();
  EXPECT_GT(listed, 0u);
  EXPECT_LT(listed, 3000u);

  r = RunCli({"sql", geo, "SELECT * FROM _INDEXDATA"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(damage), std::string::npos) << r.err;
  r = RunCli({"sql", "--partial", geo, "SELECT * FROM _INDEXDATA"});
  EXPECT_EQ(r.exit_code, 1);
  // sql adds one header line before the rows, so it holds exactly one line more than list
  // --partial.
  EXPECT_EQ(Lines(r.out).size(), listed + 1);  // the header line and the same rows
  EXPECT_NE(r.err.find(damage), std::string::npos) << r.err;
  EXPECT_EQ(RunCli({"check", geo}).exit_code, 1);
}

// Its bytes must stay unchanged whenever a link points at this file.
constexpr char kNote[] = "a note of 21 bytes..\n";
// Only the start is compared: after "(" comes a system text that may differ.
constexpr char kJournalNotAFile[] =
    "travoxa-cli sql: The journal \"x.mdb-journal\" beside the database is a link or not a plain "
    "file. travoxa neither follows nor replaces it; the database is left as it is. When no "
    "program has the database open, delete the journal and try again.\n(";
constexpr char kJournalOwner[] =
    "travoxa-cli sql: The journal \"x.mdb-journal\" beside the database belongs to another user "
    "than the database's owner. travoxa neither plays it back nor replaces it; the database is "
    "left as it is. When no program has the database open, have the database's owner delete the "
    "journal and try again.\n(";

// What stands where a database's journal belongs, put there by someone who
// may write the folder: an INSERT refuses it, naming it, and writes nothing;
// the file a link points to keeps its bytes.
TEST(CliSql, UntrustedJournalIsRefused) {
  // Each planted object is refused both in English and in German. The linked file and the database
  // must keep their bytes.
  const CliFolder dir("journal");
  dir.Write("notes.txt", kNote);
  ASSERT_EQ(RunCli({"sql", "--create", "x.mdb", "CREATE TABLE t (a LONG)",
                    "INSERT INTO t (a) VALUES (1)"},
                   dir.path())
                .exit_code,
            0);
  // The database's bytes before any refused INSERT, to show that nothing was written.
  const std::string before = ReadAll(dir.path() / "x.mdb");
  const struct {
    const char* what;
    const char* plant;
  } cases[] = {
      {"a link", "ln -s notes.txt x.mdb-journal"},
      {"a folder", "mkdir x.mdb-journal"},
      {"a pipe", "mkfifo x.mdb-journal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(std::system(("cd " + Quote(dir.path().string()) + " && " + c.plant).c_str()), 0);
    Result r = RunCli({"sql", "x.mdb", "INSERT INTO t (a) VALUES (2)"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind(kJournalNotAFile, 0), 0u) << r.err;
    r = RunCli({"sql", "x.mdb", "INSERT INTO t (a) VALUES (2)"}, dir.path(), kGerman);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind("travoxa-cli sql: Das Journal „x.mdb-journal“ neben der Datenbank ist "
                          "ein Verweis oder keine gewöhnliche Datei. ",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(ReadAll(dir.path() / "notes.txt"), kNote);
    EXPECT_EQ(ReadAll(dir.path() / "x.mdb"), before);
    fs::remove_all(dir.path() / "x.mdb-journal");  // the link, not what it points to
  }
  // Only the row from the creation is there: every INSERT above was refused.
  EXPECT_EQ(RunCli({"sql", "x.mdb", "SELECT a FROM t"}, dir.path()).out, "\"a\"\n1\n");
  EXPECT_EQ(RunCli({"check", "x.mdb"}, dir.path()).out, "ok\n");
}

// list and check refuse a journal that is a link as well (it would decide
// which pages they read), naming it by the path the user gave.
TEST(CliList, UntrustedJournalIsNamed) {
  const CliFolder dir("listjournal");
  dir.Write("notes.txt", kNote);
  const fs::path book = dir.path() / "prog.mov" / "Tour.adr";
  fs::create_directories(book);
  const std::string geo = (book / "GEO00001.mdb").string();
  const std::string key = (book / "KEY00001.mdb").string();
  ASSERT_EQ(RunCli({"sql", "--create", geo, "CREATE TABLE _INDEXDATA (Kennung TEXT(50))",
                    "INSERT INTO _INDEXDATA (Kennung) VALUES ('GC1')"})
                .exit_code,
            0);
  ASSERT_EQ(RunCli({"sql", "--create", key, "CREATE TABLE geocaching (Kennung TEXT(50))",
                    "INSERT INTO geocaching (Kennung) VALUES ('GC1')"})
                .exit_code,
            0);
  // A link in place of the journal of the book's GEO file.
  fs::create_symlink(dir.path() / "notes.txt", geo + "-journal");
  const std::string named =
      "The journal \"" + geo + "-journal\" beside the database is a link or not a plain file. ";
  Result r = RunCli({"list", book.string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("travoxa-cli list: " + geo + ": " + named, 0), 0u) << r.err;
  // The second part of the message, in parentheses, says what the journal is.
  EXPECT_NE(r.err.find("\n(The journal '" + geo + "-journal' is a symbolic link"),
            std::string::npos)
      << r.err;
  r = RunCli({"check", geo});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.rfind("travoxa-cli check: " + named, 0), 0u) << r.err;
  EXPECT_EQ(ReadAll(dir.path() / "notes.txt"), kNote);
  fs::remove(geo + "-journal");
  // After the link is removed, list reads the book normally again.
  EXPECT_EQ(Lines(RunCli({"list", book.string()}).out).size(), 2u);
  EXPECT_EQ(RunCli({"check", geo}).out, "ok\n");
}

// A folder that other users may write (0777) and a database of root's that
// everybody may write. Whose the journal is decides: one of the database's
// owner or of the user who runs travoxa is judged as always, one of a third
// user is refused, and a link is refused whoever planted it and whoever runs.
TEST(CliSql, JournalInAFolderOthersMayWrite) {
  if (geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "needs root and setpriv to act as a second user";
  const CliFolder dir("sharedjournal");
  // The folder is open to all, so user 65534 can plant journals in it.
  fs::permissions(dir.path(), fs::perms::all);
  dir.Write("notes.txt", kNote);
  ASSERT_EQ(RunCli({"sql", "--create", "x.mdb", "CREATE TABLE t (a LONG)",
                    "INSERT INTO t (a) VALUES (1)"},
                   dir.path())
                .exit_code,
            0);
  // A database everybody may write, so user 65534 can also run the INSERT.
  fs::permissions(dir.path() / "x.mdb", fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read | fs::perms::group_write |
                                            fs::perms::others_read | fs::perms::others_write);
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  // Runs `command` in the folder, as user 65534 when `as_nobody`.
  const auto shell = [&](const std::string& command, bool as_nobody) {
    // LANG=C for English messages. stdout is dropped and stderr goes to "..err" in the folder,
    // which the lambda reads back.
    const std::string line = "cd " + Quote(dir.path().string()) +
                             " && env -u LC_ALL -u LC_MESSAGES LANG=C " +
                             (as_nobody ? nobody : std::string()) + "sh -c " + Quote(command) +
                             " >/dev/null 2>" + Quote((dir.path() / "..err").string());
    const int status = std::system(line.c_str());
    return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", ReadAll(dir.path() / "..err")};
  };
  const struct {
    const char* what;
    const char* plant;
    bool planted_by_nobody;
    bool run_by_nobody;
    // The cases cover both directions: planted by root and run by 65534, and planted by 65534 and
    // run by root.
    const char* refusal;  // the message's start; nullptr: the INSERT is done
  } cases[] = {
      {"no journal, run by another user", "true", false, true, nullptr},
      {"the database owner's journal, run by another user", "echo torn > x.mdb-journal", false,
       true, nullptr},
      {"a third user's journal, run by another user",
       "echo torn > x.mdb-journal && chown 65533 x.mdb-journal", false, true, kJournalOwner},
      {"the database owner's link, run by another user", "ln -s notes.txt x.mdb-journal", false,
       true, kJournalNotAFile},
      {"another user's journal, run by the owner", "echo torn > x.mdb-journal", true, false,
       kJournalOwner},
      {"another user's link, run by the owner", "ln -s notes.txt x.mdb-journal", true, false,
       kJournalNotAFile},
  };
  // Starts at 1 for the row inserted at creation; each INSERT that is done adds one.
  int rows = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The plant must itself succeed, or the case would test nothing.
    ASSERT_EQ(shell(c.plant, c.planted_by_nobody).exit_code, 0);
    const std::string before = ReadAll(dir.path() / "x.mdb");
    const Result r =
        shell(Quote(TRAVOXA_CLI) + " sql x.mdb 'INSERT INTO t (a) VALUES (2)'", c.run_by_nobody);
    EXPECT_EQ(ReadAll(dir.path() / "notes.txt"), kNote);
    if (c.refusal) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err.rfind(c.refusal, 0), 0u) << r.err;
      EXPECT_EQ(ReadAll(dir.path() / "x.mdb"), before);
      // After a refusal the planted object is removed, so the next case starts with no journal.
      fs::remove_all(dir.path() / "x.mdb-journal");
    } else {
      EXPECT_EQ(r.exit_code, 0) << r.err;
      // symlink_status, so a dangling link left where the journal belongs also counts as present.
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "x.mdb-journal")));
      ++rows;
    }
  }
  // One line more than rows, for the header line that SELECT prints first.
  EXPECT_EQ(Lines(RunCli({"sql", "x.mdb", "SELECT a FROM t"}, dir.path()).out).size(),
            static_cast<std::size_t>(rows + 1));
  EXPECT_EQ(RunCli({"check", "x.mdb"}, dir.path()).out, "ok\n");
}

// Another user plants links to a file of root's where the journal belongs,
// again and again, while root runs INSERT sessions: every session succeeds
// or refuses with a message, the linked file and its folder stay as they
// are, and the database holds the rows of the sessions that succeeded.
TEST(CliSql, JournalLinksPlantedDuringInserts) {
  if (geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "needs root and setpriv to act as a second user";
  const CliFolder dir("journalrace");
  const fs::path shared = dir.path() / "shared";
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(shared);
  fs::create_directories(outside);
  fs::permissions(shared, fs::perms::all);
  std::ofstream(outside / "notes.txt", std::ios::binary) << kNote;
  ASSERT_EQ(RunCli({"sql", "--create", "x.mdb", "CREATE TABLE t (a LONG)"}, shared).exit_code, 0);
  // The child repeatedly plants links as user 65534 while the parent runs INSERTs as root.
  const pid_t planter = fork();
  ASSERT_GE(planter, 0);
  if (planter == 0) {
    if (chdir(shared.c_str()) != 0) _exit(2);
    // Each round makes a link, removes it, and makes it again with -sfn. The loop ends when
    // ../stop, in the CliFolder's folder, exists.
    execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c",
           "while [ ! -e ../stop ]; do ln -s ../outside/notes.txt x.mdb-journal 2>/dev/null; "
           "rm -f x.mdb-journal; ln -sfn ../outside/notes.txt x.mdb-journal 2>/dev/null; done",
           static_cast<char*>(nullptr));
    // Reached only when execlp fails.
    _exit(2);
  }
  int done = 0;
  int refused = 0;
  // 30 sessions, each either done or refused. Both counts are checked after the planter stops.
  for (int i = 0; i < 30; ++i) {
    const Result r =
        RunCli({"sql", "x.mdb", "INSERT INTO t (a) VALUES (" + std::to_string(i) + ")"}, shared);
    if (r.exit_code == 0) {
      ++done;
      continue;
    }
    ++refused;
    EXPECT_EQ(r.exit_code, 1);
    // A refusal may name the link, or fail with "File exists" when the planter made the link
    // between the program's steps.
    EXPECT_TRUE(r.err.rfind(kJournalNotAFile, 0) == 0 ||
                r.err.rfind("travoxa-cli sql: Disk or network error. (File exists", 0) == 0)
        << r.err;
  }
  // The planter ends after its round, with nothing of its own still running.
  dir.Write("stop", "");
  // The planter is waited for before the checks, so no link appears while the outside folder is
  // read.
  waitpid(planter, nullptr, 0);
  // Without a single refusal the planter never met a session, and the test would prove nothing.
  EXPECT_GT(refused, 0) << "no link met: the race was not run";
  EXPECT_EQ(ReadAll(outside / "notes.txt"), kNote);
  // Nothing was made in the outside folder through a link: it holds only notes.txt.
  std::vector<std::string> outside_names;
  for (const auto& entry : fs::directory_iterator(outside))
    outside_names.push_back(entry.path().filename());
  EXPECT_EQ(outside_names, std::vector<std::string>{"notes.txt"});
  // Removes a link the planter may have left, so the SELECT below opens the database without
  // meeting it.
  fs::remove(shared / "x.mdb-journal");
  EXPECT_EQ(Lines(RunCli({"sql", "x.mdb", "SELECT a FROM t"}, shared).out).size(),
            static_cast<std::size_t>(done + 1));
  EXPECT_EQ(RunCli({"check", "x.mdb"}, shared).out, "ok\n");
}

}  // namespace

#ifdef TRAVOXA_GEN_GPX
namespace {

// The benchmark's generator writes files the dry run converts completely.
TEST(BenchGenerator, SmallFileConverts) {
  // The caches' file, and with --wpts their additional waypoints: the last
  // row of each.
  struct Case {
    // The expected line count and the start and content of the last line.
    const char* options;
    std::size_t lines;
    std::string last_starts;
    std::string last_holds;
  } cases[] = {
      {"3", 6, "INSERT INTO geocaching (", "wp=GC10002&Submit6=Find"},
      {"--wpts 2", 4,
       "INSERT INTO geocaching (Kennung, intern_XKoord, intern_YKoord, Name, Art, Eingestellt, "
       "Homepage, lat, lon) VALUES ('1', ",
       "&Submit6=Find"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const fs::path file = fs::temp_directory_path() / "travoxa_gen_smoke.gpx";
    // The generator writes the file with the case's options.
    ASSERT_EQ(std::system(
                  (Quote(TRAVOXA_GEN_GPX) + " " + c.options + " " + Quote(file.string())).c_str()),
              0);
    const Result r =
        RunCli({"convert", "--dry-run", "--print-sql", "--today", "13.12.2024", file.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), c.lines);
    // The line before the last is the insert into _INDEXDATA.
    EXPECT_EQ(lines[c.lines - 2].rfind("INSERT INTO _INDEXDATA (X, Y, GEOFLAGS, Kennung, Name, "
                                       "Strasse) VALUES (",
                                       0),
              0u);
    EXPECT_EQ(lines.back().rfind(c.last_starts, 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find(c.last_holds), std::string::npos) << lines.back();
    fs::remove(file);
  }
}

}  // namespace
#endif

// Every failure a conversion can end with is said in the run's language:
// under LANG=C no German word, under LANG=de a German sentence first (an
// English system text, if any, only after it, in parentheses). The disk-full
// and read-only cases need a small file system of their own (as root).
TEST(CliLanguage, EveryReasonInTheRunsLanguage) {
  const CliFolder dir("reasons");
  dir.Copy("g-worked-example/Am Teich.gpx", "GC7FB56.gpx");
  dir.Copy("number-error/Fehler.gpx", "Fehler.gpx");
  dir.Copy("unknown-dialect/Fremd.gpx", "Fremd.gpx");
  // Blanks and line breaks only, so the file counts as empty.
  dir.Write("Leer.gpx", "  \r\n ");
  dir.Write("Ohne.gpx", "<?xml version=\"1.0\"?><gpx><time>x</time></gpx>");
  dir.Write("Kaputt.gpx",
            "<?xml version=\"1.0\"?><gpx><time>x</time><wpt lat=\"abc\" lon=\"1\"><name>GC1"
            "</name></wpt></gpx>");
  // The base name before the dot is empty, which gives a bad book name.
  dir.Write(".gpx", std::string(ReadAll(dir.path() / "GC7FB56.gpx")));
  fs::create_directories(dir.path() / "small");
  fs::create_directories(dir.path() / "ro");
  const std::string small = (dir.path() / "small").string();
  const std::string ro = (dir.path() / "ro").string();
  // Both mounts need root. Without them the cases marked needs_mount are skipped, and the others
  // still run.
  const bool mounted =
      std::system(("mount -t tmpfs -o size=300k tmpfs " + Quote(small) + " 2>/dev/null").c_str()) ==
          0 &&
      std::system(("mkdir " + Quote(small + "/prog.mov") + " && mount -t tmpfs -o ro tmpfs " +
                   Quote(ro) + " 2>/dev/null")
                      .c_str()) == 0;
  if (mounted) {
    // A file large enough that its book does not fit.
    std::string big = "<?xml version=\"1.0\"?><gpx><time>x</time>";
    // 4000 waypoints with long names, so the book cannot fit in the 300k file system.
    for (int i = 0; i < 4000; ++i)
      big += "<wpt lat=\"52.5\" lon=\"13.25\"><time>2008-06-15T00:00:00Z</time><name>GC" +
             std::to_string(i) + "</name><urlname>Ein langer Name für den Cache Nummer " +
             std::to_string(i) + "</urlname><type>Traditional Cache</type></wpt>";
    dir.Write("Gross.gpx", big + "</gpx>");
  }
  struct Case {
    std::string what;
    std::string args;
    bool needs_mount;
  } cases[] = {
      {"unreadable", "--dry-run fehlt.gpx", false},
      {"empty", "--dry-run Leer.gpx", false},
      {"no waypoints", "--dry-run Ohne.gpx", false},
      {"unknown dialect", "--planner prog.mov Fremd.gpx", false},
      {"nothing converted", "--planner prog.mov Kaputt.gpx", false},
      {"rows refused", "--planner prog.mov Fehler.gpx", false},
      {"not of the chosen dialect", "--planner prog.mov --dialect o GC7FB56.gpx", false},
      {"bad book name", "--planner prog.mov --kind gpx -- .gpx", false},
      {"planner missing", "--planner missing/prog.mov GC7FB56.gpx", false},
      {"template missing", "--templates /nonexistent --planner prog.mov GC7FB56.gpx", false},
      {"disk full", "--planner small/prog.mov Gross.gpx", true},
      {"no permission", "--force-folder --planner ro GC7FB56.gpx", true},
  };
  // -q keeps only errors and warnings, so stderr holds just the reason the case is about.
  const auto run = [&](const std::string& lang, const std::string& args) {
    const std::string command =
        "cd " + Quote(dir.path().string()) + " && env -u LC_ALL -u LC_MESSAGES LANG=" + lang + " " +
        Quote(TRAVOXA_CLI) + " convert -q --today 13.12.2024 " + args + " >/dev/null 2>err.txt";
    const int status = std::system(command.c_str());
    return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "",
                  ReadAll(dir.path() / "err.txt")};
  };
  // Umlauts, ß, German quotes or common German words. Any match under LANG=C means a German text
  // was left untranslated.
  const std::regex german_word(
      "[äöüÄÖÜß„“]|\\b(der|die|das|den|ist|nicht|Bitte|bitte|Datei|Ordner|Adressbuch|wurde|"
      "wurden|kein|keine|Umwandeln)\\b");
  // German must show before the first newline or "(", so a system text in English is allowed only
  // after the German sentence.
  const std::regex german_first("^[^\\n(]*([äöüÄÖÜß„“]|\\b(Bitte|bitte|Datei|Ordner)\\b)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_mount && !mounted) continue;
    const Result english = run("C", c.args);
    EXPECT_NE(english.exit_code, 0);
    EXPECT_FALSE(english.err.empty());
    EXPECT_FALSE(std::regex_search(english.err, german_word)) << english.err;
    const Result german = run("de_DE.UTF-8", c.args);
    // Both languages must end with the same exit code.
    EXPECT_EQ(german.exit_code, english.exit_code);
    EXPECT_TRUE(std::regex_search(german.err, german_first)) << german.err;
    EXPECT_EQ(german.err.find("staging"), std::string::npos) << german.err;
    if (c.what == "disk full") {
      EXPECT_EQ(german.err.rfind("Auf dem Datenträger ist kein Platz mehr. Platz schaffen und "
                                 "noch einmal versuchen.",
                                 0),
                0u)
          << german.err;
      // After the disk filled up, no book is left behind in prog.mov.
      EXPECT_FALSE(fs::exists(dir.path() / "small" / "prog.mov" / "Gross.adr"));
    }
  }
  if (mounted) {
    // The result is ignored: the CliFolder's destructor removes the folders once they are
    // unmounted.
    static_cast<void>(std::system(("umount " + Quote(small) + " " + Quote(ro)).c_str()));
  }
}
