// Writes reach the file as each statement completes: a process killed
// between two inserts leaves a file that every reader opens with every
// completed insert; a second writer is refused while the file is open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "jet/database.h"
#include "page_file.h"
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

// A writer killed at any moment, even inside a statement, leaves a file that
// both independent readers and the engine open, holding a prefix of the
// inserted rows.
// A private file gets no journal and keeps its bytes until Close, which
// writes every row; both readers then see them.
TEST(DurabilityTest, PrivateFileIsWrittenAtClose) {
  JET_REQUIRE_FIXTURES();
  test::TempDir dir;
  std::string path = dir.CopyFixture("jackcess_testV2000.mdb");
  std::ifstream in(path, std::ios::binary);
  const std::string before{std::istreambuf_iterator<char>(in), {}};
  OpenOptions options;
  options.private_file = true;
  auto db = Database::Open(path, options);
  const int kInserts = 3000;  // enough to split index pages and add data pages
  for (int i = 0; i < kInserts; ++i) {
    db->Execute("INSERT INTO Table1 (A, B, C) VALUES ('Zeile " + std::to_string(i) + "', 'B', " +
                std::to_string(i % 200) + ")");
  }
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  std::ifstream unchanged(path, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(unchanged), {}) == before);
  EXPECT_THROW(Database::Open(path), JetError);  // still held
  db->Close();

  auto reopened = Database::Open(path);
  EXPECT_EQ(reopened->Execute("SELECT A FROM Table1").records->rows.size(), 2u + kInserts);
  reopened->Close();
  if (test::HaveCommand("mdb-export")) {
    EXPECT_EQ(test::MdbExport(path, "Table1").size(), 2u + kInserts);
  }
  if (auto reader = test::MdbReaderExport(path, "Table1")) {
    EXPECT_EQ(reader->size(), 2u + kInserts);
  }
}

TEST(DurabilityTest, KilledAtRandomMomentsLeavesReadableFiles) {
  JET_REQUIRE_FIXTURES();
  test::TempDir dir;
  std::string path = dir.CopyFixture("jackcess_testV2000.mdb");
  std::mt19937 rng(5);
  size_t last_count = 2;
  int next = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        auto db = Database::Open(path);
        for (int i = next;; ++i) {
          db->Execute("INSERT INTO Table1 (A, B, C) VALUES ('Zeile " + std::to_string(i) +
                      "', 'B', 1)");
        }
      } catch (const JetError& e) {
        std::fprintf(stderr, "writer: %s\n", e.description().c_str());
      }
      _exit(1);  // never back into the test runner
    }
    usleep(2000 + rng() % 8000);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    auto db = Database::Open(path);
    ExecResult r = db->Execute("SELECT A FROM Table1");
    db->Close();
    size_t count = r.records->rows.size();
    EXPECT_GE(count, last_count);
    // The rows are the two old ones and "Zeile 0" .. "Zeile n-1".
    std::set<std::string> names;
    for (const auto& row : r.records->rows) names.insert(std::get<std::string>(row[0]));
    for (size_t i = 0; i + 2 < count; ++i) {
      EXPECT_TRUE(names.contains("Zeile " + std::to_string(i))) << i;
    }
    if (test::HaveCommand("mdb-export")) {
      EXPECT_EQ(test::MdbExport(path, "Table1").size(), count);
    }
    if (auto reader = test::MdbReaderExport(path, "Table1")) {
      EXPECT_EQ(reader->size(), count);
    }
    last_count = count;
    next = static_cast<int>(count - 2);
  }
  EXPECT_GT(last_count, 2u);
}

// A journal left by a writer killed while writing a statement's pages is
// played back by the next writer: the file returns to its state before that
// statement (changed pages restored, appended pages cut off).
TEST(DurabilityTest, NextWriterRestoresAnInterruptedStatement) {
  JET_REQUIRE_FIXTURES();
  test::TempDir dir;
  std::string path = dir.CopyFixture("jackcess_testV2000.mdb");
  const std::vector<char> before = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }();
  const uint32_t page_count = static_cast<uint32_t>(before.size() / 4096);
  {
    // The journal of a statement that changes pages 2 and 30 and appends one.
    std::map<uint32_t, std::unique_ptr<uint8_t[]>> old_pages;
    for (uint32_t page : {2u, 30u}) {
      old_pages[page] = std::make_unique<uint8_t[]>(4096);
      std::memcpy(old_pages[page].get(), before.data() + page * 4096, 4096);
    }
    Journal journal(path);
    journal.Record(4096, page_count, old_pages);
    // ... and the writer died after writing part of the statement.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::string junk(4096, '\x5A');
    f.seekp(2 * 4096);
    f.write(junk.data(), 4096);
    f.seekp(static_cast<std::streamoff>(page_count) * 4096);
    f.write(junk.data(), 4096);
  }
  Database::Open(path)->Close();
  std::ifstream in(path, std::ios::binary);
  std::vector<char> after{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(after == before);
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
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
