#include "appcore/address_book.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file.h"
#include "temp_folder.h"
#include "test_process.h"

namespace appcore {
namespace {

namespace fs = std::filesystem;
using apptest::NumberedLines;
using apptest::ReadFile;
using apptest::WriteFile;

// Every file below `folder` with its bytes, by relative path.
std::vector<std::pair<std::string, std::string>> Contents(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      out.emplace_back(fs::relative(entry.path(), folder).string(), ReadFile(entry.path()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

std::string KeyOf(const std::string& book_name) { return BookKeyOf(book_name); }

// A folder of ours left in the planner folder by a killed run: marked with
// the book it belongs to.
void WriteMarked(const fs::path& folder, const std::string& book_name) {
  WriteFile(folder / kBookMarker, book_name + "\n");
}

class AddressBookTest : public ::testing::Test {
 protected:
  AddressBookTest() {
    planner_ = dir_.path() / "Planer" / "prog.mov";
    fs::create_directories(planner_);
    template_ = dir_.path() / "programm" / "travoxa.adr";
    WriteFile(template_ / kKeytab, NumberedLines(25));
    WriteFile(template_ / kGeoDatabase, "geo");
    WriteFile(template_ / kKeyDatabase, "key");
    WriteFile(template_ / "Symbole" / "cache.bmp", "bmp");
  }

  StagingRequest Request(const std::string& base_name) const {
    StagingRequest r;
    r.planner_folder = planner_;
    r.base_name = base_name;
    r.template_folder = template_;
    return r;
  }

  std::unique_ptr<StagedBook> Begin(const std::string& base_name) {
    std::unique_ptr<StagedBook> staged;
    const Status s = StagedBook::Begin(Request(base_name), &staged);
    EXPECT_TRUE(s.ok()) << s.message();
    return staged;
  }

  // An old book "Tour.adr" with rows of an earlier conversion.
  void MakeOldBook() {
    WriteFile(planner_ / "Tour.adr" / kGeoDatabase, "old geo rows");
    WriteFile(planner_ / "Tour.adr" / kKeyDatabase, "old key rows");
    WriteFile(planner_ / "Tour.adr" / "alt.txt", "old");
    old_contents_ = Contents(planner_ / "Tour.adr");
  }

  apptest::TempFolder dir_;
  fs::path planner_;
  fs::path template_;
  std::vector<std::pair<std::string, std::string>> old_contents_;
};

TEST_F(AddressBookTest, BuildsBesideTheOldBookAndSwapsItInWhole) {
  MakeOldBook();
  std::unique_ptr<StagedBook> staged = Begin("Tour");
  ASSERT_TRUE(staged);
  EXPECT_TRUE(staged->had_old_book());
  EXPECT_EQ(staged->book(), planner_ / "Tour.adr");
  EXPECT_EQ(staged->folder().parent_path(), planner_);
  EXPECT_EQ(staged->folder().filename().string().front(), '.') << "hidden";
  EXPECT_TRUE(IsStagingLeftover(staged->folder().filename().string()));
  // The template's files, and the marker that names the book.
  auto expected = Contents(template_);
  expected.emplace_back(kBookMarker, "Tour.adr\n");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Contents(staged->folder()), expected);
  EXPECT_EQ(Contents(planner_ / "Tour.adr"), old_contents_) << "the old book is untouched";
  EXPECT_FALSE(fs::exists(planner_ / "travoxa.adr"));

  WriteFile(staged->folder() / kGeoDatabase, "new geo rows");
  ASSERT_TRUE(staged->Commit().ok());
  EXPECT_EQ(ReadFile(planner_ / "Tour.adr" / kGeoDatabase), "new geo rows");
  EXPECT_FALSE(fs::exists(planner_ / "Tour.adr" / "alt.txt"));
  EXPECT_FALSE(fs::exists(planner_ / "Tour.adr" / kBookMarker));
  EXPECT_EQ(Names(planner_), (std::set<std::string>{"Tour.adr", kLockFileName}))
      << "no staging folder and no old book left";
}

// Windows cannot move a folder while the route planner holds one of its files
// open: the refusal says so (its reason, for the callers' words), the old
// book stays as it was and no staging folder is left.
TEST_F(AddressBookTest, BookHeldOpenIsRefusedAndKept) {
  platform::rename_failure_for_tests = [](const std::string& from, const std::string& to,
                                          platform::RenameMode mode) {
    const bool moves_book = from == "Tour.adr" || to == "Tour.adr";
    return moves_book && mode != platform::RenameMode::kNoReplace
               ? platform::Error(platform::Error::Kind::kInUse, "held open")
               : platform::Error();
  };
  MakeOldBook();
  for (const bool exchange : {true, false}) {
    SCOPED_TRACE(exchange ? "exchange" : "moved aside");
    std::unique_ptr<StagedBook> staged = Begin("Tour");
    ASSERT_TRUE(staged);
    WriteFile(staged->folder() / kGeoDatabase, "new geo rows");
    const Status s = staged->Commit(exchange);
    EXPECT_EQ(s.code(), Status::Code::kRefused);
    EXPECT_EQ(s.reason(), Reason::kBookHeldOpen);
    EXPECT_NE(s.message().find("Bitte den Routenplaner schlie\xC3\x9F"
                               "en"),
              std::string::npos)
        << s.message();
    EXPECT_EQ(Contents(planner_ / "Tour.adr"), old_contents_);
    EXPECT_EQ(Names(planner_), (std::set<std::string>{"Tour.adr", kLockFileName}));
  }
  platform::rename_failure_for_tests = nullptr;
}

TEST_F(AddressBookTest, WithoutExchangeTheOldBookIsMovedAsideAndRemoved) {
  MakeOldBook();
  for (int run = 0; run < 2; ++run) {  // with an old book, then without one
    std::unique_ptr<StagedBook> staged = Begin("Tour");
    WriteFile(staged->folder() / kGeoDatabase, "new geo rows");
    ASSERT_TRUE(staged->Commit(/*exchange=*/false).ok());
    EXPECT_EQ(ReadFile(planner_ / "Tour.adr" / kGeoDatabase), "new geo rows");
    EXPECT_FALSE(fs::exists(planner_ / "Tour.adr" / "alt.txt"));
    EXPECT_EQ(Names(planner_), (std::set<std::string>{"Tour.adr", kLockFileName}));
    fs::remove_all(planner_ / "Tour.adr");
  }
}

TEST_F(AddressBookTest, WithoutAnOldBookTheStagingFolderIsRenamed) {
  std::unique_ptr<StagedBook> staged = Begin("Tour");
  ASSERT_TRUE(staged);
  EXPECT_FALSE(staged->had_old_book());
  ASSERT_TRUE(staged->Commit().ok());
  EXPECT_EQ(Contents(planner_ / "Tour.adr"), Contents(template_));
  EXPECT_EQ(Names(planner_), (std::set<std::string>{"Tour.adr", kLockFileName}));
}

// A book named like the template is a book like any other: the template is
// never copied under its own name into the planner folder.
TEST_F(AddressBookTest, BookNamedLikeTheTemplateSurvivesOtherBooks) {
  std::unique_ptr<StagedBook> travoxa = Begin("travoxa");
  WriteFile(travoxa->folder() / kGeoDatabase, "travoxa rows");
  ASSERT_TRUE(travoxa->Commit().ok());
  std::unique_ptr<StagedBook> tour = Begin("Tour");
  ASSERT_TRUE(tour->Commit().ok());
  EXPECT_EQ(ReadFile(planner_ / "travoxa.adr" / kGeoDatabase), "travoxa rows");
  EXPECT_EQ(Contents(planner_ / "Tour.adr"), Contents(template_));
}

TEST_F(AddressBookTest, DiscardLeavesTheOldBookAsItWas) {
  MakeOldBook();
  std::unique_ptr<StagedBook> staged = Begin("Tour");
  const fs::path staging = staged->folder();
  WriteFile(staging / kGeoDatabase, "half written");
  staged.reset();
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_EQ(Contents(planner_ / "Tour.adr"), old_contents_);
  EXPECT_EQ(Names(planner_), (std::set<std::string>{"Tour.adr", kLockFileName}));
}

TEST_F(AddressBookTest, SecondPreparationOfTheSameBookIsRefusedAtOnce) {
  MakeOldBook();
  std::unique_ptr<StagedBook> first = Begin("Tour");
  std::unique_ptr<StagedBook> second;
  const Status s = StagedBook::Begin(Request("Tour"), &second);
  EXPECT_EQ(s.code(), Status::Code::kRefused);
  EXPECT_EQ(s.message(), BookBusyMessage(planner_ / "Tour.adr"));
  EXPECT_FALSE(second);
  EXPECT_TRUE(fs::exists(first->folder())) << "the first one's staging folder stays";
  EXPECT_TRUE(Begin("Anders")) << "another book in the same folder is free";
  first.reset();
  EXPECT_TRUE(Begin("Tour")) << "free again once the first one ended";
  EXPECT_EQ(Contents(planner_ / "Tour.adr"), old_contents_);
}

TEST_F(AddressBookTest, LeftoversOfKilledRunsAreRemovedUnlessALiveRunHoldsThem) {
  MakeOldBook();
  std::unique_ptr<StagedBook> live = Begin("Lebt");
  const std::string own = ".travoxa-" + KeyOf("Tour.adr") + "-0123456789abcdef.staging";
  const std::string other = ".travoxa-" + KeyOf("Tot.adr") + "-0123456789abcdef.staging";
  const std::string held = ".travoxa-" + KeyOf("Lebt.adr") + "-0123456789abcdef.staging";
  for (const std::string& name : {own, other, held}) {
    WriteFile(planner_ / name / kGeoDatabase, "x");
    WriteMarked(planner_ / name, "?");
  }
  // A folder named like a leftover that carries no marker of ours is not ours
  // to remove (someone may have renamed a book to that name).
  const std::string unmarked = ".travoxa-" + KeyOf("Tot.adr") + "-fedcba9876543210.staging";
  WriteFile(planner_ / unmarked / kGeoDatabase, "kept");
  WriteFile(planner_ / ".travoxa-nicht-von-uns", "kept");

  std::unique_ptr<StagedBook> staged = Begin("Tour");
  EXPECT_FALSE(fs::exists(planner_ / own));
  EXPECT_FALSE(fs::exists(planner_ / other));
  EXPECT_TRUE(fs::exists(planner_ / held)) << "its book's lock is held by a live run";
  EXPECT_TRUE(fs::exists(live->folder()));
  EXPECT_TRUE(fs::exists(planner_ / ".travoxa-nicht-von-uns"));
  EXPECT_EQ(ReadFile(planner_ / unmarked / kGeoDatabase), "kept");
  EXPECT_EQ(Contents(planner_ / "Tour.adr"), old_contents_);
}

// Where the file system cannot exchange two folders, the old book is moved
// aside before the new one is renamed; a run killed in between is mended by
// the next preparation, which puts the old book back.
TEST_F(AddressBookTest, OldBookMovedAsideByAKilledRunIsPutBack) {
  MakeOldBook();
  std::unique_ptr<StagedBook> staged = Begin("Tour");
  staged.reset();
  // As a run leaves it: marked, naming the book, then moved aside.
  const std::string aside = ".travoxa-" + KeyOf("Tour.adr") + "-1.old";
  WriteMarked(planner_ / "Tour.adr", "Tour.adr");
  fs::rename(planner_ / "Tour.adr", planner_ / aside);

  std::unique_ptr<StagedBook> other = Begin("Anders");
  EXPECT_EQ(Contents(planner_ / "Tour.adr"), old_contents_);
  EXPECT_FALSE(fs::exists(planner_ / aside));
}

// An earlier version moved the old book aside under a random name, without a
// marker, and kept the book's name in its lock file of that book: the book
// is put back under that name (by a preparation of any book), and the lock
// file removed.
TEST_F(AddressBookTest, OldBookMovedAsideByAnEarlierVersionIsPutBack) {
  MakeOldBook();
  const std::string key = KeyOf("Tour.adr");
  const std::string aside = ".travoxa-" + key + "-0123456789abcdef.old";
  fs::rename(planner_ / "Tour.adr", planner_ / aside);
  WriteFile(planner_ / (".travoxa-" + key + ".lock"), "Tour.adr\n");
  std::unique_ptr<StagedBook> other = Begin("Anders");
  ASSERT_TRUE(other);
  EXPECT_EQ(Contents(planner_ / "Tour.adr"), old_contents_);
  EXPECT_EQ(Names(planner_), (std::set<std::string>{"Tour.adr", kLockFileName,
                                                    other->folder().filename().string()}));
}

TEST_F(AddressBookTest, RefusalsTouchNothing) {
  MakeOldBook();
  WriteFile(planner_ / "Datei.adr", "a file where a book would go");
  WriteFile(dir_.path() / "Datei", "not a folder");
  struct Case {
    const char* what;
    fs::path planner;
    std::string base_name;
    fs::path template_folder;
    std::string message_part;
  } cases[] = {
      {"no planner", fs::path(), "Tour", template_, "kein Routenplaner-Ordner"},
      {"missing planner", planner_ / "fehlt", "Tour", template_, "existiert nicht"},
      {"planner is a file", dir_.path() / "Datei", "Tour", template_, "ist kein Ordner"},
      {"missing template", planner_, "Tour", dir_.path() / "fehlt.adr", "fehlt.adr"},
      {"book is a file", planner_, "Datei", template_, "ist kein Ordner"},
  };
  const std::set<std::string> before = Names(planner_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StagingRequest r = Request(c.base_name);
    r.planner_folder = c.planner;
    r.template_folder = c.template_folder;
    std::unique_ptr<StagedBook> staged;
    const Status s = StagedBook::Begin(r, &staged);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.message().find(c.message_part), std::string::npos) << s.message();
    EXPECT_EQ(Names(planner_), before);
  }
  EXPECT_EQ(Contents(planner_ / "Tour.adr"), old_contents_);
}

TEST_F(AddressBookTest, UnreadableTemplateFileRemovesTheStagingFolder) {
  if (test::RunningAsRoot()) GTEST_SKIP() << "running as root: every file can be read";
  MakeOldBook();
  fs::permissions(template_ / kKeyDatabase, fs::perms::none);
  std::unique_ptr<StagedBook> staged;
  const Status s = StagedBook::Begin(Request("Tour"), &staged);
  fs::permissions(template_ / kKeyDatabase, fs::perms::owner_all);
  EXPECT_EQ(s.code(), Status::Code::kIoError);
  EXPECT_NE(s.message().find(template_.string()), std::string::npos) << s.message();
  EXPECT_EQ(Names(planner_), (std::set<std::string>{"Tour.adr", kLockFileName}));
  EXPECT_EQ(Contents(planner_ / "Tour.adr"), old_contents_);
}

// Another user of a shared prog.mov can plant something where a book's lock
// file belongs: a symbolic link (to a file of the victim), a folder. The
// refusal names the lock file and what to do, touches nothing, and follows
// no link.
TEST_F(AddressBookTest, PlantedLockFileIsNamedAndNotFollowed) {
  MakeOldBook();
  const fs::path lock = planner_ / kLockFileName;
  const fs::path target = dir_.path() / "notes.txt";
  WriteFile(target, "21 bytes of the owner");
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string says;
  } cases[] = {
      {"symlink", [&] { fs::create_symlink(target, lock); }, "ist ein symbolischer Verweis"},
      {"folder", [&] { fs::create_directory(lock); }, "ist keine gewöhnliche Datei"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    std::unique_ptr<StagedBook> staged;
    const Status s = StagedBook::Begin(Request("Tour"), &staged);
    EXPECT_EQ(s.code(), Status::Code::kRefused);
    EXPECT_EQ(s.message(), ForeignLockFileMessage(lock, planner_ / "Tour.adr", c.says));
    EXPECT_NE(s.message().find(lock.string()), std::string::npos);
    EXPECT_NE(s.message().find("bitte die Sperrdatei löschen"), std::string::npos);
    EXPECT_FALSE(staged);
    EXPECT_EQ(ReadFile(target), "21 bytes of the owner");
    EXPECT_EQ(Contents(planner_ / "Tour.adr"), old_contents_);
    EXPECT_EQ(Names(planner_), (std::set<std::string>{"Tour.adr", kLockFileName}));
    fs::remove(lock);
  }
  // Once it is removed, the book is written again.
  EXPECT_TRUE(Begin("Tour"));
}

// What another user who may write prog.mov does at a rename of ours, for the
// tests below (rename_failure_for_tests takes no state of its own).
std::function<void(const std::string& from, const std::string& to)>* attack_at_rename = nullptr;

platform::Error AttackAtRename(const std::string& from, const std::string& to,
                               platform::RenameMode) {
  if (attack_at_rename) (*attack_at_rename)(from, to);
  return {};
}

class SharedPlannerTest : public AddressBookTest {
 protected:
  SharedPlannerTest() {
    other_ = planner_ / "Andere.adr";
    WriteFile(other_ / kGeoDatabase, "the owner's other book");
    other_contents_ = Contents(other_);
  }
  ~SharedPlannerTest() override {
    platform::rename_failure_for_tests = nullptr;
    attack_at_rename = nullptr;
  }

  // Renames the staging folder `name` away and puts a link to the owner's
  // other book in its place, as a hostile user sharing prog.mov can.
  void PlantLinkAt(const std::string& name) {
    fs::rename(planner_ / name, planner_ / (name + ".weg"));
    fs::create_directory_symlink(other_, planner_ / name);
  }

  fs::path other_;
  std::vector<std::pair<std::string, std::string>> other_contents_;
};

// The staging folder is replaced by a link while it is filled: what is
// written reaches the folder that was opened, never the link's target, and
// the swap is refused with its reason; the old book stays.
TEST_F(SharedPlannerTest, StagingFolderReplacedWhileFilledIsRefused) {
  MakeOldBook();
  std::unique_ptr<StagedBook> staged = Begin("Tour");
  ASSERT_TRUE(staged);
  const std::string name = staged->folder().filename().string();
  PlantLinkAt(name);
  WriteFile(staged->reach() / kGeoDatabase, "new geo rows");
  const Status s = staged->Commit();
  EXPECT_EQ(s.reason(), Reason::kStagingReplaced) << s.message();
  EXPECT_EQ(s.message(), StagingReplacedMessage(planner_ / "Tour.adr"));
  staged.reset();
  EXPECT_EQ(Contents(other_), other_contents_) << "nothing written through the link";
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(planner_ / "Tour.adr")));
  EXPECT_EQ(Contents(planner_ / "Tour.adr"), old_contents_);
  EXPECT_EQ(Names(planner_), (std::set<std::string>{"Tour.adr", "Andere.adr", kLockFileName, name}))
      << "the renamed staging folder is found by its identity and removed; the link stays";
  // The next preparation removes the link as a link.
  ASSERT_TRUE(Begin("Tour"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(planner_ / name)));
  EXPECT_EQ(Contents(other_), other_contents_);
}

// The link is planted between the last look and the swap: the book never
// stays a link, the old book is put back, the link's target is untouched.
TEST_F(SharedPlannerTest, LinkSwappedInAtTheLastMomentIsUndone) {
  MakeOldBook();
  platform::rename_failure_for_tests = AttackAtRename;
  for (const bool exchange : {true, false}) {
    SCOPED_TRACE(exchange ? "exchange" : "moved aside");
    std::unique_ptr<StagedBook> staged = Begin("Tour");
    ASSERT_TRUE(staged);
    const std::string name = staged->folder().filename().string();
    WriteFile(staged->reach() / kGeoDatabase, "new geo rows");
    bool attacked = false;
    std::function<void(const std::string&, const std::string&)> attack =
        [&](const std::string& from, const std::string& to) {
          if (attacked || from != name || to != "Tour.adr") return;
          attacked = true;
          PlantLinkAt(name);
        };
    attack_at_rename = &attack;
    const Status s = staged->Commit(exchange);
    attack_at_rename = nullptr;
    EXPECT_TRUE(attacked);
    EXPECT_EQ(s.reason(), Reason::kStagingReplaced) << s.message();
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(planner_ / "Tour.adr")));
    EXPECT_EQ(Contents(planner_ / "Tour.adr"), old_contents_);
    EXPECT_EQ(Contents(other_), other_contents_);
    EXPECT_EQ(Names(planner_), (std::set<std::string>{"Tour.adr", "Andere.adr", kLockFileName}));
  }
}

