// Writes reach the file as each statement completes: a process killed
// between two inserts leaves a file that every reader opens with every
// completed insert; a second writer is refused while the file is open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "jet/database.h"
#include "test_util.h"

namespace jet {
namespace {

TEST(DurabilityTest, KilledWriterLeavesEveryCompletedInsert) {
  JET_REQUIRE_FIXTURES();
  test::TempDir dir;
  std::string path = dir.CopyFixture("jackcess_testV2000.mdb");
  const int kInserts = 40;
  int done_pipe[2], go_pipe[2];
  ASSERT_EQ(pipe(done_pipe), 0);
  ASSERT_EQ(pipe(go_pipe), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(done_pipe[0]);
    close(go_pipe[1]);
    auto db = Database::Open(path);
    for (int i = 0;; ++i) {
      db->Execute("INSERT INTO Table1 (A, B, C) VALUES ('Zeile " + std::to_string(i) + "', 'B', " +
                  std::to_string(i % 200) + ")");
      char c = 1;
      if (write(done_pipe[1], &c, 1) != 1) _exit(2);
      if (read(go_pipe[0], &c, 1) != 1) _exit(3);  // wait: the parent kills us here
    }
  }
  close(done_pipe[1]);
  close(go_pipe[0]);
  int completed = 0;
  char c;
  while (completed < kInserts && read(done_pipe[0], &c, 1) == 1) {
    ++completed;
    if (completed < kInserts) {
      ASSERT_EQ(write(go_pipe[1], &c, 1), 1);
    }
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(completed, kInserts);

  auto db = Database::Open(path);  // the lock died with the writer
  ExecResult r = db->Execute("SELECT A FROM Table1");
  EXPECT_EQ(r.records->rows.size(), 2u + kInserts);
  db->Close();
  if (test::HaveCommand("mdb-export")) {
    EXPECT_EQ(test::MdbExport(path, "Table1").size(), 2u + kInserts);
  }
  if (auto reader = test::MdbReaderExport(path, "Table1")) {
    EXPECT_EQ(reader->size(), 2u + kInserts);
  }
}

TEST(DurabilityTest, SecondWriterIsRefused) {
  JET_REQUIRE_FIXTURES();
  test::TempDir dir;
  std::string path = dir.CopyFixture("jackcess_testV2000.mdb");
  auto first = Database::Open(path);
  try {
    Database::Open(path);
    ADD_FAILURE() << "second writer opened the file";
  } catch (const JetError& e) {
    EXPECT_EQ(e.description(), "The Microsoft Jet database engine cannot open the file '" + path +
                                   "'.  It is already opened exclusively by another user, or "
                                   "you need permission to view its data.");
    EXPECT_EQ(static_cast<uint32_t>(e.hresult()), 0x80004005u);
  }
  OpenOptions read_only;
  read_only.read_only = true;
  auto reader = Database::Open(path, read_only);  // readers are not locked out
  EXPECT_EQ(reader->TableNames().size(), 4u);
  first->Close();
  Database::Open(path)->Close();  // free again once the first writer closed
}

TEST(DurabilityTest, ReadOnlyFilesRefuseInserts) {
  JET_REQUIRE_FIXTURES();
  test::TempDir dir;
  std::string path = dir.CopyFixture("jackcess_testV2000.mdb");
  OpenOptions read_only;
  read_only.read_only = true;
  std::vector<std::unique_ptr<Database>> dbs;
  dbs.push_back(Database::Open(path, read_only));
  if (geteuid() != 0) {  // the super-user may write any file
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    dbs.push_back(Database::Open(path));  // a file we may only read opens read-only
  }
  for (auto& db : dbs) {
    try {
      db->Execute("INSERT INTO Table1 (A) VALUES ('x')");
      ADD_FAILURE() << "inserted into a read-only database";
    } catch (const JetError& e) {
      EXPECT_EQ(e.description(), "Operation must use an updateable query.");
    }
    EXPECT_EQ(db->Execute("SELECT * FROM Table1").records->rows.size(), 2u);
  }
}

TEST(DurabilityTest, MissingFileIsReported) {
  test::TempDir dir;
  std::string path = (dir.path() / "fehlt.mdb").string();
  try {
    Database::Open(path);
    ADD_FAILURE() << "opened a missing file";
  } catch (const JetError& e) {
    EXPECT_EQ(e.description(), "Could not find file '" + path + "'.");
    EXPECT_EQ(static_cast<uint32_t>(e.hresult()), 0x80004005u);
  }
}

TEST(DurabilityTest, ClosedDatabaseRefusesWork) {
  JET_REQUIRE_FIXTURES();
  test::TempDir dir;
  auto db = Database::Open(dir.CopyFixture("jackcess_testV2000.mdb"));
  db->Close();
  EXPECT_THROW(db->Execute("SELECT * FROM Table1"), JetError);
  EXPECT_THROW(db->Close(), JetError);
}

}  // namespace
}  // namespace jet
