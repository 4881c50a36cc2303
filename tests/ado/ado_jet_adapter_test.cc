// The Jet provider's adapter over jet::Database, against a stub database: what the
// connection string and Mode become, how rows become texts, how JetErrors become
// provider errors.
#include <gtest/gtest.h>

#include "ado/ado.h"
#include "ado/provider.h"
#include "stub_jet_database.h"

namespace {

// Prefix of every connection string in these tests; the database path and any further properties
// are appended straight after "Data Source=".
const std::string kJet = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";

class JetAdapterTest : public ::testing::Test {
 protected:
  // stub_jet::calls is shared by all tests, so it is reset before each one to keep recorded opens,
  // closes, creates and executes from leaking into the next test.
  void SetUp() override { stub_jet::calls = {}; }
};

// Each Opened entry reads {path, password, exclusive, read_only}: kModeShareExclusive sets only
// the exclusive flag, kModeRead sets only read-only, and a string without a password passes an
// empty one.
TEST_F(JetAdapterTest, OpenPassesPathPasswordAndShareMode) {
  ado::Connection connection;
  connection.SetMode(ado::kModeShareExclusive);
  connection.Open(kJet + "f.mdb;Jet OLEDB:Database Password=pw");
  connection.Close();
  ado::Connection reader;
  reader.SetMode(ado::kModeRead);
  reader.Open(kJet + "g.mdb");
  EXPECT_EQ(stub_jet::calls.opened, (std::vector<stub_jet::Opened>{{"f.mdb", "pw", true, false},
                                                                   {"g.mdb", "", false, true}}));
  // Only the first connection is closed explicitly, so exactly one close reaches the stub.
  EXPECT_EQ(stub_jet::calls.closed, 1);
}

TEST_F(JetAdapterTest, RowsBecomeTexts) {
  ado::Connection connection;
  connection.Open(kJet + "f.mdb");
  int32_t affected = 0;
  // With kExecuteNoRecords no recordset is returned, even for a SELECT, while the affected count
  // still comes back from the engine.
  EXPECT_EQ(connection.Execute("UPDATE", &affected, ado::kExecuteNoRecords), nullptr);
  EXPECT_EQ(affected, 3);
  EXPECT_EQ(connection.Execute("SELECT", nullptr, ado::kExecuteNoRecords), nullptr);
  auto records = connection.Execute("SELECT");
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records->RecordCount(), 2);
  // The engine's UTF-8 texts arrive as Windows-1252, "?" where it has no character.
  EXPECT_EQ(records->rows().fields, (std::vector<std::string>{"a", "b", "c",
                                                              "Gr\xF6\xDF"
                                                              "e",
                                                              "e", "f", "g"}));
  using Row = std::vector<std::optional<std::string>>;
  // Each row holds one optional text per field, so a null field stays nullopt while an empty text
  // stays "", and the two are never confused.
  EXPECT_EQ(records->rows().values,
            (std::vector<Row>{{"True", "-5", "2.5",
                               "Stra\xDF"
                               "e ??? \x80",
                               "36526.5", "{03020100-0504-0706-0809-0A0B0C0D0E0F}", "xy"},
                              {std::nullopt, "False", "-0.125", "", "0", "-1.50", ""}}));
}

// Statements and passwords reach the engine as UTF-8, converted once here.
TEST_F(JetAdapterTest, StatementsAndPasswordsReachTheEngineAsUtf8) {
  ado::Connection connection;
  connection.Open(kJet + "f.mdb;Jet OLEDB:Database Password=gr\xFCn");
  // The statement is written in Windows-1252 bytes; the stub must receive UTF-8, where \xDF
  // becomes ß and \x80 becomes €.
  connection.Execute(
      "INSERT INTO Orte VALUES ('Stra\xDF"
      "e \x80')");
  EXPECT_EQ(stub_jet::calls.executed,
            (std::vector<std::string>{"INSERT INTO Orte VALUES ('Straße €')"}));
  EXPECT_EQ(stub_jet::calls.opened,
            (std::vector<stub_jet::Opened>{{"f.mdb", "grün", false, false}}));
  // Catalog::Create converts the password the same way as Open does.
  ado::Catalog().Create(kJet + "neu.mdb;Jet OLEDB:Database Password=gr\xFCn");
  EXPECT_EQ(stub_jet::calls.created, (std::vector<stub_jet::Created>{{"neu.mdb", "grün"}}));
}

// Every case makes the stub throw a JetError, which must come out as a ProviderError carrying the
// engine's source name; only the syntax error keeps its own HRESULT, and all the others map to
// kHrFail.
TEST_F(JetAdapterTest, JetErrorsBecomeProviderErrors) {
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string description;
    int32_t hresult;
  };
  ado::Connection open;
  open.Open(kJet + "f.mdb");
  const Case cases[] = {
      {"statement", [&] { open.Execute("BAD"); }, "Syntax error in INSERT INTO statement.",
       static_cast<int32_t>(0x80040E14)},
      {"text of the engine", [&] { open.Execute("INSERT INTO Orte VALUES ('K\xF6ln')"); },
       "The field 'Orte.Gr\xF6\xDF"
       "e' cannot contain a Null value.",
       ado::kHrFail},
      {"open", [] { ado::Connection().Open(kJet + "locked.mdb"); },
       "Could not use 'locked.mdb'; file already in use.", ado::kHrFail},
      {"create", [] { ado::Catalog().Create(kJet + "exists.mdb"); }, "Database already exists.",
       ado::kHrFail},
      {"close",
       [&] {
         // The flag is set inside the lambda rather than up front, so the earlier cases still run
         // on an open connection; this is also why the close case comes last.
         stub_jet::calls.fail_close = true;
         open.Close();
       },
       "Disk full.", ado::kHrFail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const ado::ProviderError& e) {
      EXPECT_EQ(e.description(), c.description);
      EXPECT_EQ(e.source(), "Microsoft JET Database Engine");
      EXPECT_EQ(e.hresult(), c.hresult);
    }
  }
  // The connection reports closed although its Close threw.
  EXPECT_EQ(open.State(), ado::kStateClosed) << "a failed close still releases the file";
}

// Create hands back a connection that is already open, and the stub records the path together with
// the password taken from the connection string.
TEST_F(JetAdapterTest, CatalogCreatesWithThePassword) {
  ado::Catalog catalog;
  auto connection = catalog.Create(kJet + "neu.mdb;Jet OLEDB:Database Password=geheim");
  EXPECT_EQ(connection->State(), ado::kStateOpen);
  EXPECT_EQ(stub_jet::calls.created, (std::vector<stub_jet::Created>{{"neu.mdb", "geheim"}}));
}

}  // namespace
