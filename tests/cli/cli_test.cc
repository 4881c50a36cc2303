// travoxa-cli as a user runs it: the end-to-end cases in tests/data/<case>/
// and the usage rules.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Quote(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Result {
  int exit_code;
  std::string out, err;
};

// Runs travoxa-cli with `args` in the folder `cwd`.
Result RunCli(const std::vector<std::string>& args,
              const fs::path& cwd = fs::temp_directory_path()) {
  // Per process: ctest runs the tests of this program side by side.
  const std::string stem = "travoxa_cli_test." + std::to_string(getpid());
  const fs::path out = fs::temp_directory_path() / (stem + ".out");
  const fs::path err = fs::temp_directory_path() / (stem + ".err");
  std::string command = "cd " + Quote(cwd.string()) + " && " + Quote(TRAVOXA_CLI);
  for (const auto& a : args) command += " " + Quote(a);
  command += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
  const int status = std::system(command.c_str());
  Result result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
  fs::remove(out);
  fs::remove(err);
  return result;
}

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
  const fs::path scratch =
      fs::temp_directory_path() / ("travoxa_cli_test." + std::to_string(getpid()));
  const fs::path planner = scratch / "prog.mov";
  fs::remove_all(scratch);
  fs::create_directories(planner);
  std::vector<std::string> args;
  for (const std::string& a : dry_run_args)
    if (a != "--dry-run" && a != "--print-sql") args.push_back(a);
  args.insert(args.end() - 1, {"--planner", planner.string()});
  const Result r = RunCli(args, cwd);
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
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(TRAVOXA_TEST_DATA)) {
    if (!entry.is_directory()) continue;
    const fs::path dir = entry.path();
    SCOPED_TRACE(dir.filename().string());
    ++cases;
    const std::vector<std::string> args = Lines(ReadAll(dir / "args"));
    const Result r = RunCli(args, dir);
    EXPECT_EQ(r.out, ReadAll(dir / "expected.sql"));
    const int exit_code =
        fs::exists(dir / "expected.exit") ? std::stoi(ReadAll(dir / "expected.exit")) : 0;
    EXPECT_EQ(r.exit_code, exit_code) << r.err;
    if (fs::exists(dir / "expected.stderr")) {
      EXPECT_EQ(r.err, ReadAll(dir / "expected.stderr"));
    }
    if (fs::exists(dir / "expected.list")) {
      std::string listed;
      const Result into = RunIntoPlanner(args, dir, &listed);
      EXPECT_EQ(into.exit_code, exit_code) << into.err;
      EXPECT_EQ(listed, ReadAll(dir / "expected.list"));
    }
  }
  EXPECT_GT(cases, 0) << "no case folders in " << TRAVOXA_TEST_DATA;
}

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
      {{"convert", "--dry-run", "/nonexistent/Tour.gpx"},
       1,
       "Cannot open file \"/nonexistent/Tour.gpx\". No such file or directory\n"},
      {{"convert", "--dry-run", "--kind=gpx", "--today=13.12.2024", gpx.string()},
       0,
       "Umwandeln erfolgreich beendet!\n"},
      {{"convert", "--planner", gpx.string(), gpx.string()},
       1,
       "Der Routenplaner-Ordner \"" + gpx.string() + "\" ist kein Ordner."},
  };
  for (const auto& c : cases) {
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
    EXPECT_EQ(r.out, "");
  }
}

TEST(CliUsage, Version) {
  const Result r = RunCli({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "travoxa-cli " TRAVOXA_VERSION "\n");
}

// "--" ends the options of every command: files named like options.
TEST(CliUsage, DoubleDashEndsTheOptions) {
  const fs::path dir = fs::temp_directory_path() / ("travoxa_cli_dash." + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(fs::path(TRAVOXA_TEST_DATA) / "g-worked-example" / "Am Teich.gpx", dir / "-x.gpx");
  fs::copy_file(dir / "-x.gpx", dir / "--help.gpx");
  const fs::path expected = fs::path(TRAVOXA_TEST_DATA) / "g-worked-example" / "expected.sql";
  for (const char* name : {"-x.gpx", "--help.gpx"}) {
    SCOPED_TRACE(name);
    const Result r =
        RunCli({"convert", "--dry-run", "--print-sql", "--today", "13.12.2024", "--", name}, dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, ReadAll(expected));
  }
  EXPECT_EQ(RunCli({"convert", "--dry-run", "-x.gpx"}, dir).exit_code, 2);
  const Result listed = RunCli({"list", "--", "-nicht-da.adr"}, dir);
  EXPECT_EQ(listed.exit_code, 1);
  EXPECT_EQ(listed.err.rfind("travoxa-cli list: -nicht-da.adr/GEO00001.mdb", 0), 0u) << listed.err;
  fs::remove_all(dir);
}

TEST(CliUsage, Help) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"convert", "--help"}}) {
    const Result r = RunCli(args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.rfind("Usage: travoxa-cli", 0), 0u) << r.out;
  }
  EXPECT_NE(RunCli({"convert", "--help"}).out.find("--today DD.MM.YYYY"), std::string::npos);
}

// check: "ok" and 0 for a sound file, one line per problem and 1 for a
// damaged one, 2 for wrong usage.
TEST(CliCheck, OkProblemsAndUsage) {
  const fs::path dir =
      fs::temp_directory_path() / ("travoxa_cli_check." + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "Tour.mdb").string();
  ASSERT_EQ(RunCli({"sql", "--create", file, "CREATE TABLE t (a TEXT(10))",
                    "INSERT INTO t (a) VALUES ('x')"})
                .exit_code,
            0);
  Result r = RunCli({"check", file});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");
  EXPECT_FALSE(fs::exists(file + "-journal"));  // checking writes nothing
  fs::resize_file(file, fs::file_size(file) - 10);
  r = RunCli({"check", file});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("not a whole number of 4096-byte pages"), std::string::npos) << r.out;
  EXPECT_EQ(RunCli({"check"}).exit_code, 2);
  EXPECT_EQ(RunCli({"check", "--bogus", file}).exit_code, 2);
  r = RunCli({"check", (dir / "fehlt.mdb").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err.rfind("travoxa-cli check: Could not find file", 0), 0u) << r.err;
  fs::remove_all(dir);
}

}  // namespace

#ifdef TRAVOXA_GEN_GPX
namespace {

// The benchmark's generator writes files the dry run converts completely.
TEST(BenchGenerator, SmallFileConverts) {
  const fs::path file = fs::temp_directory_path() / "travoxa_gen_smoke.gpx";
  ASSERT_EQ(std::system((Quote(TRAVOXA_GEN_GPX) + " 3 " + Quote(file.string())).c_str()), 0);
  const Result r =
      RunCli({"convert", "--dry-run", "--print-sql", "--today", "13.12.2024", file.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(
      lines[4].rfind("INSERT INTO _INDEXDATA (X, Y, GEOFLAGS, Kennung, Name, Strasse) VALUES (", 0),
      0u);
  EXPECT_NE(lines[5].find("wp=GC10002&Submit6=Find"), std::string::npos) << lines[5];
  fs::remove(file);
}

}  // namespace
#endif
