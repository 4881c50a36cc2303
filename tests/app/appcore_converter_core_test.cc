// The converter core on the real templates and real databases: a click loads
// and checks the source and prepares the new address book beside the old one,
// "Start umwandeln" fills it and puts it in the old one's place. Whatever
// fails, the old book keeps exactly its rows.
#include "appcore/converter_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "appcore/keytab.h"
#include "appcore/messages.h"
#include "expect_intact.h"
#include "jet/database.h"
#include "temp_folder.h"
#include "text/path.h"
#include "zip_writer.h"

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

constexpr char kThreeOtherCaches[] =
    "5001 \"Eins\" 2010 01 01 50.5 8.5 \"Traditional Cache\" \"Micro\" GC5001 \"A\"\r\n"
    "5002 \"Zwei\" 2010 01 02 50.6 8.6 \"Traditional Cache\" \"Micro\" GC5002 \"A\"\r\n"
    "5003 \"Drei\" 2010 01 03 50.7 8.7 \"Traditional Cache\" \"Micro\" GC5003 \"A\"\r\n";

// A number longer than the 50 characters of the Kennung columns: both rows of
// this cache are refused by the databases.
constexpr char kTooLongNumber[] =
    "123456789012345678901234567890123456789012345678901234567890 \"Zu lang\" 2008 06 15 52.5 "
    "13.25 \"Traditional Cache\" \"Regular\" GC1 \"C\"\r\n";

constexpr char kGpxHeader[] = "<?xml version=\"1.0\"?>\n<gpx>\n";
constexpr char kGoodWaypoint[] =
    "<wpt lat=\"52.5\" lon=\"13.25\"><time>2008-06-15</time><name>GC1</name>"
    "<url>http://www.geocaching.com/x</url><urlname>Eins</urlname></wpt>\n";
constexpr char kBadWaypoint[] =
    "<wpt lat=\"abc\" lon=\"13.25\"><time>2008-06-15</time><name>GC2</name>"
    "<urlname>Zwei</urlname></wpt>\n";

std::string Text(const jet::Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (std::holds_alternative<std::monostate>(v)) return "NULL";
  return "?";
}

// Every row of a table, its fields joined by "|"; empty when the file is missing.
std::vector<std::string> Rows(const fs::path& mdb, const std::string& table) {
  std::vector<std::string> rows;
  if (!fs::exists(mdb)) return rows;
  jet::OpenOptions options;
  options.read_only = true;
  const auto db = jet::Database::Open(mdb.string(), options);
  const jet::ExecResult result = db->Execute("SELECT * FROM " + table);
  db->Close();
  for (const auto& row : result.records->rows) {
    std::string line;
    for (const jet::Value& v : row) line += Text(v) + "|";
    rows.push_back(line);
  }
  return rows;
}

// Both tables of an address book, and its KEYTAB.INI.
struct BookRows {
  std::vector<std::string> index, geocaching;
  std::string keytab;
  bool operator==(const BookRows&) const = default;
};

BookRows RowsOf(const fs::path& book) {
  return {Rows(book / kGeoDatabase, "_INDEXDATA"), Rows(book / kKeyDatabase, "geocaching"),
          ReadFile(book / kKeytab)};
}

