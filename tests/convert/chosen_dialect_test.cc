// A dialect the user chose for a GPX file (the window's question, --dialect):
// a waypoint carrying none of its markers is skipped with its reason; every
// other waypoint converts exactly as without the choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/dialect.h"
#include "convert/driver.h"
#include "driver_support.h"

namespace travoxa {
namespace {

struct Chosen {
  std::vector<std::string> statements;
  ConversionResult result;
};

// Converts `waypoints` in a file whose header names no site as `letter`,
// chosen by the user or not.
Chosen ConvertAs(const std::string& letter, bool chosen,
                 const std::vector<std::string>& waypoints) {
  std::string file = "<?xml version=\"1.0\"?>\n<gpx>\n  <time>x</time>\n  ";
  for (const std::string& w : waypoints) file += w + "\n  ";
  file += "</gpx>\n";
  const LoadedSource source = PrepareSource(file, "a.gpx", SourceType::kGpx);
  ConversionInput input;
  input.source_text = source.text;
  input.dialect_letter = letter;
  input.dialect_chosen = chosen;
  input.waypoint_count = source.waypoint_count.value_or(0);
  ConversionSettings settings;
  settings.today = "13.12.2024";
  test_support::RecordingSink sink;
  WaypointSlots slots;
  Chosen out;
  out.result = RunConversion(input, settings, slots, sink);
  out.statements = sink.statements;
  return out;
}

std::string Wpt(const std::string& inner, const std::string& lat = "52.5") {
  return "<wpt lat=\"" + lat + "\" lon=\"13.25\"><time>2008-06-15T00:00:00Z</time>" + inner +
         "</wpt>";
}

TEST(ChosenDialect, WaypointsWithoutTheChosenDialectsMarkersAreSkipped) {
  struct Case {
    const char* what;
    const char* letter;
    std::string waypoint;
    bool skipped;
  };
  const std::vector<Case> cases = {
      // Opencaching chosen: a number, a link or a code of Opencaching keeps it.
      {"O: cacheid= link", "o",
       Wpt("<name>OC1234</name><url>http://www.opencaching.de/viewcache.php?cacheid=151234</url>"
           "<urlname>Felsenweg</urlname><type>Traditional Cache</type>"),
       false},
      {"O: opencaching.pl link by code", "o",
       Wpt("<name>OP9A1B</name><url>https://opencaching.pl/viewcache.php?wp=OP9A1B</url>"
           "<urlname>Pod Kopcem</urlname><type>Multi</type>"),
       false},
      {"O: groundspeak:cache id, no link", "o",
       Wpt("<name>OP0C7E</name><urlname>Zagadka</urlname><groundspeak:cache id=\"71234\">"
           "</groundspeak:cache>"),
       false},
      {"O: Opencaching code only (empty number, as without the choice)", "o",
       Wpt("<name>OC5952</name><urlname>Rock</urlname>"), false},
      {"O: Opencaching link without a number", "o",
       Wpt("<name>X</name><url>https://www.opencaching.de/</url><urlname>Ohne</urlname>"), false},
      {"O: cacheid= without digits", "o", Wpt("<name>X</name><desc>cacheid=</desc>"), false},
      // A file of another site as Opencaching: nothing gives a number.
      {"O: pocket query waypoint", "o",
       Wpt("<name>GC1A2B3</name><url>http://www.geocaching.com/seek/cache_details.aspx?wp="
           "GC1A2B3</url><urlname>Am Teich</urlname><type>Geocache|Traditional Cache</type>"
           "<groundspeak:cache id=\"12345\"></groundspeak:cache>"),
       true},
      {"O: coord.info link", "o",
       Wpt("<name>GC9ZK4T</name><url>https://coord.info/GC9ZK4T</url><urlname>Emoji</urlname>"),
       true},
      {"O: a plain GPS waypoint", "o", Wpt("<name>Parkplatz</name>"), true},
      {"O: nothing at all", "o", Wpt(""), true},
      // Geocaching chosen: a name or a code keeps it, as GSAK and plain GPS
      // files are converted.
      {"G: pocket query waypoint", "g",
       Wpt("<name>GC1A2B3</name><urlname>Am Teich</urlname><type>Geocache|Traditional Cache"
           "</type>"),
       false},
      {"G: code only", "g", Wpt("<name>X1</name>"), false},
      {"G: name from <desc> only", "g", Wpt("<desc>Am Teich by Jemand</desc>"), false},
      {"G: GSAK smart name, code in the link", "g",
       Wpt("<name>3A5N1 x</name><url>https://coord.info/GC3A5N1</url>"), false},
      {"G: Opencaching waypoint", "g",
       Wpt("<name>OC1234</name><url>http://www.opencaching.de/viewcache.php?cacheid=151234</url>"
           "<urlname>Felsenweg</urlname>"),
       false},
      {"G: neither name nor code", "g",
       Wpt("<url>http://www.geocaching.com/seek/cache_details.aspx?guid=0</url>"), true},
      {"G: empty name and code elements", "g", Wpt("<name></name><urlname></urlname>"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Chosen unchosen = ConvertAs(c.letter, false, {c.waypoint});
    const Chosen chosen = ConvertAs(c.letter, true, {c.waypoint});
    // Without the choice (the file's own letter) nothing changes.
    EXPECT_EQ(unchosen.result.skipped, 0);
    EXPECT_EQ(unchosen.result.not_of_dialect, 0);
    ASSERT_EQ(unchosen.statements.size(), 2u);
    if (!c.skipped) {
      EXPECT_EQ(chosen.statements, unchosen.statements);
      EXPECT_EQ(chosen.result.status, ConversionResult::Status::kFinished);
      EXPECT_EQ(chosen.result.not_executed, 0);
      EXPECT_EQ(chosen.result.message.text, kSuccessMessage);
      continue;
    }
    EXPECT_TRUE(chosen.statements.empty());
    EXPECT_EQ(chosen.result.status, ConversionResult::Status::kNothingConverted);
    EXPECT_EQ(chosen.result.no_rows, ConversionResult::NoRows::kEverySkipped);
    EXPECT_EQ(chosen.result.skipped, 1);
    EXPECT_EQ(chosen.result.not_of_dialect, 1);
    const GpxDialect dialect = *GpxDialectOfLetter(c.letter);
    EXPECT_NE(chosen.result.first_error.find(LacksDialectMarkersProblem(dialect)),
              std::string::npos)
        << chosen.result.first_error;
    EXPECT_EQ(chosen.result.first_error.rfind("Wegpunkt 1", 0), 0u) << chosen.result.first_error;
  }
}

// A file of both sites as Opencaching: its Opencaching waypoints are written,
// the others counted and the first named; a waypoint that cannot be placed
// keeps its own reason.
TEST(ChosenDialect, MixedFileWritesTheChosenDialectsWaypoints) {
  const std::string oc =
      Wpt("<name>OC1234</name><url>http://www.opencaching.de/viewcache.php?cacheid=151234</url>"
          "<urlname>Felsenweg</urlname>");
  const std::string gc =
      Wpt("<name>GC1A2B3</name><url>http://www.geocaching.com/seek/cache_details.aspx?wp=GC1A2B3"
          "</url><urlname>Am Teich</urlname>");
  const std::string oc_bad_latitude =
      Wpt("<name>OC2</name><url>http://www.opencaching.de/viewcache.php?cacheid=2</url>", "abc");
  const Chosen run = ConvertAs("o", true, {oc, gc, oc, oc_bad_latitude, gc});
  EXPECT_EQ(run.result.status, ConversionResult::Status::kFinished);
  EXPECT_EQ(run.statements.size(), 4u);
  EXPECT_EQ(run.result.skipped, 3);
  EXPECT_EQ(run.result.not_of_dialect, 2);
  EXPECT_EQ(run.result.not_executed, 6);
  EXPECT_EQ(run.result.message.kind, MessageKind::kWarning);
  EXPECT_EQ(run.result.first_error,
            "Wegpunkt 2 (GC1A2B3): " + std::string(LacksDialectMarkersProblem(GpxDialect::kO)));
  // The written rows are those of the Opencaching waypoints alone.
  EXPECT_EQ(run.statements, ConvertAs("o", false, {oc, oc}).statements);
}

}  // namespace
}  // namespace travoxa
