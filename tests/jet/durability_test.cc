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
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "expect_intact.h"
#include "jet/check.h"
#include "jet/database.h"
#include "journal.h"
#include "page_file.h"
#include "test_util.h"

namespace jet {
namespace {

// A statement's changes, from each page's bytes before and after it.
class Changes {
 public:
  Changes(const std::map<uint32_t, std::vector<uint8_t>>& before,
          const std::map<uint32_t, std::vector<uint8_t>>& after) {
    ranges_.reserve(before.size() * 512);
    for (const auto& [page, bytes] : before) {
      const size_t first = ranges_.size();
      AppendChangedRanges(bytes.data(), after.at(page).data(), bytes.size(), ranges_);
      list_.push_back({page, bytes.data(), after.at(page).data(),
                       std::span<const ByteRange>(ranges_.data() + first, ranges_.size() - first)});
    }
  }
  std::span<const PageChange> list() const { return list_; }

 private:
  std::vector<ByteRange> ranges_;
  std::vector<PageChange> list_;
};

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
  travoxa::test::ExpectIntact(path);
}

// A private file gets no journal and keeps its bytes until Close, which
// writes every row; both readers then see them.
TEST(DurabilityTest, PrivateFileIsWrittenAtClose) {
  JET_REQUIRE_FIXTURES();
  // Whether Close syncs the file or leaves that to its owner, it writes every
  // row the same way.
  for (const bool owner_syncs : {false, true}) {
    SCOPED_TRACE(owner_syncs ? "owner syncs" : "synced at close");
    test::TempDir dir;
    std::string path = dir.CopyFixture("jackcess_testV2000.mdb");
    std::ifstream in(path, std::ios::binary);
    const std::string before{std::istreambuf_iterator<char>(in), {}};
    OpenOptions options;
    options.private_file = true;
    options.owner_syncs = owner_syncs;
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
    travoxa::test::ExpectIntact(path);
  }
}

// A writer killed at any moment, even inside a statement, leaves a file that
// both independent readers and the engine open, holding a prefix of the
// inserted rows.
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
    usleep(20000 + rng() % 60000);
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
    travoxa::test::ExpectIntact(path);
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
    // The journal of a statement that changes pages 2 and 30 and appends one
    // ...
    bool writable = true;
    auto file = OpenDiskFile(path, &writable);
    std::map<uint32_t, std::vector<uint8_t>> old_pages, new_pages;
    const std::vector<uint8_t> junk(4096, 0x5A);
    for (uint32_t page : {2u, 30u}) {
      old_pages[page].assign(before.data() + std::size_t{page} * 4096,
                             before.data() + (std::size_t{page} + 1) * 4096);
      new_pages[page] = junk;
    }
    Journal journal(path, *file, 4096);
    journal.BeforeWrite(page_count, page_count + 1, Changes(old_pages, new_pages).list());
    // ... and the writer died after writing part of it.
    file->Write(static_cast<uint64_t>(page_count) * 4096, junk.data(), junk.size());
    file->Write(uint64_t{2} * 4096, junk.data(), junk.size());
  }
  Database::Open(path)->Close();
  std::ifstream in(path, std::ios::binary);
  std::vector<char> after{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(after == before);
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  travoxa::test::ExpectIntact(path);
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t RowCount(const std::string& path) {
  OpenOptions read_only;
  read_only.read_only = true;
  return Database::Open(path, read_only)
      ->Execute("SELECT Kennung FROM Punkte")
      .records->rows.size();
}

// The journal a writer leaves when it is killed after writing the journal
// of an insert into the test table but before any page of the file.
// Returns the pages the insert was about to write.
std::map<uint32_t, std::vector<uint8_t>> LeaveJournalOfAnInterruptedInsert(
    const std::string& path) {
  bool writable = true;
  auto file = OpenDiskFile(path, &writable);
  const uint32_t page_count = static_cast<uint32_t>(file->Size() / 4096);
  const test::TableLayout l = test::InspectTestTable(path);
  std::map<uint32_t, std::vector<uint8_t>> old_pages, new_pages;
  for (uint32_t page : {1u, l.tdef, l.data_pages.back(), l.leaves.back()}) {
    old_pages[page].resize(4096);
    EXPECT_TRUE(file->Read(page * 4096ull, 4096, old_pages[page].data()));
    new_pages[page] = old_pages[page];
    new_pages[page][4000] ^= 0x5A;  // what the statement was about to write
  }
  Journal journal(path, *file, 4096);
  journal.BeforeWrite(page_count, page_count + 1, Changes(old_pages, new_pages).list());
  return new_pages;
}

// Another program writes the file while the journal of a killed writer
// lies beside it. (No independent Access writer installs here; the other
// program is our own engine, which does not see the journal while it is
// renamed.)
void ForeignWrite(const std::string& path, const std::function<void()>& write) {
  const std::string journal = Journal::PathFor(path);
  std::filesystem::rename(journal, journal + ".hidden");
  write();
  std::filesystem::rename(journal + ".hidden", journal);
}

// A journal is played back only over the file its statement left: after
// another program's rows, or over another file of that name, it is moved
// aside as "-journal.stale", the file is kept and the open says so.
TEST(DurabilityTest, StaleJournalIsMovedAsideAndTheFileKept) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const test::TempDir& dir)> foreign;
    size_t rows_after;
    const char* reason;
  };
  const Case cases[] = {
      {"another program added rows",
       [](const std::string& path, const test::TempDir&) {
         auto db = Database::Open(path);
         for (int i = 0; i < 1491; ++i) {
           db->Execute("INSERT INTO Punkte (Kennung, Name, X) VALUES ('FR" + std::to_string(i) +
                       "', 'Fremd', 1)");
         }
         db->Close();
       },
       50 + 1491, "the interrupted statement left it between"},
      {"another program added a row in place",
       [](const std::string& path, const test::TempDir&) {
         auto db = Database::Open(path);
         db->Execute("INSERT INTO Punkte (Kennung, Name, X) VALUES ('FR', 'Fremd', 1)");
         db->Close();
       },
       50 + 1, "holds neither"},
      {"another file took its name",
       [](const std::string& path, const test::TempDir& dir) {
         test::TempDir other;
         const std::string fresh = test::NewTestTable(other, 7);
         std::filesystem::copy_file(fresh, (dir.path() / "neu.mdb"));
         std::filesystem::rename(dir.path() / "neu.mdb", path);
       },
       7, "another file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = test::NewTestTable(dir, 50);
    LeaveJournalOfAnInterruptedInsert(path);
    ForeignWrite(path, [&] { c.foreign(path, dir); });
    const std::vector<uint8_t> foreign = FileBytes(path);

    OpenOptions read_only;
    read_only.read_only = true;
    auto reader = Database::Open(path, read_only);  // a reader only says so
    ASSERT_EQ(reader->Notices().size(), 1u);
    EXPECT_NE(reader->Notices()[0].find(c.reason), std::string::npos) << reader->Notices()[0];
    reader->Close();
    EXPECT_TRUE(std::filesystem::exists(Journal::PathFor(path)));

    auto db = Database::Open(path);
    ASSERT_EQ(db->Notices().size(), 1u);
    EXPECT_NE(db->Notices()[0].find("was not played back"), std::string::npos) << db->Notices()[0];
    EXPECT_NE(db->Notices()[0].find(c.reason), std::string::npos) << db->Notices()[0];
    db->Close();
    EXPECT_TRUE(FileBytes(path) == foreign) << "the file changed";
    EXPECT_FALSE(std::filesystem::exists(Journal::PathFor(path)));
    EXPECT_TRUE(std::filesystem::exists(Journal::PathFor(path) + ".stale"));
    EXPECT_EQ(RowCount(path), c.rows_after);
    travoxa::test::ExpectIntact(path);
  }
}