void PrintTo(const BookRows& b, std::ostream* os) {
  *os << b.index.size() << " + " << b.geocaching.size() << " rows";
  for (const std::string& r : b.index) *os << "\n  " << r;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

bool EndsWith(const std::string& text, std::string_view end) { return text.ends_with(end); }

class ConverterCoreTest : public ::testing::Test {
 protected:
  ConverterCoreTest() : core_(TRAVOXA_TEMPLATES_DIR) {
    planner_ = dir_.path() / "prog.mov";
    fs::create_directories(planner_);
    sources_ = dir_.path() / "Downloads";
    core_.SetToday("13.12.2024");
  }

  Outcome ClickTextDatabase(const std::string& name, const std::string& text) {
    // Names are UTF-8 (on Windows a narrow path would be the ANSI code page).
    WriteFile(sources_ / text::PathFromText(name), text);
    return core_.Click(sources_ / text::PathFromText(name), SourceKind::kTextDatabase, planner_);
  }

  // Converts a text database all the way; returns Start's outcome.
  Outcome ConvertTextDatabase(const std::string& name, const std::string& text) {
    const Outcome click = ClickTextDatabase(name, text);
    EXPECT_EQ(click.box, Outcome::Box::kNone) << click.text;
    return core_.Start(SourceKind::kTextDatabase);
  }

  fs::path Book(const std::string& base_name) const {
    return planner_ / text::PathFromText(base_name + ".adr");
  }

  // Both databases of the address book pass the integrity check.
  void ExpectBookIntact(const std::string& base_name) {
    core_.EDB1().Close();
    core_.EDB2().Close();
    travoxa::test::ExpectIntact((Book(base_name) / kGeoDatabase).string());
    travoxa::test::ExpectIntact((Book(base_name) / kKeyDatabase).string());
  }

  // A template root with copies of the real templates, for tests that change one.
  fs::path CopiedTemplates() const {
    fs::path root = dir_.path() / "vorlagen";
    fs::create_directories(root);
    fs::copy(TRAVOXA_TEMPLATES_DIR, root, fs::copy_options::recursive);
    return root;
  }

  apptest::TempFolder dir_;
  ConverterCore core_;
  fs::path planner_;
  fs::path sources_;
};

TEST_F(ConverterCoreTest, ClickStagesAndStartPutsTheFilledBookInPlace) {
  ASSERT_EQ(ClickTextDatabase("GC-Liste.db", kTwoCaches).box, Outcome::Box::kNone);
  EXPECT_TRUE(core_.start_enabled());
  EXPECT_FALSE(fs::exists(Book("GC-Liste"))) << "built beside, not in place";
  const fs::path staging = core_.staging_folder();
  ASSERT_EQ(staging.parent_path(), planner_);
  const std::vector<std::string> lines = SplitLines(ReadFile(staging / kKeytab));
  ASSERT_GE(lines.size(), 20u);
  EXPECT_EQ(lines[18], "VisibleName=GC-Liste");
  EXPECT_EQ(lines[19], "LongvisibleName=GC-Liste");

  const Outcome done = core_.Start(SourceKind::kTextDatabase);
  EXPECT_EQ(done.box, Outcome::Box::kInformation);
  EXPECT_EQ(done.text, travoxa::kSuccessMessage);
  EXPECT_FALSE(core_.start_enabled());
  EXPECT_EQ(core_.last_result().statements, 4);
  EXPECT_EQ(core_.last_result().not_executed, 0);
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_TRUE(core_.staging_folder().empty());
  const BookRows book = RowsOf(Book("GC-Liste"));
  EXPECT_EQ(book.index.size(), 2u);
  EXPECT_EQ(book.geocaching.size(), 2u);
  EXPECT_EQ(SplitLines(book.keytab)[18], "VisibleName=GC-Liste");
  EXPECT_EQ(Names(planner_), (std::set<std::string>{"GC-Liste.adr", LockFileName("GC-Liste.adr")}));
  ExpectBookIntact("GC-Liste");
}

TEST_F(ConverterCoreTest, SecondConversionOfTheSameNameReplacesTheBookWhole) {
  WriteFile(Book("Tour") / "alt.txt", "aus einem früheren Lauf");
  ASSERT_EQ(ConvertTextDatabase("Tour.db", kThreeOtherCaches).box, Outcome::Box::kInformation);
  EXPECT_FALSE(fs::exists(Book("Tour") / "alt.txt"));
  EXPECT_EQ(RowsOf(Book("Tour")).index.size(), 3u);
  ASSERT_EQ(ConvertTextDatabase("Tour.db", kTwoCaches).box, Outcome::Box::kInformation);
  const BookRows book = RowsOf(Book("Tour"));
  EXPECT_EQ(book.index.size(), 2u);
  EXPECT_EQ(book.geocaching.size(), 2u);
  ExpectBookIntact("Tour");
}

// Sources that cannot be converted are refused by the click, before anything
// on disk changes: the book converted before keeps exactly its rows.
TEST_F(ConverterCoreTest, UnconvertibleSourceLeavesTheOldBookAsItWas) {
  WriteFile(sources_ / "gc3abcd.gpx",
            std::string(kGpxHeader) + kGoodWaypoint + kGoodWaypoint + "</gpx>\n");
  ASSERT_EQ(core_.Click(sources_ / "gc3abcd.gpx", SourceKind::kGpx, planner_).box,
            Outcome::Box::kNone);
  ASSERT_EQ(core_.Start(SourceKind::kGpx).box, Outcome::Box::kInformation);
  const BookRows old = RowsOf(Book("gc3abcd"));
  ASSERT_EQ(old.index.size(), 2u);
  const std::set<std::string> names = Names(planner_);

  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty (a failed download)", ""},
      {"garbage", std::string("\x00\x01\xFF\xFE binary \x7F\x00", 14)},
      {"UTF-16", std::string("\xFF\xFE<\0?\0x\0m\0l\0", 12)},
      {"unknown dialect", std::string(kGpxHeader) +
                              "<url>http://www.example.org</url><wpt lat=\"1\" lon=\"2\"></wpt>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(sources_ / "gc3abcd.gpx", c.bytes);
    const Outcome click = core_.Click(sources_ / "gc3abcd.gpx", SourceKind::kGpx, planner_);
    EXPECT_NE(click.box, Outcome::Box::kNone);
    EXPECT_TRUE(EndsWith(click.text, kBookUnchanged)) << click.text;
    EXPECT_FALSE(core_.start_enabled());
    EXPECT_EQ(RowsOf(Book("gc3abcd")), old);
    EXPECT_EQ(Names(planner_), names);
  }
  // A source held whole (a text database) over the size limit (sparse here)
  // is refused unread, naming the limit; a GPX file is read in blocks and has none.
  WriteFile(sources_ / "gc3abcd.db", "");
  fs::resize_file(sources_ / "gc3abcd.db", travoxa::kMaxSourceBytes + 1);
  const Outcome click = core_.Click(sources_ / "gc3abcd.db", SourceKind::kTextDatabase, planner_);
  EXPECT_NE(click.box, Outcome::Box::kNone);
  EXPECT_NE(click.text.find("gr\xC3\xB6\xC3\x9F"
                            "er als 2 GiB (2147483648 Bytes)"),
            std::string::npos)
      << click.text;
  EXPECT_TRUE(EndsWith(click.text, kBookUnchanged)) << click.text;
  EXPECT_EQ(RowsOf(Book("gc3abcd")), old);
  EXPECT_EQ(Names(planner_), names);
}

TEST_F(ConverterCoreTest, BookNamedLikeTheTemplateSurvivesTheNextConversion) {
  ASSERT_EQ(ConvertTextDatabase("travoxa.db", kThreeOtherCaches).box, Outcome::Box::kInformation);
  const BookRows travoxa = RowsOf(Book("travoxa"));
  ASSERT_EQ(ConvertTextDatabase("GC-Liste.db", kTwoCaches).box, Outcome::Box::kInformation);
  EXPECT_EQ(RowsOf(Book("travoxa")), travoxa);
  EXPECT_EQ(RowsOf(Book("GC-Liste")).index.size(), 2u);
}

// A conversion that ends with an error (no waypoint could be converted) or is
// given up (the window closes, another file is clicked) leaves the old book as
// it was and no staging folder.
TEST_F(ConverterCoreTest, StoppedOrAbandonedConversionLeavesTheOldBook) {
  const std::string good = std::string(kGpxHeader) + kGoodWaypoint + "</gpx>\n";
  WriteFile(sources_ / "Tour.gpx", good);
  ASSERT_EQ(core_.Click(sources_ / "Tour.gpx", SourceKind::kGpx, planner_).box,
            Outcome::Box::kNone);
  ASSERT_EQ(core_.Start(SourceKind::kGpx).box, Outcome::Box::kInformation);
  const BookRows old = RowsOf(Book("Tour"));
  const std::set<std::string> names = Names(planner_);

  WriteFile(sources_ / "Tour.gpx", std::string(kGpxHeader) +
                                       "<url>http://www.geocaching.com</url>\n" + kBadWaypoint +
                                       kBadWaypoint + "</gpx>\n");
  ASSERT_EQ(core_.Click(sources_ / "Tour.gpx", SourceKind::kGpx, planner_).box,
            Outcome::Box::kNone);
  const Outcome stopped = core_.Start(SourceKind::kGpx);
  EXPECT_EQ(stopped.box, Outcome::Box::kError);
  EXPECT_EQ(stopped.text,
            std::string("Kein Wegpunkt wurde umgewandelt (2 \xC3\xBC"
                        "bersprungen). Erster Fehler: Wegpunkt 1 (GC2): Breite \"abc\" ist keine "
                        "Zahl. ") +
                kBookUnchanged);
  EXPECT_EQ(RowsOf(Book("Tour")), old);
  EXPECT_EQ(Names(planner_), names);

  WriteFile(sources_ / "Tour.gpx", good);
  for (int how = 0; how < 2; ++how) {
    ASSERT_EQ(core_.Click(sources_ / "Tour.gpx", SourceKind::kGpx, planner_).box,
              Outcome::Box::kNone);
    const fs::path staging = core_.staging_folder();
    EXPECT_TRUE(fs::exists(staging));
    if (how == 0) {
      core_.DiscardStaging();  // the window closes
    } else {
      EXPECT_EQ(ClickTextDatabase("GC-Anders.db", kTwoCaches).box, Outcome::Box::kNone);
      core_.DiscardStaging();
    }
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(core_.start_enabled());
    EXPECT_EQ(RowsOf(Book("Tour")), old);
    EXPECT_EQ(Names(planner_).count("GC-Anders.adr"), 0u);
  }
}

// A text list in which no line has the format of a cache list (separated by
// tabs, or no list at all) writes no row: an error naming the file, and the
// book converted before keeps exactly its rows.
TEST_F(ConverterCoreTest, ListWithoutAnyLineInFormatKeepsTheOldBook) {
  ASSERT_EQ(ConvertTextDatabase("GCwords.db", kTwoCaches).box, Outcome::Box::kInformation);
  const BookRows old = RowsOf(Book("GCwords"));
  const std::set<std::string> names = Names(planner_);
  std::string tabs = kTwoCaches;
  std::replace(tabs.begin(), tabs.end(), ' ', '\t');
  for (const std::string& list : {std::string("foo\nbar\n"), tabs}) {
    ASSERT_EQ(ClickTextDatabase("GCwords.db", list).box, Outcome::Box::kNone);
    const Outcome done = core_.Start(SourceKind::kTextDatabase);
    EXPECT_EQ(done.box, Outcome::Box::kError);
    EXPECT_EQ(core_.last_result().no_rows, travoxa::ConversionResult::NoRows::kNoLineInFormat);
    EXPECT_TRUE(done.text.starts_with("Keine Zeile der Datei \"" +
                                      (sources_ / "GCwords.db").string() +
                                      "\" hat das Format einer Cache-Liste: Nummer, dann der "
                                      "Name in Anführungszeichen, "))
        << done.text;
    EXPECT_TRUE(EndsWith(done.text, kBookUnchanged)) << done.text;
    EXPECT_EQ(RowsOf(Book("GCwords")), old);
    EXPECT_EQ(Names(planner_), names);
  }
}

// Two conversions into the same book at the same time: the second is refused
// at once and the first finishes; the book is never a mix of the two.
TEST_F(ConverterCoreTest, SecondConversionIntoTheSameBookIsRefusedWhileTheFirstRuns) {
  ASSERT_EQ(ConvertTextDatabase("Tour.db", kTwoCaches).box, Outcome::Box::kInformation);
  const BookRows old = RowsOf(Book("Tour"));
  ASSERT_EQ(ClickTextDatabase("Tour.db", kThreeOtherCaches).box, Outcome::Box::kNone);

  ConverterCore other(TRAVOXA_TEMPLATES_DIR);
  WriteFile(dir_.path() / "anderswo" / "Tour.db", kTwoCaches);
  const Outcome refused =
      other.Click(dir_.path() / "anderswo" / "Tour.db", SourceKind::kTextDatabase, planner_);
  EXPECT_EQ(refused.box, Outcome::Box::kWarning);
  EXPECT_EQ(refused.text, BookBusyMessage(Book("Tour")) + " " + kBookUnchanged);
  EXPECT_FALSE(other.start_enabled());
  EXPECT_EQ(RowsOf(Book("Tour")), old);

  ASSERT_EQ(core_.Start(SourceKind::kTextDatabase).box, Outcome::Box::kInformation);
  EXPECT_EQ(RowsOf(Book("Tour")).index.size(), 3u);
  // Once the first is done, the other may convert in turn.
  ASSERT_EQ(
      other.Click(dir_.path() / "anderswo" / "Tour.db", SourceKind::kTextDatabase, planner_).box,
      Outcome::Box::kNone);
  ASSERT_EQ(other.Start(SourceKind::kTextDatabase).box, Outcome::Box::kInformation);
  EXPECT_EQ(RowsOf(Book("Tour")), old);
}

TEST_F(ConverterCoreTest, SourceInsideTheBookItWouldReplaceIsRefused) {
  ASSERT_EQ(ConvertTextDatabase("Tour.db", kTwoCaches).box, Outcome::Box::kInformation);
  const BookRows old = RowsOf(Book("Tour"));
  WriteFile(Book("Tour") / "Tour.db", kThreeOtherCaches);
  const Outcome click = core_.Click(Book("Tour") / "Tour.db", SourceKind::kTextDatabase, planner_);
  EXPECT_EQ(click.box, Outcome::Box::kWarning);
  EXPECT_NE(click.text.find("liegt im Adressbuch"), std::string::npos) << click.text;
  EXPECT_EQ(ReadFile(Book("Tour") / "Tour.db"), kThreeOtherCaches);
  EXPECT_EQ(RowsOf(Book("Tour")), old);
}

// Base names that give no usable folder name are refused with the file's
// name, and nothing is left behind.
TEST_F(ConverterCoreTest, UnusableBaseNamesAreRefusedWithoutStrays) {
  const std::set<std::string> before = Names(planner_);
  for (const std::string& name :
       {std::string(".db"), std::string("..db"), std::string("back\\slash.db"),
        std::string(252, 'x') + ".db", std::string("CON.db"), std::string("lpt1.db"),
        std::string("Wo?.db"), std::string("Tour .db"), std::string("a|b.db")}) {
    SCOPED_TRACE(name.substr(0, 20));
    const Outcome click = ClickTextDatabase(name, kTwoCaches);
    EXPECT_EQ(click.box, Outcome::Box::kWarning);
    EXPECT_NE(click.text.find(name.substr(0, 20)), std::string::npos) << click.text;
    EXPECT_FALSE(core_.start_enabled());
    EXPECT_EQ(Names(planner_), before);
  }
  ASSERT_EQ(ClickTextDatabase(std::string(251, 'x') + ".db", kTwoCaches).box, Outcome::Box::kNone);
}

// A name written as a base letter and a combining mark (NFD, as some file
// systems give it) is coded as the one letter: KEYTAB.INI holds "Müller" in
// Windows-1252, not "Mu?ller", and the folder is named in NFC.
TEST_F(ConverterCoreTest, NamesAreComposedBeforeTheyAreCoded) {
  const std::string nfd = "Mu\xCC\x88ller";  // "u" + U+0308
  const std::string nfc = "M\xC3\xBCller";
  for (const bool chosen : {false, true}) {
    SCOPED_TRACE(chosen ? "--name" : "file name");
    core_.SetBookName(chosen ? nfd : "");
    ASSERT_EQ(ConvertTextDatabase((chosen ? "Liste" : nfd) + ".db", kTwoCaches).box,
              Outcome::Box::kInformation);
    EXPECT_EQ(core_.base_name(), nfc);
    EXPECT_TRUE(fs::is_directory(Book(nfc)));
    EXPECT_FALSE(fs::exists(Book(nfd)));
    const std::vector<std::string> lines = SplitLines(ReadFile(Book(nfc) / kKeytab));
    ASSERT_GE(lines.size(), 20u);
    EXPECT_EQ(lines[18], "VisibleName=M\xFCller");
    EXPECT_EQ(lines[19], "LongvisibleName=M\xFCller");
    ExpectBookIntact(nfc);
    fs::remove_all(Book(nfc));
  }
}

// Bytes read before (the command line's standard input) and a chosen name:
// the book takes the name, a text database its dialect from it, and the rows
// are those of the same text from a file.
TEST_F(ConverterCoreTest, BytesGivenBeforeAndAChosenNameMakeTheBook) {
  ASSERT_EQ(ConvertTextDatabase("GC-Liste.db", kTwoCaches).box, Outcome::Box::kInformation);
  EXPECT_EQ(core_.rows_written().geo, 2);
  EXPECT_EQ(core_.rows_written().key, 2);
  const BookRows from_file = RowsOf(Book("GC-Liste"));

  core_.SetBookName("GC-Harz");
  core_.SetSourceBytes(kTwoCaches);
  const Outcome click = core_.Click("-", SourceKind::kTextDatabase, planner_);
  ASSERT_EQ(click.box, Outcome::Box::kNone) << click.text;
  EXPECT_EQ(core_.base_name(), "GC-Harz");
  EXPECT_EQ(core_.dialect_letter(), "GC");
  EXPECT_EQ(core_.Start(SourceKind::kTextDatabase).box, Outcome::Box::kInformation);
  const BookRows given = RowsOf(Book("GC-Harz"));
  EXPECT_EQ(given.index, from_file.index);
  EXPECT_EQ(given.geocaching, from_file.geocaching);
  EXPECT_EQ(SplitLines(given.keytab)[18], "VisibleName=GC-Harz");
  EXPECT_FALSE(fs::exists(planner_ / "-.adr"));

  // A chosen name is refused before anything changes when it holds a dot.
  const std::set<std::string> before = Names(planner_);
  core_.SetBookName("GC.Harz");
  core_.SetSourceBytes(kTwoCaches);
  const Outcome dotted = core_.Click("-", SourceKind::kTextDatabase, planner_);
  EXPECT_EQ(dotted.box, Outcome::Box::kWarning);
  EXPECT_NE(dotted.text.find("\"GC.Harz\" für das Adressbuch enthält einen Punkt"),
            std::string::npos)
      << dotted.text;
  EXPECT_EQ(Names(planner_), before);
}

TEST_F(ConverterCoreTest, RefusedRowsAreCountedReportedAndPutInPlace) {
  const Outcome done = ConvertTextDatabase("GC-Liste.db", std::string(kTwoCaches) + kTooLongNumber);
  EXPECT_EQ(done.box, Outcome::Box::kWarning);
  EXPECT_EQ(done.text.rfind("Umwandeln beendet, aber 2 von 6", 0), 0u) << done.text;
  EXPECT_EQ(core_.last_result().statements, 6);
  EXPECT_EQ(core_.last_result().not_executed, 2);
  EXPECT_FALSE(core_.last_result().first_error.empty());
  EXPECT_EQ(RowsOf(Book("GC-Liste")).index.size(), 2u);
  ExpectBookIntact("GC-Liste");
}

// The pane after "Start umwandeln": empty after a finished GPX conversion (also
// when a waypoint with a bad coordinate was skipped), and the loaded text
// after a text database.
TEST_F(ConverterCoreTest, PaneKeepsWhatTheConversionLeft) {
  struct Case {
    const char* file;
    SourceKind kind;
    std::string text;
    Outcome::Box box;
    std::string pane;  // "*" for the text as loaded
  } cases[] = {
      {"Gut.gpx", SourceKind::kGpx,
       std::string(kGpxHeader) + kGoodWaypoint + kGoodWaypoint + "</gpx>\n",
       Outcome::Box::kInformation, ""},
      {"Schlecht.gpx", SourceKind::kGpx,
       std::string(kGpxHeader) + kGoodWaypoint + kBadWaypoint + "</gpx>\n", Outcome::Box::kWarning,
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
  EXPECT_EQ(ReadFile(core.staging_folder() / kKeytab), expected);
  ASSERT_EQ(core.Start(SourceKind::kTextDatabase).box, Outcome::Box::kInformation);
  EXPECT_EQ(ReadFile(Book("GC-Liste") / kKeytab), expected);
}

// Failures while the book is prepared (a KEYTAB.INI too short, a missing
// template, a damaged template database) stop the click with a message that
// says the old book stays; it does, and no staging folder is left.
TEST_F(ConverterCoreTest, PreparationFailuresLeaveTheOldBookAndNoStagingFolder) {
  ASSERT_EQ(ConvertTextDatabase("GC-Liste.db", kThreeOtherCaches).box, Outcome::Box::kInformation);
  const BookRows old = RowsOf(Book("GC-Liste"));
  const std::set<std::string> names = Names(planner_);
  struct Case {
    const char* what;
    void (*spoil)(const fs::path& template_root);
    Outcome::Box box;
    std::string message_start;
  };
  const Case cases[] = {
      {"18 lines",
       [](const fs::path& root) {
         WriteFile(root / kTemplateG / kKeytab, NumberedLines(18, "\n"));
       },
       Outcome::Box::kError, "List index out of bounds (18). "},
      {"19 lines",
       [](const fs::path& root) {
         WriteFile(root / kTemplateG / kKeytab, NumberedLines(19, "\n"));
       },
       Outcome::Box::kError, "List index out of bounds (19). "},
      {"missing template folder", [](const fs::path& root) { fs::remove_all(root / kTemplateG); },
       Outcome::Box::kWarning, "Der Vorlagen-Ordner"},
      {"damaged database",
       [](const fs::path& root) { WriteFile(root / kTemplateG / kGeoDatabase, "kein Access"); },
       Outcome::Box::kWarning, "Die Datenbank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path root = CopiedTemplates();
    c.spoil(root);
    ConverterCore core(root);
    WriteFile(sources_ / "GC-Liste.db", kTwoCaches);
    const Outcome click = core.Click(sources_ / "GC-Liste.db", SourceKind::kTextDatabase, planner_);
    EXPECT_EQ(click.box, c.box);
    EXPECT_EQ(click.text.rfind(c.message_start, 0), 0u) << click.text;
    EXPECT_TRUE(EndsWith(click.text, kBookUnchanged)) << click.text;
    EXPECT_FALSE(core.start_enabled());
    EXPECT_EQ(RowsOf(Book("GC-Liste")), old);
    EXPECT_EQ(Names(planner_), names);
    fs::remove_all(root);
  }
}

TEST_F(ConverterCoreTest, ClickWithoutPlannerFolderTouchesNothing) {
  WriteFile(sources_ / "GC-Liste.db", kTwoCaches);
  WriteFile(dir_.path() / "eine-Datei", "");
  struct Case {
    fs::path planner;
    const char* message_part;
  } cases[] = {
      {fs::path(), "kein Routenplaner-Ordner"},
      {dir_.path() / "fehlt", "existiert nicht"},
      {dir_.path() / "eine-Datei", "ist kein Ordner"},
  };
  for (const Case& c : cases) {
    const Outcome click =
        core_.Click(sources_ / "GC-Liste.db", SourceKind::kTextDatabase, c.planner);
    EXPECT_EQ(click.box, Outcome::Box::kWarning);
    EXPECT_NE(click.text.find(c.message_part), std::string::npos) << click.text;
    EXPECT_FALSE(core_.start_enabled());
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "fehlt"));
}

// A run killed after its click leaves its staging folder; the next click into
// that planner folder removes it.
TEST_F(ConverterCoreTest, NextClickRemovesTheStagingFolderOfAKilledRun) {
  ASSERT_EQ(ConvertTextDatabase("Tour.db", kTwoCaches).box, Outcome::Box::kInformation);
  const BookRows old = RowsOf(Book("Tour"));
  ASSERT_EQ(ClickTextDatabase("Tour.db", kThreeOtherCaches).box, Outcome::Box::kNone);
  const fs::path staging = core_.staging_folder();
  // What a kill leaves: the folder stays, the lock goes with the process.
  const fs::path kept = dir_.path() / "aufbewahrt";
  fs::copy(staging, kept, fs::copy_options::recursive);
  core_.DiscardStaging();
  fs::rename(kept, staging);

  ConverterCore next(TRAVOXA_TEMPLATES_DIR);
  WriteFile(sources_ / "GC-Anders.db", kTwoCaches);
  ASSERT_EQ(next.Click(sources_ / "GC-Anders.db", SourceKind::kTextDatabase, planner_).box,
            Outcome::Box::kNone);
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_EQ(RowsOf(Book("Tour")), old);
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
// says so, and the old book stays; a request made before Start stops the next
// Start at once, and the next click clears a request.
TEST_F(ConverterCoreTest, CancelFromAnotherThreadStopsStartAndKeepsTheOldBook) {
  ASSERT_EQ(ConvertTextDatabase("GC-Viele.db", kTwoCaches).box, Outcome::Box::kInformation);
  const BookRows old = RowsOf(Book("GC-Viele"));
  std::string lines;
  for (int i = 0; i < 5000; ++i) {
    lines += std::to_string(100000 + i) +
             " \"Cache\" 2008 06 15 52.5 13.25 \"Traditional Cache\" \"Regular\" GC1 \"A\"\r\n";
  }
  PositionObserver observer;
  core_.SetObserver(&observer);
  ASSERT_EQ(ClickTextDatabase("GC-Viele.db", lines).box, Outcome::Box::kNone);
  const fs::path staging = core_.staging_folder();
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
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_EQ(RowsOf(Book("GC-Viele")), old);

  ASSERT_EQ(ClickTextDatabase("GC-Viele.db", kThreeOtherCaches).box, Outcome::Box::kNone);
  core_.Cancel();
  EXPECT_EQ(core_.Start(SourceKind::kTextDatabase).text, kCancelledText);
  EXPECT_EQ(core_.last_result().statements, 0);
  EXPECT_EQ(RowsOf(Book("GC-Viele")), old);

  core_.Cancel();
  ASSERT_EQ(ClickTextDatabase("GC-Viele.db", kThreeOtherCaches).box, Outcome::Box::kNone);
  EXPECT_EQ(core_.Start(SourceKind::kTextDatabase).text, travoxa::kSuccessMessage);
  EXPECT_EQ(RowsOf(Book("GC-Viele")).index.size(), 3u);
}

// The dry run is the same conversion as Start: a chosen dialect applies to
// both, whatever the file's dialect letter says.
TEST_F(ConverterCoreTest, DryRunAndStartConvertAlike) {
  class Recording : public travoxa::StatementSink {
   public:
    travoxa::ExecOutcome ExecuteGeo(const std::string& sql) override { return Add(sql); }
    travoxa::ExecOutcome ExecuteKey(const std::string& sql) override { return Add(sql); }
    std::vector<std::string> statements;

   private:
    travoxa::ExecOutcome Add(const std::string& sql) {
      statements.push_back(sql);
      return {};
    }
  };
  // A header <time> as both dialects' files have: the O-dialect conversion
  // trims the header up to it. The waypoint's link gives the letter g, its
  // Opencaching code lets the chosen O-dialect convert it.
  WriteFile(sources_ / "Tour.gpx", std::string(kGpxHeader) +
                                       "<time>x</time>\n<wpt lat=\"52.5\" lon=\"13.25\"><time>"
                                       "2008-06-15</time><name>OC1</name><url>http://"
                                       "www.geocaching.com/x</url><urlname>Eins</urlname></wpt>\n"
                                       "</gpx>\n");
  for (const char* dialect : {"", "o"}) {
    SCOPED_TRACE(dialect);
    core_.SetDialectOverride(dialect);
    ASSERT_EQ(core_.Load(sources_ / "Tour.gpx", SourceKind::kGpx).box, Outcome::Box::kNone);
    Recording printed;
    ASSERT_EQ(core_.DryRun(printed).box, Outcome::Box::kInformation);
    ASSERT_EQ(printed.statements.size(), 2u);
    ASSERT_EQ(core_.Click(sources_ / "Tour.gpx", SourceKind::kGpx, planner_).box,
              Outcome::Box::kNone);
    ASSERT_EQ(core_.Start(SourceKind::kGpx).box, Outcome::Box::kInformation);
    const BookRows book = RowsOf(Book("Tour"));
    ASSERT_EQ(book.geocaching.size(), 1u);
    // O-dialect rows name the container column ("test"); G-dialect rows do not.
    const bool o_rows = printed.statements[1].find(", test,") != std::string::npos;
    EXPECT_EQ(o_rows, std::string(dialect) == "o");
    EXPECT_EQ(book.geocaching[0].find("|NULL|") == std::string::npos, o_rows) << book.geocaching[0];
    ExpectBookIntact("Tour");
  }
}

// GPX files and the members of ZIP files read in tiny blocks convert as in
// the usual blocks: the same count, members, statements and message.
TEST_F(ConverterCoreTest, TinyReadBlocksConvertAsTheUsualBlocks) {
  struct Printed : public travoxa::StatementSink {
    travoxa::ExecOutcome ExecuteGeo(const std::string& sql) override { return Add(sql); }
    travoxa::ExecOutcome ExecuteKey(const std::string& sql) override { return Add(sql); }
    travoxa::ExecOutcome Add(const std::string& sql) {
      text += sql + "\n";
      return {};
    }
    std::string text;
  };
  const fs::path data = fs::path(TRAVOXA_SOURCE_DIR) / "tests" / "data";
  for (const char* name :
       {"pq-zip/1234567_Harz.zip", "oc-zip/OC-Export.zip", "g-worked-example/Am Teich.gpx",
        "o-dialect/Liste.gpx", "mixed-dialect/Gemischt.gpx"}) {
    std::string expected;
    for (const std::size_t block : {travoxa::kReadBlockBytes, std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(std::string(name) + " in blocks of " + std::to_string(block));
      ConverterCore core(TRAVOXA_TEMPLATES_DIR);
      core.SetToday("13.12.2024");
      travoxa::StreamOptions options;
      options.block = block;
      core.SetStreamOptions(options);
      const Outcome loaded = core.Load(data / name, SourceKind::kGpx);
      Printed printed;
      const Outcome done = loaded.box == Outcome::Box::kNone ? core.DryRun(printed) : loaded;
      std::string got = std::to_string(core.waypoint_count()) + "\n" + done.text + "\n";
      for (const std::string& member : core.zip_members()) got += member + "\n";
      got += printed.text;
      if (expected.empty()) expected = got;
      EXPECT_EQ(got, expected);
    }
  }
}

// While a file read in blocks converts, the pane holds the waypoint being
// converted and the rest of its block, never the file; before, its beginning.
TEST_F(ConverterCoreTest, PaneOfAFileReadInBlocksStaysSmall) {
  struct PaneObserver : public CoreObserver {
    explicit PaneObserver(const ConverterCore& c) : core(c) {}
    void ProgressChanged(int, int, int) override {}
    void PaneChanged() override { largest = std::max(largest, core.pane_size()); }
    void StartEnabledChanged(bool) override {}
    const ConverterCore& core;
    std::size_t largest = 0;
  };
  std::string text = std::string(kGpxHeader);
  for (int i = 0; i < 400; ++i) text += kGoodWaypoint;
  text += "</gpx>\n";
  WriteFile(sources_ / "Viele.gpx", text);
  travoxa::StreamOptions options;
  options.block = 1000;
  core_.SetStreamOptions(options);
  ASSERT_EQ(core_.Click(sources_ / "Viele.gpx", SourceKind::kGpx, planner_).box,
            Outcome::Box::kNone);
  EXPECT_EQ(core_.pane_text(), text);  // the whole file fits the pane's beginning
  PaneObserver observer(core_);
  core_.SetObserver(&observer);
  ASSERT_EQ(core_.Start(SourceKind::kGpx).box, Outcome::Box::kInformation);
  core_.SetObserver(nullptr);
  EXPECT_GT(observer.largest, 0u);
  EXPECT_LT(observer.largest, 4 * (options.block + std::string(kGoodWaypoint).size()));
  EXPECT_EQ(RowsOf(Book("Viele")).index.size(), 400u);
  ExpectBookIntact("Viele");
}

// Before it converts, a file read in blocks gives the pane its beginning
// only, and the file's size for the pane's note.
TEST_F(ConverterCoreTest, PaneOfALargeFileIsItsBeginning) {
  std::string text = std::string(kGpxHeader);
  while (text.size() <= travoxa::kPaneHeadBytes) text += kGoodWaypoint;
  text += "</gpx>\n";
  WriteFile(sources_ / "Gross.gpx", text);
  ASSERT_EQ(core_.Load(sources_ / "Gross.gpx", SourceKind::kGpx).box, Outcome::Box::kNone);
  EXPECT_EQ(core_.pane_text(), text.substr(0, travoxa::kPaneHeadBytes));
  EXPECT_EQ(core_.pane_size(), text.size());
  EXPECT_EQ(core_.pane_prefix(100), text.substr(0, 100));
}

// A G-dialect waypoint with its code, name and type.
std::string Waypoint(const std::string& code, const std::string& name, const std::string& type) {
  return "<wpt lat=\"52.5\" lon=\"13.25\"><time>2008-06-15</time><name>" + code +
         "</name><url>http://www.geocaching.com/seek/cache_details.aspx?wp=" + code +
         "</url><urlname>" + name + "</urlname><type>" + type + "</type></wpt>\n";
}

std::string PocketQuery(std::initializer_list<std::string> waypoints) {
  std::string out = kGpxHeader;
  for (const std::string& w : waypoints) out += w;
  return out + "</gpx>\n";
}

// Kennung of every geocaching row.
std::vector<std::string> Numbers(const BookRows& book) {
  std::vector<std::string> numbers;
  for (const std::string& row : book.geocaching) numbers.push_back(row.substr(0, row.find('|')));
  return numbers;
}

// A pocket query converted as an Opencaching file (a wrong choice): no
// waypoint carries an Opencaching number, so nothing is written and the
// reason says the file is of the other kind; chosen as G, it converts.
TEST_F(ConverterCoreTest, ChosenDialectTheFileDoesNotCarryWritesNothing) {
  // With the header's <time>, which the O-dialect trims the header up to.
  WriteFile(sources_ / "Harz.gpx",
            std::string(kGpxHeader) + "<time>x</time>\n" +
                Waypoint("GC1A2B3", "Am Teich", "Geocache|Traditional Cache") +
                Waypoint("GC2", "Zwei", "Geocache|Multi-cache") + "</gpx>\n");
  core_.SetDialectOverride("o");
  ASSERT_EQ(core_.Click(sources_ / "Harz.gpx", SourceKind::kGpx, planner_).box,
            Outcome::Box::kNone);
  const Outcome wrong = core_.Start(SourceKind::kGpx);
  EXPECT_EQ(wrong.reason, Reason::kNotOfChosenDialect);
  EXPECT_EQ(wrong.letter, "o");
  EXPECT_EQ(wrong.count, 2);
  EXPECT_FALSE(wrong.succeeded());
  EXPECT_EQ(wrong.book, Outcome::Book::kNoneMade);
  EXPECT_FALSE(fs::exists(Book("Harz")));

  core_.SetDialectOverride("g");
  ASSERT_EQ(core_.Click(sources_ / "Harz.gpx", SourceKind::kGpx, planner_).box,
            Outcome::Box::kNone);
  EXPECT_EQ(core_.Start(SourceKind::kGpx).box, Outcome::Box::kInformation);
  EXPECT_EQ(Numbers(RowsOf(Book("Harz"))), (std::vector<std::string>{"0", "1"}));
  ExpectBookIntact("Harz");

  // A file of both sites chosen as Opencaching: its Opencaching cache is
  // written, the other counted and said in either language.
  WriteFile(sources_ / "Beide.gpx",
            std::string(kGpxHeader) + "<time>x</time>\n" +
                Waypoint("GC1A2B3", "Am Teich", "Geocache|Traditional Cache") +
                "<wpt lat=\"52.5\" lon=\"13.25\"><time>2008-06-15</time><name>OC1234</name><url>"
                "http://www.opencaching.de/viewcache.php?cacheid=151234</url><urlname>Felsenweg"
                "</urlname><type>Traditional Cache</type></wpt>\n</gpx>\n");
  core_.SetDialectOverride("o");
  ASSERT_EQ(core_.Click(sources_ / "Beide.gpx", SourceKind::kGpx, planner_).box,
            Outcome::Box::kNone);
  const Outcome both = core_.Start(SourceKind::kGpx);
  EXPECT_EQ(both.reason, Reason::kRowsRefused);
  EXPECT_EQ(both.not_of_dialect, 1);
  EXPECT_EQ(both.first_error,
            "Wegpunkt 1 (GC1A2B3): kein Opencaching-Wegpunkt (ohne Nummer, "
            "Code und Verknüpfung von Opencaching)");
  EXPECT_EQ(OutcomeMessage(Language::kEnglish, both, Front::kCommandLine),
            "Conversion finished, but 2 of 4 rows were not written. Skipped for want of an "
            "Opencaching number, code or link: 1.");
  EXPECT_EQ(Numbers(RowsOf(Book("Beide"))), (std::vector<std::string>{"151234"}));
  ExpectBookIntact("Beide");
}

// A pocket query as geocaching.com sends it: the additional waypoints' file
// stored first in the archive. One book named after the ZIP file, the caches
// first, the running number going on into the additional waypoints; with
// caches only, the caches alone.
TEST_F(ConverterCoreTest, PocketQueryZipGivesOneBookCachesFirstNumbersGoingOn) {
  const std::string caches =
      PocketQuery({Waypoint("GC1A2B3", "Am Teich", "Geocache|Traditional Cache"),
                   Waypoint("GC1A2B4", "Am Berg", "Geocache|Multi-cache"),
                   Waypoint("GC1A2B5", "Am Bach", "Geocache|Unknown Cache")});
  const std::string extra = PocketQuery({Waypoint("PK1A2B4", "Parkplatz", "Waypoint|Parking Area"),
                                         Waypoint("S11A2B4", "Station 1", "Waypoint|Stages")});
  WriteFile(sources_ / "1234567_Harz.zip",
            test_support::MakeZip({{"1234567_Harz-wpts.gpx", extra},
                                   {"1234567_Harz.gpx", caches},
                                   {"Bilder/", "", false},
                                   {"Bilder/GC1A2B3.jpg", "\xFF\xD8 kein GPX"}}));
  struct Case {
    bool caches_only;
    std::vector<std::string> members;
    std::vector<std::string> numbers;
    std::vector<std::string> names;
  } cases[] = {
      {false,
       {"1234567_Harz.gpx", "1234567_Harz-wpts.gpx"},
       {"0", "1", "2", "3", "4"},
       {"Am Teich", "Am Berg", "Am Bach", "Parkplatz", "Station 1"}},
      {true, {"1234567_Harz.gpx"}, {"0", "1", "2"}, {"Am Teich", "Am Berg", "Am Bach"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caches_only ? "caches only" : "all");
    core_.SetCachesOnly(c.caches_only);
    const Outcome click = core_.Click(sources_ / "1234567_Harz.zip", SourceKind::kGpx, planner_);
    ASSERT_EQ(click.box, Outcome::Box::kNone) << click.text;
    EXPECT_EQ(core_.base_name(), "1234567_Harz");
    EXPECT_EQ(core_.dialect_letter(), "g");
    EXPECT_EQ(core_.zip_members(), c.members);
    EXPECT_EQ(core_.waypoint_count(), static_cast<int>(c.numbers.size()));
    // One bar over all files: it only goes forward, up to the last waypoint, then to 0.
    struct Bar : CoreObserver {
      std::vector<int> positions;
      int maximum = 0;
      void ProgressChanged(int, int max, int position) override {
        maximum = max;
        if (positions.empty() || positions.back() != position) positions.push_back(position);
      }
      void PaneChanged() override {}
      void StartEnabledChanged(bool) override {}
    } bar;
    core_.SetObserver(&bar);
    const Outcome done = core_.Start(SourceKind::kGpx);
    core_.SetObserver(nullptr);
    EXPECT_EQ(bar.maximum, static_cast<int>(c.numbers.size()));
    ASSERT_FALSE(bar.positions.empty());
    EXPECT_EQ(bar.positions.back(), 0);
    EXPECT_TRUE(std::is_sorted(bar.positions.begin(), bar.positions.end() - 1))
        << ::testing::PrintToString(bar.positions);
    EXPECT_EQ(bar.positions.end()[-2], static_cast<int>(c.numbers.size()) - 1);
    EXPECT_EQ(done.box, Outcome::Box::kInformation) << done.text;
    EXPECT_EQ(core_.last_result().statements, 2 * static_cast<std::int64_t>(c.numbers.size()));
    const BookRows book = RowsOf(Book("1234567_Harz"));
    EXPECT_EQ(Numbers(book), c.numbers);
    ASSERT_EQ(book.index.size(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i)
      EXPECT_NE(book.index[i].find("|" + c.names[i] + "|"), std::string::npos) << book.index[i];
    EXPECT_EQ(SplitLines(book.keytab)[18], "VisibleName=1234567_Harz");
    EXPECT_EQ(core_.progress_position(), 0);
    ExpectBookIntact("1234567_Harz");
  }
}

// A member without waypoints (a pocket query without additional waypoints
// still holds an empty "-wpts" file) is passed over; the dry run converts
// what Start converts.
TEST_F(ConverterCoreTest, ZipMembersWithoutWaypointsArePassedOver) {
  WriteFile(sources_ / "Tour.zip",
            test_support::MakeZip(
                {{"Tour.gpx", PocketQuery({Waypoint("GC1", "Eins", "Geocache|Traditional Cache")})},
                 {"Tour-wpts.gpx", PocketQuery({})},
                 {"Leer.gpx", ""}}));
  ASSERT_EQ(core_.Load(sources_ / "Tour.zip", SourceKind::kGpx).box, Outcome::Box::kNone);
  EXPECT_EQ(core_.zip_members(), std::vector<std::string>{"Tour.gpx"});
  travoxa::ConversionResult dry;
  {
    class Counting : public travoxa::StatementSink {
     public:
      travoxa::ExecOutcome ExecuteGeo(const std::string&) override { return {}; }
      travoxa::ExecOutcome ExecuteKey(const std::string&) override { return {}; }
    } sink;
    EXPECT_EQ(core_.DryRun(sink).box, Outcome::Box::kInformation);
    dry = core_.last_result();
  }
  EXPECT_EQ(dry.statements, 2);
  // Known by its bytes, not its name: a ZIP file saved as ".gpx" is read as one.
  fs::copy_file(sources_ / "Tour.zip", sources_ / "Tour.gpx");
  ASSERT_EQ(core_.Load(sources_ / "Tour.gpx", SourceKind::kGpx).box, Outcome::Box::kNone);
  EXPECT_EQ(core_.zip_members(), std::vector<std::string>{"Tour.gpx"});
}

// A ZIP file that cannot be converted is refused by the click, before
// anything changes: the book converted before keeps exactly its rows.
TEST_F(ConverterCoreTest, RefusedZipLeavesTheOldBookAsItWas) {
  const std::string caches = PocketQuery({Waypoint("GC1", "Eins", "Geocache|Traditional Cache"),
                                          Waypoint("GC2", "Zwei", "Geocache|Traditional Cache")});
  const std::string extra = PocketQuery({Waypoint("PK2", "Parkplatz", "Waypoint|Parking Area")});
  WriteFile(sources_ / "Tour.zip",
            test_support::MakeZip({{"Tour.gpx", caches}, {"Tour-wpts.gpx", extra}}));
  ASSERT_EQ(core_.Click(sources_ / "Tour.zip", SourceKind::kGpx, planner_).box,
            Outcome::Box::kNone);
  ASSERT_EQ(core_.Start(SourceKind::kGpx).box, Outcome::Box::kInformation);
  const BookRows old = RowsOf(Book("Tour"));
  ASSERT_EQ(old.index.size(), 3u);
  const std::set<std::string> names = Names(planner_);

  using test_support::MakeZip;
  using test_support::ZipEntry;
  test_support::ZipOptions zip64;
  zip64.zip64_locator = true;
  using travoxa::ZipProblem;
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<ZipProblem> problem;  // nothing: refused, but not for the archive
    Reason reason;                      // what the front ends word the message from
    const char* in_message;
  } cases[] = {
      {"damaged cache file", MakeZip({ZipEntry("Tour.gpx", caches).Crc(7)}), ZipProblem::kDamaged,
       Reason::kZipDamaged, "beschädigt"},
      {"damaged -wpts file",
       MakeZip({{"Tour.gpx", caches}, ZipEntry("Tour-wpts.gpx", extra).Crc(7)}),
       ZipProblem::kDamaged, Reason::kZipDamaged, "Prüfsumme von \"Tour-wpts.gpx\""},
      {"cut off", MakeZip({{"Tour.gpx", caches}}).substr(0, 200), ZipProblem::kDamaged,
       Reason::kZipDamaged, "beschädigt"},
      {"encrypted", MakeZip({ZipEntry("Tour.gpx", caches).Flags(1)}), ZipProblem::kEncrypted,
       Reason::kZipEncrypted, "verschlüsselt"},
      {"over 2 GiB", MakeZip({ZipEntry("Tour.gpx", caches).Size(0x80000001u)}),
       ZipProblem::kMemberTooLarge, Reason::kZipMemberTooLarge, "2 GiB"},
      {"ZIP64", MakeZip({{"Tour.gpx", caches}}, zip64), ZipProblem::kZip64, Reason::kZip64,
       "ZIP64"},
      {"no GPX member", MakeZip({{"Tour.txt", caches}}), ZipProblem::kNoGpxMember,
       Reason::kNoGpxMember, "enthält keine GPX-Datei"},
      {"empty archive", MakeZip({}), ZipProblem::kNoGpxMember, Reason::kNoGpxMember,
       "enthält keine GPX-Datei"},
      {"no waypoints", MakeZip({{"Tour.gpx", PocketQuery({})}}), std::nullopt, Reason::kNoWaypoints,
       "enthält keine Wegpunkte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(sources_ / "Tour.zip", c.bytes);
    const Outcome click = core_.Click(sources_ / "Tour.zip", SourceKind::kGpx, planner_);
    EXPECT_EQ(click.box, Outcome::Box::kWarning);
    EXPECT_EQ(core_.zip_problem(), c.problem);
    EXPECT_EQ(click.reason, c.reason);
    EXPECT_NE(click.text.find(c.in_message), std::string::npos) << click.text;
    EXPECT_TRUE(EndsWith(click.text, kBookUnchanged)) << click.text;
    EXPECT_FALSE(core_.start_enabled());
    EXPECT_EQ(RowsOf(Book("Tour")), old);
    EXPECT_EQ(Names(planner_), names);
  }
  // Caches only, of a ZIP file holding additional waypoints alone.
  core_.SetCachesOnly(true);
  WriteFile(sources_ / "Tour.zip", MakeZip({{"Tour-wpts.gpx", extra}}));
  const Outcome click = core_.Click(sources_ / "Tour.zip", SourceKind::kGpx, planner_);
  EXPECT_NE(click.text.find("keine GPX-Datei mit Caches"), std::string::npos) << click.text;
  EXPECT_EQ(click.reason, Reason::kNoCacheMember);
  EXPECT_EQ(core_.zip_problem(), ZipProblem::kOnlyAdditionalWaypoints);
  EXPECT_EQ(RowsOf(Book("Tour")), old);
}

// A GPX file whose letter names no dialect is converted by its waypoints'
// links and codes, into the template of that dialect; without such evidence,
// or with evidence for both kinds of site, it is refused with the reason the
// front ends answer (the window asks, the command line names --dialect), and
// the old book stays.
TEST_F(ConverterCoreTest, DialectByTheFilesOwnEvidence) {
  const std::string header = std::string(kGpxHeader) + "<time>x</time>\n";
  const std::string coord_info =
      "<wpt lat=\"52.5\" lon=\"13.25\"><name>GC1A2B3</name>"
      "<url>https://coord.info/GC1A2B3</url><urlname>Eins</urlname></wpt>\n";
  const std::string opencaching_pl =
      "<wpt lat=\"50.5\" lon=\"19.5\"><name>OP9A1B</name>"
      "<url>https://opencaching.pl/viewcache.php?wp=OP9A1B</url><urlname>Zwei</urlname></wpt>\n";
  const std::string nothing =
      "<wpt lat=\"50.5\" lon=\"19.5\"><name>X1</name><urlname>Drei</urlname></wpt>\n";
  struct Case {
    const char* what;
    std::string waypoints;
    Reason reason;
    const char* link;  // in the book's Homepage column
  } cases[] = {
      {"coord.info", coord_info, Reason::kNone,
       "http://www.geocaching.com/seek/cache_details.aspx?wp=GC1A2B3&Submit6=Find"},
      {"opencaching.pl", opencaching_pl, Reason::kNone,
       "https://opencaching.pl/viewcache.php?wp=OP9A1B"},
      {"nothing", nothing, Reason::kDialectUnknown, nullptr},
      {"both", coord_info + opencaching_pl, Reason::kDialectMixed, nullptr},
  };
  ASSERT_EQ(ConvertTextDatabase("Tour.db", kTwoCaches).box, Outcome::Box::kInformation);
  const BookRows old_book = RowsOf(Book("Tour"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(sources_ / "Tour.gpx", header + c.waypoints + "</gpx>\n");
    const Outcome click = core_.Click(sources_ / "Tour.gpx", SourceKind::kGpx, planner_);
    EXPECT_EQ(click.reason, c.reason) << click.text;
    if (c.link == nullptr) {
      EXPECT_EQ(click.box, Outcome::Box::kError);
      EXPECT_FALSE(core_.start_enabled());
      EXPECT_EQ(RowsOf(Book("Tour")), old_book);
      continue;
    }
    ASSERT_EQ(click.box, Outcome::Box::kNone) << click.text;
    ASSERT_EQ(core_.Start(SourceKind::kGpx).box, Outcome::Box::kInformation);
    const BookRows book = RowsOf(Book("Tour"));
    ASSERT_EQ(book.geocaching.size(), 1u);
    EXPECT_NE(book.geocaching[0].find(c.link), std::string::npos) << book.geocaching[0];
    ExpectBookIntact("Tour");
    ASSERT_EQ(ConvertTextDatabase("Tour.db", kTwoCaches).box, Outcome::Box::kInformation);
  }
}

}  // namespace
}  // namespace appcore
