// The journal's statement records of changed byte ranges: how they are cut
// from a statement's pages, how the next open judges a record against the
// file (put back, nothing to do, or stale), and writers stopped at any point
// of a statement, with the file written through its mapping.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "expect_intact.h"
#include "jet/database.h"
#include "journal.h"
#include "le.h"
#include "page_file.h"
#include "test_util.h"

namespace jet {
namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PutBytes(const std::string& path, uint64_t offset, const uint8_t* data, size_t n) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

std::vector<std::string> Kennungen(const std::string& path) {
  OpenOptions read_only;
  read_only.read_only = true;
  auto db = Database::Open(path, read_only);
  const ExecResult result = db->Execute("SELECT Kennung FROM Punkte");
  std::vector<std::string> out;
  for (const auto& row : result.records->rows) out.push_back(std::get<std::string>(row[0]));
  return out;
}

TEST(JournalTest, ChangedRangesJoinNearChangesOnWordBoundaries) {
  struct Case {
    const char* name;
    std::vector<size_t> changed;  // offsets of changed bytes in a 4096-byte page
    std::vector<std::pair<uint16_t, uint16_t>> ranges;
  };
  const Case cases[] = {
      {"nothing changed", {}, {}},
      {"one byte", {13}, {{8, 8}}},
      {"first and last byte", {0, 4095}, {{0, 8}, {4088, 8}}},
      {"neighbouring words", {7, 8}, {{0, 16}}},
      {"32 bytes apart are joined", {0, 40}, {{0, 48}}},
      {"further apart stay two", {0, 48}, {{0, 8}, {48, 8}}},
      {"across a 64-byte block", {60, 70}, {{56, 16}}},
      {"a chain of near changes", {100, 130, 160, 190}, {{96, 96}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> a(4096), b(4096);
    for (size_t i = 0; i < a.size(); ++i) a[i] = b[i] = static_cast<uint8_t>(i * 31);
    for (size_t at : c.changed) b[at] ^= 0xFF;
    std::vector<ByteRange> ranges;
    AppendChangedRanges(a.data(), b.data(), a.size(), ranges);
    std::vector<std::pair<uint16_t, uint16_t>> got;
    got.reserve(ranges.size());
    for (const ByteRange& r : ranges) got.emplace_back(r.offset, r.length);
    EXPECT_EQ(got, c.ranges);
  }
}

// A statement that changes the test table's pages as an insert does (the
// definition page, the last data page and index leaf) and appends a page,
// with the journal record it leaves; the pages are not yet written.
struct Interrupted {
  std::map<uint32_t, std::vector<uint8_t>> before, after;
  std::vector<ByteRange> ranges;
  std::vector<PageChange> changes;
  uint32_t page_count = 0;

  explicit Interrupted(const std::string& path) {
    bool writable = true;
    auto file = OpenDiskFile(path, &writable);
    page_count = static_cast<uint32_t>(file->Size() / 4096);
    const test::TableLayout l = test::InspectTestTable(path);
    for (uint32_t page : {l.tdef, l.data_pages.back(), l.leaves.back()}) {
      before[page].resize(4096);
      EXPECT_TRUE(file->Read(page * 4096ull, 4096, before[page].data()));
      after[page] = before[page];
      // Two changes far apart on each page (a row count, a row).
      after[page][20] ^= 0x11;
      for (size_t i = 2000; i < 2100; ++i) after[page][i] ^= 0x5A;
    }
    ranges.reserve(size_t{3} * 512);
    for (const auto& [page, bytes] : before) {
      const size_t first = ranges.size();
      AppendChangedRanges(bytes.data(), after.at(page).data(), 4096, ranges);
      changes.push_back({page, bytes.data(), after.at(page).data(),
                         std::span<const ByteRange>(ranges.data() + first, ranges.size() - first)});
    }
    Journal journal(path, *file, 4096);
    journal.BeforeWrite(page_count, page_count + 1, changes);
  }
};

// However far a killed statement got with its pages (none of its bytes,
// part of a range, some pages, all of them), the next open puts the file
// back as it was; a byte that is neither the statement's old nor its new
// one, inside a range or around it, makes the journal stale.
TEST(JournalTest, PartlyWrittenStatementIsPutBackAndForeignBytesMakeItStale) {
  struct Case {
    const char* name;
    // Writes part of the statement (or something else) into the file.
    void (*write)(const std::string& path, const Interrupted& s);
    bool stale;
  };
  const Case cases[] = {
      {"nothing written", [](const std::string&, const Interrupted&) {}, false},
      {"the appended page only",
       [](const std::string& path, const Interrupted& s) {
         const std::vector<uint8_t> page(4096, 0);
         PutBytes(path, s.page_count * 4096ull, page.data(), page.size());
       },
       false},
      {"half of one range",
       [](const std::string& path, const Interrupted& s) {
         const auto& [page, bytes] = *s.after.begin();
         PutBytes(path, page * 4096ull + 2000, bytes.data() + 2000, 50);
       },
       false},
      {"one page whole, the others not",
       [](const std::string& path, const Interrupted& s) {
         const auto& [page, bytes] = *s.after.rbegin();
         PutBytes(path, page * 4096ull, bytes.data(), bytes.size());
       },
       false},
      {"every page, not the appended one",
       [](const std::string& path, const Interrupted& s) {
         for (const auto& [page, bytes] : s.after)
           PutBytes(path, page * 4096ull, bytes.data(), 4096);
       },
       false},
      {"a third value inside a range",
       [](const std::string& path, const Interrupted& s) {
         const auto& [page, bytes] = *s.after.begin();
         const uint8_t other = static_cast<uint8_t>(bytes[2050] ^ 0x5A ^ 0x01);
         PutBytes(path, page * 4096ull + 2050, &other, 1);
       },
       true},
      {"a byte changed outside the ranges",
       [](const std::string& path, const Interrupted& s) {
         const auto& [page, bytes] = *s.after.begin();
         const uint8_t other = static_cast<uint8_t>(s.before.at(page)[3000] ^ 0x01);
         PutBytes(path, page * 4096ull + 3000, &other, 1);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = test::NewTestTable(dir, 50);
    const std::vector<uint8_t> before = FileBytes(path);
    const Interrupted statement(path);
    c.write(path, statement);
    const std::vector<uint8_t> left = FileBytes(path);

    auto db = Database::Open(path);
    db->Close();
    if (c.stale) {
      EXPECT_TRUE(FileBytes(path) == left) << "a stale journal changed the file";
      EXPECT_TRUE(std::filesystem::exists(Journal::PathFor(path) + ".stale"));
      continue;  // the file holds a stranger's byte: not ours to check
    }
    EXPECT_TRUE(db->Notices().empty());
    EXPECT_TRUE(FileBytes(path) == before) << "the file was not put back";
    EXPECT_FALSE(std::filesystem::exists(Journal::PathFor(path)));
    EXPECT_EQ(Kennungen(path).size(), 50u);
    travoxa::test::ExpectIntact(path);
  }
}

// A statement that wrote all its pages and reached its length needs nothing
// put back; the journal goes.
TEST(JournalTest, CompletedStatementIsLeftAsItIs) {
  test::TempDir dir;
  const std::string path = test::NewTestTable(dir, 50);
  const Interrupted statement(path);
  for (const auto& [page, bytes] : statement.after)
    PutBytes(path, page * 4096ull, bytes.data(), 4096);
  const std::vector<uint8_t> zero(4096, 0);
  PutBytes(path, statement.page_count * 4096ull, zero.data(), zero.size());
  const std::vector<uint8_t> written = FileBytes(path);
  bool writable = true;
  auto file = OpenDiskFile(path, &writable);
  EXPECT_EQ(Journal::Examine(path, *file).outcome, JournalVerdict::Outcome::kNone);
  std::string notice;
  Journal::Recover(path, *file, &notice);
  EXPECT_EQ(notice, "");
  EXPECT_TRUE(FileBytes(path) == written);
  EXPECT_FALSE(std::filesystem::exists(Journal::PathFor(path)));
}

// A journal cut short anywhere (a kill while its record was being copied)
// is never played back in part: the record is whole and puts every page
// back, or it is ignored; the file is as before in both cases.
TEST(JournalTest, TornRecordIsIgnoredOrPlayedWhole) {
  test::TempDir dir;
  const std::string path = test::NewTestTable(dir, 50);
  const std::vector<uint8_t> before = FileBytes(path);
  { const Interrupted statement(path); }
  const std::string journal = Journal::PathFor(path);
  const std::vector<uint8_t> whole = FileBytes(journal);
  // The journal holds its header (512 bytes), the three pages' images of
  // the sync point (16 + 4096 bytes each), then the record, which gives its
  // length at its byte 32.
  const size_t record = 512 + 3 * (16 + 4096);
  ASSERT_GT(whole.size(), record + 40);
  const size_t end = record + le::Get32(&whole[record + 32]);
  ASSERT_LE(end, whole.size());
  std::mt19937 rng(12);
  std::vector<size_t> cuts = {0, 100, 511, 512, 513, end - 8, end - 1, end, whole.size()};
  for (int i = 0; i < 24; ++i) cuts.push_back(record + rng() % (end - record));
  for (size_t cut : cuts) {
    SCOPED_TRACE("journal cut at " + std::to_string(cut) + " of " + std::to_string(end));
    {
      std::ofstream out(journal, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(whole.data()), static_cast<std::streamsize>(cut));
    }
    bool writable = true;
    auto file = OpenDiskFile(path, &writable);
    const JournalVerdict verdict = Journal::Examine(path, *file);
    if (cut >= end) {
      EXPECT_EQ(verdict.outcome, JournalVerdict::Outcome::kRestore);
      EXPECT_EQ(verdict.pages.size(), 3u);
    } else {
      EXPECT_EQ(verdict.outcome, JournalVerdict::Outcome::kNone);
      EXPECT_TRUE(verdict.pages.empty());
    }
    std::string notice;
    Journal::Recover(path, *file, &notice);
    file.reset();
    EXPECT_EQ(notice, "");
    EXPECT_TRUE(FileBytes(path) == before);
    EXPECT_FALSE(std::filesystem::exists(journal));
  }
  travoxa::test::ExpectIntact(path);
}

// A writer killed after any number of byte copies into the file: the next
// open finds every statement that completed and the interrupted one either
// whole or not at all, the rows in their order, and a sound file. The rounds
// go on in the same file, so restores that cut appended pages off are
// followed by writes through a new mapping.
TEST(JournalTest, WriterKilledInsideAStatementLeavesItWholeOrNotAtAll) {
  test::TempDir dir;
  const std::string path = test::NewTestTable(dir, 20);
  std::mt19937 rng(4);
  size_t rows = 20;
  const std::string name(200, 'N');  // long rows: new data pages come often
  for (int round = 0; round < 10; ++round) {
    const int kill_after = 1 + static_cast<int>(rng() % 400);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after write " +
                 std::to_string(kill_after));
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(done[0]);
      static int writes = 0;
      static int limit = 0;
      limit = kill_after;
      after_change_write_for_tests = [] {
        if (++writes == limit) raise(SIGKILL);
      };
      try {
        auto db = Database::Open(path);
        for (size_t i = rows;; ++i) {
          char kennung[32];
          std::snprintf(kennung, sizeof kennung, "K%05zu", i);
          db->Execute(std::string("INSERT INTO Punkte (Kennung, Name, X) VALUES ('") + kennung +
                      "', '" + name + "', " + std::to_string(i) + ")");
          const char c = 1;
          if (write(done[1], &c, 1) != 1) _exit(2);
        }
      } catch (const JetError& e) {
        std::fprintf(stderr, "writer: %s\n", e.description().c_str());
      }
      _exit(1);
    }
    close(done[1]);
    size_t completed = 0;
    char c;
    while (read(done[0], &c, 1) == 1) ++completed;
    close(done[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended without being killed";

    auto db = Database::Open(path);  // puts the interrupted statement back
    EXPECT_TRUE(db->Notices().empty());
    db->Close();
    const std::vector<std::string> names = Kennungen(path);
    ASSERT_GE(names.size(), rows + completed);
    ASSERT_LE(names.size(), rows + completed + 1);
    std::set<std::string> present(names.begin(), names.end());
    for (size_t i = 20; i < names.size(); ++i) {
      char kennung[32];
      std::snprintf(kennung, sizeof kennung, "K%05zu", i);
      EXPECT_TRUE(present.contains(kennung)) << kennung;
    }
    travoxa::test::ExpectIntact(path);
    rows = names.size();
  }
  if (test::HaveCommand("mdb-export")) {
    EXPECT_EQ(test::MdbExport(path, "Punkte").size(), rows);
  }
  EXPECT_GT(rows, 20u);
}

// Statements that grow the file and free its pages again (tables made,
// filled and dropped) in one open, written through the mapping: another
// reader sees each completed statement at once, and the closed file is
// sound for every reader.
TEST(JournalTest, GrowingAndDroppingTablesThroughTheMapping) {
  test::TempDir dir;
  const std::string path = test::NewTestTable(dir, 5);
  auto db = Database::Open(path);
  OpenOptions read_only;
  read_only.read_only = true;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    db->Execute("CREATE TABLE Neu (A TEXT(200), B LONG)");
    db->Execute("CREATE INDEX A ON Neu (A)");
    for (int i = 0; i < 300; ++i) {
      db->Execute("INSERT INTO Neu (A, B) VALUES ('" +
                  std::string(150, static_cast<char>('a' + round)) + std::to_string(i) + "', " +
                  std::to_string(i) + ")");
    }
    db->Execute("INSERT INTO Punkte (Kennung) VALUES ('R" + std::to_string(round) + "')");
    EXPECT_EQ(Database::Open(path, read_only)->Execute("SELECT B FROM Neu").records->rows.size(),
              300u);
    EXPECT_EQ(Kennungen(path).size(), 6u + round);
    if (round < 2) db->Execute("DROP TABLE Neu");
  }
  db->Close();
  EXPECT_FALSE(std::filesystem::exists(Journal::PathFor(path)));
  travoxa::test::ExpectIntact(path);
  if (test::HaveCommand("mdb-export")) {
    EXPECT_EQ(test::MdbExport(path, "Neu").size(), 300u);
    EXPECT_EQ(test::MdbExport(path, "Punkte").size(), 8u);
  }
  if (auto reader = test::MdbReaderExport(path, "Neu")) {
    EXPECT_EQ(reader->size(), 300u);
  }
}

// What stands where a database's journal belongs, put there by someone else.
// The write that would make the journal, the open that would play it back and
// a reader that would read pages from it all refuse it, naming it; the file
// it points to, the database and the planted entry stay as they are.
TEST(JournalTest, UntrustedJournalIsRefusedAndNothingWritten) {
  const bool root = geteuid() == 0;
  constexpr char kNote[] = "a note of 21 bytes..\n";
  struct Plant {
    const char* name;
    int32_t hresult;
    bool needs_root;  // only root can give a file to another user
    // Before the database is opened: what the plant needs from the database.
    void (*prepare)(const std::string& path, const std::string& made);
    void (*make)(const std::string& journal, const std::string& target, const std::string& made);
  };
  const auto nothing = [](const std::string&, const std::string&) {};
  const Plant plants[] = {
      {"a link to another file", kJournalNotAFileResult, false, nothing,
       [](const std::string& j, const std::string& t, const std::string&) {
         ASSERT_EQ(symlink(t.c_str(), j.c_str()), 0);
       }},
      {"a link to nowhere", kJournalNotAFileResult, false, nothing,
       [](const std::string& j, const std::string& t, const std::string&) {
         ASSERT_EQ(symlink((t + ".new").c_str(), j.c_str()), 0);
       }},
      {"a folder", kJournalNotAFileResult, false, nothing,
       [](const std::string& j, const std::string&, const std::string&) {
         ASSERT_EQ(mkdir(j.c_str(), 0777), 0);
       }},
      {"a pipe", kJournalNotAFileResult, false, nothing,
       [](const std::string& j, const std::string&, const std::string&) {
         ASSERT_EQ(mkfifo(j.c_str(), 0666), 0);
       }},
      {"a file of another user", kJournalOwnerResult, true, nothing,
       [](const std::string& j, const std::string&, const std::string&) {
         std::ofstream(j) << "not a journal";
         ASSERT_EQ(chown(j.c_str(), 65534, 65534), 0);
       }},
      // A journal of an interrupted statement that would put its pages back.
      {"a whole journal of another user", kJournalOwnerResult, true,
       [](const std::string& path, const std::string& made) {
         { const Interrupted statement(path); }
         std::filesystem::rename(Journal::PathFor(path), made);
       },
       [](const std::string& j, const std::string&, const std::string& made) {
         std::filesystem::rename(made, j);
         ASSERT_EQ(chown(j.c_str(), 65534, 65534), 0);
       }},
  };
  enum class When { kFoundAtOpen, kMadeAfterOpen, kFoundByReader };
  for (const Plant& plant : plants) {
    if (plant.needs_root && !root) continue;  // nobody else's file can be made
    for (When when : {When::kFoundAtOpen, When::kMadeAfterOpen, When::kFoundByReader}) {
      SCOPED_TRACE(std::string(plant.name) + (when == When::kFoundAtOpen ? ", found at the open"
                                              : when == When::kMadeAfterOpen
                                                  ? ", made after the open"
                                                  : ", found by a reader"));
      test::TempDir dir;
      const std::string path = test::NewTestTable(dir, 20);
      const std::string journal = Journal::PathFor(path);
      const std::string target = (dir.path() / "notes.txt").string();
      const std::string made = (dir.path() / "made-journal").string();
      std::ofstream(target, std::ios::binary) << kNote;
      plant.prepare(path, made);
      const std::vector<uint8_t> before = FileBytes(path);
      std::unique_ptr<Database> db;
      if (when == When::kMadeAfterOpen) db = Database::Open(path);
      plant.make(journal, target, made);
      const auto planted = std::filesystem::symlink_status(journal).type();
      try {
        if (when == When::kFoundByReader) {
          OpenOptions read_only;
          read_only.read_only = true;
          Database::Open(path, read_only)->Execute("SELECT Kennung FROM Punkte");
        } else {
          if (!db) db = Database::Open(path);
          db->Execute("INSERT INTO Punkte (Kennung, Name, X) VALUES ('GC9999', 'Neu', 1)");
        }
        ADD_FAILURE() << "the journal was not refused";
      } catch (const JetError& e) {
        EXPECT_EQ(e.hresult(), plant.hresult) << e.description();
        EXPECT_EQ(e.file(), journal);
        EXPECT_NE(e.description().find("nothing was written"), std::string::npos)
            << e.description();
      }
      if (db) db->Close();
      db.reset();
      EXPECT_EQ(test::Run("cat " + test::ShellQuote(target)), kNote);
      EXPECT_FALSE(std::filesystem::exists(target + ".new"));
      EXPECT_TRUE(FileBytes(path) == before) << "the database was written";
      EXPECT_EQ(std::filesystem::symlink_status(journal).type(), planted);
      std::filesystem::remove_all(journal);
      EXPECT_EQ(Kennungen(path).size(), 20u);
      travoxa::test::ExpectIntact(path);
    }
  }
}

// The journals that are played back: a plain file of the user the engine runs
// as (every other journal test) and one of the database's owner, here another
// user's database and journal opened by root.
TEST(JournalTest, JournalOfTheDatabasesOwnerIsPlayedBack) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  test::TempDir dir;
  const std::string path = test::NewTestTable(dir, 50);
  const std::vector<uint8_t> before = FileBytes(path);
  const Interrupted statement(path);
  const auto& [page, bytes] = *statement.after.begin();
  PutBytes(path, page * 4096ull + 2000, bytes.data() + 2000, 50);
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(Journal::PathFor(path).c_str(), 65534, 65534), 0);
  auto db = Database::Open(path);
  db->Close();
  EXPECT_TRUE(db->Notices().empty());
  EXPECT_TRUE(FileBytes(path) == before) << "the file was not put back";
  EXPECT_FALSE(std::filesystem::exists(Journal::PathFor(path)));
  travoxa::test::ExpectIntact(path);
}

// A plain file of ours that took the journal's name after the open, with
// nothing to put back (an empty one), goes; the write goes on.
TEST(JournalTest, EmptyJournalMadeAfterTheOpenIsReplaced) {
  test::TempDir dir;
  const std::string path = test::NewTestTable(dir, 20);
  auto db = Database::Open(path);
  std::ofstream(Journal::PathFor(path)).flush();
  db->Execute("INSERT INTO Punkte (Kennung, Name, X) VALUES ('GC9999', 'Neu', 1)");
  db->Close();
  EXPECT_FALSE(std::filesystem::exists(Journal::PathFor(path)));
  EXPECT_EQ(Kennungen(path).size(), 21u);
  travoxa::test::ExpectIntact(path);
}

// A stale journal is moved aside under a name of its own: a file kept there
// before, or a link there, is left as it is.
TEST(JournalTest, StaleJournalNeverReplacesWhatIsAside) {
  struct Case {
    const char* name;
    bool link;  // the name aside is a link to a file (else a file kept there)
  };
  for (const Case c : {Case{"a kept file", false}, Case{"a link", true}}) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = test::NewTestTable(dir, 50);
    const std::string aside = Journal::PathFor(path) + ".stale";
    const std::string kept = (dir.path() / "kept.txt").string();
    std::ofstream(c.link ? kept : aside) << "kept";
    if (c.link) {
      ASSERT_EQ(symlink(kept.c_str(), aside.c_str()), 0);
    }
    const Interrupted statement(path);
    const std::vector<uint8_t> journal = FileBytes(Journal::PathFor(path));
    // A stranger's byte in a page the statement changes: the journal is stale.
    const auto& [page, bytes] = *statement.after.begin();
    const uint8_t other = static_cast<uint8_t>(statement.before.at(page)[3000] ^ 0x01);
    PutBytes(path, page * 4096ull + 3000, &other, 1);
    auto db = Database::Open(path);
    db->Close();
    ASSERT_EQ(db->Notices().size(), 1u);
    EXPECT_NE(db->Notices()[0].find("'" + aside + ".2'"), std::string::npos) << db->Notices()[0];
    EXPECT_TRUE(FileBytes(aside + ".2") == journal);
    EXPECT_EQ(test::Run("cat " + test::ShellQuote(c.link ? kept : aside)), "kept");
    EXPECT_EQ(std::filesystem::symlink_status(aside).type(),
              c.link ? std::filesystem::file_type::symlink : std::filesystem::file_type::regular);
    EXPECT_FALSE(std::filesystem::exists(Journal::PathFor(path)));
    // The file holds a stranger's byte: not ours to check.
  }
}

}  // namespace
}  // namespace jet
