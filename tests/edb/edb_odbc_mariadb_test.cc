// The ODBC path against a real server: a private MariaDB server on loopback, the
// MariaDB ODBC driver registered as "EDB MySQL Driver" in a private odbcinst.ini, and
// the mysql client reading back what ExecuteSQL wrote.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "edb/edb.h"
#include "recording_reporter.h"
#include "shell.h"

namespace edb {
namespace {

namespace fs = std::filesystem;

// Binds to port 0 on loopback so the kernel picks a free port, reads that port back and closes the
// socket. It returns 0 when bind or getsockname fails. Another process may take the port before
// the server starts.
int FreeLoopbackPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(s);
  return port;
}

class MariaDbOdbcTest : public ::testing::Test {
 protected:
  // Each early return leaves a skip_reason_ and started_ false, so SetUp skips every test with
  // that reason.
  static void SetUpTestSuite() {
    if (std::string(TRAVOXA_MARIADB_ODBC_DRIVER).empty()) {
      skip_reason_ = "MariaDB ODBC driver (libmaodbc.so, Debian package odbc-mariadb) not found";
      return;
    }
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/edb_mariadb_XXXXXX";
    if (!mkdtemp(pattern)) {
      skip_reason_ = "cannot make a temporary folder";
      return;
    }
    // Kept as a pointer so TearDownTestSuite can tell whether a folder was ever made.
    dir_ = new fs::path(pattern);
    port_ = FreeLoopbackPort();
    auto [log, status] = Shell(std::string(TRAVOXA_MARIADB_SCRIPT) + " start " + dir_->string() +
                               " " + std::to_string(port_));
    if (status != 0) {
      skip_reason_ = "the MariaDB server could not be started:\n" + log;
      return;
    }
    started_ = true;
    // Registers the driver under the name that the DRIVER={EDB MySQL Driver} connection string
    // asks for.
    std::ofstream(*dir_ / "odbcinst.ini") << "[EDB MySQL Driver]\n"
                                          << "Description=MariaDB Connector/ODBC\n"
                                          << "Driver=" << TRAVOXA_MARIADB_ODBC_DRIVER << "\n";
    std::ofstream(*dir_ / "odbc.ini") << "";
    // Points the unixODBC driver manager at the private files: ODBCSYSINI is the folder,
    // ODBCINSTINI a file name inside it, and ODBCINI a full path.
    setenv("ODBCSYSINI", dir_->c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (*dir_ / "odbc.ini").c_str(), 1);
  }

  static void TearDownTestSuite() {
    // Without a folder, mkdtemp failed or never ran, so there is neither a server nor files to
    // clean up.
    if (!dir_) return;
    // Stops the server only if it was started, but removes the folder in either case.
    if (started_) Shell(std::string(TRAVOXA_MARIADB_SCRIPT) + " stop " + dir_->string());
    fs::remove_all(*dir_);
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
    if (!started_) GTEST_SKIP() << skip_reason_;
  }

  // The server location as the DataSource of db_MYSQL: host, then the port key.
  static std::string Server() { return "127.0.0.1;PORT=" + std::to_string(port_); }

  // Rows of a query as the mysql client prints them (tab-separated, one per line).
  static std::string Mysql(const std::string& sql) {
    // Uses the server's socket in the private folder. -N drops the column names and -B prints
    // tab-separated rows.
    auto [out, status] = Shell("mysql --no-defaults --socket=" + (*dir_ / "mysqld.sock").string() +
                               " -uroot -N -B travoxa -e \"" + sql + "\"");
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  static inline fs::path* dir_ = nullptr;
  static inline int port_ = 0;
  static inline bool started_ = false;
  static inline std::string skip_reason_;
  RecordingReporter reporter_;
};

TEST_F(MariaDbOdbcTest, ConnectCreatesATableAndInsertsRowsTheClientReads) {
  TEDB edb;
  ASSERT_TRUE(edb.Connect(db_MYSQL, Server(), "travoxa", "edb", "edb-pass", true, true, "", false))
      << edb.Connection().LastError().Message;
  // The connection string is built from the data source, the database, the user and the password,
  // in that order.
  EXPECT_EQ(edb.Connection().LastConnectionString(),
            "DRIVER={EDB MySQL Driver};SERVER=" + Server() +
                ";DATABASE=travoxa;User ID=edb;Password=edb-pass");
  EXPECT_TRUE(edb.Connection().IsConnected());

  struct Step {
    std::string sql;
    int32_t affected;
  };
  // RecordsAffected must be 0 for CREATE TABLE and count every row of a multi-row INSERT.
  const Step steps[] = {
      {"CREATE TABLE geocaching (Nummer VARCHAR(20), Name VARCHAR(80), Typ INT)", 0},
      {"INSERT INTO geocaching VALUES ('GC1A2B3', 'Am Bach', 2)", 1},
      {"INSERT INTO geocaching VALUES ('GC9', 'O''Briens Rast', 3), ('OC77', 'Hügel', 5)", 2},
      {"UPDATE geocaching SET Typ = 4 WHERE Nummer = 'GC9'", 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.sql);
    EXPECT_TRUE(edb.ExecuteSQL(step.sql)) << edb.Connection().LastError().Message;
    EXPECT_EQ(edb.Connection().RecordsAffected(), step.affected);
  }
  EXPECT_EQ(Mysql("SELECT Nummer, Name, Typ FROM geocaching ORDER BY Nummer"),
            "GC1A2B3\tAm Bach\t2\nGC9\tO'Briens Rast\t4\nOC77\tHügel\t5\n");
  EXPECT_TRUE(reporter_.shown.empty());

  // A failing statement surfaces the server's own message and shows exactly one report.
  EXPECT_FALSE(edb.ExecuteSQL("INSERT INTO fehlt VALUES (1)"));
  EXPECT_NE(edb.Connection().LastError().Message.find("Table 'travoxa.fehlt' doesn't exist"),
            std::string::npos)
      << edb.Connection().LastError().Message;
  EXPECT_EQ(reporter_.shown.size(), 1u);
  EXPECT_TRUE(edb.Close());
}

TEST_F(MariaDbOdbcTest, WrongPasswordIsTheServersErrorAsAProviderError) {
  TEDB edb;
  EXPECT_FALSE(edb.Connect(db_MYSQL, Server(), "travoxa", "edb", "falsch", true, false, "", false));
  // The server's refusal comes back as a provider error carrying the ODBC source and a generic
  // failure code.
  const TEDBConError& error = edb.Connection().LastError();
  EXPECT_NE(error.Message.find("Access denied for user 'edb'"), std::string::npos) << error.Message;
  EXPECT_EQ(error.Source, ado::kOdbcSource);
  EXPECT_EQ(error.Code, ado::kHrFail);
  ASSERT_EQ(reporter_.shown.size(), 1u);
  EXPECT_EQ(reporter_.shown[0].text, error.Message + "\r\n (ERROR CODE: -2147467259)");
  // A failed open leaves no connection, so later statements fail as well.
  EXPECT_FALSE(edb.ExecuteSQL("SELECT 1")) << "no connection after a failed open";
}

}  // namespace
}  // namespace edb
