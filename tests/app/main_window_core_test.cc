// The window's core as the window drives it: the converter core on copies
// of the real templates.
#include "appcore/main_window_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appcore/converter_core.h"
#include "appcore/keytab.h"
#include "temp_folder.h"

namespace appcore {
namespace {

namespace fs = std::filesystem;
using apptest::NumberedLines;
using apptest::ReadFile;
using apptest::WriteFile;

// Records every callback so a test can check the progress positions, the last range, the pane
// changes and the start button's states.
class RecordingObserver : public CoreObserver {
 public:
  void ProgressChanged(int minimum, int maximum, int position) override {
    last_range = {minimum, maximum};
    positions.push_back(position);
  }
  void PaneChanged() override { ++pane_changes; }
  void StartEnabledChanged(bool enabled) override { start.push_back(enabled); }

  std::pair<int, int> last_range{0, 0};
  std::vector<int> positions;
  int pane_changes = 0;
  std::vector<bool> start;
};

class MainWindowCoreTest : public ::testing::Test {
 protected:
  // dir_ is declared before core_, so the temporary folder exists when core_ receives its path.
  // The "programm" folder itself is created and filled only in the body.
  MainWindowCoreTest() : core_(dir_.path() / "programm") {
    fs::create_directories(dir_.path() / "programm");
    fs::copy(TRAVOXA_TEMPLATES_DIR, dir_.path() / "programm", fs::copy_options::recursive);
    for (const char* name : {kTemplateG, kTemplateOther})
      WriteFile(dir_.path() / "programm" / name / "Vorlage.txt", name);
    planner_ = dir_.path() / "prog.mov";
    fs::create_directories(planner_);
    sources_ = dir_.path() / "Downloads";
    // The observer is attached after construction, so no callbacks from construction are recorded.
    core_.SetObserver(&observer_);
  }

  // Which template the prepared address book was made from.
  std::string TemplateOf() const { return ReadFile(core_.staging_folder() / "Vorlage.txt"); }