// A reader of a file whose writer was killed in the middle of a statement
// reads it as the journal restores it, and changes nothing; the next writer
// restores it on disk.
TEST(DurabilityTest, ReaderSeesTheFileAsItsJournalRestoresIt) {
  test::TempDir dir;
  const std::string path = test::NewTestTable(dir, 50);
  const std::vector<uint8_t> before = FileBytes(path);
  const auto written = LeaveJournalOfAnInterruptedInsert(path);
  {
    // The writer got as far as one page of the file.
    const uint32_t tdef = test::InspectTestTable(path).tdef;
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(tdef) * 4096);
    f.write(reinterpret_cast<const char*>(written.at(tdef).data()), 4096);
  }
  const std::vector<uint8_t> half = FileBytes(path);
  EXPECT_EQ(RowCount(path), 50u);
  EXPECT_TRUE(FileBytes(path) == half);
  EXPECT_TRUE(std::filesystem::exists(Journal::PathFor(path)));
  EXPECT_EQ(CheckReport(Check(path)).find("an interrupted statement left its journal"), 0u);
  Database::Open(path)->Close();
  EXPECT_TRUE(FileBytes(path) == before);
  EXPECT_FALSE(std::filesystem::exists(Journal::PathFor(path)));
  travoxa::test::ExpectIntact(path);
}

