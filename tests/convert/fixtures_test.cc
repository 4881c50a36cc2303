// The real GPX files and text databases of the shared fixtures. The expected
// statements were worked out from the files by the extraction rules (fields
// of the first remaining waypoint, degree-minute texts from the digits behind
// the point, projected values from the coordinates).
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/driver.h"
#include "convert/source.h"
#include "driver_support.h"
#include "shared_fixtures.h"

namespace travoxa {
namespace {

using test_support::kGeo10;
using test_support::kGeo9;
using test_support::kIndex;

// One statement to check, found by its position in the run's output list. Entries in a case need
// not be in order; the OC database case lists statement 5 before statement 4.
struct Expected {
  std::size_t index;  // 0-based statement number
  std::string statement;
};

// The file name is taken relative to the gpx folder. `type` is passed to both LoadSourceFile and
// Convert. `dialect_letter` is what the loader must report. `statements` is the exact output
// count, and `expected` is a subset compared in full. An empty subset, as for
// renamed_waypoints_wpts.gpx, checks only the count and the prefix of each statement.
struct FixtureCase {
  std::string file;
  SourceType type;
  std::string dialect_letter;
  std::size_t statements;
  std::vector<Expected> expected;
};

// Both link prefixes open with the quote of an SQL literal. The expected text appends the rest:
// code plus "&Submit6=Find'" for this form, and number plus "'" for the other.
const std::string kGLink = "'http://www.geocaching.com/seek/cache_details.aspx?wp=";
const std::string kOLink = "'http://www.opencaching.de/viewcache.php?cacheid=";

// Statements come in pairs, index then geo, one pair per waypoint, so every count is even. For
// example, ocddd2.gpx gives 10 statements, and statements 8 and 9 are its fifth waypoint's pair. A
// hex escape is closed by splitting the literal so that a following letter such as "c" is not read
// as a further hex digit.
std::vector<FixtureCase> Cases() {
  return {
      {"7545915.gpx",
       SourceType::kGpx,
       "g",
       2,
       {{0, kIndex + "'950232', '6322030', 22491609, '0', 'Hockenheimer City-Brunnen', '2')"},
        {1, kGeo9 +
                "'0', '49,19122', '8,32739', 'Hockenheimer City-Brunnen', 'Multi-cache', "
                "'05.08.2011', " +
                kGLink + "GC31J2H&Submit6=Find', 'N', 'E')"}}},
      {"7545915-wpts.gpx",
       SourceType::kGpx,
       "g",
       2,
       {{1, kGeo9 + "'0', '49,190510', '8,3270498', 'Parkplatz', 'Parking Area', '05.08.2011', " +
                kGLink + "0031J2H&Submit6=Find', 'N', 'E')"}}},
      {"renamed_waypoints.gpx",
       SourceType::kGpx,
       "g",
       50,
       {{2, kIndex + "'754392', '6661108', 22491609, '1', 'Gl\xFC"
                     "ckwunsch zum Kilo PH1990', '2')"},
        {34, kIndex + "'748784', '6661976', 22491609, '17', 'Spiel im Park!', '2')"}}},
      {"renamed_waypoints_wpts.gpx", SourceType::kGpx, "g", 180, {}},
      {"gc3abcd.gpx",
       SourceType::kGpx,
       "g",
       6,
       {{3, kGeo9 + "'1', '49,190510', '8,3270498', 'Parkplatz', 'Parking Area', '05.08.2011', " +
                kGLink + "003ABCD&Submit6=Find', 'N', 'E')"}}},
      {"liptov_gpx.gpx",
       SourceType::kGpx,
       "g",
       14,
       {{1, kGeo9 +
                "'0', '49,015550', '19,337570', '\"Medvedi\" chodnik nad Pavcinkou by jhajko', "
                "'Multi-cache', "
                "'02.01.2012', " +
                // The "smart name" in <name>; the link takes gsak:Code.
                kGLink + "GC3A5N1&Submit6=Find', 'N', 'E')"},
        {3, kGeo9 +
                "'1', '49,02868', '19,334030', 'GC3A5N1 Final', 'Final Location', '07.01.2012', " +
                kGLink + "FN3A5N1&Submit6=Find', 'N', 'E')"}}},
      {"GC7FB56.gpx",
       SourceType::kGpx,
       "g",
       2,
       {{0, kIndex + "'1108035', '6406233', 22491609, '0', 'Ententeich', '1')"}}},
      {"GC6K86W.gpx",
       SourceType::kGpx,
       "g",
       2,
       {{1,
         kGeo9 +
             "'0', '50,191329', '10,11616', 'Saaletalblick', 'Traditional Cache', '06.06.2016', " +
             kGLink + "GC6K86W&Submit6=Find', 'N', 'E')"}}},
      {"oc5952_gpx.gpx",
       SourceType::kGpx,
       "o",
       2,
       {{1, kGeo10 +
                "'125931', '48,515808', '9,11244', 'Die Schatzinsel / treasure island  ', "
                "'Traditional Cache', "
                "'Small', '09.01.2008', " +
                kOLink + "125931', 'N', 'E')"}}},
      {"oca521_gpx.gpx",
       SourceType::kGpx,
       "o",
       2,
       {{0, kIndex + "'1011030', '6274949', 22491609, '145364', 'rlc: Schw\xE4"
                     "bisches Schnapsmuseum', '1')"}}},
      {"ocddd2.gpx",
       SourceType::kGpx,
       "o",
       10,
       {{0, kIndex + "'1020391', '6248230', 22491609, '159890', 'Kaiserstein und Grabh\xFCgel "
                     "Ludwigsburg', '6')"},
        {1, kGeo10 +
                "'159890', '48,530502', '9,10596', 'Kaiserstein und Grabh\xFCgel Ludwigsburg', "
                "'Virtual Cache', "
                "'Virtual', '23.03.2012', " +
                kOLink + "159890', 'N', 'E')"},
        {3,
         kGeo10 +
             "'159890', '48,531252', '9,10224', 'OCDDD2 Kaiserstein und Grabh\xFCgel Ludwigsburg', "
             "'Waypoint|Parking Area', '', '23.03.2012', " +
             kOLink + "159890', 'N', 'E')"},
        // The last waypoint has no time, url or urlname: its date, number
        // and name are empty (its own text holds none of them).
        {8, kIndex + "'1020213', '6248371', 22491609, '', '', '9')"},
        {9, kGeo10 + "'', '48,531', '9,1049999', '', 'Waypoint|Question to Answer', '', '', " +
                kOLink + "', 'N', 'E')"}}},
      {"GC_renamed_waypoints_derived.db",
       SourceType::kTextDatabase,
       "GC",
       50,
       {{0, kIndex + "'755897', '6665048', 22491609, '2822507', 'Mittagspausen Mini Multi', '2')"},
        {1, kGeo10 +
                "'2822507', '51,173200', '6,47877', 'Mittagspausen Mini Multi', '\"Multi-cache\"', "
                "'\"Other\"', "
                "'26.03.2012', " +
                kGLink + "GC3FGVH&Submit6=Find', 'N', 'E')"}}},
      {"OC_opencaching_de_derived.db",
       SourceType::kTextDatabase,
       "OC",
       6,
       {{5, kGeo10 +
                "'159890', '48,530502', '9,10596', 'Kaiserstein und Grabh\xFCgel Ludwigsburg', "
                "'\"virtueller Cache\"', '\"Virtual\"', '23.03.2012', " +
                kOLink + "159890', 'N', 'E')"},
        {4, kIndex + "'1020391', '6248230', 22491609, '159890', 'Kaiserstein und Grabh\xFCgel "
                     "Ludwigsburg', '6')"}}},
  };
}

// A missing fixtures folder is reported once through TRAVOXA_SHARED_MISSING. A single missing file
// is a failure, and the loop goes on with the next case.
TEST(Fixtures, RealFilesConvert) {
  const std::filesystem::path dir = std::filesystem::path(TRAVOXA_FIXTURES_DIR) / "gpx";
  if (!std::filesystem::is_directory(dir)) TRAVOXA_SHARED_MISSING("fixtures not found at " << dir);
  for (const FixtureCase& c : Cases()) {
    // Every failure raised in this iteration carries the file name.
    SCOPED_TRACE(c.file);
    const std::filesystem::path path = dir / c.file;
    if (!std::filesystem::exists(path)) {
      ADD_FAILURE() << "missing fixture " << path;
      continue;
    }
    // The loader detects the dialect. The conversion below uses the detected letter, not the
    // expected one, so a wrong detection also shows up in the statements.
    const LoadedSource source = LoadSourceFile(path.string(), c.type);
    EXPECT_EQ(source.dialect_letter, c.dialect_letter);
    // The fixed current date keeps the date-dependent street code identical on every run.
    const auto run =
        test_support::Convert(source.text, c.file, c.type, "13.12.2024", source.dialect_letter);
    // ASSERT returns from the whole test, so an error in one file skips all the cases after it.
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.result.message.text, "Umwandeln erfolgreich beendet!");
    // The count is asserted before indexing, so each e.index below stays in range as long as the
    // table keeps it under `statements`.
    ASSERT_EQ(run.statements.size(), c.statements);
    for (const Expected& e : c.expected)
      EXPECT_EQ(run.statements[e.index], e.statement) << "#" << e.index;
    // rfind(prefix, 0) is 0 only when the statement starts with the prefix. Even positions need
    // the index prefix. Odd positions need kGeo9 in the "g" dialect and kGeo10 in every other
    // dialect.
    for (std::size_t i = 0; i < run.statements.size(); ++i)
      EXPECT_EQ(run.statements[i].rfind(
                    i % 2 == 0 ? kIndex : (c.dialect_letter == "g" ? kGeo9 : kGeo10), 0),
                0u);
  }
}

}  // namespace
}  // namespace travoxa
