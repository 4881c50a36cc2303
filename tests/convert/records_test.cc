/*
 * Builds one waypoint's two SQL statements from text slots and checks them in both dialects.
 * Coordinates go through ConvertCoordinates; the street code and web link are made separately and
 * passed to BuildStatements, which fills the index and geo strings. Further tests check the month
 * rule of StreetCode and the quoting of AppendSqlLiteral.
 */
#include "convert/records.h"

#include <gtest/gtest.h>

namespace travoxa {
namespace {

// Coordinates use a dot as in GPX input. In the geo statement they become degree.minute with a
// comma: 52.5 gives "52,3" (30 minutes) and 13.25 gives "13,15".
WaypointSlots Example() {
  WaypointSlots s;
  s.number.assign(1, '0');  // not = "0": GCC 12 at -O3 reports a false -Wrestrict
  s.name = "Am Teich";
  s.year = "2008";
  s.month = "06";
  s.day = "15";
  s.latitude = "52.5";
  s.longitude = "13.25";
  s.type = "Traditional Cache";
  s.container = "Regular";
  s.code = "GC1A2B3";
  return s;
}

// The g form leaves out the test column and builds the link from the code. The date is
// day.month.year from the slots.
TEST(Records, GDialectWorkedExample) {
  const WaypointSlots s = Example();
  const ListingHosts hosts;
  std::string index, geo;
  // The year 2008 differs from the current year 2024, so StreetCode returns the code "1"
  // unchanged.
  BuildStatements(s, ConvertCoordinates(s.latitude, s.longitude),
                  StreetCode('1', TodayText("13.12.2024"), s), WebLink(LinkForm::kG, hosts, s),
                  RecordForm{false, LinkForm::kG}, index, geo);
  EXPECT_EQ(index,
            "INSERT INTO _INDEXDATA (X, Y, GEOFLAGS, Kennung, Name, Strasse) VALUES ('1473332', "
            "'6883330', 22491609, '0', 'Am Teich', '1')");
  EXPECT_EQ(
      geo,
      "INSERT INTO geocaching (Kennung, intern_XKoord, intern_YKoord, Name, Art, Eingestellt, "
      "Homepage, lat, lon) VALUES ('0', '52,3', '13,15', 'Am Teich', 'Traditional Cache', "
      "'15.06.2008', "
      "'http://www.geocaching.com/seek/cache_details.aspx?wp=GC1A2B3&Submit6=Find', 'N', 'E')");
}

// The o form adds a test column holding the container and links by number. The apostrophe in the
// type is doubled.
TEST(Records, ODialectRowHasTestAndNumberLink) {
  WaypointSlots s = Example();
  s.number = "123456";
  s.type = "Tra'ditional";
  std::string index, geo;
  BuildStatements(s, ConvertCoordinates(s.latitude, s.longitude), "1", WebLink(LinkForm::kO, {}, s),
                  RecordForm{true, LinkForm::kO}, index, geo);
  EXPECT_EQ(geo,
            "INSERT INTO geocaching (Kennung, intern_XKoord, intern_YKoord, Name, Art, test, "
            "Eingestellt, Homepage, lat, lon) VALUES ('123456', '52,3', '13,15', 'Am Teich', "
            "'Tra''ditional', 'Regular', '15.06.2008', "
            "'http://www.opencaching.de/viewcache.php?cacheid=123456', 'N', 'E')");
}

// When the year and month match the current date, "1" is put before the code; the day is ignored
// (01 and 30 both match). The comparison is on text, so month "6" does not match "06".
TEST(Records, StreetCodeMarksTheCurrentMonth) {
  struct Case {
    char code;
    const char* today;
    const char *year, *month;
    const char* expected;
  } cases[] = {
      {'1', "13.12.2024", "2008", "06", "1"},  {'1', "01.06.2008", "2008", "06", "11"},
      {'0', "01.06.2008", "2008", "06", "10"}, {'9', "30.06.2008", "2008", "06", "19"},
      {'1', "01.06.2008", "2005", "06", "1"},  {'1', "01.06.2008", "2005", "07", "1"},
      {'1', "01.06.2008", "2008", "6", "1"},
  };
  for (const auto& c : cases) {
    WaypointSlots s;
    s.year = c.year;
    s.month = c.month;
    EXPECT_EQ(StreetCode(c.code, TodayText(c.today), s), c.expected) << c.today << " " << c.year;
  }
}

// Every apostrophe is doubled and the whole text is wrapped in quotes.
TEST(Records, LiteralsDoubleQuotes) {
  std::string out;
  AppendSqlLiteral(out, "it's ''x");
  EXPECT_EQ(out, "'it''s ''''x'");
}

}  // namespace
}  // namespace travoxa
