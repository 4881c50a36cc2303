/*
 * Tests the ADO layer: how CreateOleObject resolves ProgIds, how connection strings are split into
 * key/value pairs, how the ODBC driver-manager string is built, and how Connection and Catalog
 * route each request to the Jet or the ODBC provider. The Jet-backed tests install a fake engine
 * through ScopedFakeJet and compare its log of Open, Create and Close calls; tests that open f.mdb
 * first add an entry for it to the fake's files map. Errors are checked on description, source and
 * HRESULT through ExpectProviderError.
 */
#include "ado/ado.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "ado/provider.h"
#include "fake_jet_engine.h"

namespace {

using travoxa_test::ScopedFakeJet;

struct ExpectedError {
  std::string description;
  std::string source;
  int32_t hresult;
};

// Runs f, which must throw a ProviderError, and compares it with expected.
template <class F>
void ExpectProviderError(F f, const ExpectedError& expected) {
  // If f throws any other type, the exception escapes to gtest and fails the test; if it does not
  // throw, a failure naming the expected description is recorded.
  try {
    f();
    ADD_FAILURE() << "no provider error; expected: " << expected.description;
  } catch (const ado::ProviderError& e) {
    EXPECT_EQ(e.description(), expected.description);
    EXPECT_EQ(e.source(), expected.source);
    EXPECT_EQ(e.hresult(), expected.hresult);
  }
}

// ProgIds match regardless of case, and each result is checked by casting it to the class it must
// be.
TEST(CreateOleObject, KnowsTheThreeProgIdsInAnyCase) {
  EXPECT_TRUE(std::dynamic_pointer_cast<ado::Connection>(ado::CreateOleObject("ADODB.Connection")));
  EXPECT_TRUE(std::dynamic_pointer_cast<ado::Recordset>(ado::CreateOleObject("adodb.recordset")));
  EXPECT_TRUE(std::dynamic_pointer_cast<ado::Catalog>(ado::CreateOleObject("ADOX.Catalog")));
}

TEST(CreateOleObject, UnknownProgIdIsARuntimeErrorNotAProviderError) {
  for (const char* prog_id : {"ADODB.Command", "ADOX.Catalogue", "", "Excel.Application"}) {
    SCOPED_TRACE(prog_id);
    // The ProviderError handler comes first, so an unknown ProgId reported as a ProviderError is
    // caught there and flagged; it must instead surface as an OleSysError with
    // kHrInvalidClassString.
    try {
      ado::CreateOleObject(prog_id);
      ADD_FAILURE() << "created";
    } catch (const ado::ProviderError&) {
      ADD_FAILURE() << "raised as a provider error";
    } catch (const ado::OleSysError& e) {
      EXPECT_STREQ(e.what(), "Invalid class string");
      EXPECT_EQ(e.hresult(), ado::kHrInvalidClassString);
    }
  }
}

TEST(CreateOleObject, WrongInterfaceIsARuntimeError) {
  // Asking for a Catalog from the Connection ProgId fails the interface check.
  EXPECT_THROW(ado::CreateOleObjectAs<ado::Catalog>("ADODB.Connection"), ado::OleSysError);
}

TEST(ConnectionProperties, ReadsPairsQuotesAndBraces) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  // Traced rules: spaces around keys and values are trimmed (" Data Source = a b " gives "a b"),
  // and empty segments are skipped. Single or double quotes protect ';', and a doubled quote
  // stands for one quote. Braces wrap a value, with "}}" standing for "}". Parentheses are kept
  // verbatim. A segment without '=' is dropped, "Key=" gives an empty value, and an empty string
  // gives no pairs.
  const Case cases[] = {
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\x\\GEO00001.mdb",
       {{"Provider", "Microsoft.Jet.OLEDB.4.0"}, {"Data Source", "C:\\x\\GEO00001.mdb"}}},
      {" Data Source = a b ;;Mode=12;", {{"Data Source", "a b"}, {"Mode", "12"}}},
      {"Initial Catalog='db;1';Password=\"p\"\"w\"",
       {{"Initial Catalog", "db;1"}, {"Password", "p\"w"}}},
      {"Driver={Microsoft Text Driver (*.txt; *.csv)};Dbq=C:\\d;format=(',')",
       {{"Driver", "Microsoft Text Driver (*.txt; *.csv)"}, {"Dbq", "C:\\d"}, {"format", "(',')"}}},
      {"PWD={a}}b};UID=x", {{"PWD", "a}b"}, {"UID", "x"}}},
      {"no pair here;Key=", {{"Key", ""}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ado::ConnectionProperties(c.text).pairs(), c.pairs);
  }
}

