// The two address-book templates: what the folder preparation relies on
// (files, tables, columns, KEYTAB.INI lines 19 and 20) and the rows the
// conversion writes, inserted into copies and read back by our engine,
// mdbtools and mdb-reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "expect_intact.h"
#include "jet/database.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// Root of the template folders, fixed at compile time by TRAVOXA_TEMPLATES_DIR; every test reads
// or copies from here.
const fs::path kTemplates = TRAVOXA_TEMPLATES_DIR;

struct TemplateCase {
  const char* folder;
  // True when geocaching in KEY00001.mdb has the "test" column; it changes both the expected
  // column list and the INSERT statement.
  bool container_column;  // geocaching.test
};
// Both hold the container column: "GC..." text databases write it into travoxa.adr.
constexpr TemplateCase kCases[] = {{"travoxa.adr", true}, {"travoxa1.adr", true}};

// Binary mode keeps '\r', which is then stripped once per line so CRLF and LF files compare alike;
// a missing file gives an empty vector, which the size assertion then reports.
std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::unique_ptr<jet::Database> OpenReadOnly(const fs::path& file) {
  jet::OpenOptions options;
  options.read_only = true;
  return jet::Database::Open(file.string(), options);
}

// Names in the order SELECT * returns them; the tests compare the whole ordered list, so a
// reordered, missing or extra column fails.
std::vector<std::string> ColumnNames(jet::Database& db, const std::string& table) {
  const jet::ExecResult result = db.Execute("SELECT * FROM " + table);
  std::vector<std::string> names;
  for (const jet::ColumnInfo& c : result.records->columns) names.push_back(c.name);
  return names;
}

TEST(Templates, HoldWhatTheFolderPreparationReliesOn) {
  for (const TemplateCase& t : kCases) {
    SCOPED_TRACE(t.folder);
    const fs::path folder = kTemplates / t.folder;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    // The build made them with our engine.
    travoxa::test::ExpectIntact((folder / "GEO00001.mdb").string());
    travoxa::test::ExpectIntact((folder / "KEY00001.mdb").string());
    const std::vector<std::string> ini = Lines(folder / "KEYTAB.INI");
    ASSERT_GE(ini.size(), 20u);
    EXPECT_EQ(ini[18], "VisibleName=");
    EXPECT_EQ(ini[19], "LongvisibleName=");

    auto geo = OpenReadOnly(folder / "GEO00001.mdb");
    EXPECT_EQ(geo->TableNames(), std::vector<std::string>{"_INDEXDATA"});
    EXPECT_EQ(ColumnNames(*geo, "_INDEXDATA"),
              (std::vector<std::string>{"X", "Y", "GEOFLAGS", "Kennung", "Name", "Strasse"}));
    auto key = OpenReadOnly(folder / "KEY00001.mdb");
    EXPECT_EQ(key->TableNames(), std::vector<std::string>{"geocaching"});
    std::vector<std::string> expected = {"Kennung", "intern_XKoord", "intern_YKoord", "Name",
                                         "Art"};
    // The optional column sits after Art and before the four remaining columns.
    if (t.container_column) expected.push_back("test");
    for (const char* c : {"Eingestellt", "Homepage", "lat", "lon"}) expected.push_back(c);
    EXPECT_EQ(ColumnNames(*key, "geocaching"), expected);
  }
}

// A copy of a template folder in a fresh temporary folder.
class TemplateCopy {
 public:
  // The member dir_ exists before this body runs; the whole folder is copied recursively under the
  // name Tour.adr, so writes go to the copy and not to the templates.
  explicit TemplateCopy(const char* folder) {
    fs::copy(kTemplates / folder, dir_.path() / "Tour.adr", fs::copy_options::recursive);
  }
  std::string File(const char* name) const { return (dir_.path() / "Tour.adr" / name).string(); }

 private:
  jet::test::TempDir dir_;
};

// Wraps text in single quotes and doubles each quote inside: Rock'n'Roll becomes 'Rock''n''Roll'.
std::string Literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// The statements the conversion writes for one waypoint, every value a text
// literal except GEOFLAGS.
struct Waypoint {
  // x and y fill _INDEXDATA's X and Y; lat_text and lon_text fill geocaching's intern_XKoord and
  // intern_YKoord.
  std::string number, name, type, container, placed, link, x, y, lat_text, lon_text;
};

std::string IndexDataInsert(const Waypoint& w, const std::string& street) {
  // GEOFLAGS is the only unquoted value, always 22491609; street fills Strasse.
  return "INSERT INTO _INDEXDATA (X, Y, GEOFLAGS, Kennung, Name, Strasse) VALUES (" + Literal(w.x) +
         ", " + Literal(w.y) + ", 22491609, " + Literal(w.number) + ", " + Literal(w.name) + ", " +
         Literal(street) + ")";
}

std::string GeocachingInsert(const Waypoint& w, bool container_column) {
  // The column list and the value list both add "test" under the same flag, so they stay aligned;
  // lat and lon always get 'E' and 'N'.
  return std::string("INSERT INTO geocaching (Kennung, intern_XKoord, intern_YKoord, Name, Art, ") +
         (container_column ? "test, " : "") + "Eingestellt, Homepage, lat, lon) VALUES (" +
         Literal(w.number) + ", " + Literal(w.lat_text) + ", " + Literal(w.lon_text) + ", " +
         Literal(w.name) + ", " + Literal(w.type) + ", " +
         (container_column ? Literal(w.container) + ", " : "") + Literal(w.placed) + ", " +
         Literal(w.link) + ", 'E', 'N')";
}

