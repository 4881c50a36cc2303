/*
 * Drives whole conversions through RunConversion and checks the SQL statements handed to the sink,
 * the end message, the progress positions and the working texts shown. Most tests go through
 * test_support::Convert, which loads the bytes with PrepareSource, takes the dialect from the
 * source unless one is given and records every statement. The cases cover the G and O GPX
 * dialects, the line-based text database, running numbers, trimming of the text before the first
 * waypoint, refused statements and a cancel request between waypoints. A few tests build
 * ConversionInput by hand to set fields that Convert does not expose, such as first_number or the
 * cancelled callback.
 */
#include "convert/driver.h"

#include <gtest/gtest.h>

#include "convert/number_text.h"
#include "driver_support.h"

namespace travoxa {
namespace {

using test_support::kGeo10;
using test_support::kGeo9;
using test_support::kIndex;

using test_support::Convert;

// A G-dialect waypoint with only a time, a name (the code), a urlname and a type. It has no desc,
// url or container, and every waypoint shares the time 2008-06-15.
std::string GWaypoint(const std::string& name, const std::string& code,
                      const std::string& lat = "52.5", const std::string& lon = "13.25",
                      const std::string& type = "Geocache|Traditional Cache") {
  // Without a trailing indent, since GFile adds "\n  " after each waypoint.
  return "<wpt lat=\"" + lat + "\" lon=\"" + lon +
         "\">\n    <time>2008-06-15T00:00:00Z</time>\n    <name>" + code +
         "</name>\n    <urlname>" + name + "</urlname>\n    <type>" + type + "</type>\n  </wpt>";
}

// Wraps waypoints in a geocaching header whose time is the placeholder "x". The waypoints are
// separated and followed by "\n  ".
std::string GFile(const std::vector<std::string>& waypoints) {
  std::string s =
      "<?xml version=\"1.0\"?>\n<gpx>\n  <url>http://www.geocaching.com</url>\n  <time>x</time>\n "
      " ";
  for (const auto& w : waypoints) s += w + "\n  ";
  return s + "</gpx>\n";
}

TEST(Driver, GDialectWorkedExample) {
  // No today or dialect is given, so Convert's default date applies and the dialect is read from
  // the geocaching URL in the header.
  const auto run = Convert(GFile({GWaypoint("Am Teich", "GC1A2B3")}), "a.gpx", SourceType::kGpx);
  ASSERT_EQ(run.error, "");
  ASSERT_EQ(run.statements.size(), 2u);
  // The G dialect writes the running number as the Kennung, '0' for the first waypoint. A
  // Traditional Cache ends the index row with '1'.
  EXPECT_EQ(run.statements[0], kIndex + "'1473332', '6883330', 22491609, '0', 'Am Teich', '1')");
  // The date comes from the waypoint's time in day.month.year order. The link is built from the
  // code in <name>.
  EXPECT_EQ(
      run.statements[1],
      kGeo9 +
          "'0', '52,3', '13,15', 'Am Teich', 'Traditional Cache', '15.06.2008', "
          "'http://www.geocaching.com/seek/cache_details.aspx?wp=GC1A2B3&Submit6=Find', 'N', 'E')");
  // The success text and the information kind are given only when every row was handed over.
  EXPECT_EQ(run.result.message.text, "Umwandeln erfolgreich beendet!");
  EXPECT_EQ(run.result.message.kind, MessageKind::kInformation);
}

TEST(Driver, GDialectRunningNumbersProgressAndWorkingText) {
  // Today is set to 01.06.2008, two weeks before the waypoints' date of 15.06.2008. The index rows
  // then end with '11', not the '1' of the worked example.
  const auto run =
      Convert(GFile({GWaypoint("A", "GC1"), GWaypoint("B", "GC2"), GWaypoint("C", "GC3")}), "a.gpx",
              SourceType::kGpx, "01.06.2008");
  ASSERT_EQ(run.statements.size(), 6u);
  // The running numbers go 0, 1, 2 across the three waypoints, so B gets '1' and C gets '2'.
  EXPECT_NE(run.statements[2].find("'1', 'B', '11')"), std::string::npos) << run.statements[2];
  EXPECT_NE(run.statements[4].find("'2', 'C', '11')"), std::string::npos) << run.statements[4];
  // The progress sequence that the other tests compare against.
  EXPECT_EQ(run.positions, (std::vector<std::int32_t>{0, 1, 2, 0}));
  // Trimmed to the first "<wpt"; then "/wpt>" and one separator stay in front.
  ASSERT_EQ(run.panes.size(), 5u);
  EXPECT_EQ(run.panes[0].substr(0, 5), "<wpt ");
  EXPECT_EQ(run.panes[1].substr(0, 14), "/wpt>\n  <wpt l");
  EXPECT_EQ(run.panes[2].substr(0, 14), "/wpt>\n  <wpt l");
  // After the last waypoint only the end of the file is left.
  EXPECT_EQ(run.panes[3], "/wpt>\n  </gpx>\n");
  EXPECT_EQ(run.panes[4], "");
}

// The files of one ZIP file go into one book: the running number goes on
// from the number given, also in the name of a skipped waypoint.
TEST(Driver, GDialectRunningNumbersStartAtTheFirstNumber) {
  const LoadedSource source = PrepareSource(
      GFile({GWaypoint("A", "PK1"), GWaypoint("B", "PK2", "abc")}), "a-wpts.gpx", SourceType::kGpx);
  ConversionInput input;
  input.source_text = source.text;
  input.dialect_letter = source.dialect_letter;
  // The dereference relies on PrepareSource having set a waypoint count for a GPX source.
  input.waypoint_count = *source.waypoint_count;
  // The running numbers start at 7, so A gets '7' and the skipped B gets 8, which is reported as
  // "Wegpunkt 9".
  input.first_number = 7;
  WaypointSlots slots;
  test_support::RecordingSink sink;
  const ConversionResult result = RunConversion(input, {}, slots, sink);
  ASSERT_EQ(sink.statements.size(), 2u);
  EXPECT_NE(sink.statements[0].find("'7', 'A', "), std::string::npos) << sink.statements[0];
  // rfind(..., 0) finds the text only at position 0, so this checks that first_error starts with
  // the label.
  EXPECT_EQ(result.first_error.rfind("Wegpunkt 9 (PK2): ", 0), 0u) << result.first_error;
}

TEST(Driver, GDialectFieldRules) {
  // Each case is a single waypoint checked for one piece of each of its two statements, not the
  // whole statements.
  struct Case {
    std::string waypoint;
    std::string expected_index;  // a piece of the _INDEXDATA statement
    std::string expected_geo;    // a piece of the geocaching statement
  } cases[] = {
      // Empty urlname: the name comes from desc; apostrophes are removed.
      {"<wpt lat=\"52.5\" lon=\"13.25\"><name>GC1</name><urlname></urlname><desc>Rock'n'Roll</desc>"
       "<type>Geocache|Multi-cache</type></wpt>",
       "'0', 'RocknRoll', '2')", "'RocknRoll', 'Multi-cache'"},
      // A short type content gives "Traditional Cache".
      {"<wpt lat=\"52.5\" "
       "lon=\"13.25\"><name>GC1</name><urlname>X</urlname><type>Geocache</type></wpt>",
       "'X', '1')", "'X', 'Traditional Cache'"},
      // lon before lat, whole-number coordinates.
      {"<wpt lon=\"7\" lat=\"52\"><name>GC1</name><urlname>X</urlname></wpt>",
       "VALUES ('778364', '6792516'", "'52', '7', 'X'"},
      {"<wpt lat=\"-33.5\" lon=\"-70.25\"><urlname>X</urlname></wpt>",
       "VALUES ('-7811443', '-3957426'", "'-33,3', '-70,15', 'X'"},
      // CDATA name: the closing marker goes too.
      {"<wpt lat=\"52.5\" lon=\"13.25\"><urlname><![CDATA[Am Teich]]></urlname></wpt>",
       "'Am Teich'", "'Am Teich'"},
  };
  // Each waypoint goes into its own file, so the running number is always '0'.
  for (const auto& c : cases) {
    const auto run = Convert(GFile({c.waypoint}), "a.gpx", SourceType::kGpx);
    ASSERT_EQ(run.error, "") << c.waypoint;
    ASSERT_EQ(run.statements.size(), 2u) << c.waypoint;
    EXPECT_NE(run.statements[0].find(c.expected_index), std::string::npos) << run.statements[0];
    EXPECT_NE(run.statements[1].find(c.expected_geo), std::string::npos) << run.statements[1];
  }
}

TEST(Driver, GDialectTextBeforeTheDeclaration) {
  // A three-byte UTF-8 byte order mark comes before the declaration. The first pane must still
  // start at the first waypoint.
  const auto run = Convert("\xEF\xBB\xBF" + GFile({GWaypoint("A", "GC1"), GWaypoint("B", "GC2")}),
                           "a.gpx", SourceType::kGpx);
  ASSERT_EQ(run.statements.size(), 4u);
  EXPECT_EQ(run.panes[0].substr(0, 5), "<wpt ");
  // The second waypoint still gets the running number '1', so the bytes in front do not shift the
  // count.
  EXPECT_NE(run.statements[2].find("'1', 'B', '1')"), std::string::npos);
}

// Removing the first line, the declaration, leaves the text untrimmed. The first pane then starts
// at "<gpx>", not at the first waypoint.
TEST(Driver, GDialectWithoutDeclarationTrimsNothing) {
  std::string file = GFile({GWaypoint("A", "GC1")});
  file.erase(0, file.find('\n') + 1);
  const auto run = Convert(file, "a.gpx", SourceType::kGpx);
  ASSERT_EQ(run.statements.size(), 2u);
  EXPECT_EQ(run.panes[0].substr(0, 5), "<gpx>");
}

// Two waypoints directly next to each other, with no header URL. The dialect has to be given as
// "g".
TEST(Driver, WaypointsWithoutSeparator) {
  const std::string w1 = "<wpt lat=\"1.5\" lon=\"1.5\"><urlname>A</urlname></wpt>";
  const std::string w2 = "<wpt lat=\"2.5\" lon=\"2.5\"><urlname>B</urlname></wpt>";
  const auto run =
      Convert("<?xml?>" + w1 + w2 + "</gpx>", "a.gpx", SourceType::kGpx, "13.12.2024", "g");
  ASSERT_EQ(run.statements.size(), 4u);
  ASSERT_EQ(run.panes.size(), 4u);
  // After the first waypoint the pane keeps "/wpt>" and goes straight on to the second waypoint.
  EXPECT_EQ(run.panes[1], "/wpt>" + w2 + "</gpx>");
  EXPECT_EQ(run.panes[2], "/wpt></gpx>");
}

TEST(Driver, LoopEndsWhenNoWaypointRemains) {
  // Five "<wpt" counted, two waypoints: the loop stops after the second.
  const std::string file =
      GFile({GWaypoint("A", "GC1"), GWaypoint("B", "GC2")}) + "<wptx/><wptx/><wptx/>";
  // The extra "<wptx/>" markers raise the count to five, but no waypoint is found after the second
  // real one.
  const auto run = Convert(file, "a.gpx", SourceType::kGpx);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.statements.size(), 4u);
  // The progress sequence is the same as for the three-waypoint run, although the count here is
  // five.
  EXPECT_EQ(run.positions, (std::vector<std::int32_t>{0, 1, 2, 0}));
}

TEST(Driver, LoopEndsOnASingleBlank) {
  // O-dialect: the header up to "</time>" is trimmed (with the only "<wpt ")
  // and the cleaning left one blank.
  const auto run = Convert("<?xml?><wpt </time><type>Geocache</type>", "x.gpx", SourceType::kGpx,
                           "13.12.2024", "o");
  // A run that finds no waypoint still ends without a ConversionError.
  EXPECT_EQ(run.error, "");
  EXPECT_TRUE(run.statements.empty());
  // Only the start and end positions are reported, since no waypoint was converted.
  EXPECT_EQ(run.positions, (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(run.panes.front(), " ");
  // No row handed over: an error, not a success.
  EXPECT_EQ(run.result.status, ConversionResult::Status::kNothingConverted);
  EXPECT_EQ(run.result.no_rows, ConversionResult::NoRows::kNoWaypointFound);
  EXPECT_EQ(run.result.message.kind, MessageKind::kError);
}

TEST(Driver, ODialectWithHeaderElementsAfterTime) {
  // The first waypoint has only "<groundspeak:container>", and its urlname contains apostrophes.
  const std::string wpt1 =
      "<wpt lat=\"48.85968\" lon=\"9.18740\">\n    <time>2008-01-09T00:00:00Z</time>\n    "
      "<name>OC5952</name>\n"
      "    <url>http://www.opencaching.de/viewcache.php?cacheid=125931</url>\n    "
      "<urlname>Rock'n'Roll</urlname>\n"
      "    <type>Geocache|Traditional Cache</type>\n    "
      "<groundspeak:container>Small</groundspeak:container>\n  </wpt>";
  // The second waypoint uses a plain <container> and the short type "Multi".
  const std::string wpt2 =
      "<wpt lat=\"48.1\" lon=\"9.1\">\n    <time>2009-02-03T00:00:00Z</time>\n    "
      "<name>OC1</name>\n"
      "    <url>http://www.opencaching.de/viewcache.php?cacheid=77</url>\n    "
      "<urlname>Zwei</urlname>\n"
      "    <type>Multi</type>\n    <container>Regular</container>\n  </wpt>";
  // The header goes on after "</time>" with keywords and bounds. Those lines must end up neither
  // in a waypoint nor as a waypoint.
  const std::string file =
      "<?xml version=\"1.0\"?>\n<gpx>\n  <url>http://www.opencaching.de</url>\n"
      "  <time>2011-01-01</time>\n  <keywords>a, b</keywords>\n  <bounds minlat=\"1\" "
      "minlon=\"2\"/>\n  " +
      wpt1 + "\n  " + wpt2 + "\n</gpx>\n";
  // No dialect is given; it is read from the opencaching URL.
  const auto run = Convert(file, "oc.gpx", SourceType::kGpx);
  ASSERT_EQ(run.error, "");
  ASSERT_EQ(run.statements.size(), 4u);
  // In the O dialect the Kennung is the cacheid number from the waypoint's own URL. The
  // apostrophes in the name are replaced by another byte, not removed as in the G dialect.
  EXPECT_EQ(run.statements[0],
            kIndex + "'1021592', '6244090', 22491609, '125931', 'Rock\xB4n\xB4Roll', '1')");
  // Each waypoint's container comes from its own text: the first one has only
  // "<groundspeak:container>", the second one "<container>".
  EXPECT_EQ(run.statements[1],
            kGeo10 +
                "'125931', '48,515808', '9,11244', 'Rock\xB4n\xB4Roll', 'Traditional Cache', "
                "'Small', '09.01.2008', 'http://www.opencaching.de/viewcache.php?cacheid=125931', "
                "'N', 'E')");
  // The second waypoint's Kennung and name come from its own lines. Its type "Multi" ends the
  // index row with '2'.
  EXPECT_NE(run.statements[2].find("'77', 'Zwei', '2')"), std::string::npos) << run.statements[2];
  // The type is written as given, and the container is taken from the second waypoint's own text.
  EXPECT_NE(run.statements[3].find("'Zwei', 'Multi', 'Regular', '03.02.2009', "
                                   "'http://www.opencaching.de/viewcache.php?cacheid=77'"),
            std::string::npos)
      << run.statements[3];
}

TEST(Driver, ODialectNumberIsTheRunOfDigits) {
  // Each case is a URL and the number the conversion should take from it.
  struct Case {
    std::string url;
    std::string number;
  } cases[] = {
      {"http://www.opencaching.de/viewcache.php?cacheid=12345</url>", "12345"},
      {"http://www.opencaching.de/viewcache.php?cacheid=1234567&x=1", "1234567"},
      {"http://www.opencaching.de/viewcache.php?cacheid=</url>", ""},
  };
  for (const auto& c : cases) {
    // The "</time>" right after the declaration is the end of the header, so the waypoint after it
    // stays in the text.
    const std::string file = "<?xml?><time>t</time>\n<wpt lat=\"1.5\" lon=\"1.5\"><url>" + c.url +
                             "</url><urlname>N</urlname></wpt>";
    const auto run = Convert(file, "o.gpx", SourceType::kGpx, "13.12.2024", "o");
    ASSERT_EQ(run.statements.size(), 2u) << c.url;
    // The same number appears as the Kennung and at the end of the link. With an empty number,
    // both are empty.
    EXPECT_NE(run.statements[0].find("22491609, '" + c.number + "', 'N'"), std::string::npos)
        << run.statements[0];
    EXPECT_NE(run.statements[1].find("cacheid=" + c.number + "', "), std::string::npos)
        << run.statements[1];
  }
}

TEST(Driver, UnknownDialectDoesNothingButSaysSo) {
  const auto run =
      Convert("<?xml?><url>http://www.example.org</url><wpt lat=\"1\" lon=\"1\"></wpt>", "x.gpx",
              SourceType::kGpx);
  EXPECT_EQ(run.result.status, ConversionResult::Status::kUnknownDialect);
  EXPECT_TRUE(run.statements.empty());
  EXPECT_EQ(run.result.message.text,
            "Unbekannte Art der GPX-Datei: Kennbuchstabe \"e\" (erwartet \"g\", \"G\" oder \"o\"). "
            "Bitte die Art der Datei w\xE4hlen.");
  // The user may choose the dialect.
  EXPECT_EQ(Convert("<?xml?><url>http://www.example.org</url><wpt lat=\"1.5\" lon=\"1.5\"></wpt>",
                    "x.gpx", SourceType::kGpx, "13.12.2024", "g")
                .statements.size(),
            2u);
}

TEST(Driver, RefusedStatementsAreCountedAndReported) {
  // Statements 1 and 2 (0-based) are refused: the geocaching row of A and the index row of B.
  const auto run = Convert(GFile({GWaypoint("A", "GC1"), GWaypoint("B", "GC2")}), "a.gpx",
                           SourceType::kGpx, "13.12.2024", "", {1, 2});
  EXPECT_EQ(run.statements.size(), 4u);
  EXPECT_EQ(run.result.not_executed, 2);
  EXPECT_EQ(run.result.message.kind, MessageKind::kWarning);
  // The message counts 2 of all 4 statements and quotes the sink's text for the first refusal,
  // "refused 1".
  EXPECT_EQ(run.result.message.text,
            "Umwandeln beendet, aber 2 von 4 Datens\xE4tzen wurden nicht geschrieben. Erster "
            "Fehler: refused 1");
}

TEST(Driver, TextDatabaseWorkedExample) {
  // One line ending in CR LF. The number 4711 becomes the Kennung, and the ten-column geocaching
  // form is used.
  const auto run = Convert(
      "4711 \"Am Teich\" 2008 06 15 52.5 13.25 \"Traditional Cache\" \"Regular\" GC1A2B3 "
      "\"rest\"\r\n",
      "GC-Liste.db", SourceType::kTextDatabase);
  ASSERT_EQ(run.statements.size(), 2u);
  EXPECT_EQ(run.statements[0], kIndex + "'1473332', '6883330', 22491609, '4711', 'Am Teich', '1')");
  // Type and container keep their quotation marks. The code GC1A2B3 is put into the link.
  EXPECT_EQ(
      run.statements[1],
      kGeo10 +
          "'4711', '52,3', '13,15', 'Am Teich', '\"Traditional Cache\"', '\"Regular\"', "
          "'15.06.2008', "
          "'http://www.geocaching.com/seek/cache_details.aspx?wp=GC1A2B3&Submit6=Find', 'N', 'E')");
}

// Each case lists the Kennungen expected, in order, from the index rows.
TEST(Driver, TextDatabaseLines) {
  const std::string l1 = "1 \"Eins\" 2008 06 15 52.5 13.25 \"normaler Cache\" \"Micro\" OC1 \"r\"";
  const std::string l2 = "2 \"Zwei\" 2008 06 15 52.5 13.25 \"Multicache\" \"Small\" OC2 \"r\"";
  const std::string same =
      "2 \"Zwei bis\" 2008 06 15 52.5 13.25 \"Multicache\" \"Small\" OC2 \"r\"";
  struct Case {
    std::string text;
    std::vector<std::string> kennungen;  // the numbers that got rows, in order
  } cases[] = {
      {l1 + "\n" + l2 + "\n", {"1", "2"}},
      {l1 + "\n" + l2, {"1", "2"}},
      {l1 + "\n\n" + l2 + "\n", {"1", "2"}},  // empty lines are skipped
      {l1 + "\r\n" + l2 + "\r\n\r\n", {"1", "2"}},
      {l1 + "\n" + l2 + "\n" + same + "\n" + l1 + "\n", {"1", "2", "1"}},  // neighbours only
      {" \"x\" 2008 06 15 52.5 13.25 \"a\" \"b\" c \n" + l1, {"1"}},       // empty number first
      {"", {}},
  };
  for (const auto& c : cases) {
    // The file name only labels the source; the type decides how it is read.
    const auto run = Convert(c.text, "OC-Liste.db", SourceType::kTextDatabase);
    ASSERT_EQ(run.error, "") << c.text;
    std::vector<std::string> got;
    // Index rows are the even-numbered statements, since each line gives an index row and then a
    // geocaching row.
    for (std::size_t i = 0; i < run.statements.size(); i += 2) {
      const std::string& s = run.statements[i];
      // "22491609, '" is 8 + 2 + 1 = 11 characters long, so `at` is the first character of the
      // Kennung. The substring runs to the next quote.
      const auto at = s.find("22491609, '") + 11;
      got.push_back(s.substr(at, s.find('\'', at) - at));
    }
    EXPECT_EQ(got, c.kennungen) << c.text;
  }
}

TEST(Driver, TextDatabaseMissingDelimiters) {
  // No blank after the code: empty code in the link; no blank after the container: empty code too.
  auto run = Convert("9 \"N\" 2008 06 15 52.5 13.25 \"Multi-cache\" \"Small\" GC9", "GC.db",
                     SourceType::kTextDatabase);
  ASSERT_EQ(run.statements.size(), 2u);
  EXPECT_NE(run.statements[1].find(
                "'\"Multi-cache\"', '\"Small\"', '15.06.2008', "
                "'http://www.geocaching.com/seek/cache_details.aspx?wp=&Submit6=Find'"),
            std::string::npos)
      << run.statements[1];
  EXPECT_NE(run.statements[0].find("'9', 'N', '2')"), std::string::npos);
  run = Convert("9 \"N\" 2008 06 15 52.5 13.25 \"Multi-cache\" \"Small\"", "GC.db",
                SourceType::kTextDatabase);
  EXPECT_NE(run.statements[1].find("'\"Multi-cache\"', '', '15.06.2008'"), std::string::npos)
      << run.statements[1];
  // A name without its opening quote loses its first character.
  run =
      Convert("5 Name\" 2008 06 15 52.5 13.25 \"a\" \"b\" c ", "GC.db", SourceType::kTextDatabase);
  // The name is read from one character after the blank following the number. Without the opening
  // quote, the "N" is lost.
  EXPECT_NE(run.statements[0].find("'5', 'ame', '9')"), std::string::npos) << run.statements[0];
  // A line without coordinates is skipped; with no other line nothing is converted.
  run = Convert("9 \"N\"", "GC.db", SourceType::kTextDatabase);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.result.status, ConversionResult::Status::kNothingConverted);
  // With no code on the line, the label in parentheses shows the line's number, 9.
  EXPECT_EQ(run.result.message.text,
            "Keine Zeile wurde umgewandelt (1 \xFC"
            "bersprungen). Erster Fehler: Zeile 1 (9): Breite fehlt");
}

// A conversion asked to stop ends before the next waypoint or line: what was
// handed over stays counted, and the message says it was stopped.
TEST(Driver, CancelStopsBetweenWaypoints) {
  // Three waypoints, and below the same three as text database lines, so both source types are
  // checked with the same expectations.
  const std::string gpx =
      GFile({GWaypoint("A", "GC1"), GWaypoint("B", "GC2"), GWaypoint("C", "GC3")});
  const std::string db =
      "1 \"A\" 2008 06 15 52.5 13.25 \"Multi-cache\" \"Small\" GC1 \"x\"\r\n"
      "2 \"B\" 2008 06 15 52.5 13.25 \"Multi-cache\" \"Small\" GC2 \"x\"\r\n"
      "3 \"C\" 2008 06 15 52.5 13.25 \"Multi-cache\" \"Small\" GC3 \"x\"\r\n";
  struct Case {
    const std::string* bytes;
    const char* file;
    SourceType type;
  } cases[] = {{&gpx, "a.gpx", SourceType::kGpx}, {&db, "GC.db", SourceType::kTextDatabase}};
  for (const Case& c : cases) {
    // Stopping at the first question writes nothing. Stopping at the third question leaves the
    // first two waypoints' four rows.
    for (int stop_after : {0, 2}) {
      SCOPED_TRACE(std::string(c.file) + " after " + std::to_string(stop_after));
      const LoadedSource source = PrepareSource(*c.bytes, c.file, c.type);
      ConversionInput input;
      input.type = c.type;
      input.source_text = source.text;
      input.dialect_letter = source.dialect_letter;
      input.waypoint_count = source.waypoint_count.value_or(0);
      test_support::RecordingSink sink;
      int asked = 0;
      DriverCallbacks callbacks;
      // The callback answers true only on its call numbered stop_after, counting from 0. The
      // expected counts treat it as asked once before each waypoint or line.
      callbacks.cancelled = [&] { return asked++ == stop_after; };
      WaypointSlots slots;
      const ConversionResult result = RunConversion(input, {}, slots, sink, callbacks);
      EXPECT_EQ(result.status, ConversionResult::Status::kCancelled);
      // result.statements counts only the rows handed over before the stop, two per waypoint.
      EXPECT_EQ(result.statements, 2 * stop_after);
      EXPECT_EQ(sink.statements.size(), static_cast<std::size_t>(2 * stop_after));
      EXPECT_EQ(result.message.kind, MessageKind::kWarning);
      // A cancelled run ends with the cancel message as a warning, even when no row was written.
      EXPECT_EQ(result.message.text, kCancelledMessage);
    }
  }
}

}  // namespace
}  // namespace travoxa
