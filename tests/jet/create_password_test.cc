// Database passwords: set when creating, opened only with the password,
// changed and removed with ALTER DATABASE PASSWORD on an exclusive open,
// and readable by both independent readers throughout.
#include <gtest/gtest.h>

#include "expect_intact.h"
#include "jet/database.h"
#include "test_util.h"

namespace jet {
namespace {

using test::TempDir;

std::unique_ptr<Database> OpenWith(const std::string& path, const std::string& password,
                                   bool exclusive = false) {
  OpenOptions options;
  options.password = password;
  options.exclusive = exclusive;
  return Database::Open(path, options);
}

// Opening with `password` is refused with Jet's message, which does not
// repeat the password.
void ExpectRefused(const std::string& path, const std::string& password) {
  try {
    OpenWith(path, password);
    ADD_FAILURE() << "opened with a wrong password";
  } catch (const JetError& e) {
    EXPECT_EQ(e.description(), "Not a valid password.");
    if (!password.empty()) {
      EXPECT_EQ(e.description().find(password), std::string::npos);
    }
  }
}

// Both independent readers still read the table's row.
void ExpectReadersSeeRow(const std::string& path, const std::string& password) {
  if (test::HaveCommand("mdb-export")) {
    const test::Table rows = test::MdbExport(path, "T");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "eins");
  }
  if (const auto rows = test::MdbReaderExport(path, "T", password)) {
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0][0], "eins");
  }
}

TEST(DatabasePassword, SetOpenChangeRemove) {
  TempDir dir;
  const std::string path = (dir.path() / "p.mdb").string();
  {
    auto db = Database::Create(path);
    db->Execute("CREATE TABLE T (A TEXT(10))");
    db->Execute("INSERT INTO T VALUES ('eins')");
    db->Close();
  }
  {
    auto shared = OpenWith(path, "");
    try {
      shared->Execute("ALTER DATABASE PASSWORD geheim NULL");
      ADD_FAILURE() << "password changed on a shared open";
    } catch (const JetError& e) {
      EXPECT_EQ(e.description(), "Cannot change password on a shared open database.");
    }
    shared->Close();
  }
  const struct {
    const char* statement;
    const char* before;   // password needed to open before the statement
    const char* after;    // password needed afterwards
    const char* refused;  // a password refused afterwards; none without a password (Jet
                          // ignores a password given for a file that has none)
  } steps[] = {
      {"ALTER DATABASE PASSWORD geheim NULL", "", "geheim", ""},
      {"ALTER DATABASE PASSWORD [n3u!pw] geheim", "geheim", "n3u!pw", "geheim"},
      {"ALTER DATABASE PASSWORD NULL [n3u!pw]", "n3u!pw", "", nullptr},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.statement);
    auto db = OpenWith(path, step.before, /*exclusive=*/true);
    db->Execute(step.statement);
    db->Close();
    OpenWith(path, step.after)->Close();
    if (step.refused) ExpectRefused(path, step.refused);
    ExpectReadersSeeRow(path, step.after);
    travoxa::test::ExpectIntact(path, step.after);
  }
}

TEST(DatabasePassword, WrongOldPasswordChangesNothing) {
  TempDir dir;
  const std::string path = (dir.path() / "p.mdb").string();
  Database::Create(path, {.password = "alt"})->Close();
  ExpectRefused(path, "");
  ExpectRefused(path, "ALT");
  auto db = OpenWith(path, "alt", true);
  const char* wrong[] = {"ALTER DATABASE PASSWORD neu falsch", "ALTER DATABASE PASSWORD neu NULL",
                         "ALTER DATABASE PASSWORD [123456789012345678901] alt"};
  for (const char* statement : wrong) {
    try {
      db->Execute(statement);
      ADD_FAILURE() << "accepted: " << statement;
    } catch (const JetError& e) {
      EXPECT_EQ(e.description(), "Not a valid password.") << statement;
    }
  }
  EXPECT_THROW(db->Execute("ALTER DATABASE PASSWORD neu"), JetError);
  db->Close();
  OpenWith(path, "alt")->Close();
  ExpectRefused(path, "neu");
  travoxa::test::ExpectIntact(path, "alt");
}

TEST(DatabasePassword, CreateRefusesTooLongPasswordAndLeavesNoFile) {
  TempDir dir;
  const std::string path = (dir.path() / "p.mdb").string();
  EXPECT_THROW(Database::Create(path, {.password = "123456789012345678901"}), JetError);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace jet