TEST(Templates, RowsInsertedIntoCopiesReadBackEverywhere) {
  // Row 1 gets this 255-character name and row 2 a type with quotes, to test the longest text and
  // the quote doubling.
  const std::string long_name(255, 'N');
  const std::string link =
      "http://www.geocaching.example/seek/cache_details.aspx?wp=GC1A2B3&Submit6=Find";
  constexpr int kRows = 1500;
  for (const TemplateCase& t : kCases) {
    SCOPED_TRACE(t.folder);
    TemplateCopy copy(t.folder);
    {
      auto geo = jet::Database::Open(copy.File("GEO00001.mdb"));
      auto key = jet::Database::Open(copy.File("KEY00001.mdb"));
      for (int i = 0; i < kRows; ++i) {
        Waypoint w{std::to_string(i),
                   i == 1 ? long_name : "Am Teich " + std::to_string(i),
                   i == 2 ? "Rock'n'Roll Cache" : "Traditional Cache",
                   "Regular",
                   "15.06.2008",
                   link,
                   std::to_string(1473332 + i),
                   std::to_string(6883330 - i),
                   "52,3",
                   "13,15"};
        // Odd rows get Strasse "11", even rows "1".
        geo->Execute(IndexDataInsert(w, i % 2 ? "11" : "1"));
        key->Execute(GeocachingInsert(w, t.container_column));
      }
      geo->Close();
      key->Close();
    }
    // Our engine, mdbtools and mdb-reader read the same rows.
    for (const char* file : {"GEO00001.mdb", "KEY00001.mdb"}) {
      // The first letter picks the table: 'G' for GEO00001.mdb, else geocaching.
      const std::string table = file[0] == 'G' ? "_INDEXDATA" : "geocaching";
      auto db = OpenReadOnly(copy.File(file));
      const jet::test::Table ours = jet::test::EngineExport(*db, table);
      ASSERT_EQ(ours.size(), static_cast<size_t>(kRows));
      // mdb-export is compared only when installed, and mdb-reader only when its export returns
      // rows; the engine's row count is checked regardless.
      if (jet::test::HaveCommand("mdb-export")) {
        jet::test::ExpectSameTable(jet::test::MdbExport(copy.File(file), table), ours,
                                   std::string("mdb-export of ") + file);
      }
      if (const auto rows = jet::test::MdbReaderExport(copy.File(file), table)) {
        jet::test::ExpectSameTable(*rows, ours, std::string("mdb-reader of ") + file);
      }
      travoxa::test::ExpectIntact(copy.File(file));
    }
    auto geo = OpenReadOnly(copy.File("GEO00001.mdb"));
    const jet::test::Table geo_rows = jet::test::EngineExport(*geo, "_INDEXDATA");
    // Row 0 traced: X 1473332+0, Y 6883330-0, GEOFLAGS 22491609, Kennung "0", Name "Am Teich 0",
    // and Strasse "1" since 0 is even.
    EXPECT_EQ(geo_rows[0],
              (std::vector<std::string>{"1473332", "6883330", "22491609", "0", "Am Teich 0", "1"}));
    EXPECT_EQ(geo_rows[1][4], long_name);
    auto key = OpenReadOnly(copy.File("KEY00001.mdb"));
    // Row 2 reads back with single quotes in its type, so the doubled quotes of the literal were
    // stored as one each.
    std::vector<std::string> row = {"2", "52,3", "13,15", "Am Teich 2", "Rock'n'Roll Cache"};
    if (t.container_column) row.push_back("Regular");
    for (const std::string& v :
         {std::string("15.06.2008"), link, std::string("E"), std::string("N")}) {
      row.push_back(v);
    }
    EXPECT_EQ(jet::test::EngineExport(*key, "geocaching")[2], row);
  }
}

// What the database refuses keeps the other rows: a text longer than its
// column, and a number column given a text that is no number.
TEST(Templates, RefusedValuesChangeNothing) {
  TemplateCopy copy("travoxa1.adr");
  auto geo = jet::Database::Open(copy.File("GEO00001.mdb"));
  Waypoint w{"7",        "Name",    "Typ",     "Micro", "1.2.2003",
             "http://x", "1473332", "6883330", "52,3",  "13,15"};
  // One good row first, so the count of 1 below shows the two refused inserts neither added nor
  // removed a row.
  geo->Execute(IndexDataInsert(w, "3"));
  // One character more than the 255-character name the other test stores successfully.
  w.name = std::string(256, 'x');
  EXPECT_THROW(geo->Execute(IndexDataInsert(w, "3")), jet::JetError);
  w.name = "Name";
  // "abc" is not a number for the X column; the name is reset first so only this value is at
  // fault.
  w.x = "abc";
  EXPECT_THROW(geo->Execute(IndexDataInsert(w, "3")), jet::JetError);
  EXPECT_EQ(geo->Execute("SELECT * FROM _INDEXDATA").records->rows.size(), 1u);
  geo->Close();
  // The file must still pass the integrity check after the failed statements.
  travoxa::test::ExpectIntact(copy.File("GEO00001.mdb"));
}

}  // namespace
