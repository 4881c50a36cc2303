// Reading real Access files: every table of every fixture reads with the
// values mdb-export prints; the password check; known values.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "jet/database.h"
#include "test_util.h"

namespace jet {
namespace {

// Any fixture whose name contains "with-password" opens with "password", every other one with an
// empty password.
std::string PasswordOf(const std::string& file) {
  return file.find("with-password") != std::string::npos ? "password" : "";
}

// Only files with the ".mdb" extension are taken, by bare file name; they are sorted because
// directory iteration order is unspecified, which keeps the run and its traces stable.
std::vector<std::string> FixtureFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(test::MdbFixturesDir())) {
    if (entry.path().extension() == ".mdb") files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ReadTest, EveryFixtureTableReadsAsMdbExportPrintsIt) {
  JET_REQUIRE_FIXTURES();
  if (!test::HaveCommand("mdb-export")) GTEST_SKIP() << "mdb-export not installed";
  for (const std::string& name : FixtureFiles()) {
    SCOPED_TRACE(name);
    std::string path = test::MdbFixturesDir() + "/" + name;
    OpenOptions options;
    options.password = PasswordOf(name);
    options.read_only = true;
    auto db = Database::Open(path, options);
    std::vector<std::string> tables = db->TableNames();
    // mdb-tables prints one name per line, so TableNames must give the same names in the same
    // order, each ending with a newline.
    std::string listed = test::Run("mdb-tables -1 " + test::ShellQuote(path));
    std::string ours;
    for (const auto& t : tables) ours += t + "\n";
    EXPECT_EQ(listed, ours);
    for (const std::string& table : tables) {
      // EmptyAsNull is applied to the engine's export before comparing it with mdb-export, but not
      // before comparing with mdb-reader.
      test::ExpectSameTable(test::MdbExport(path, table),
                            test::EmptyAsNull(test::EngineExport(*db, table)), name + " " + table);
    }
    db->Close();
  }
}

// Texts beyond Windows-1252 (Finnish, Russian, Greek with its accents,
// Japanese, compressed and not) read as both other readers print them.
TEST(ReadTest, UnicodeTextsReadAsBothReadersPrintThem) {
  JET_REQUIRE_FIXTURES();
  const std::string path = test::MdbFixturesDir() + "/jackcess_testUnicodeCompV2003.mdb";
  OpenOptions options;
  options.read_only = true;
  auto db = Database::Open(path, options);
  const ExecResult r = db->Execute("SELECT ID, [Unicode] FROM [Table] ORDER BY ID");
  // Rows are indexed by ID minus one, so IDs must run 1 to 8 without gaps; rows 1, 6 and 8 are
  // counted but their texts are not checked.
  ASSERT_EQ(r.records->rows.size(), 8u);
  const struct {
    int64_t id;
    const char* text;
  } known[] = {{2, "ääkkösiä"},
               {3, "Мир"},
               {4, "ϰαὶ τ\u1F79τ' ἐγὼ Κ\u1F7Bϰλωπα"},  // ό and ύ with oxia
               {5, "漢字仮名交じり文"},
               {7, "ümlaut"}};
  for (const auto& k : known) {
    EXPECT_EQ(r.records->rows[k.id - 1][0], Value(k.id));
    EXPECT_EQ(r.records->rows[k.id - 1][1], Value(std::string(k.text))) << k.id;
  }
  // The export is taken before Close; each outside reader is compared only when it is available.
  const test::Table ours = test::EngineExport(*db, "Table");
  db->Close();
  if (test::HaveCommand("mdb-export")) {
    test::ExpectSameTable(test::MdbExport(path, "Table"), test::EmptyAsNull(ours), "mdb-export");
  }
  if (auto reader = test::MdbReaderExport(path, "Table")) {
    test::ExpectSameTable(*reader, ours, "mdb-reader");
  }
}

TEST(ReadTest, KnownValuesOfTestV2000) {
  JET_REQUIRE_FIXTURES();
  OpenOptions options;
  options.read_only = true;
  auto db = Database::Open(test::MdbFixturesDir() + "/jackcess_testV2000.mdb", options);
  ExecResult r = db->Execute("SELECT A, B, C, D, E, F, G, H, I FROM Table1 ORDER BY A");
  ASSERT_TRUE(r.records);
  ASSERT_EQ(r.records->rows.size(), 2u);
  // Only the first column of this row is checked.
  const auto& row0 = r.records->rows[0];  // "a" sorts first
  EXPECT_EQ(row0[0], Value(std::string("a")));
  const auto& row1 = r.records->rows[1];
  EXPECT_EQ(row1[0], Value(std::string("abcdefg")));
  EXPECT_EQ(row1[1], Value(std::string("hijklmnop")));
  EXPECT_EQ(row1[2], Value(int64_t{2}));
  EXPECT_EQ(row1[3], Value(int64_t{222}));
  EXPECT_EQ(row1[4], Value(int64_t{333333333}));
  EXPECT_EQ(row1[5], Value(444.555));
  EXPECT_EQ(row1[6], Value(DateTime{27293.0}));
  EXPECT_EQ(row1[7], Value(Decimal{"3.5000"}));
  EXPECT_EQ(row1[8], Value(true));
}

TEST(ReadTest, PasswordIsChecked) {
  JET_REQUIRE_FIXTURES();
  struct Case {
    const char* file;
    const char* password;
    bool opens;
  };
  const Case cases[] = {
      {"mdbreader_V2000_with-password.mdb", "password", true},
      {"mdbreader_V2000_with-password.mdb", "", false},
      {"mdbreader_V2000_with-password.mdb", "Password", false},
      {"mdbreader_V2003_with-password.mdb", "password", true},
      {"mdbreader_V2003_with-password.mdb", "wrong", false},
      {"mdbreader_V2000_no-password.mdb", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " / " + c.password);
    OpenOptions options;
    // Passwords are compared exactly: "Password" and an empty string are refused for the protected
    // files, while the unprotected file opens with an empty one.
    options.password = c.password;
    options.read_only = true;
    if (c.opens) {
      auto db = Database::Open(test::MdbFixturesDir() + "/" + c.file, options);
      ExecResult r = db->Execute("SELECT Data FROM Table1 ORDER BY ID");
      ASSERT_EQ(r.records->rows.size(), 3u);
      EXPECT_EQ(r.records->rows[2][0], Value(std::string("Three")));
    } else {
      try {
        // If Open returns instead of throwing, the case is recorded as a failure and the returned
        // database is dropped.
        Database::Open(test::MdbFixturesDir() + "/" + c.file, options);
        ADD_FAILURE() << "opened";
      } catch (const JetError& e) {
        EXPECT_EQ(e.description(), "Not a valid password.");
        // hresult is a signed 32-bit value, so the unsigned constant is cast to compare as the
        // same negative number.
        EXPECT_EQ(e.hresult(), static_cast<int32_t>(0x80040E4Du));
        EXPECT_EQ(e.source(), "Microsoft JET Database Engine");
      }
    }
  }
}

}  // namespace
}  // namespace jet
