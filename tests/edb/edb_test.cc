/*
 * Tests TEDB's starting values and its published-property table, then Connect against a fake Jet
 * engine that ScopedFakeJet installs. Message boxes go to a RecordingReporter, which replaces the
 * active reporter and puts the previous one back when destroyed. Each TEDBTest works in its own
 * temporary folder, named after the test. The engine's log of Create, Open and Close lines shows
 * what reached the engine. Together the cases pin when Connect creates an Access file, which
 * options reach the Jet provider, which errors are shown, and which errors escape as exceptions.
 */
#include "edb/edb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fake_jet_engine.h"
#include "recording_reporter.h"

namespace edb {
namespace {

using travoxa_test::ScopedFakeJet;

TEST(TEDB, ConstructionValuesAndDeclaredDefaults) {
  TEDB edb;
  // Construction gives db_MSSQL while kDBTypeDeclaredDefault is db_MSAccess; both are pinned, so a
  // change to either is noticed.
  EXPECT_EQ(edb.DBType(), db_MSSQL) << "the declared default is not what construction sets";
  EXPECT_EQ(TEDB::kDBTypeDeclaredDefault, db_MSAccess);
  EXPECT_FALSE(edb.DBWindowsSecurity());
  EXPECT_FALSE(edb.DBCanCreateAccessDB());
  EXPECT_FALSE(edb.DBCanShowMSG());
  // The loop takes the address of each getter's result, so all five text getters must return
  // lvalue references for this to compile.
  for (const std::string* text : {&edb.DBAccessDBPW(), &edb.DBDataSource(), &edb.DBInitialDB(),
                                  &edb.DBUsername(), &edb.DBPassword()}) {
    EXPECT_EQ(*text, "");
  }
  EXPECT_EQ(edb.Recordsets().RecordCount(), 0);
  EXPECT_FALSE(edb.Connection().IsConnected());
  EXPECT_EQ(edb.Connection().RecordsAffected(), 0);

  std::vector<std::string_view> names;
  names.reserve(std::size(TEDB::kPublished));
  for (const auto& p : TEDB::kPublished) names.push_back(p.name);
  // The order of kPublished is fixed: the checks below rely on index 0 being DBWindowsSecurity and
  // index 4 being DBType.
  EXPECT_EQ(names, (std::vector<std::string_view>{
                       "DBWindowsSecurity", "DBCanCreateAccessDB", "DBCanShowMSG", "DBAccessDBPW",
                       "DBType", "DBDataSource", "DBInitialDB", "DBUsername", "DBPassword"}));
  EXPECT_FALSE(TEDB::kPublished[0].declared_default.has_value()) << "Booleans are always stored";
  // DBType's declared default is kept as the enumerator's name, as text.
  EXPECT_EQ(TEDB::kPublished[4].declared_default, "db_MSAccess");
}

class TEDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a folder named after it. The folder is emptied first, so a file left by an
    // earlier run cannot turn a "missing" case into a "present" one.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
  // Both helpers install themselves for the test's lifetime. The reporter undoes its install in
  // its destructor by restoring the previous reporter.
  ScopedFakeJet jet_;
  RecordingReporter reporter_;
};

TEST_F(TEDBTest, ConnectStoresAllNineSettings) {
  TEDB edb;
  // The argument order, as the checks below show, is: type, data source, initial database, user,
  // password, show messages, may create an Access file, Access password, Windows security. Oracle
  // fails here, yet all nine values are stored.
  EXPECT_FALSE(edb.Connect(db_Oracle, "orcl", "cat", "u", "p", true, true, "x", true));
  EXPECT_EQ(edb.DBType(), db_Oracle);
  EXPECT_EQ(edb.DBDataSource(), "orcl");
  EXPECT_EQ(edb.DBInitialDB(), "cat");
  EXPECT_EQ(edb.DBUsername(), "u");
  EXPECT_EQ(edb.DBPassword(), "p");
  EXPECT_TRUE(edb.DBCanShowMSG());
  EXPECT_TRUE(edb.DBCanCreateAccessDB());
  EXPECT_EQ(edb.DBAccessDBPW(), "x");
  EXPECT_TRUE(edb.DBWindowsSecurity());
}

// Only an Access file is opened as a private file, and only while asked for.
TEST_F(TEDBTest, PrivateFileReachesTheJetProviderOnly) {
  const std::string path = Path("p.mdb");
  // The one-byte file makes the path exist on disk, and indexing files[path] registers it with the
  // fake engine, so Connect opens it instead of creating it.
  std::ofstream(path).put('x');
  jet_.engine.files[path];
  TEDB edb;
  edb.SetDBPrivateFile(true);
  ASSERT_TRUE(edb.Connect(db_MSAccess, path, "", "", "", false, true, "", false));
  // The private option reaches the engine as the trailing "private" word in its Open log line.
  EXPECT_EQ(jet_.engine.log.back(), "Open " + path + " pw= exclusive=0 read_only=0 private");
  EXPECT_EQ(
      edb.Connection().LastConnectionString(),
      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Jet OLEDB:Private File=True");
  // The owner-synced flag adds its own clause after Private File; it is tested with the private
  // flag still on.
  edb.SetDBPrivateFileSyncedByOwner(true);
  ASSERT_TRUE(edb.Connect(db_MSAccess, path, "", "", "", false, true, "", false));
  EXPECT_EQ(jet_.engine.log.back(),
            "Open " + path + " pw= exclusive=0 read_only=0 private owner_syncs");
  EXPECT_EQ(edb.Connection().LastConnectionString(),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path +
                ";Jet OLEDB:Private File=True;Jet OLEDB:Private File Synced By Owner=True");
  // The private flag is still set, but the MySQL connection string it records must carry no
  // Private clause.
  EXPECT_FALSE(edb.Connect(db_MYSQL, "host", "db", "u", "p", false, false, "", false));
  EXPECT_EQ(edb.Connection().LastConnectionString().find("Private"), std::string::npos);
  edb.SetDBPrivateFile(false);
  ASSERT_TRUE(edb.Connect(db_MSAccess, path, "", "", "", false, true, "", false));
  // With the flag off, the Open line ends after read_only.
  EXPECT_EQ(jet_.engine.log.back(), "Open " + path + " pw= exclusive=0 read_only=0");
}

TEST_F(TEDBTest, CreatesOnlyAMissingAccessFileWhenAllowed) {
  struct Case {
    const char* name;
    TEDBTyp type;
    bool can_create;
    bool exists;
    std::string access_pw;
    bool created;
    bool connected;
  };
  const Case cases[] = {
      {"missing, allowed", db_MSAccess, true, false, "", true, true},
      {"missing, allowed, with password", db_MSAccess, true, false, "geheim", true, true},
      {"missing, not allowed", db_MSAccess, false, false, "", false, false},
      {"present, allowed", db_MSAccess, true, true, "", false, true},
      {"sql server never creates", db_MSSQL, true, false, "", false, false},
      {"mysql never creates", db_MYSQL, true, false, "", false, false},
      {"dbase over jet never creates", db_dBase_OLEDB, true, false, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses its own file, named after the case, so the cases cannot see each other's
    // files.
    const std::string path = Path(c.name);
    if (c.exists) {
      std::ofstream(path).put('x');
      jet_.engine.files[path];
    }
    jet_.engine.log.clear();
    TEDB edb;
    EXPECT_EQ(edb.Connect(c.type, path, "", "", "", false, c.can_create, c.access_pw, false),
              c.connected);
    // rfind at position 0 is a starts-with test: a creation shows up as a first log entry
    // beginning with "Create".
    bool created = !jet_.engine.log.empty() && jet_.engine.log[0].rfind("Create", 0) == 0;
    EXPECT_EQ(created, c.created);
    if (c.created) {
      EXPECT_TRUE(std::filesystem::exists(path));
      // A created file gets the Access password as its database password and is then opened with
      // that same password.
      EXPECT_EQ(jet_.engine.files[path].password, c.access_pw);
      EXPECT_EQ(jet_.engine.log.back(),
                "Open " + path + " pw=" + c.access_pw + " exclusive=0 read_only=0");
    }
    EXPECT_EQ(edb.Connection().IsConnected(), c.connected);
  }
  EXPECT_TRUE(reporter_.shown.empty()) << "messages are off";
}

TEST_F(TEDBTest, FailedCreationStillTriesTheOpen) {
  TEDB edb;
  // no_folder does not exist, so both the creation and the open fail.
  const std::string path = Path("no_folder/GEO00001.mdb");
  EXPECT_FALSE(edb.Connect(db_MSAccess, path, "", "", "", true, true, "", false));
  // A failed creation is not the end: Connect still tries the open, and the log shows both steps
  // in that order.
  EXPECT_EQ(jet_.engine.log,
            (std::vector<std::string>{"Create " + path + " pw=",
                                      "Open " + path + " pw= exclusive=0 read_only=0"}));
  // The open's error is kept in LastError, with the path quoted in it.
  EXPECT_EQ(edb.Connection().LastError().Message, "Could not find file '" + path + "'");
  EXPECT_EQ(reporter_.shown.size(), 1u) << "only the open's error: the previous connect had "
                                           "messages off";
}

TEST_F(TEDBTest, CreationErrorIsShownWithThePreviousConnectsFlag) {
  TEDB edb;
  jet_.engine.files["old.mdb"];
  // This connect turns messages on and succeeds, because old.mdb is already known to the fake
  // engine.
  ASSERT_TRUE(edb.Connect(db_MSAccess, "old.mdb", "", "", "", true, false, "", false));
  const std::string path = Path("no_folder/KEY00001.mdb");
  // This connect turns messages off, yet its creation error is shown. The creation uses the flag
  // left by the previous connect, while the failed open obeys the new flag and shows nothing.
  EXPECT_FALSE(edb.Connect(db_MSAccess, path, "", "", "", false, true, "", false));
  ASSERT_EQ(reporter_.shown.size(), 1u);
  EXPECT_NE(reporter_.shown[0].text.find("is not a valid path"), std::string::npos);
  EXPECT_FALSE(edb.Connection().IsConnected()) << "the new connection replaced the old one";
}

TEST_F(TEDBTest, ExecuteSQLBeforeConnectAfterFailureAndAfterClose) {
  TEDB edb;
  // Before any connect, ExecuteSQL fails without recording an error: LastError stays
  // default-constructed.
  EXPECT_FALSE(edb.ExecuteSQL("CREATE TABLE t (a INT)"));
  EXPECT_EQ(edb.Connection().LastError(), TEDBConError{});
  const std::string path = Path("GEO00001.mdb");
  ASSERT_TRUE(edb.Connect(db_MSAccess, path, "", "", "", false, true, "", false));
  EXPECT_TRUE(edb.ExecuteSQL("CREATE TABLE t (a INT)"));
  EXPECT_TRUE(edb.ExecuteSQL("INSERT INTO t VALUES (1)"));
  // A statement against a missing table fails and leaves a nonzero error code.
  EXPECT_FALSE(edb.ExecuteSQL("INSERT INTO t_missing VALUES (1)"));
  EXPECT_NE(edb.Connection().LastError().Code, 0);
  EXPECT_TRUE(edb.Close());
  // After Close, statements fail. Table t keeps the one row from the single successful insert.
  EXPECT_FALSE(edb.ExecuteSQL("INSERT INTO t VALUES (2)"));
  EXPECT_EQ(jet_.engine.files[path].tables["t"], 1);
  EXPECT_EQ(jet_.engine.log.back(), "Close");
}

TEST_F(TEDBTest, MissingAdoComponentPropagatesOutOfConnect) {
  struct Case {
    const char* prog_id;
    ado::ClassFactory factory;  // puts the component back afterwards
    std::string file;  // a missing file needs the catalog, a present one only the connection
  };
  const std::string present = Path("present.mdb");
  jet_.engine.files[present];
  std::ofstream(present).put('x');
  const Case cases[] = {
      {"ADOX.Catalog", [] { return std::make_shared<ado::Catalog>(); }, Path("missing.mdb")},
      {"ADODB.Connection", [] { return std::make_shared<ado::Connection>(); }, present},
      {"ADODB.Recordset", [] { return std::make_shared<ado::Recordset>(); }, present},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prog_id);
    // Unregistering a ProgID makes creating that ADO object fail. The resulting OleSysError leaves
    // Connect uncaught, with no error stored, no connection and no message shown.
    ado::UnregisterClass(c.prog_id);
    TEDB edb;
    try {
      edb.Connect(db_MSAccess, c.file, "", "", "", true, true, "", false);
      ADD_FAILURE() << "no error";
    } catch (const ado::OleSysError& e) {
      EXPECT_STREQ(e.what(), "Invalid class string");
    }
    // The class is registered again right away, so later cases and tests can create it.
    ado::RegisterClass(c.prog_id, c.factory);
    EXPECT_EQ(edb.Connection().LastError(), TEDBConError{});
    EXPECT_FALSE(edb.Connection().IsConnected());
    EXPECT_TRUE(reporter_.shown.empty());
  }
}

TEST_F(TEDBTest, DsnAbortsOutOfConnect) {
  TEDB edb;
  // A DSN connect stores the type and then raises EAbort before anything reaches the Jet engine.
  EXPECT_THROW(edb.Connect(db_DSN, "dsn", "", "", "", true, true, "", false), EAbort);
  EXPECT_EQ(edb.DBType(), db_DSN);
  EXPECT_TRUE(jet_.engine.log.empty());
}

}  // namespace
}  // namespace edb