  apptest::TempFolder dir_;
  ConverterCore core_;
  RecordingObserver observer_;
  fs::path planner_;
  fs::path sources_;
};

TEST_F(MainWindowCoreTest, FilterFollowsTheSourceKind) {
  EXPECT_EQ(core_.filter_extension(), ".db");
  // "a.b.db" is accepted, so only the last extension counts.
  EXPECT_TRUE(core_.AcceptsItem("/x/a.b.db", false));
  EXPECT_EQ(core_.item_extension(), ".db");
  core_.SetSourceKind(SourceKind::kGpx);
  EXPECT_EQ(core_.filter_extension(), ".gpx");
  EXPECT_FALSE(core_.AcceptsItem("/x/a.b.db", false));
  // With the GPX kind, the upper-case "TOUR.GPX" is accepted.
  EXPECT_TRUE(core_.AcceptsItem("/x/TOUR.GPX", false));
  core_.SetSourceKind(SourceKind::kTextDatabase);
  EXPECT_EQ(core_.filter_extension(), ".db");
}

TEST_F(MainWindowCoreTest, TextDatabaseClickPreparesTheAddressBookAndEnablesStart) {
  struct Case {
    const char* file;
    const char* base;
    const char* letter;
    const char* template_name;
  } cases[] = {
      {"GC-Liste.db", "GC-Liste", "GC", kTemplateG},
      {"gc-liste.db", "gc-liste", "gc", kTemplateOther},
      {"X.db", "X", "X", kTemplateOther},
  };
  for (const Case& c : cases) {
    WriteFile(sources_ / c.file, "GC1 \"Teich\"\r\n");
    // Assigning a fresh recorder keeps observer_'s address, so the pointer held by core_ stays
    // valid while each case starts with empty records.
    observer_ = RecordingObserver();
    const Outcome o = core_.Click(sources_ / c.file, SourceKind::kTextDatabase, planner_);
    ASSERT_EQ(o.box, Outcome::Box::kNone) << o.text;
    EXPECT_EQ(core_.base_name(), c.base);
    EXPECT_EQ(core_.dialect_letter(), c.letter);
    EXPECT_EQ(TemplateOf(), c.template_name);
    EXPECT_EQ(core_.pane_text(), "GC1 \"Teich\"\r\n");
    EXPECT_TRUE(core_.start_enabled());
    // Progress runs from 0 to 4 within the range 0 to 7 and is set back to 0 at the end.
    EXPECT_EQ(observer_.positions, (std::vector<int>{0, 0, 0, 1, 2, 3, 4, 0}));
    EXPECT_EQ(observer_.last_range, (std::pair<int, int>{0, 7}));
  }
}

TEST_F(MainWindowCoreTest, GpxClickTakesTheDialectFromTheFirstUrl) {
  struct Case {
    const char* url_or_name;
    const char* letter;
    const char* template_name;
  } cases[] = {
      {"<url>http://www.geocaching.com/x</url>", "g", kTemplateG},
      {"<url>http://www.opencaching.de/x</url>", "o", kTemplateOther},
      {"<url>http://www.1geo.de/x</url><name>GC1A2B3</name>", "G", kTemplateG},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("<?xml version=\"1.0\"?><gpx><description>lang") +
                             "</description><wpt lat=\"1\"><wptx>" + c.url_or_name +
                             "</wpt><wpt lat=\"2\"></wpt></gpx>";
    WriteFile(sources_ / "Tour.gpx", text);
    const Outcome o = core_.Click(sources_ / "Tour.gpx", SourceKind::kGpx, planner_);
    ASSERT_EQ(o.box, Outcome::Box::kNone) << o.text;
    // geocaching.com gives "g" and opencaching.de gives "o". Another site whose waypoint name
    // looks like "GC1A2B3" gives "G", which still selects the G template.
    EXPECT_EQ(core_.dialect_letter(), c.letter) << c.url_or_name;
    EXPECT_EQ(TemplateOf(), c.template_name);
    EXPECT_EQ(core_.waypoint_count(), 3) << "every \"<wpt\" counts";
    EXPECT_TRUE(core_.start_enabled());
  }
}

// A click without a planner folder reads nothing and gives up what the click
// before had prepared (the user has moved on to another file).
TEST_F(MainWindowCoreTest, ClickWithoutPlannerFolderReadsNothing) {
  WriteFile(sources_ / "Tour.db", "GC1\r\n");
  WriteFile(sources_ / "Neu.db", "GC2\r\n");
  ASSERT_EQ(core_.Click(sources_ / "Tour.db", SourceKind::kTextDatabase, planner_).box,
            Outcome::Box::kNone);

  // An empty planner path stands for "no planner folder chosen".
  const Outcome o = core_.Click(sources_ / "Neu.db", SourceKind::kTextDatabase, fs::path());

  EXPECT_EQ(o.box, Outcome::Box::kWarning);
  EXPECT_NE(o.text.find("Routenplaner"), std::string::npos);
  // The base name and pane text from the earlier click remain, but start is disabled and the
  // staging folder is cleared.
  EXPECT_EQ(core_.base_name(), "Tour");
  EXPECT_EQ(core_.pane_text(), "GC1\r\n");
  EXPECT_FALSE(core_.start_enabled());
  EXPECT_TRUE(core_.staging_folder().empty());
}

TEST_F(MainWindowCoreTest, FailedClickLeavesStartDisabled) {
  WriteFile(sources_ / "Tour.db", "GC1\r\n");
  ASSERT_EQ(core_.Click(sources_ / "Tour.db", SourceKind::kTextDatabase, planner_).box,
            Outcome::Box::kNone);
  ASSERT_TRUE(core_.start_enabled());

  // A source that does not exist is an error whose text begins with the quoted path.
  const Outcome missing = core_.Click(sources_ / "fehlt.db", SourceKind::kTextDatabase, planner_);
  EXPECT_EQ(missing.box, Outcome::Box::kError);
  EXPECT_EQ(missing.text.rfind("Cannot open file \"" + (sources_ / "fehlt.db").string(), 0), 0u)
      << missing.text;
  EXPECT_FALSE(core_.start_enabled());

  // "Kurz" does not select the G template, so the other template's 18-line KEYTAB.INI is used. Its
  // index error is passed on with the German note that no address book was made.
  WriteFile(dir_.path() / "programm" / kTemplateOther / kKeytab, NumberedLines(18));
  WriteFile(sources_ / "Kurz.db", "GC1\r\n");
  const Outcome short_keytab =
      core_.Click(sources_ / "Kurz.db", SourceKind::kTextDatabase, planner_);
  EXPECT_EQ(short_keytab.box, Outcome::Box::kError);
  EXPECT_EQ(short_keytab.text,
            std::string("List index out of bounds (18). Es wurde kein Adressbuch angelegt."));
  EXPECT_FALSE(core_.start_enabled());

  // Without that template folder the click gives only a warning, and the warning names the
  // template.
  fs::remove_all(dir_.path() / "programm" / kTemplateOther);
  const Outcome no_template =
      core_.Click(sources_ / "Tour.db", SourceKind::kTextDatabase, planner_);
  EXPECT_EQ(no_template.box, Outcome::Box::kWarning);
  EXPECT_NE(no_template.text.find(kTemplateOther), std::string::npos) << no_template.text;
  EXPECT_FALSE(core_.start_enabled());
}

TEST_F(MainWindowCoreTest, StartDisablesTheButtonUntilTheNextClick) {
  WriteFile(sources_ / "Tour.db", "GC1\r\n");
  ASSERT_EQ(core_.Click(sources_ / "Tour.db", SourceKind::kTextDatabase, planner_).box,
            Outcome::Box::kNone);
  // Start disables the button, and the observer's last report is false.
  core_.Start(SourceKind::kTextDatabase);
  EXPECT_FALSE(core_.start_enabled());
  EXPECT_FALSE(observer_.start.back());
}

TEST(FindTemplateRootTest, LooksBesideTheProgramThenInShare) {
  apptest::TempFolder dir;
  const fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  // Without any template folder, the program's own folder is returned.
  EXPECT_EQ(FindTemplateRoot(bin), bin);
  fs::create_directories(dir.path() / "share" / "travoxa" / kTemplateG);
  // A share/travoxa folder holding kTemplateG next to bin's parent is found and returned in
  // normalized form.
  EXPECT_EQ(FindTemplateRoot(bin), (dir.path() / "share" / "travoxa").lexically_normal());
  fs::create_directories(bin / kTemplateG);
  // A template beside the program takes precedence over the one in share.
  EXPECT_EQ(FindTemplateRoot(bin), bin);
}

}  // namespace
}  // namespace appcore