TEST(ConnectionProperties, LastPairWinsAndKeysIgnoreCase) {
  // Keys are compared without regard to case, the later of two duplicate keys wins, and an absent
  // key gives nullopt.
  ado::ConnectionProperties p("data source=a;DATA SOURCE=b");
  EXPECT_EQ(p.Get("Data Source"), "b");
  EXPECT_EQ(p.Get("Provider"), std::nullopt);
}

TEST(OdbcConnectionString, WhatTheDriverManagerReceives) {
  struct Case {
    std::string connection_string, user, password, odbc;
  };
  // Traced rules: User ID and Password become UID and PWD, and Provider and Persist Security Info
  // are dropped. A non-empty user argument replaces the string's User ID (a becomes b), while an
  // empty argument keeps the string's value. A value that is only spaces, or that contains ';' or
  // '}', is wrapped in braces with '}' doubled, so "p;w}" becomes "{p;w}}}". Trailing text without
  // '=' is dropped.
  const Case cases[] = {
      {"DRIVER={EDB MySQL Driver};SERVER=127.0.0.1;PORT=3307;DATABASE=geo;User ID=u;Password=p",
       "u", "p", "DRIVER={EDB MySQL Driver};SERVER=127.0.0.1;PORT=3307;DATABASE=geo;UID=u;PWD=p"},
      {"Driver={Microsoft Text Driver (*.txt; *.csv)};Dbq=C:\\d;format=(',')", "", "",
       "Driver={Microsoft Text Driver (*.txt; *.csv)};Dbq=C:\\d;format=(',')"},
      {"Provider=MSDASQL;Persist Security Info=True;DSN=x;User ID=a", "b", "", "DSN=x;UID=b"},
      {"Driver={d};Password=a;b", "   ", "", "Driver={d};UID={   };PWD=a"},  // "b" names nothing
      {"Driver={d}", "", "p;w}", "Driver={d};PWD={p;w}}}"},
      {"DSN=x", "", "", "DSN=x"},
      {"User ID=u", "", "", "UID=u"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection_string);
    EXPECT_EQ(ado::OdbcConnectionString(ado::ConnectionProperties(c.connection_string), c.user,
                                        c.password),
              c.odbc);
  }
}

