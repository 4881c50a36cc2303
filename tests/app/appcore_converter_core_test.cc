// The converter core on the real templates and real databases: a click makes the
// address book, "Start umwandeln" fills it through EDB1 and EDB2.
#include "appcore/converter_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "appcore/keytab.h"
#include "jet/database.h"
#include "temp_folder.h"

namespace appcore {
namespace {

namespace fs = std::filesystem;
using apptest::NumberedLines;
using apptest::ReadFile;
using apptest::WriteFile;

// Two caches in the text-database form: number, name, year, month, day,
// latitude, longitude, type, container, code, owner.
constexpr char kTwoCaches[] =
    "4711 \"Am Teich\" 2008 06 15 52.5 13.25 \"Traditional Cache\" \"Regular\" GC1A2B3 \"A\"\r\n"
    "4712 \"Am Berg\" 2009 07 16 48.5 9.05 \"Multi-cache\" \"Small\" GC1A2B4 \"B\"\r\n";

// A number longer than the 50 characters of the Kennung columns: both rows of
// this cache are refused by the databases.
constexpr char kTooLongNumber[] =
    "123456789012345678901234567890123456789012345678901234567890 \"Zu lang\" 2008 06 15 52.5 "
    "13.25 \"Traditional Cache\" \"Regular\" GC1 \"C\"\r\n";

std::int64_t RowCount(const fs::path& mdb, const std::string& table) {
  jet::OpenOptions options;
  options.read_only = true;
  const auto db = jet::Database::Open(mdb.string(), options);
  const jet::ExecResult result = db->Execute("SELECT * FROM " + table);
  db->Close();
  return result.records ? static_cast<std::int64_t>(result.records->rows.size()) : -1;
}

class ConverterCoreTest : public ::testing::Test {
 protected:
  ConverterCoreTest() : core_(TRAVOXA_TEMPLATES_DIR) {
    planner_ = dir_.path() / "prog.mov";
    fs::create_directories(planner_);
    sources_ = dir_.path() / "Downloads";
    core_.SetToday("13.12.2024");
  }

  Outcome ClickTextDatabase(const std::string& name, const std::string& text) {
    WriteFile(sources_ / name, text);
    return core_.Click(sources_ / name, SourceKind::kTextDatabase, planner_);
  }

  fs::path Book(const std::string& base_name) const { return planner_ / (base_name + ".adr"); }

  // A template root with copies of the real templates, for tests that change one.
  fs::path CopiedTemplates() const {
    const fs::path root = dir_.path() / "vorlagen";
    fs::create_directories(root);
    fs::copy(TRAVOXA_TEMPLATES_DIR, root, fs::copy_options::recursive);
    return root;
  }