// A link where the book belongs is refused before anything is made, naming it.
TEST_F(SharedPlannerTest, LinkInTheBooksPlaceIsRefused) {
  fs::create_directory_symlink(other_, planner_ / "Tour.adr");
  std::unique_ptr<StagedBook> staged;
  const Status s = StagedBook::Begin(Request("Tour"), &staged);
  EXPECT_EQ(s.reason(), Reason::kForeignEntry);
  EXPECT_EQ(s.subject(), (planner_ / "Tour.adr").string());
  EXPECT_EQ(s.message(), ForeignEntryMessage(planner_ / "Tour.adr", "das Adressbuch"));
  EXPECT_FALSE(staged);
  EXPECT_EQ(Contents(other_), other_contents_);
  EXPECT_EQ(Names(planner_), (std::set<std::string>{"Tour.adr", "Andere.adr"}));
}

// Only the owner may enter the staging folder while it is filled; the book
// gets the permissions of a new folder.
TEST_F(AddressBookTest, StagingFolderIsTheOwnersAloneUntilTheSwap) {
#ifdef _WIN32
  GTEST_SKIP() << "folders inherit their access list on Windows";
#endif
  std::unique_ptr<StagedBook> staged = Begin("Tour");
  ASSERT_TRUE(staged);
  EXPECT_EQ(fs::status(staged->folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::create_directory(dir_.path() / "usual");
  const fs::perms usual = fs::status(dir_.path() / "usual").permissions();
  ASSERT_TRUE(staged->Commit().ok());
  EXPECT_EQ(fs::status(planner_ / "Tour.adr").permissions(), usual);
}

// What each sync records, in order (the swap's syncs come from several
// threads at once).
std::mutex synced_mutex;
std::vector<platform::FileId> synced;

void RecordSync(const platform::FileId& id) {
  const std::lock_guard<std::mutex> lock(synced_mutex);
  synced.push_back(id);
}

platform::FileId IdOf(const fs::path& path) {
  platform::FileId id;
  EXPECT_FALSE(platform::IdentityOfPath(path.string(), &id)) << path;
  return id;
}

bool SyncedAmong(const std::vector<platform::FileId>& ids, const platform::FileId& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// What a power cut must find on the disk. Nothing is synced while the book is
// built (a staging folder is removed by the next click, whatever is left of
// it). Before the swap every file of the new book and its folders are synced,
// and the old book's folder, which then holds its marker; after the swap the
// planner folder, before the old book goes.
TEST_F(AddressBookTest, WhatMustReachTheDiskIsSyncedBeforeTheSwap) {
  MakeOldBook();
  synced.clear();
  platform::sync_observer_for_tests = RecordSync;
  std::unique_ptr<StagedBook> staged = Begin("Tour");
  ASSERT_TRUE(staged);
  EXPECT_TRUE(synced.empty());
  WriteFile(staged->folder() / kGeoDatabase, "new geo rows");
  const fs::path staging = staged->folder();
  std::vector<platform::FileId> before_swap;
  for (const auto& entry : fs::recursive_directory_iterator(staging))
    if (entry.path().filename() != kBookMarker) before_swap.push_back(IdOf(entry.path()));
  before_swap.push_back(IdOf(staging));
  before_swap.push_back(IdOf(planner_ / "Tour.adr"));
  const platform::FileId planner = IdOf(planner_);

  // At the first try to put the new book in place (on Windows the exchange
  // that the system refuses, before the old book is moved aside).
  std::optional<std::vector<platform::FileId>> at_swap;
  std::function<void(const std::string&, const std::string&)> look = [&](const std::string& from,
                                                                         const std::string& to) {
    if (from != staging.filename().string() || to != "Tour.adr" || at_swap) return;
    const std::lock_guard<std::mutex> lock(synced_mutex);
    at_swap = synced;
  };
  attack_at_rename = &look;
  platform::rename_failure_for_tests = AttackAtRename;
  const Status s = staged->Commit();
  platform::rename_failure_for_tests = nullptr;
  attack_at_rename = nullptr;
  platform::sync_observer_for_tests = nullptr;
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_TRUE(at_swap);
  for (const platform::FileId& id : before_swap) EXPECT_TRUE(SyncedAmong(*at_swap, id));
  EXPECT_FALSE(SyncedAmong(*at_swap, planner));
  EXPECT_TRUE(SyncedAmong(synced, planner));
  EXPECT_EQ(ReadFile(planner_ / "Tour.adr" / kGeoDatabase), "new geo rows");
  EXPECT_EQ(Names(planner_), (std::set<std::string>{"Tour.adr", kLockFileName}));
}

// Where the old book is moved aside, it carries the number past every one
// there and its marker before it leaves its place: asked not to exchange, and
// where the file system refuses the exchange (then the marker, written for
// the exchange, is put on the disk before the old book moves).
TEST_F(AddressBookTest, OldBookMovedAsideIsNumberedAndMarked) {
  const std::string key = KeyOf("Tour.adr");
  // Named like an old book but not marked as ours: left alone, and counted.
  WriteFile(planner_ / (".travoxa-" + key + "-9.old") / "fremd.txt", "not ours");
  for (const bool exchange : {false, true}) {
    SCOPED_TRACE(exchange ? "exchange refused" : "no exchange");
    MakeOldBook();
    std::unique_ptr<StagedBook> staged = Begin("Tour");
    ASSERT_TRUE(staged);
    const std::string aside = ".travoxa-" + key + "-10.old";
    const std::string staging = staged->folder().filename().string();
    bool looked = false;
    std::function<void(const std::string&, const std::string&)> look = [&](const std::string& from,
                                                                           const std::string& to) {
      if (from != staging || to != "Tour.adr") return;
      looked = true;  // between the two renames: what a kill now would leave
      EXPECT_FALSE(fs::exists(planner_ / "Tour.adr"));
      EXPECT_EQ(ReadFile(planner_ / aside / kBookMarker), "Tour.adr\n");
      auto marked = old_contents_;
      marked.emplace_back(kBookMarker, "Tour.adr\n");
      std::sort(marked.begin(), marked.end());
      EXPECT_EQ(Contents(planner_ / aside), marked);
    };
    attack_at_rename = &look;
    platform::rename_failure_for_tests = [](const std::string& from, const std::string& to,
                                            platform::RenameMode mode) {
      if (mode == platform::RenameMode::kExchange)
        return platform::Error(platform::Error::Kind::kNotSupported, "cannot exchange");
      return AttackAtRename(from, to, mode);
    };
    const Status s = staged->Commit(exchange);
    platform::rename_failure_for_tests = nullptr;
    attack_at_rename = nullptr;
    ASSERT_TRUE(s.ok()) << s.message();
    EXPECT_TRUE(looked);
    EXPECT_FALSE(fs::exists(planner_ / aside)) << "removed after the swap";
    EXPECT_EQ(ReadFile(planner_ / (".travoxa-" + key + "-9.old") / "fremd.txt"), "not ours");
    fs::remove_all(planner_ / "Tour.adr");
  }
}

// Two old books of one book left by killed runs (a removal cut short by a
// reader holding a file, then a kill between the two renames): the newest
// complete one is put back, the partial one removed, and no complete one
// removed while the book was missing.
TEST_F(AddressBookTest, NewestCompleteOldBookIsPutBack) {
  const std::string key = KeyOf("Tour.adr");
  const fs::path older = planner_ / (".travoxa-" + key + "-2.old");
  const fs::path newest = planner_ / (".travoxa-" + key + "-3.old");
  const fs::path partial = planner_ / (".travoxa-" + key + "-4.old");
  for (const auto& [folder, rows] : {std::pair{older, "older rows"}, {newest, "newest rows"}}) {
    WriteFile(folder / kGeoDatabase, rows);
    WriteFile(folder / kKeytab, "keytab");
    WriteMarked(folder, "Tour.adr");
  }
  WriteFile(partial / kKeytab, "only the keytab is left");
  WriteFile(partial / ".travoxa-removing", "Tour.adr\n");

  std::unique_ptr<StagedBook> staged = Begin("Tour");
  ASSERT_TRUE(staged);
  EXPECT_TRUE(staged->had_old_book());
  EXPECT_EQ(ReadFile(planner_ / "Tour.adr" / kGeoDatabase), "newest rows");
  EXPECT_FALSE(fs::exists(planner_ / "Tour.adr" / kBookMarker));
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_EQ(ReadFile(older / kGeoDatabase), "older rows") << "a complete one is kept";
  staged.reset();
  // Once the book is there again, the earlier version is removed.
  ASSERT_TRUE(Begin("Tour"));
  EXPECT_FALSE(fs::exists(older));
  EXPECT_EQ(ReadFile(planner_ / "Tour.adr" / kGeoDatabase), "newest rows");
}

// Earlier versions kept one lock file per book; such a file is removed once
// its lock is free and it is a plain file of ours, never through a link.
TEST_F(AddressBookTest, EarlierLockFilesAreRemovedWhenFree) {
  const auto earlier = [](const std::string& book) { return ".travoxa-" + KeyOf(book) + ".lock"; };
  WriteFile(planner_ / earlier("Frei.adr"), "Frei.adr\n");
  WriteFile(planner_ / earlier("Gehalten.adr"), "Gehalten.adr\n");
  WriteFile(dir_.path() / "notes.txt", "21 bytes of the owner");
  std::error_code no_links;  // Wine makes no symbolic links
  fs::create_symlink(dir_.path() / "notes.txt", planner_ / earlier("Verweis.adr"), no_links);
  platform::File held;
  ASSERT_FALSE(platform::File::Open((planner_ / earlier("Gehalten.adr")).string(),
                                    platform::kReadWrite, &held));
  ASSERT_FALSE(held.TryHoldLock());
  std::unique_ptr<StagedBook> staged = Begin("Tour");
  ASSERT_TRUE(staged);
  EXPECT_FALSE(fs::exists(planner_ / earlier("Frei.adr")));
  EXPECT_TRUE(fs::exists(planner_ / earlier("Gehalten.adr")))
      << "an earlier version's run holds it";
  EXPECT_TRUE(no_links || fs::is_symlink(planner_ / earlier("Verweis.adr")));
  EXPECT_EQ(ReadFile(dir_.path() / "notes.txt"), "21 bytes of the owner");
}

TEST(BookNameTest, RefusesNamesThatGiveNoUsableFolder) {
  using P = BookNameProblem;
  struct Case {
    std::string base_name;
    P problem;
  } cases[] = {
      {"Tour", P::kNone},
      {"\xC3\x9C"
       "bersicht",
       P::kNone},
      {std::string(251, 'a'), P::kNone},
      {"", P::kEmpty},
      {"back\\slash", P::kSlash},
      {"a/b", P::kSlash},
      {"Zeile\r\nVisibleName=x", P::kControlCharacter},
      {std::string(252, 'a'), P::kTooLong},
      // Names the route planner, a Windows program, cannot open.
      {"Wo?", P::kWindowsCharacter},
      {"Stern*", P::kWindowsCharacter},
      {"C:Tour", P::kWindowsCharacter},
      {"\"Tour\"", P::kWindowsCharacter},
      {"a<b>c", P::kWindowsCharacter},
      {"a|b", P::kWindowsCharacter},
      {"Tour ", P::kTrailingBlankOrDot},
      {"CON", P::kDeviceName},
      {"nul", P::kDeviceName},
      {"Aux", P::kDeviceName},
      {"PRN", P::kDeviceName},
      {"COM1", P::kDeviceName},
      {"com9", P::kDeviceName},
      {"LPT1", P::kDeviceName},
      {"LPT\xC2\xB9", P::kDeviceName},
      {"CONOUT$", P::kDeviceName},
      {"COM10", P::kNone},
      {"CONSOLE", P::kNone},
      {"LPT", P::kNone},
      {" Tour", P::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base_name);
    EXPECT_EQ(BookNameProblemOf(c.base_name, false), c.problem);
    const Status s = CheckBookName(c.base_name, "/q/" + c.base_name + ".gpx");
    EXPECT_EQ(s.ok(), c.problem == P::kNone) << s.message();
    if (!s.ok()) {
      EXPECT_NE(s.message().find(".gpx\""), std::string::npos) << "names the file";
    }
  }
  // A chosen name: a device name with an extension is refused as one (a dot first).
  EXPECT_EQ(BookNameProblemOf("NUL.txt", true), P::kDot);
  EXPECT_EQ(BookNameProblemOf("Tour.", true), P::kDot);
  EXPECT_EQ(BookNameProblemOf("Tour.", false), P::kTrailingBlankOrDot);
  EXPECT_EQ(BookNameProblemOf("NUL.txt", false), P::kDeviceName);
}

TEST_F(AddressBookTest, SourceInsideTheBookItWouldReplaceIsRefused) {
  MakeOldBook();
  WriteFile(planner_ / "Tour.adr" / "Tour.gpx", "<gpx/>");
  WriteFile(planner_ / "Tour.gpx", "<gpx/>");
  EXPECT_FALSE(
      CheckSourceOutsideBook(planner_ / "Tour.adr" / "Tour.gpx", planner_ / "Tour.adr").ok());
  EXPECT_FALSE(CheckSourceOutsideBook(planner_ / "Tour.adr" / ".." / "Tour.adr" / "Tour.gpx",
                                      planner_ / "Tour.adr")
                   .ok());
  EXPECT_TRUE(CheckSourceOutsideBook(planner_ / "Tour.gpx", planner_ / "Tour.adr").ok());
  EXPECT_TRUE(CheckSourceOutsideBook(planner_ / "Tour.gpx", planner_ / "Neu.adr").ok());
}

}  // namespace
}  // namespace appcore
