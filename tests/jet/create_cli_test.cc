// travoxa-cli sql: creating a file, running statements from arguments and
// from standard input, CSV output, errors and the password options.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "expect_intact.h"
#include "sql_command.h"
#include "test_process.h"
#include "test_util.h"

namespace {

// The command's usage errors follow the locale variables; these tests read
// the English ones, whatever the locale of the run.
[[maybe_unused]] const bool kEnglish = [] {
  // This runs during static initialization, before any test, so every RunSqlWith call sees the C
  // locale. The bool only gives the lambda somewhere to run.
  test::UnsetEnv("LC_ALL");
  test::UnsetEnv("LC_MESSAGES");
  test::SetEnv("LANG", "C");
  return true;
}();

// Holds the command's exit code and the text it wrote to standard output and to standard error.
struct Result {
  int code;
  std::string out, err;
};

std::string Contents(std::FILE* f) {
  // Rewinding is needed because the command leaves the file position at the end of what it wrote.
  std::rewind(f);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

// Runs the command in-process, with temporary files standing in for standard input, output and
// error. This lets input be fed in and both outputs be compared exactly. All three files are
// closed before returning.
Result Sql(std::vector<std::string_view> args, const std::string& input = "") {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fputs(input.c_str(), in);
  // Rewinding makes the command read the fed input from its start rather than from where fputs
  // stopped.
  std::rewind(in);
  Result r;
  r.code = travoxa::cli::RunSqlWith(args, in, out, err);
  r.out = Contents(out);
  r.err = Contents(err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return r;
}

TEST(SqlCommand, CreatesRunsAndPrintsCsv) {
  jet::test::TempDir dir;
  const std::string file = (dir.path() / "a.mdb").string();
  // --create makes the file, then each argument after it runs as a statement, in order.
  Result r = Sql({"--create", file, "CREATE TABLE T (A TEXT(20), B LONG)",
                  "INSERT INTO T VALUES ('Grüße \"x\"', 5)", "INSERT INTO T (B) VALUES (6)"});
  ASSERT_EQ(r.code, 0) << r.err;
  // With no statement arguments, statements come from standard input, one per line; the blank line
  // produces no output.
  r = Sql({file}, "SELECT * FROM T ORDER BY B\n\nSELECT B FROM T\n");
  ASSERT_EQ(r.code, 0) << r.err;
  // The CSV format: a header of quoted column names, text quoted with inner quotes doubled,
  // numbers bare, and NULL as an empty field. Each SELECT prints its own header.
  EXPECT_EQ(r.out, "\"A\",\"B\"\n\"Grüße \"\"x\"\"\",5\n,6\n\"B\"\n5\n6\n");
  travoxa::test::ExpectIntact(file);
}

TEST(SqlCommand, ReportsErrorsAndUsage) {
  jet::test::TempDir dir;
  const std::string file = (dir.path() / "a.mdb").string();
  // --create with no statements only makes the empty file, which the first case then refuses to
  // create again.
  ASSERT_EQ(Sql({"--create", file}).code, 0);
  const struct {
    std::vector<std::string_view> args;
    int code;
    const char* err;
  } cases[] = {
      {{"--create", file}, 1, "travoxa-cli sql: Database already exists.\n"},
      {{file, "SELECT * FROM Nix"},
       1,
       "travoxa-cli sql: The Microsoft Jet database engine cannot find the input table or query "
       "'Nix'.  Make sure it exists and that its name is spelled correctly.\n"},
      {{}, 2, nullptr},
      {{"--password"}, 2, "travoxa-cli sql: --password needs a value\n"},
      {{"--bogus", file}, 2, nullptr},
  };
  // Database errors exit with 1 and usage errors with 2. A null err means only the code is
  // checked, since the usage text is not compared. Standard output stays empty in every case.
  for (const auto& c : cases) {
    const Result r = Sql(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    if (c.err) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(r.out, "");
  }
}

TEST(SqlCommand, PasswordOptionSetsAndOpens) {
  jet::test::TempDir dir;
  const std::string file = (dir.path() / "p.mdb").string();
  // Creating with --password sets that password on the new file.
  ASSERT_EQ(Sql({"--create", "--password", "geheim", file, "CREATE TABLE T (A LONG)"}).code, 0);
  Result r = Sql({file, "SELECT * FROM T"});
  EXPECT_EQ(r.code, 1);
  // Without the password the open fails, and the message must not echo the password.
  EXPECT_EQ(r.err, "travoxa-cli sql: Not a valid password.\n");
  EXPECT_EQ(r.err.find("geheim"), std::string::npos);
  // The statement gives the new password first (NULL, for none) and the old one second, which
  // removes the password so plain opens work.
  r = Sql({"--password=geheim", file, "ALTER DATABASE PASSWORD NULL geheim"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Sql({file, "SELECT * FROM T"}).out, "\"A\"\n");
  travoxa::test::ExpectIntact(file);
}

// The password without the process list seeing it: from the first line of a
// file or from TRAVOXA_PASSWORD (an option wins over the environment).
TEST(SqlCommand, PasswordFromFileOrEnvironment) {
  jet::test::TempDir dir;
  const std::string file = (dir.path() / "p.mdb").string();
  const std::string secret = (dir.path() / "geheim.txt").string();
  std::FILE* f = std::fopen(secret.c_str(), "wb");
  // The file holds a UTF-8 password, a CRLF line end and a second line. The bare-password open
  // below shows that only the first line, without its CR, is used.
  std::fputs(
      "Gr\xC3\xBC\xC3\x9F"
      "e\r\nzweite Zeile\n",
      f);
  std::fclose(f);
  ASSERT_EQ(Sql({"--create", "--password-file", secret, file, "CREATE TABLE T (A LONG)"}).code, 0);
  EXPECT_EQ(Sql({file, "SELECT * FROM T"}).err, "travoxa-cli sql: Not a valid password.\n");
  EXPECT_EQ(Sql({"--password-file=" + secret, file, "SELECT * FROM T"}).out, "\"A\"\n");
  EXPECT_EQ(Sql({"--password",
                 "Gr\xC3\xBC\xC3\x9F"
                 "e",
                 file, "SELECT * FROM T"})
                .out,
            "\"A\"\n");
  // The environment variable supplies the password when no option does; the explicit wrong
  // --password below overrides it and fails.
  test::SetEnv("TRAVOXA_PASSWORD",
               "Gr\xC3\xBC\xC3\x9F"
               "e");
  EXPECT_EQ(Sql({file, "SELECT * FROM T"}).out, "\"A\"\n");
  EXPECT_EQ(Sql({"--password", "falsch", file, "SELECT * FROM T"}).code, 1);
  test::UnsetEnv("TRAVOXA_PASSWORD");

  // The password, then line ends up to one byte past the limit.
  const std::string long_secret = (dir.path() / "lang.txt").string();
  {
    std::FILE* l = std::fopen(long_secret.c_str(), "wb");
    // The 7-byte password plus 4090 newlines makes 4097 bytes, one byte over the 4096-byte limit.
    std::fputs(("Gr\xC3\xBC\xC3\x9F"
                "e" +
                std::string(4097 - 7, '\n'))
                   .c_str(),
               l);
    std::fclose(l);
  }
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"--password-file"}, 2, "travoxa-cli sql: --password-file needs a value\n"},
      {{"--password-file", secret, "--password", "x", file},
       2,
       "travoxa-cli sql: give the password once: --password-file or --password\n"},
      {{"--password-file", "/nonexistent/pw", file},
       1,
       "travoxa-cli sql: Cannot open file \"/nonexistent/pw\". No such file or directory\n"},
      // Read at most a few KB: a device that never ends does not fill memory.
      {{"--password-file", "/dev/zero", file},
       1,
       "travoxa-cli sql: The password file \"/dev/zero\" is longer than 4096 bytes and is not "
       "read: the password is the first line of a short file.\n"},
      {{"--password-file", long_secret, file},
       1,
       "travoxa-cli sql: The password file \"" + long_secret +
           "\" is longer than 4096 bytes and is not read: the password is the first line of a "
           "short file.\n"},
  };
  // Option errors exit with 2, and problems reading the password file exit with 1.
  for (const auto& c : cases) {
    const Result r = Sql(std::vector<std::string_view>(c.args.begin(), c.args.end()));
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.err, c.err);
  }
  // A file of just the limit is read.
  std::filesystem::resize_file(long_secret, 4096);
  // Cut to exactly 4096 bytes, the file is read, so the limit is inclusive.
  EXPECT_EQ(Sql({"--password-file", long_secret, file, "SELECT * FROM T"}).out, "\"A\"\n");
}

// "--" ends the options: a file may be named like one.
TEST(SqlCommand, DoubleDashEndsTheOptions) {
  jet::test::TempDir dir;
  const std::string file = (dir.path() / "-x.mdb").string();
  const std::string relative = "-x.mdb";
  // The full path starts with the folder, not with '-', so this only shows that "--" is accepted.
  // The relative name below shows why "--" is needed.
  ASSERT_EQ(Sql({"--create", "--", file, "CREATE TABLE T (A LONG)"}).code, 0);
  EXPECT_EQ(Sql({"--", file, "SELECT * FROM T"}).out, "\"A\"\n");
  EXPECT_EQ(Sql({relative}).code, 2);  // without "--" an unknown option
}

// Statements in other scripts arrive from the terminal as UTF-8 and are
// printed as they were written; the file reads the same in both other
// readers and is intact. A statement that is not UTF-8 is refused by name.
TEST(SqlCommand, TextsInOtherScripts) {
  jet::test::TempDir dir;
  const std::string file = (dir.path() / "u.mdb").string();
  // A Cyrillic column name, a compressed text column and an index on it cover non-Latin names,
  // compression and index keys in one table.
  Result r = Sql({"--create", file,
                  "CREATE TABLE Orte (Nr LONG, Name TEXT(40) WITH COMPRESSION, Земля TEXT(20))",
                  "CREATE INDEX Name ON Orte (Name)"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Greek, Cyrillic and CJK values arrive on standard input, plus one row that leaves the third
  // column NULL.
  r = Sql({file},
          "INSERT INTO Orte VALUES (1, 'Αθήνα', 'Ελλάδα')\n"
          "INSERT INTO Orte VALUES (2, 'Москва', 'Россия')\n"
          "INSERT INTO Orte VALUES (3, '東京', '日本')\n"
          "INSERT INTO Orte (Nr, Name) VALUES (4, 'Köln')\n");
  ASSERT_EQ(r.code, 0) << r.err;
  r = Sql({file, "SELECT Name, Земля FROM Orte ORDER BY Nr"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "\"Name\",\"Земля\"\n\"Αθήνα\",\"Ελλάδα\"\n\"Москва\",\"Россия\"\n\"東京\",\"日本\"\n"
            "\"Köln\",\n");
  const jet::test::Table expected = {{"1", "Αθήνα", "Ελλάδα"},
                                     {"2", "Москва", "Россия"},
                                     {"3", "東京", "日本"},
                                     {"4", "Köln", "<NULL>"}};
  // Each outside reader is checked only when it is installed, so the test still runs without them.
  if (jet::test::HaveCommand("mdb-export")) {
    jet::test::ExpectSameTable(expected, jet::test::MdbExport(file, "Orte"), "mdb-export");
  }
  if (auto reader = jet::test::MdbReaderExport(file, "Orte")) {
    jet::test::ExpectSameTable(expected, *reader, "mdb-reader");
  }
  travoxa::test::ExpectIntact(file);

  // \xF6 is ö in Windows-1252 and is not valid UTF-8. The whole statement is refused, and the
  // error names the byte and its position counted from 1: INSERT ... 'K fills positions 1-30, so
  // the byte is at 31.
  r = Sql({file, "INSERT INTO Orte VALUES (5, 'K\xF6ln', NULL)"});  // Windows-1252
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "travoxa-cli sql: The statement is not UTF-8 text: byte 0xF6 at position 31 is not "
            "part of a UTF-8 character.\n");
  r = Sql({file, "SELECT Nr FROM Orte"});
  // The refused insert added no row: only rows 1 to 4 remain.
  EXPECT_EQ(r.out, "\"Nr\"\n1\n2\n3\n4\n");
}

}  // namespace