// After a system crash (another boot id) the file goes back to the last
// sync point: the pages overwritten since have their images in the journal,
// synced before they were overwritten, and appended pages are cut off.
TEST(DurabilityTest, AfterASystemCrashTheFileReturnsToItsSyncPoint) {
  test::TempDir dir;
  const std::string path = test::NewTestTable(dir, 50);
  const std::vector<uint8_t> before = FileBytes(path);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      auto db = Database::Open(path);
      for (int i = 0; i < 300; ++i) {
        db->Execute("INSERT INTO Punkte (Kennung, Name, X) VALUES ('N" + std::to_string(i) +
                    "', 'Neu', 2)");
      }
      _exit(0);  // gone without closing: the journal stays
    } catch (const JetError&) {
      _exit(1);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(std::filesystem::exists(Journal::PathFor(path)));
  {
    // A page that never reached the disk before the crash.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(test::InspectTestTable(path).tdef) * 4096);
    f.write(std::string(4096, '\0').data(), 4096);
  }
  bool writable = true;
  auto file = OpenDiskFile(path, &writable);
  std::string notice;
  JournalVerdict verdict = Journal::Recover(path, *file, &notice, "another-boot");
  file.reset();
  EXPECT_EQ(verdict.outcome, JournalVerdict::Outcome::kRestore);
  EXPECT_FALSE(std::filesystem::exists(Journal::PathFor(path)));
  // The first write of the open was a sync point, and one follows about
  // every second: the file holds the old rows and the first inserts up to
  // one of these (all of them, on a quick machine: the file as it was).
  travoxa::test::ExpectIntact(path);
  OpenOptions read_only;
  read_only.read_only = true;
  const auto rows =
      Database::Open(path, read_only)->Execute("SELECT Kennung FROM Punkte").records->rows;
  std::set<std::string> names;
  for (const auto& row : rows) names.insert(std::get<std::string>(row[0]));
  ASSERT_GE(rows.size(), 50u);
  for (size_t i = 0; i + 50 < rows.size(); ++i)
    EXPECT_TRUE(names.contains("N" + std::to_string(i)));
  if (rows.size() == 50) {
    EXPECT_TRUE(FileBytes(path) == before);
  }
}

// Statements that only read make no journal; the journal appears with the
// first change and goes at close.
TEST(DurabilityTest, JournalOnlyWhileTheFileIsWritten) {
  test::TempDir dir;
  const std::string path = test::NewTestTable(dir, 5);
  auto db = Database::Open(path);
  db->Execute("SELECT * FROM Punkte");
  EXPECT_FALSE(std::filesystem::exists(Journal::PathFor(path)));
  db->Execute("INSERT INTO Punkte (Kennung) VALUES ('X')");
  EXPECT_TRUE(std::filesystem::exists(Journal::PathFor(path)));
  db->Close();
  EXPECT_FALSE(std::filesystem::exists(Journal::PathFor(path)));
  travoxa::test::ExpectIntact(path);
  if (geteuid() != 0) {  // the super-user may write into any folder
    // A folder that takes no new file: reading works all the same.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_EQ(Database::Open(path)->Execute("SELECT * FROM Punkte").records->rows.size(), 6u);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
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