TEST(ConnectionOpen, RoutesByProviderAndReportsProviderErrors) {
  ScopedFakeJet jet;  // the Jet provider is there, so its own checks are what fails
  const std::string jet_source(ado::kJetSource), odbc_source(ado::kOdbcSource);
  struct Case {
    std::string connection_string;
    std::string user;
    ExpectedError error;
  };
  // The ISAM cases fail whichever order Extended Properties appears in. Unknown OLE DB providers
  // fail with source ADODB.Connection. A Driver= string goes to ODBC, and the driver manager's
  // message is passed on unchanged. A Jet open with a user name fails on the workgroup file.
  const Case cases[] = {
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\d;Extended Properties=dBASE IV",
       "",
       {"Could not find installable ISAM.", jet_source, ado::kHrFail}},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=Paradox 7.X;Data Source=C:\\p",
       "",
       {"Could not find installable ISAM.", jet_source, ado::kHrFail}},
      {"Provider=sqloledb;Persist Security Info=True;Data Source=srv",
       "",
       {"Provider cannot be found. It may not be properly installed.", "ADODB.Connection",
        ado::kHrProviderNotFound}},
      {"Provider=MSDAORA.1;Data Source=orcl",
       "",
       {"Provider cannot be found. It may not be properly installed.", "ADODB.Connection",
        ado::kHrProviderNotFound}},
      {"Driver={No Such Driver};Dbq=C:\\d",
       "",
       {"[unixODBC][Driver Manager]Can't open lib 'No Such Driver' : file not found", odbc_source,
        ado::kHrFail}},
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/nowhere/a.mdb",
       "Fred",
       {"Cannot start your application. The workgroup information file is missing or opened "
        "exclusively by another user.",
        jet_source, ado::kHrFail}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection_string);
    ado::Connection connection;
    ExpectProviderError([&] { connection.Open(c.connection_string, c.user, ""); }, c.error);
    // A failed Open leaves the connection closed.
    EXPECT_EQ(connection.State(), ado::kStateClosed);
  }
  // The log stays empty, so every failure above happens before the fake engine is called.
  EXPECT_TRUE(jet.engine.log.empty()) << "no file was touched";
}

TEST(ConnectionOpen, OdbcDiagnosticCarriesItsSqlState) {
  ado::Connection connection;
  try {
    connection.Open("Driver={No Such Driver}");
    FAIL() << "opened";
  } catch (const ado::ProviderError& e) {
    // The diagnostic's SQLSTATE is kept on the ProviderError alongside its text.
    EXPECT_EQ(e.sql_state(), "01000");
  }
}

