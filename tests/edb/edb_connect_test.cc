/*
 * Tests the connection-string builder, the folder helper and the TEDBConnect wrapper against a
 * fake engine that logs every provider call and keeps a table of files with passwords. Table tests
 * pass rows of settings to BuildConnectionString and compare whole ConnectionPieces. Fixture tests
 * drive ConnectDB, ExecuteSQL, password changes, database creation, ReportError and Close. They
 * then check the engine log, the stored last error and the message boxes captured by the recording
 * reporter. Several checks depend on state carried between calls: the show-messages flag of the
 * last open, and the last error being cleared when each operation starts.
 */
#include "edb/edb_connect.h"

#include <gtest/gtest.h>

#include "fake_jet_engine.h"
#include "recording_reporter.h"

namespace edb {
namespace {

using travoxa_test::ScopedFakeJet;

constexpr int32_t kProviderNotFound = -2146824582;  // 800A0E7A
// Shared prefix of every Access, dBase-over-Jet and Paradox-over-Jet expectation and of OpenFake;
// rows append ";Data Source=..." and any further pieces to it.
const std::string kJet = "Provider=Microsoft.Jet.OLEDB.4.0";

// Fields follow BuildConnectionString's argument order, so a row is passed field by field; every
// row sets windows_security explicitly despite the default.
struct Settings {
  TEDBTyp type;
  std::string data_source, initial_db, username, password, access_db_pw;
  bool windows_security = false;
};

TEST(BuildConnectionString, EveryKindAndItsEdgeCases) {
  struct Case {
    const char* name;
    Settings in;
    // The expected string plus the user and password returned beside it; rows show these stay
    // empty for Excel, text, Paradox and windows logon even when a user was given.
    ConnectionPieces out;
  };
  // Notable rows: a whitespace-only user or password adds no piece yet is still returned; values
  // are appended untrimmed; the access database password counts only for Access and only when
  // non-blank; the passthrough kind returns the data source verbatim with its spaces; text rows
  // expect a Dbq folder matching the ExtractFileDir table below.
  const Case cases[] = {
      {"sql server with user",
       {db_MSSQL, "srv", "db", "sa", "pw", "", false},
       {"Provider=sqloledb;Persist Security Info=True;Data Source=srv;Initial Catalog='db'"
        ";User ID=sa;Password=pw",
        "sa", "pw"}},
      {"sql server, windows logon drops user and password",
       {db_MSSQL, "srv", "db", "sa", "pw", "", true},
       {"Provider=sqloledb;Integrated Security=SSPI;Persist Security Info=True;Data Source=srv"
        ";Initial Catalog='db'",
        "", ""}},
      {"sql server, empty catalog still quoted",
       {db_MSSQL, "srv", "", "", "", "", false},
       {"Provider=sqloledb;Persist Security Info=True;Data Source=srv;Initial Catalog=''", "", ""}},
      {"mysql",
       {db_MYSQL, "127.0.0.1", "geo", "u", "p", "", false},
       {"DRIVER={EDB MySQL Driver};SERVER=127.0.0.1;DATABASE=geo;User ID=u;Password=p", "u", "p"}},
      {"mysql, empty database keeps its key",
       {db_MYSQL, "h", "", "", "", "", false},
       {"DRIVER={EDB MySQL Driver};SERVER=h;DATABASE=", "", ""}},
      {"access",
       {db_MSAccess, "C:\\x\\GEO00001.mdb", "", "", "", "", false},
       {kJet + ";Data Source=C:\\x\\GEO00001.mdb", "", ""}},
      {"access with database password and user",
       {db_MSAccess, "a.mdb", "ignored", "Admin", "", "geheim", false},
       {kJet + ";Data Source=a.mdb;User ID=Admin;Jet OLEDB:Database Password=geheim", "Admin", ""}},
      {"access, blank database password adds nothing",
       {db_MSAccess, "a.mdb", "", "", "", "  ", false},
       {kJet + ";Data Source=a.mdb", "", ""}},
      {"dbase over jet",
       {db_dBase_OLEDB, "C:\\dbf", "", "u", "p", "x", false},
       {kJet + ";Data Source=C:\\dbf;Extended Properties=dBASE IV;User ID=u;Password=p", "u", "p"}},
      {"dbase over odbc",
       {db_dBase_ODBC, "C:\\dbf", "", "u", "", "x", false},
       {"Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;Dbq=C:\\dbf;User ID=u", "u", ""}},
      {"excel takes no user",
       {db_MSExcel97, "C:\\t.xls", "", "u", "p", "x", false},
       {"Driver={Microsoft Excel Driver (*.xls)};DriverID=790;READONLY=FALSE;CREATE_DB=C:\\t.xls"
        ";DBQ=C:\\t.xls",
        "", ""}},
      {"oracle",
       {db_Oracle, "orcl", "scott", "u", "p", "x", false},
       {"Provider=MSDAORA.1;Data Source=orcl;Initial Catalog='scott';User ID=u;Password=p", "u",
        "p"}},
      {"connection string passed through",
       {db_OLEConnectionString, " Provider=X;Data Source=y ", "cat", "u", "p", "x", false},
       {" Provider=X;Data Source=y ", "", ""}},
      {"text names the folder",
       {db_Text, "C:\\daten\\liste.csv", "", "u", "p", "x", false},
       {"Driver={Microsoft Text Driver (*.txt; *.csv)};Dbq=C:\\daten;Extensions=asc,csv,tab,txt"
        ";format=(',')",
        "", ""}},
      {"text at a drive root keeps the backslash",
       {db_Text, "C:\\liste.csv", "", "", "", "", false},
       {"Driver={Microsoft Text Driver (*.txt; *.csv)};Dbq=C:\\;Extensions=asc,csv,tab,txt"
        ";format=(',')",
        "", ""}},
      {"text with a bare file name names no folder",
       {db_Text, "liste.csv", "", "", "", "", false},
       {"Driver={Microsoft Text Driver (*.txt; *.csv)};Dbq=;Extensions=asc,csv,tab,txt"
        ";format=(',')",
        "", ""}},
      {"paradox over jet",
       {db_Paradox_OLEDB, "C:\\px", "", "u", "p", "x", false},
       {kJet + ";Extended Properties=Paradox 7.X;Data Source=C:\\px", "", ""}},
      {"paradox over odbc",
       {db_Paradox_ODBC, "C:\\px", "", "u", "p", "x", false},
       {"Driver={Microsoft Paradox Driver (*.db)};DBQ=C:\\px;DriverID=26", "", ""}},
      {"blank user is no piece but still the user",
       {db_MYSQL, "h", "d", "   ", "\t", "", false},
       {"DRIVER={EDB MySQL Driver};SERVER=h;DATABASE=d", "   ", "\t"}},
      {"values are appended untrimmed",
       {db_Oracle, "o", " c ", " u ", " p ", "", false},
       {"Provider=MSDAORA.1;Data Source=o;Initial Catalog=' c ';User ID= u ;Password= p ", " u ",
        " p "}},
  };
  for (const Case& c : cases) {
    // Tags any failure with the row name, since the ConnectionPieces comparison alone would not
    // say which row broke.
    SCOPED_TRACE(c.name);
    const Settings& s = c.in;
    EXPECT_EQ(BuildConnectionString(s.type, s.data_source, s.initial_db, s.username, s.password,
                                    s.access_db_pw, s.windows_security),
              c.out);
  }
}

// Builds each kind twice, with and without an access database password, and requires identical
// results, so only Access may use that argument.
TEST(BuildConnectionString, DatabasePasswordOnlyForAccess) {
  // Walks the enum numerically from db_MSSQL to db_Paradox_ODBC, so it assumes the kinds are
  // contiguous in that range; a kind outside it is not covered.
  for (int kind = db_MSSQL; kind <= db_Paradox_ODBC; ++kind) {
    // db_DSN is skipped, and db_MSAccess is the one kind expected to differ.
    if (kind == db_DSN || kind == db_MSAccess) continue;
    auto type = static_cast<TEDBTyp>(kind);
    SCOPED_TRACE(kind);
    EXPECT_EQ(BuildConnectionString(type, "d", "i", "u", "p", "geheim", false),
              BuildConnectionString(type, "d", "i", "u", "p", "", false));
  }
}

TEST(ExtractFileDir, FolderPartOfAWindowsName) {
  struct Case {
    std::string name, folder;
  };
  const Case cases[] = {
      {"C:\\daten\\liste.csv", "C:\\daten"},
      {"C:\\liste.csv", "C:\\"},
      {"liste.csv", ""},
      {"C:liste.csv", "C:"},
      {"\\liste.csv", "\\"},
      {"\\\\srv\\a.csv", "\\\\srv"},
      {"a\\\\b.csv", "a\\\\"},
      {"C:\\d\\", "C:\\d"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractFileDir(c.name), c.folder) << c.name;
}

// jet_ and reporter_ are declared before connect_, so they are constructed before it and destroyed
// after it.
class TEDBConnectTest : public ::testing::Test {
 protected:
  void OpenFake(bool show_msg = false) {
    // Indexing the fake's file table registers f.mdb with no password so the open below finds it.
    jet_.engine.files["f.mdb"];
    // ASSERT here only leaves OpenFake, so a caller carries on after a failed open; show_msg sets
    // the flag that later errors consult before showing a box.
    ASSERT_TRUE(connect_.OpenConnection(kJet + ";Data Source=f.mdb", show_msg, "", ""));
  }
  ScopedFakeJet jet_;
  RecordingReporter reporter_;
  TEDBConnect connect_;
};

// ConnectDB on db_DSN or an out-of-range kind throws EAbort after storing the data source and
// clearing the error, but keeps the previous connection, its string and its connected state, and
// shows nothing though show is true.
TEST_F(TEDBConnectTest, DsnAndUnknownKindsAbortSilentlyAfterClearingTheError) {
  jet_.engine.files["f.mdb"];
  ASSERT_TRUE(connect_.ConnectDB(db_MSAccess, "f.mdb", "", "", "", false, "", false));
  const std::string built = connect_.LastConnectionString();
  const TEDBTyp aborting[] = {db_DSN, static_cast<TEDBTyp>(12), static_cast<TEDBTyp>(255)};
  for (TEDBTyp kind : aborting) {
    SCOPED_TRACE(static_cast<int>(kind));
    // Puts a non-zero error in place first so the later check proves ConnectDB cleared it rather
    // than finding it already empty.
    EXPECT_FALSE(connect_.ExecuteSQL("bad statement"));
    ASSERT_NE(connect_.LastError().Code, 0);
    // Pointer kept to prove the abort neither replaced nor released the open connection.
    auto before = connect_.ADOConnection();
    EXPECT_THROW(connect_.ConnectDB(kind, "src", "", "", "", true, "", false), EAbort);
    EXPECT_EQ(connect_.DataSource(), "src");
    EXPECT_EQ(connect_.LastError(), TEDBConError{});
    EXPECT_EQ(connect_.LastConnectionString(), built);
    EXPECT_EQ(connect_.ADOConnection(), before);
    EXPECT_TRUE(connect_.IsConnected());
  }
  EXPECT_TRUE(reporter_.shown.empty());
}

TEST_F(TEDBConnectTest, ConnectDBStoresTheStringAndOpens) {
  jet_.engine.files["C:\\x\\GEO00001.mdb"];
  EXPECT_TRUE(connect_.ConnectDB(db_MSAccess, "C:\\x\\GEO00001.mdb", "", "", "", false, "", false));
  EXPECT_EQ(connect_.LastConnectionString(), kJet + ";Data Source=C:\\x\\GEO00001.mdb");
  // The opened connection carries kEDBCursorLocation and exactly the stored string, and a
  // recordset object exists after success.
  EXPECT_EQ(connect_.ADOConnection()->CursorLocation(), kEDBCursorLocation);
  EXPECT_EQ(connect_.ADOConnection()->ConnectionString(), connect_.LastConnectionString());
  EXPECT_TRUE(connect_.IsConnected());
  ASSERT_NE(connect_.Rec(), nullptr);
  EXPECT_NE(connect_.Rec()->ADORecordset, nullptr);
}

TEST_F(TEDBConnectTest, FailedOpenRecordsTheErrorAndShowsItOnlyWhenAsked) {
  struct Case {
    TEDBTyp type;
    bool show;
    TEDBConError error;
  };
  // Missing providers for SQL Server and Oracle, a missing driver and a missing file all end as
  // recorded errors; a box appears only in rows with show set.
  const Case cases[] = {
      {db_MSSQL,
       false,
       {"Provider cannot be found. It may not be properly installed", "ADODB.Connection",
        kProviderNotFound}},
      {db_Oracle,
       true,
       {"Provider cannot be found. It may not be properly installed", "ADODB.Connection",
        kProviderNotFound}},
      {db_dBase_OLEDB,
       true,
       {"Could not find installable ISAM", "Microsoft JET Database Engine", -2147467259}},
      {db_MSAccess,
       false,
       {"Could not find file 'missing.mdb'", "Microsoft JET Database Engine", -2147467259}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.Message);
    reporter_.shown.clear();
    EXPECT_FALSE(connect_.ConnectDB(c.type, "missing.mdb", "", "", "", c.show, "", false));
    EXPECT_EQ(connect_.LastError(), c.error);
    // On failure ADOConnection is null while Rec() still exists, and ShowMessages keeps the flag
    // passed to this call.
    EXPECT_EQ(connect_.ADOConnection(), nullptr);
    EXPECT_NE(connect_.Rec(), nullptr);
    EXPECT_FALSE(connect_.IsConnected());
    EXPECT_EQ(connect_.ShowMessages(), c.show);
    std::vector<RecordingReporter::Box> expected;
    if (c.show) {
      // The box title is the error source; its text is the message, CRLF, " (ERROR CODE: " and the
      // signed decimal code.
      expected.push_back({c.error.Source, c.error.Message + "\r\n (ERROR CODE: " +
                                              std::to_string(c.error.Code) + ")"});
    }
    EXPECT_EQ(reporter_.shown, expected);
  }
}

TEST_F(TEDBConnectTest, ExecuteWithoutAnOpenConnectionCallsNoProvider) {
  EXPECT_FALSE(connect_.ExecuteSQL("INSERT INTO t VALUES (1)"));  // never opened
  EXPECT_EQ(connect_.LastError(), TEDBConError{});
  EXPECT_FALSE(connect_.ConnectDB(db_MSAccess, "missing.mdb", "", "", "", false, "", false));
  EXPECT_FALSE(connect_.ExecuteSQL("INSERT INTO t VALUES (1)"));  // after a failed open
  // A skipped call leaves the error empty instead of recording a not-connected error.
  EXPECT_EQ(connect_.LastError(), TEDBConError{});
  EXPECT_EQ(connect_.RecordsAffected(), 0);
  // rfind at position 0 is a prefix test, so no logged call may begin with Execute, proving
  // ExecuteSQL returned before reaching the provider.
  for (const std::string& call : jet_.engine.log)
    EXPECT_EQ(call.rfind("Execute", 0), std::string::npos);
}

TEST_F(TEDBConnectTest, ExecuteCountsRowsAndRecordsRejections) {
  for (bool show : {false, true}) {
    SCOPED_TRACE(show);
    reporter_.shown.clear();
    OpenFake(show);
    ASSERT_TRUE(connect_.ExecuteSQL("CREATE TABLE t (a INT)"));
    EXPECT_TRUE(connect_.ExecuteSQL("INSERT INTO t VALUES (1)"));
    EXPECT_EQ(connect_.RecordsAffected(), 1);
    EXPECT_EQ(jet_.engine.log.back(), "Execute INSERT INTO t VALUES (1)");

    EXPECT_FALSE(connect_.ExecuteSQL("INSERT INTO u VALUES (1)"));
    // A rejected statement resets RecordsAffected to 0 rather than keeping the earlier 1.
    EXPECT_EQ(connect_.RecordsAffected(), 0);
    const TEDBConError expected{
        "The Microsoft Jet database engine cannot find the input table or query 'u'.  Make sure "
        "it exists and that its name is spelled correctly",
        "Microsoft JET Database Engine", -2147217900};
    EXPECT_EQ(connect_.LastError(), expected);
    // The box appears only in the pass whose open asked for messages.
    EXPECT_EQ(reporter_.shown.size(), show ? 1u : 0u);

    EXPECT_TRUE(connect_.ExecuteSQL("INSERT INTO t VALUES (2)"));
    EXPECT_EQ(connect_.LastError(), TEDBConError{}) << "each operation starts without an error";
  }
}

TEST_F(TEDBConnectTest, ChangeAccessPasswordStatements) {
  struct Case {
    std::string new_password, old_password;  // old is also the file's current password
    bool result;
    std::vector<std::string> calls;
  };
  // Nothing reaches the provider when both passwords are empty or the new one is NULL with no old
  // one; otherwise the file is opened exclusively with the old password and ALTER DATABASE
  // PASSWORD gets the new then the old, an empty value written as NULL.
  const Case cases[] = {
      {"", "", false, {}},
      {"NULL", "", false, {}},  // the word NULL stands for "no password"
      {"neu",
       "",
       true,
       {"Open f.mdb pw= exclusive=1 read_only=0", "Execute ALTER DATABASE PASSWORD neu NULL",
        "Close"}},
      {"",
       "alt",
       true,
       {"Open f.mdb pw=alt exclusive=1 read_only=0", "Execute ALTER DATABASE PASSWORD NULL alt",
        "Close"}},
      {"neu",
       "alt",
       true,
       {"Open f.mdb pw=alt exclusive=1 read_only=0", "Execute ALTER DATABASE PASSWORD neu alt",
        "Close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.new_password + "/" + c.old_password);
    jet_.engine.log.clear();
    // Gives the file the old password so the exclusive open can succeed.
    jet_.engine.files["f.mdb"].password = c.old_password;
    EXPECT_EQ(connect_.ChangeAccessPassword("f.mdb", c.new_password, c.old_password), c.result);
    EXPECT_EQ(jet_.engine.log, c.calls);
    if (c.result) {
      EXPECT_EQ(jet_.engine.files["f.mdb"].password, c.new_password);
    }
  }
}

TEST_F(TEDBConnectTest, ChangeAccessPasswordRejectedByTheProvider) {
  OpenFake(true);
  jet_.engine.files["f.mdb"].password = "echt";
  // The wrong old password fails at the exclusive open; the error is recorded and the fixture's
  // own connection stays open.
  EXPECT_FALSE(connect_.ChangeAccessPassword("f.mdb", "neu", "falsch"));
  EXPECT_EQ(connect_.LastError(),
            (TEDBConError{"Not a valid password", "Microsoft JET Database Engine", -2147217843}));
  EXPECT_EQ(reporter_.shown.size(), 1u) << "uses the flag of the last open";
  EXPECT_TRUE(connect_.IsConnected());
}

TEST_F(TEDBConnectTest, CreateAccessDBCreatesThenSetsThePassword) {
  const std::string dir = ::testing::TempDir();
  for (const std::string password : {"", "geheim"}) {
    SCOPED_TRACE(password);
    // The path differs by password length so the passes use separate files, and leftovers from an
    // earlier run are removed first.
    const std::string path = dir + "edb_create_" + std::to_string(password.size()) + ".mdb";
    std::remove(path.c_str());
    jet_.engine.log.clear();
    EXPECT_TRUE(connect_.CreateAccessDB(path, password));
    // Creation always uses an empty password then closes; a non-empty password is set afterwards
    // by the same exclusive open and ALTER with NULL as the old value.
    std::vector<std::string> expected = {"Create " + path + " pw=", "Close"};
    if (!password.empty()) {
      expected.push_back("Open " + path + " pw= exclusive=1 read_only=0");
      expected.push_back("Execute ALTER DATABASE PASSWORD geheim NULL");
      expected.push_back("Close");
    }
    EXPECT_EQ(jet_.engine.log, expected);
    EXPECT_EQ(jet_.engine.files[path].password, password);
    EXPECT_EQ(connect_.ADOConnection(), nullptr) << "the connection is left alone";
    std::remove(path.c_str());
  }
}

TEST_F(TEDBConnectTest, CreateAccessDBFailureIsRecorded) {
  EXPECT_FALSE(connect_.CreateAccessDB("/no/such/folder/a.mdb", "pw"));
  EXPECT_EQ(connect_.LastError().Source, "Microsoft JET Database Engine");
  // After a failed create neither an open nor an ALTER is attempted.
  EXPECT_EQ(jet_.engine.log, std::vector<std::string>{"Create /no/such/folder/a.mdb pw="});
  EXPECT_TRUE(reporter_.shown.empty()) << "no open yet, so messages are off";
}

TEST_F(TEDBConnectTest, ReportErrorTrimsTheDescriptionAndShowsTheSignedCode) {
  struct Case {
    std::string description;
    int32_t code;
    std::string message, shown;
  };
  // Trailing whitespace, periods and spaces are trimmed, e.g. "Done. .. \r\n\t" becomes "Done",
  // while inner periods as in "v1.0 ok" remain; codes print signed, so kHrFail shows as
  // -2147467259.
  const Case cases[] = {
      {"Unspecified error.", ado::kHrFail, "Unspecified error",
       "Unspecified error\r\n (ERROR CODE: -2147467259)"},
      {"", ado::kHrFail, "", "\r\n (ERROR CODE: -2147467259)"},
      {"Done. .. \r\n\t", 5, "Done", "Done\r\n (ERROR CODE: 5)"},
      {"v1.0 ok", 0, "v1.0 ok", "v1.0 ok\r\n (ERROR CODE: 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    reporter_.shown.clear();
    connect_.ReportError(ado::ProviderError(c.description, "Quelle", c.code), true);
    EXPECT_EQ(connect_.LastError(), (TEDBConError{c.message, "Quelle", c.code}));
    EXPECT_EQ(reporter_.shown, (std::vector<RecordingReporter::Box>{{"Quelle", c.shown}}));
  }
  reporter_.shown.clear();
  // With show false no box is produced.
  connect_.ReportError(ado::ProviderError("x", "y", 1), false);
  EXPECT_TRUE(reporter_.shown.empty());
}

TEST_F(TEDBConnectTest, CloseReleasesTheConnection) {
  OpenFake();
  EXPECT_TRUE(connect_.Close());
  EXPECT_EQ(jet_.engine.log.back(), "Close");
  EXPECT_FALSE(connect_.IsConnected());
  EXPECT_EQ(connect_.ADOConnection(), nullptr);
  // After Close, ExecuteSQL fails as it does when never opened.
  EXPECT_FALSE(connect_.ExecuteSQL("INSERT INTO t VALUES (1)"));
  EXPECT_TRUE(connect_.Close()) << "closing twice is harmless";
}

}  // namespace
}  // namespace edb
