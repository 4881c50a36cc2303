// Files as the listing sites and the usual tools write them today: pocket
// queries linking every cache on coord.info, the other Opencaching sites'
// links without "cacheid=", codes kept outside "<name>"; the dialect of a file
// by its own links and codes. (Today's type texts: cache_types_test.cc; names
// beyond Windows-1252: normalise_test.cc.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "convert/source.h"
#include "driver_support.h"

namespace travoxa {
namespace {

using test_support::Convert;
using test_support::kGeo10;
using test_support::kGeo9;
using test_support::kIndex;

std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(TRAVOXA_FIXTURES_DIR) / "gpx" / name;
}

std::string ReadFixture(const std::string& name) { return ReadFileBytes(Fixture(name)); }

// A pocket query of today links its cache on coord.info: the file converts
// as the G-dialect, to exactly the statements of the same file with the
// older geocaching.com link.
TEST(TodaysFiles, CoordInfoLinkConvertsAsGDialect) {
  if (!std::filesystem::exists(Fixture("7545915.gpx"))) GTEST_SKIP() << "fixtures not found";
  const std::string old_form = ReadFixture("7545915.gpx");
  // Every listing link on geocaching.com becomes the coord.info link.
  std::string today = old_form;
  constexpr std::string_view kOld = "<url>http://www.geocaching.com/seek/";
  constexpr std::string_view kNew = "<url>https://coord.info/GC31J2H</url>";
  for (std::size_t at = today.find(kOld); at != std::string::npos; at = today.find(kOld, at)) {
    const std::size_t end = today.find("</url>", at);
    ASSERT_NE(end, std::string::npos);
    today.replace(at, end + 6 - at, kNew);
    at += kNew.size();
  }
  ASSERT_NE(today, old_form);
  const auto before = Convert(old_form, "7545915.gpx", SourceType::kGpx);
  const auto after = Convert(today, "7545915.gpx", SourceType::kGpx);
  ASSERT_EQ(after.load_error, "");
  EXPECT_EQ(after.result.status, ConversionResult::Status::kFinished) << after.result.message.text;
  ASSERT_EQ(after.statements.size(), 2u);
  EXPECT_EQ(after.statements, before.statements);
}

// opencaching.pl (and .nl, .us, .ro, opencache.uk) link the cache by its
// code: the number and the link come from what the waypoint carries.
TEST(TodaysFiles, OpencachingLinkWithoutCacheId) {
  const std::string file =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<gpx version=\"1.0\">\n"
      "  <url>https://opencaching.pl/</url>\n  <time>2025-03-01T10:00:00Z</time>\n"
      "  <wpt lat=\"50.05431\" lon=\"19.93562\">\n    <time>2019-05-04T00:00:00Z</time>\n"
      "    <name>OP9A1B</name>\n"
      "    <url>https://opencaching.pl/viewcache.php?wp=OP9A1B</url>\n"
      "    <urlname>Pod Kopcem</urlname>\n    <type>Multi</type>\n"
      "    <container>Small</container>\n  </wpt>\n</gpx>\n";
  const auto run = Convert(file, "Krakow.gpx", SourceType::kGpx);
  ASSERT_EQ(run.statements.size(), 2u) << run.result.message.text;
  EXPECT_EQ(run.statements[0].substr(kIndex.size()),
            "'2216739', '6448462', 22491609, 'OP9A1B', 'Pod Kopcem', '2')");
  EXPECT_EQ(run.statements[1], kGeo10 +
                                   "'OP9A1B', '50,032586', '19,561372', 'Pod Kopcem', 'Multi', "
                                   "'Small', '04.05.2019', "
                                   "'https://opencaching.pl/viewcache.php?wp=OP9A1B', 'N', 'E')");
}

// Number and link of an O-dialect waypoint: "cacheid=" as ever; else what the
// waypoint carries, when its link is on an Opencaching host or it has none.
TEST(TodaysFiles, OpencachingNumberAndLinkCases) {
  const std::string gs = "<groundspeak:cache id=\"4711\" available=\"True\">";
  struct Case {
    std::string inner;
    std::string number, link;
  } cases[] = {
      {"<url>https://www.opencaching.nl/viewcache.php?wp=OB1A2B&amp;x=1</url>", "OB1A2B",
       "https://www.opencaching.nl/viewcache.php?wp=OB1A2B&x=1"},
      {"<url>https://opencache.uk/viewcache.php?wp=OK0123</url>" + gs, "4711",
       "https://opencache.uk/viewcache.php?wp=OK0123"},
      {gs, "4711", "http://www.opencaching.de/viewcache.php?cacheid=4711"},
      {"<url>https://opencaching.us/viewcache.php?cacheid=321</url>", "321",
       "http://www.opencaching.de/viewcache.php?cacheid=321"},
      // A geocaching.com waypoint converted as an Opencaching one: as before.
      {"<url>https://coord.info/GC12AB</url>" + gs, "",
       "http://www.opencaching.de/viewcache.php?cacheid="},
      {"<url>https://opencaching.ro/viewcache.php</url>", "",
       "https://opencaching.ro/viewcache.php"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inner);
    const std::string file = "<?xml?><gpx><time>t</time>\n<wpt lat=\"1.5\" lon=\"1.5\">" + c.inner +
                             "<urlname>N</urlname></wpt>\n</gpx>";
    const auto run = Convert(file, "o.gpx", SourceType::kGpx, "13.12.2024", "o");
    ASSERT_EQ(run.statements.size(), 2u);
    EXPECT_NE(run.statements[0].find("22491609, '" + c.number + "', 'N'"), std::string::npos)
        << run.statements[0];
    EXPECT_NE(run.statements[1].find("VALUES ('" + c.number + "', "), std::string::npos)
        << run.statements[1];
    EXPECT_NE(run.statements[1].find("'" + c.link + "', 'N', 'E')"), std::string::npos)
        << run.statements[1];
  }
}

// A GSAK export with a "smart name" in "<name>" keeps the code in
// "gsak:Code": the link names the code.
TEST(TodaysFiles, SmartNameLinksTheGsakCode) {
  if (!std::filesystem::exists(Fixture("liptov_gpx.gpx"))) GTEST_SKIP() << "fixtures not found";
  const auto run = Convert(ReadFixture("liptov_gpx.gpx"), "liptov_gpx.gpx", SourceType::kGpx);
  ASSERT_EQ(run.statements.size(), 14u);
  EXPECT_EQ(run.statements[1],
            kGeo9 +
                "'0', '49,015550', '19,337570', '\"Medvedi\" chodnik nad Pavcinkou by jhajko', "
                "'Multi-cache', '02.01.2012', "
                "'http://www.geocaching.com/seek/cache_details.aspx?wp=GC3A5N1&Submit6=Find', "
                "'N', 'E')");
}

}  // namespace
}  // namespace travoxa

