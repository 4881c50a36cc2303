#include "appcore/address_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appcore/keytab.h"
#include "temp_folder.h"

namespace appcore {
namespace {

namespace fs = std::filesystem;
using apptest::NumberedLines;
using apptest::ReadFile;
using apptest::WriteFile;

// Records what the preparation asks of the databases and the progress bar.
class RecordingHooks : public AddressBookHooks {
 public:
  void ReleaseDatabases(const fs::path& folder) override {
    released.push_back(folder);
    folder_existed_at_release = fs::exists(folder);
  }
  Status Connect(Database database, const fs::path& mdb) override {
    connects.push_back({database, mdb});
    if (fail_connect)
      return Status::ConnectFailed("Unbekanntes Datenbankformat '" + mdb.string() + "'.");
    return Status::Ok();
  }
  void Progress(int position) override { progress.push_back(position); }

  struct ConnectCall {
    Database database;
    fs::path mdb;
  };
  std::vector<fs::path> released;
  bool folder_existed_at_release = false;
  std::vector<ConnectCall> connects;
  std::vector<int> progress;
  bool fail_connect = false;
};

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

  AddressBookRequest Request(const std::string& base_name) const {
    AddressBookRequest r;
    r.planner_folder = planner_;
    r.base_name = base_name;
    r.template_folder = template_;
    r.progress_start = 7;
    return r;
  }

  apptest::TempFolder dir_;
  fs::path planner_;
  fs::path template_;
  RecordingHooks hooks_;
};

TEST_F(AddressBookTest, CopiesTheTemplateUnderTheBaseNameAndConnectsBothDatabases) {
  ASSERT_TRUE(PrepareAddressBook(Request("Tour"), hooks_).ok());

  const fs::path target = planner_ / "Tour.adr";
  EXPECT_EQ(ReadFile(target / kGeoDatabase), "geo");
  EXPECT_EQ(ReadFile(target / kKeyDatabase), "key");
  EXPECT_EQ(ReadFile(target / "Symbole" / "cache.bmp"), "bmp");
  EXPECT_FALSE(fs::exists(planner_ / "travoxa.adr"));
  EXPECT_TRUE(fs::exists(template_ / kKeytab)) << "the template itself stays";

  ASSERT_EQ(hooks_.connects.size(), 2u);
  EXPECT_EQ(hooks_.connects[0].database, Database::kEdb1);
  EXPECT_EQ(hooks_.connects[0].mdb, target / "GEO00001.mdb");
  EXPECT_EQ(hooks_.connects[1].database, Database::kEdb2);
  EXPECT_EQ(hooks_.connects[1].mdb, target / "KEY00001.mdb");
  EXPECT_TRUE(hooks_.released.empty());
  EXPECT_EQ(hooks_.progress, (std::vector<int>{8, 9, 10, 0}));

  const auto lines = SplitLines(ReadFile(target / kKeytab));
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[17], "Line18");
  EXPECT_EQ(lines[18], "VisibleName=Tour");
  EXPECT_EQ(lines[19], "LongvisibleName=Tour");
  EXPECT_EQ(lines[20], "Line21");
}

TEST_F(AddressBookTest, ReplacesAnExistingAddressBookAfterTheDatabasesLetGo) {
  const fs::path target = planner_ / "Tour.adr";
  WriteFile(target / kGeoDatabase, "rows of an earlier conversion");
  WriteFile(target / "alt.txt", "old");

  ASSERT_TRUE(PrepareAddressBook(Request("Tour"), hooks_).ok());

  ASSERT_EQ(hooks_.released, std::vector<fs::path>{target});
  EXPECT_TRUE(hooks_.folder_existed_at_release);
  EXPECT_EQ(ReadFile(target / kGeoDatabase), "geo");
  EXPECT_FALSE(fs::exists(target / "alt.txt"));
}

TEST_F(AddressBookTest, EmptyBaseNameGivesTheFolderDotAdr) {
  ASSERT_TRUE(PrepareAddressBook(Request(""), hooks_).ok());
  const auto lines = SplitLines(ReadFile(planner_ / ".adr" / kKeytab));
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[18], "VisibleName=");
  EXPECT_EQ(lines[19], "LongvisibleName=");
}

TEST_F(AddressBookTest, BaseNameEqualToTheTemplateNameKeepsTheCopy) {
  ASSERT_TRUE(PrepareAddressBook(Request("travoxa"), hooks_).ok());
  EXPECT_EQ(SplitLines(ReadFile(planner_ / "travoxa.adr" / kKeytab))[18], "VisibleName=travoxa");
}