TEST(ConnectionOpen, JetGetsPathPasswordAndShareModeFromTheConnection) {
  struct Case {
    int mode;
    std::string extra;  // appended to the connection string
    std::string user;
    std::string expected_open;
  };
  // The log line records path, password, and the exclusive and read-only flags, plus "private"
  // when Jet OLEDB:Private File is true; the value's surrounding spaces are trimmed, and "False"
  // leaves it off. The user "admin" is accepted here, unlike "Fred" above.
  const Case cases[] = {
      {ado::kModeUnknown, "", "", "Open f.mdb pw= exclusive=0 read_only=0"},
      {ado::kModeShareExclusive, "", "", "Open f.mdb pw= exclusive=1 read_only=0"},
      {ado::kModeRead, "", "", "Open f.mdb pw= exclusive=0 read_only=1"},
      {ado::kModeUnknown, ";Jet OLEDB:Database Password=geheim", "admin",
       "Open f.mdb pw=geheim exclusive=0 read_only=0"},
      {ado::kModeUnknown, ";Jet OLEDB:Private File = true ", "",
       "Open f.mdb pw= exclusive=0 read_only=0 private"},
      {ado::kModeUnknown, ";Jet OLEDB:Private File=False", "",
       "Open f.mdb pw= exclusive=0 read_only=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_open);
    // A fresh fake for each case makes the log hold exactly the one Open of that case.
    ScopedFakeJet jet;
    // The fake file is given the password only in the case whose connection string supplies it, so
    // every open here succeeds.
    jet.engine.files["f.mdb"].password =
        c.extra.find("Password") == std::string::npos ? "" : "geheim";
    ado::Connection connection;
    connection.SetMode(c.mode);
    connection.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=f.mdb" + c.extra, c.user, "");
    EXPECT_EQ(connection.State(), ado::kStateOpen);
    EXPECT_EQ(jet.engine.log, std::vector<std::string>{c.expected_open});
  }
}

TEST(Connection, RefusesWhatItsStateDoesNotAllow) {
  ScopedFakeJet jet;
  jet.engine.files["f.mdb"];
  const ExpectedError closed{"Operation is not allowed when the object is closed.",
                             "ADODB.Connection", ado::kHrObjectClosed};
  const ExpectedError open{"Operation is not allowed when the object is open.", "ADODB.Connection",
                           ado::kHrObjectOpen};
  ado::Connection connection;
  // A new connection reports a server-side cursor location.
  EXPECT_EQ(connection.CursorLocation(), ado::kUseServer);
  // On a closed connection, Execute and Close fail with kHrObjectClosed; on an open one, Open,
  // SetMode and SetConnectionString fail with kHrObjectOpen.
  ExpectProviderError([&] { connection.Execute("CREATE TABLE t (a INT)"); }, closed);
  ExpectProviderError([&] { connection.Close(); }, closed);
  connection.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=f.mdb");
  // Open without arguments uses the string set beforehand.
  connection.Open();
  ExpectProviderError([&] { connection.Open(); }, open);
  ExpectProviderError([&] { connection.SetMode(ado::kModeShareExclusive); }, open);
  ExpectProviderError([&] { connection.SetConnectionString("x"); }, open);
  connection.Close();
  EXPECT_EQ(connection.State(), ado::kStateClosed);
  EXPECT_EQ(jet.engine.log.back(), "Close");
}

TEST(Connection, ExecuteReportsAffectedRowsAndProviderErrors) {
  ScopedFakeJet jet;
  jet.engine.files["f.mdb"];
  ado::Connection connection;
  connection.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=f.mdb");
  // Starting from -7 proves that Execute writes 0 for CREATE TABLE instead of leaving the variable
  // untouched.
  int32_t affected = -7;
  connection.Execute("CREATE TABLE t (a INT)", &affected, ado::kExecuteNoRecords);
  EXPECT_EQ(affected, 0);
  EXPECT_EQ(connection.Execute("INSERT INTO t VALUES (1)", &affected, ado::kExecuteNoRecords),
            nullptr);
  EXPECT_EQ(affected, 1);
  EXPECT_THROW(connection.Execute("INSERT INTO u VALUES (1)", &affected), ado::ProviderError);
  // After one successful insert, the fake records 1 for table t; the failed insert into u did not
  // change it.
  EXPECT_EQ(jet.engine.files["f.mdb"].tables["t"], 1);
}

TEST(Catalog, CreatesThroughJetOnlyAndReturnsAnOpenConnection) {
  ScopedFakeJet jet;
  // A directory named after the process id keeps concurrent runs apart.
  auto dir = std::filesystem::temp_directory_path() / ("ado_catalog_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "neu.mdb").string();
  ado::Catalog catalog;
  auto connection = catalog.Create("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path +
                                   ";Jet OLEDB:Database Password=pw");
  EXPECT_EQ(connection->State(), ado::kStateOpen);
  EXPECT_EQ(catalog.ActiveConnection(), connection);
  // Exactly one log entry means the returned open connection adds no separate Open.
  EXPECT_EQ(jet.engine.log, std::vector<std::string>{"Create " + path + " pw=pw"});

  // Only Jet can create: an unknown OLE DB provider reports not found, and an ODBC driver reports
  // not capable, both with source ADOX.Catalog.
  ExpectProviderError([&] { catalog.Create("Provider=sqloledb;Data Source=x"); },
                      {"Provider cannot be found. It may not be properly installed.",
                       "ADOX.Catalog", ado::kHrProviderNotFound});
  ExpectProviderError([&] { catalog.Create("Driver={x};Dbq=y"); },
                      {"Object or provider is not capable of performing requested operation.",
                       "ADOX.Catalog", ado::kHrNotCapable});
  std::filesystem::remove_all(dir);
}

TEST(JetProvider, MissingEngineIsAMissingProvider) {
  // With no ScopedFakeJet installed and no built-in engine, the Jet provider is absent, so Open
  // reports it as not found.
  if (ado::BuiltInJetEngine()) GTEST_SKIP() << "the jet engine is part of this build";
  ado::Connection connection;
  ExpectProviderError(
      [&] { connection.Open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb"); },
      {"Provider cannot be found. It may not be properly installed.", "ADODB.Connection",
       ado::kHrProviderNotFound});
}

}  // namespace