namespace travoxa {
namespace {

// One waypoint of a file whose header names no listing site.
std::string Waypoint(const std::string& inner) {
  return "<wpt lat=\"1.5\" lon=\"1.5\">" + inner + "</wpt>\n";
}

TEST(DialectDecision, ByTheFilesOwnEvidence) {
  const std::string gs = "<groundspeak:cache id=\"1\">";
  struct Case {
    const char* what;
    std::string waypoints;
    std::optional<GpxDialect> dialect;
    DialectBasis basis;
  } cases[] = {
      {"coord.info", Waypoint("<name>GC1</name><url>https://coord.info/GC1</url>"), GpxDialect::kG,
       DialectBasis::kEvidence},
      {"geocaching.com without www", Waypoint("<url>https://geocaching.com/geocache/GC1</url>"),
       GpxDialect::kG, DialectBasis::kEvidence},
      {"GC code with the groundspeak extension", Waypoint("<name>GC12AB</name>" + gs),
       GpxDialect::kG, DialectBasis::kEvidence},
      {"GC code alone is no evidence", Waypoint("<name>GC12AB</name>"), std::nullopt,
       DialectBasis::kUnknown},
      {"opencaching.pl", Waypoint("<url>https://opencaching.pl/viewcache.php?wp=OP1</url>"),
       GpxDialect::kO, DialectBasis::kEvidence},
      {"opencache.uk in capitals", Waypoint("<url>HTTPS://WWW.OPENCACHE.UK/x</url>"),
       GpxDialect::kO, DialectBasis::kEvidence},
      {"opencaching.us, .ro, .nl",
       Waypoint("<url>http://www.opencaching.us/a</url>") +
           Waypoint("<url>https://opencaching.ro/a</url>") +
           Waypoint("<url>https://www.opencaching.nl/a</url>"),
       GpxDialect::kO, DialectBasis::kEvidence},
      {"OU code without a link", Waypoint("<name>OU0A1B</name>"), GpxDialect::kO,
       DialectBasis::kEvidence},
      {"a look-alike host is no evidence",
       Waypoint("<url>https://notgeocaching.com/x</url><name>X1</name>"), std::nullopt,
       DialectBasis::kUnknown},
      {"both sites", Waypoint("<url>https://coord.info/GC1</url>") + Waypoint("<name>OC1A</name>"),
       std::nullopt, DialectBasis::kMixed},
      {"an additional waypoint's code counts not",
       Waypoint("<url>https://coord.info/GC1</url>") +
           Waypoint("<name>OB1234</name><type>Waypoint|Parking Area</type>"),
       GpxDialect::kG, DialectBasis::kEvidence},
      {"the link outweighs the code",
       Waypoint("<name>OK1234</name><url>https://coord.info/GC1</url>"), GpxDialect::kG,
       DialectBasis::kEvidence},
      {"nothing", Waypoint("<name>X1</name>"), std::nullopt, DialectBasis::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = "<?xml version=\"1.0\"?>\n<gpx>\n<url>http://www.example.org</url>\n" +
                             c.waypoints + "</gpx>\n";
    const LoadedSource s = PrepareSource(file, "x.gpx", SourceType::kGpx);
    EXPECT_EQ(s.dialect_letter, "e");
    EXPECT_EQ(s.gpx_dialect.dialect, c.dialect);
    EXPECT_EQ(s.gpx_dialect.basis, c.basis);
    EXPECT_EQ(s.template_name, c.dialect == GpxDialect::kG ? "\\travoxa.adr" : "\\travoxa1.adr");
    EXPECT_EQ(ConversionLetter(s),
              c.dialect ? std::string(LetterOf(*c.dialect)) : std::string("e"));
  }
}

// A letter g, G or o decides as it did, whatever the waypoints show.
TEST(DialectDecision, LetterDecidesAlone) {
  const std::string file = "<?xml?><gpx><url>http://www.opencaching.de</url>" +
                           Waypoint("<url>https://coord.info/GC1</url>") + "</gpx>";
  const LoadedSource s = PrepareSource(file, "x.gpx", SourceType::kGpx);
  EXPECT_EQ(s.dialect_letter, "o");
  EXPECT_EQ(s.gpx_dialect.dialect, GpxDialect::kO);
  EXPECT_EQ(s.gpx_dialect.basis, DialectBasis::kLetter);
  EXPECT_EQ(ConversionLetter(s), "o");
}

TEST(SourceKinds, ByTheFileName) {
  EXPECT_EQ(SourceTypeOfFileName("Tour.Nord.GPX"), SourceType::kGpx);
  EXPECT_EQ(SourceTypeOfFileName("/x.db/GC-Liste.Db"), SourceType::kTextDatabase);
  EXPECT_EQ(SourceTypeOfFileName("C:\\x.gpx\\liste.txt"), std::nullopt);
  EXPECT_EQ(SourceTypeOfFileName("gpx"), std::nullopt);
  EXPECT_EQ(SourceTypeOfFileName("1234567_Harz.ZIP"), SourceType::kGpx);
  EXPECT_EQ(FileExtensionOf(SourceType::kGpx), ".gpx");
  EXPECT_EQ(FileExtensionOf(SourceType::kTextDatabase), ".db");
}

TEST(DialectDecision, CodesAndHosts) {
  EXPECT_TRUE(IsListingCode("GC3A5N1"));
  EXPECT_TRUE(IsListingCode("OP9A1B"));
  EXPECT_FALSE(IsListingCode("3A5N1 \"Medvedi\" chodnik nad Pavcink"));
  EXPECT_FALSE(IsListingCode("Q13A5N1"));
  EXPECT_FALSE(IsListingCode("GC"));
  EXPECT_FALSE(IsListingCode("GC 1"));
  EXPECT_EQ(HttpHost(" https://www.Opencaching.PL/viewcache.php?wp=OP1"), "www.opencaching.pl");
  EXPECT_EQ(HttpHost("http://coord.info"), "coord.info");
  EXPECT_EQ(HttpHost("www.opencaching.de"), std::nullopt);
  EXPECT_EQ(HttpHost("https://"), std::nullopt);
  EXPECT_TRUE(IsOpencachingHost("opencache.uk"));
  EXPECT_FALSE(IsOpencachingHost("opencaching.de.example.org"));
  EXPECT_TRUE(IsGeocachingHost("www.geocaching.com"));
}

}  // namespace
}  // namespace travoxa