TEST_F(AddressBookTest, KeytabGetsTheNameInWindows1252) {
  ASSERT_TRUE(PrepareAddressBook(Request("\xC3\x9C"
                                         "bersicht"),
                                 hooks_)
                  .ok());
  const auto lines = SplitLines(ReadFile(planner_ /
                                         "\xC3\x9C"
                                         "bersicht.adr" /
                                         kKeytab));
  EXPECT_EQ(lines[18],
            "VisibleName=\xDC"
            "bersicht");
}

TEST_F(AddressBookTest, RefusesWithoutAnExistingPlannerFolderAndTouchesNothing) {
  struct Case {
    fs::path planner;
    std::string message_part;
  } cases[] = {
      {fs::path(), "kein Routenplaner-Ordner"},
      {planner_ / "fehlt", "existiert nicht"},
      {planner_ / "Tour.gpx", "existiert nicht"},  // a file is not a folder
  };
  WriteFile(planner_ / "Tour.gpx", "<gpx/>");
  for (const Case& c : cases) {
    RecordingHooks hooks;
    AddressBookRequest r = Request("Tour");
    r.planner_folder = c.planner;
    const Status s = PrepareAddressBook(r, hooks);
    EXPECT_EQ(s.code(), Status::Code::kRefused);
    EXPECT_NE(s.message().find(c.message_part), std::string::npos) << s.message();
    EXPECT_TRUE(hooks.connects.empty());
    EXPECT_TRUE(hooks.progress.empty());
  }
  EXPECT_FALSE(fs::exists(planner_ / "travoxa.adr"));
}

TEST_F(AddressBookTest, MissingTemplateIsNamedAndTheOldAddressBookStays) {
  WriteFile(planner_ / "Tour.adr" / kGeoDatabase, "earlier rows");
  AddressBookRequest r = Request("Tour");
  r.template_folder = dir_.path() / "programm" / "travoxa1.adr";

  const Status s = PrepareAddressBook(r, hooks_);

  EXPECT_EQ(s.code(), Status::Code::kRefused);
  EXPECT_NE(s.message().find(r.template_folder.string()), std::string::npos) << s.message();
  EXPECT_EQ(ReadFile(planner_ / "Tour.adr" / kGeoDatabase), "earlier rows");
  EXPECT_TRUE(hooks_.connects.empty());
}

TEST_F(AddressBookTest, FailedCopyOrRenameStopsWithTheFolderNamed) {
  struct Case {
    const char* blocking_file;  // a file where a folder must go
    const char* named_folder;
  } cases[] = {
      {"travoxa.adr", "travoxa.adr"},  // the copy's destination
      {"Tour.adr", "Tour.adr"},        // the rename's destination
  };
  for (const Case& c : cases) {
    RecordingHooks hooks;
    fs::remove_all(planner_);
    fs::create_directories(planner_);
    WriteFile(planner_ / c.blocking_file, "a file, not a folder");

    const Status s = PrepareAddressBook(Request("Tour"), hooks);

    EXPECT_EQ(s.code(), Status::Code::kIoError) << c.blocking_file;
    EXPECT_NE(s.message().find((planner_ / c.named_folder).string()), std::string::npos)
        << s.message();
    EXPECT_TRUE(hooks.connects.empty());
  }
}

TEST_F(AddressBookTest, FailedConnectStopsWithTheProvidersError) {
  hooks_.fail_connect = true;
  const Status s = PrepareAddressBook(Request("Tour"), hooks_);
  EXPECT_EQ(s.code(), Status::Code::kConnectFailed);
  EXPECT_EQ(s.message(), "Unbekanntes Datenbankformat '" +
                             (planner_ / "Tour.adr" / "GEO00001.mdb").string() + "'.");
  EXPECT_EQ(hooks_.connects.size(), 1u);
  EXPECT_EQ(SplitLines(ReadFile(planner_ / "Tour.adr" / kKeytab))[18], "Line19")
      << "KEYTAB.INI is not written after a failed connect";
}

TEST_F(AddressBookTest, ShortKeytabStopsAfterTheConnects) {
  WriteFile(template_ / kKeytab, NumberedLines(19));
  const Status s = PrepareAddressBook(Request("Tour"), hooks_);
  EXPECT_EQ(s.code(), Status::Code::kOutOfBounds);
  EXPECT_EQ(s.message(), "List index out of bounds (19)");
  EXPECT_EQ(hooks_.connects.size(), 2u);
  EXPECT_EQ(ReadFile(planner_ / "Tour.adr" / kKeytab), NumberedLines(19));
}

}  // namespace
}  // namespace appcore
