// TEDB on real Access files through our jet engine, read back by tools nobody here
// wrote: mdb-export (mdbtools) and the npm package mdb-reader.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "ado/provider.h"
#include "edb/edb.h"
#include "recording_reporter.h"
#include "shell.h"
#ifdef TRAVOXA_EXPECT_INTACT
#include "expect_intact.h"
#endif

namespace edb {
namespace {

namespace fs = std::filesystem;

class JetFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips the whole test when the build has no built-in jet engine, before the temporary folder
    // is made, so dir_ stays empty and TearDown removes nothing.
    if (!ado::BuiltInJetEngine()) {
      GTEST_SKIP() << "the jet engine (target travoxa_jet) is not part of this build";
    }
    // Runs only after the BuiltInJetEngine check, so a skipped test never touches the engine
    // setting.
    ado::SetJetEngine(nullptr);
    dir_ =
        fs::path(::testing::TempDir()) /
        ("edb_jet_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Removes leftovers from an earlier run of the same test first; otherwise the fs::exists check
    // in MakeFile could pass on an old file that Connect never made.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Makes a file through Connect (creation allowed) and writes two rows into it.
  void MakeFile(const std::string& path, const std::string& password) {
    TEDB edb;
    // The password given here becomes the file's password, which CreatedFileCarriesItsPassword
    // later demands on reopening.
    ASSERT_TRUE(edb.Connect(db_MSAccess, path, "", "", "", false, true, password, false))
        << edb.Connection().LastError().Message;
    ASSERT_TRUE(fs::exists(path));
    for (const char* sql : {"CREATE TABLE geocaching (Nummer TEXT(20), Name TEXT(80))",
                            "INSERT INTO geocaching VALUES ('GC1A2B3', 'Am Bach')",
                            "INSERT INTO geocaching VALUES ('GC9', 'O''Briens Rast')"}) {
      ASSERT_TRUE(edb.ExecuteSQL(sql)) << sql << ": " << edb.Connection().LastError().Message;
    }
    // RecordsAffected reports only the last statement, the second INSERT, so exactly one row.
    EXPECT_EQ(edb.Connection().RecordsAffected(), 1);
    // A statement on a table that does not exist must fail with a nonzero error code, and the
    // connection must still close cleanly afterwards.
    EXPECT_FALSE(edb.ExecuteSQL("INSERT INTO fehlt VALUES ('x')"));
    EXPECT_NE(edb.Connection().LastError().Code, 0);
    ASSERT_TRUE(edb.Close());
#ifdef TRAVOXA_EXPECT_INTACT
    travoxa::test::ExpectIntact(path, password);
#endif
  }

  fs::path dir_;
  RecordingReporter reporter_;
};

TEST_F(JetFileTest, ConnectCreatesAFileThatMdbExportReads) {
  const std::string path = (dir_ / "GEO00001.mdb").string();
  MakeFile(path, "");
  auto [out, status] = Shell("mdb-export '" + path + "' geocaching");
  // A shell exits with 127 when it cannot find the command, so a missing tool skips the test
  // instead of failing it.
  if (status == 127) GTEST_SKIP() << "mdb-export (Debian package mdbtools) is not installed";
  EXPECT_EQ(status, 0) << out;
  // The doubled quote in the SQL literal 'O''Briens Rast' must come back as a single apostrophe,
  // with mdb-export quoting every text field.
  EXPECT_EQ(out, "Nummer,Name\n\"GC1A2B3\",\"Am Bach\"\n\"GC9\",\"O'Briens Rast\"\n");
  // The failed INSERT inside MakeFile must not have shown anything through the reporter.
  EXPECT_TRUE(reporter_.shown.empty());
}

TEST_F(JetFileTest, CreatedFileCarriesItsPassword) {
  const std::string path = (dir_ / "KEY00001.mdb").string();
  MakeFile(path, "geheim");

  TEDB edb;
  // Opening with an empty password must be refused, and the error names the JET engine as its
  // source.
  EXPECT_FALSE(edb.Connect(db_MSAccess, path, "", "", "", false, true, "", false));
  EXPECT_EQ(edb.Connection().LastError().Source, "Microsoft JET Database Engine");
  EXPECT_TRUE(edb.Connect(db_MSAccess, path, "", "", "", false, true, "geheim", false));
  EXPECT_TRUE(edb.Close());

  const fs::path dump = fs::path(TRAVOXA_SOURCE_DIR) / "tools/mdbreader/dump.mjs";
  // The skip comes after the engine's own password checks, so those checks still run without Node
  // packages.
  if (!fs::exists(fs::path(TRAVOXA_SOURCE_DIR) / "node_modules/mdb-reader")) {
    GTEST_SKIP() << "node_modules/mdb-reader is missing (run npm ci)";
  }
  auto [out, status] =
      Shell("node '" + dump.string() + "' '" + path + "' --password geheim --table geocaching");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("\"O'Briens Rast\""), std::string::npos) << out;
}

}  // namespace
}  // namespace edb