  apptest::TempFolder dir_;
  ConverterCore core_;
  fs::path planner_;
  fs::path sources_;
};

TEST_F(ConverterCoreTest, ClickAndStartWriteEveryRow) {
  ASSERT_EQ(ClickTextDatabase("GC-Liste.db", kTwoCaches).box, Outcome::Box::kNone);
  EXPECT_TRUE(core_.start_enabled());
  const std::vector<std::string> lines = SplitLines(ReadFile(Book("GC-Liste") / kKeytab));
  ASSERT_GE(lines.size(), 20u);
  EXPECT_EQ(lines[18], "VisibleName=GC-Liste");
  EXPECT_EQ(lines[19], "LongvisibleName=GC-Liste");

  const Outcome done = core_.Start(SourceKind::kTextDatabase);
  EXPECT_EQ(done.box, Outcome::Box::kInformation);
  EXPECT_EQ(done.text, travoxa::kSuccessMessage);
  EXPECT_FALSE(core_.start_enabled());
  EXPECT_EQ(core_.last_result().statements, 4);
  EXPECT_EQ(core_.last_result().not_executed, 0);
  core_.EDB1().Close();
  core_.EDB2().Close();
  EXPECT_EQ(RowCount(Book("GC-Liste") / kGeoDatabase, "_INDEXDATA"), 2);
  EXPECT_EQ(RowCount(Book("GC-Liste") / kKeyDatabase, "geocaching"), 2);
}

TEST_F(ConverterCoreTest, SecondConversionOfTheSameNameReplacesTheAddressBook) {
  WriteFile(Book("Tour") / "alt.txt", "aus einem früheren Lauf");
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(ClickTextDatabase("Tour.db", kTwoCaches).box, Outcome::Box::kNone) << run;
    EXPECT_FALSE(fs::exists(Book("Tour") / "alt.txt"));
    ASSERT_EQ(core_.Start(SourceKind::kTextDatabase).box, Outcome::Box::kInformation) << run;
  }
  core_.EDB1().Close();
  core_.EDB2().Close();
  EXPECT_EQ(RowCount(Book("Tour") / kGeoDatabase, "_INDEXDATA"), 2);
  EXPECT_EQ(RowCount(Book("Tour") / kKeyDatabase, "geocaching"), 2);
}

TEST_F(ConverterCoreTest, EmptyBaseNameMakesDotAdr) {
  ASSERT_EQ(ClickTextDatabase(".db", kTwoCaches).box, Outcome::Box::kNone);
  EXPECT_EQ(core_.base_name(), "");
  const std::vector<std::string> lines = SplitLines(ReadFile(planner_ / ".adr" / kKeytab));
  ASSERT_GE(lines.size(), 20u);
  EXPECT_EQ(lines[18], "VisibleName=");
  EXPECT_EQ(lines[19], "LongvisibleName=");
}

TEST_F(ConverterCoreTest, RefusedRowsAreCountedAndReported) {
  ASSERT_EQ(ClickTextDatabase("GC-Liste.db", std::string(kTwoCaches) + kTooLongNumber).box,
            Outcome::Box::kNone);
  const Outcome done = core_.Start(SourceKind::kTextDatabase);
  EXPECT_EQ(done.box, Outcome::Box::kWarning);
  EXPECT_NE(done.text, travoxa::kSuccessMessage);
  EXPECT_EQ(core_.last_result().statements, 6);
  EXPECT_EQ(core_.last_result().not_executed, 2);
  EXPECT_FALSE(core_.last_result().first_error.empty());
  core_.EDB1().Close();
  core_.EDB2().Close();
  EXPECT_EQ(RowCount(Book("GC-Liste") / kGeoDatabase, "_INDEXDATA"), 2);
}

// The pane after "Start umwandeln": empty after a finished GPX conversion (also
// when a waypoint with a bad coordinate was skipped), and the loaded text
// after a text database.
TEST_F(ConverterCoreTest, PaneKeepsWhatTheConversionLeft) {
  constexpr char kGood[] =
      "<wpt lat=\"52.5\" lon=\"13.25\"><time>2008-06-15</time><name>GC1</name>"
      "<url>http://www.geocaching.com/x</url><urlname>Eins</urlname></wpt>\n";
  constexpr char kBad[] =
      "<wpt lat=\"abc\" lon=\"13.25\"><time>2008-06-15</time><name>GC2</name>"
      "<urlname>Zwei</urlname></wpt>\n";
  const std::string header = "<?xml version=\"1.0\"?>\n<gpx>\n";
  struct Case {
    const char* file;
    SourceKind kind;
    std::string text;
    Outcome::Box box;
    std::string pane;  // "*" for the text as loaded
  } cases[] = {
      {"Gut.gpx", SourceKind::kGpx, header + kGood + kGood + "</gpx>\n", Outcome::Box::kInformation,
       ""},
      {"Schlecht.gpx", SourceKind::kGpx, header + kGood + kBad + "</gpx>\n", Outcome::Box::kWarning,
       ""},
      {"GC-Liste.db", SourceKind::kTextDatabase, kTwoCaches, Outcome::Box::kInformation, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(sources_ / c.file, c.text);
    ASSERT_EQ(core_.Click(sources_ / c.file, c.kind, planner_).box, Outcome::Box::kNone);
    const std::string loaded(core_.pane_text());
    EXPECT_EQ(core_.Start(c.kind).box, c.box);
    const std::string expected = c.pane == "*" ? loaded : c.pane;
    EXPECT_EQ(core_.pane_text(), expected);
    EXPECT_EQ(core_.pane_size(), expected.size());
    EXPECT_EQ(core_.pane_prefix(4), expected.substr(0, 4));
  }
}

TEST_F(ConverterCoreTest, KeytabKeepsItsOtherLinesWithCrLf) {
  const fs::path root = CopiedTemplates();
  std::string lines;
  for (int i = 1; i <= 25; ++i) lines += "Zeile" + std::to_string(i) + (i % 2 ? "\n" : "\r");
  WriteFile(root / kTemplateG / kKeytab, lines);
  ConverterCore core(root);
  WriteFile(sources_ / "GC-Liste.db", kTwoCaches);
  ASSERT_EQ(core.Click(sources_ / "GC-Liste.db", SourceKind::kTextDatabase, planner_).box,
            Outcome::Box::kNone);
  std::string expected;
  for (int i = 1; i <= 25; ++i) {
    expected += i == 19   ? "VisibleName=GC-Liste"
                : i == 20 ? "LongvisibleName=GC-Liste"
                          : "Zeile" + std::to_string(i);
    expected += "\r\n";
  }
  EXPECT_EQ(ReadFile(Book("GC-Liste") / kKeytab), expected);
}

TEST_F(ConverterCoreTest, ShortKeytabStopsTheClickWithoutWritingIt) {
  struct Case {
    int lines;
    const char* message;
  };
  for (const Case c :
       {Case{18, "List index out of bounds (18)"}, Case{19, "List index out of bounds (19)"}}) {
    SCOPED_TRACE(c.lines);
    const fs::path root = CopiedTemplates();
    WriteFile(root / kTemplateG / kKeytab, NumberedLines(c.lines, "\n"));
    ConverterCore core(root);
    WriteFile(sources_ / "GC-Liste.db", kTwoCaches);
    const Outcome click = core.Click(sources_ / "GC-Liste.db", SourceKind::kTextDatabase, planner_);
    EXPECT_EQ(click.box, Outcome::Box::kError);
    EXPECT_EQ(click.text, c.message);
    EXPECT_FALSE(core.start_enabled());
    EXPECT_EQ(ReadFile(Book("GC-Liste") / kKeytab), NumberedLines(c.lines, "\n"));
    fs::remove_all(root);
  }
}

TEST_F(ConverterCoreTest, FailuresStopTheClickAndLeaveStartDisabled) {
  struct Case {
    const char* what;
    void (*spoil)(const fs::path& template_root);
    const char* in_message;
  };
  const Case cases[] = {
      {"missing template folder", [](const fs::path& root) { fs::remove_all(root / kTemplateG); },
       kTemplateG},
      {"damaged database",
       [](const fs::path& root) { WriteFile(root / kTemplateG / kGeoDatabase, "kein Access"); },
       kGeoDatabase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path root = CopiedTemplates();
    c.spoil(root);
    ConverterCore core(root);
    WriteFile(sources_ / "GC-Liste.db", kTwoCaches);
    const Outcome click = core.Click(sources_ / "GC-Liste.db", SourceKind::kTextDatabase, planner_);
    EXPECT_EQ(click.box, Outcome::Box::kWarning);
    EXPECT_NE(click.text.find(c.in_message), std::string::npos) << click.text;
    EXPECT_FALSE(core.start_enabled());
    fs::remove_all(root);
  }
}

TEST_F(ConverterCoreTest, ClickWithoutPlannerFolderTouchesNothing) {
  WriteFile(sources_ / "GC-Liste.db", kTwoCaches);
  for (const fs::path& planner : {fs::path(), dir_.path() / "fehlt"}) {
    const Outcome click = core_.Click(sources_ / "GC-Liste.db", SourceKind::kTextDatabase, planner);
    EXPECT_EQ(click.box, Outcome::Box::kWarning);
    EXPECT_FALSE(core_.start_enabled());
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "fehlt"));
}

// Counts the progress positions the core reports (on the thread running Start).
class PositionObserver : public CoreObserver {
 public:
  void ProgressChanged(int, int, int p) override { position.store(p); }
  void PaneChanged() override {}
  void StartEnabledChanged(bool) override {}
  std::atomic<int> position{0};
};

// Another thread cancels a running Start: it stops between two waypoints and
// says so; a request made before Start stops the next Start at once, and the
// next click clears a request.
TEST_F(ConverterCoreTest, CancelFromAnotherThreadStopsStart) {
  std::string lines;
  for (int i = 0; i < 5000; ++i) {
    lines += std::to_string(100000 + i) +
             " \"Cache\" 2008 06 15 52.5 13.25 \"Traditional Cache\" \"Regular\" GC1 \"A\"\r\n";
  }
  PositionObserver observer;
  core_.SetObserver(&observer);
  ASSERT_EQ(ClickTextDatabase("GC-Viele.db", lines).box, Outcome::Box::kNone);
  std::thread canceller([&] {
    while (observer.position.load() < 100) std::this_thread::yield();
    core_.Cancel();
  });
  const Outcome cancelled = core_.Start(SourceKind::kTextDatabase);
  canceller.join();
  core_.SetObserver(nullptr);
  EXPECT_EQ(cancelled.box, Outcome::Box::kWarning);
  EXPECT_EQ(cancelled.text, kCancelledText);
  EXPECT_EQ(core_.last_result().status, travoxa::ConversionResult::Status::kCancelled);
  EXPECT_LT(core_.last_result().statements, 10000);
  EXPECT_FALSE(core_.start_enabled());
  EXPECT_FALSE(core_.cancel_requested());

  ASSERT_EQ(ClickTextDatabase("GC-Liste.db", kTwoCaches).box, Outcome::Box::kNone);
  core_.Cancel();
  EXPECT_EQ(core_.Start(SourceKind::kTextDatabase).text, kCancelledText);
  EXPECT_EQ(core_.last_result().statements, 0);

  core_.Cancel();
  ASSERT_EQ(ClickTextDatabase("GC-Liste.db", kTwoCaches).box, Outcome::Box::kNone);
  EXPECT_EQ(core_.Start(SourceKind::kTextDatabase).text, travoxa::kSuccessMessage);
}

}  // namespace
}  // namespace appcore
