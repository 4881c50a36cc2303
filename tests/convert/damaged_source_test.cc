// Damaged and unusual sources: each waypoint's own fields, waypoints that
// cannot be placed skipped and counted, and sources refused when loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_support.h"
#include "text/path.h"

namespace travoxa {
namespace {

using test_support::Convert;
using test_support::kGeo10;
using test_support::kGeo9;
using test_support::kIndex;

// Header of a G-dialect file. It ends with a "</time>" line and a two-blank indent so that the
// first waypoint follows directly; Waypoint and GFile keep the same indent between waypoints.
const std::string kGHeader =
    "<?xml version=\"1.0\"?>\n<gpx>\n  <url>http://www.geocaching.com</url>\n"
    "  <time>2024-01-01</time>\n  ";
// Same header as kGHeader with an opencaching URL, for the O dialect. In that dialect the header
// reaches to the first "</time>", so this header's own time line is what keeps the first waypoint
// out of the trimmed header.
const std::string kOHeader =
    "<?xml version=\"1.0\"?>\n<gpx>\n  <url>http://www.opencaching.de</url>\n"
    "  <time>2024-01-01</time>\n  ";

// A waypoint with every field; `drop` removes lines of it (by their tags),
// `start` replaces the start tag.
std::string Waypoint(int n, const std::vector<std::string>& drop = {},
                     const std::string& start = "<wpt lat=\"52.5\" lon=\"13.25\">") {
  // Dates are well formed only for a single-digit n. For n = 2 the time is "2002-02-12T00:00:00Z",
  // which the expected statements show as '12.02.2002'.
  const std::string id = std::to_string(n);
  // Each line is paired with its tag so that `drop` can remove it by tag. The tags are kept in
  // this order, and dropping one leaves the rest in place.
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"<time>", "<time>200" + id + "-0" + id + "-1" + id + "T00:00:00Z</time>"},
      {"<name>", "<name>GC" + id + "</name>"},
      {"<desc>", "<desc>Beschreibung " + id + "</desc>"},
      {"<url>", "<url>http://www.opencaching.de/viewcache.php?cacheid=10" + id + "</url>"},
      {"<urlname>", "<urlname>Cache " + id + "</urlname>"},
      {"<type>", "<type>Geocache|Multi-cache</type>"},
      {"<container>", "<container>Small</container>"},
  };
  // `start` is written as given, so a test can move attributes, change their quoting or drop them,
  // or put other markup after the start tag.
  std::string out = start + "\n";
  // A line is kept only if its tag is not in `drop`. An unknown tag in `drop` removes nothing.
  for (const auto& [tag, line] : lines)
    if (std::find(drop.begin(), drop.end(), tag) == drop.end()) out += "    " + line + "\n";
  // The closing tag is followed by a two-blank indent, so waypoints can be concatenated with no
  // separator of their own.
  return out + "  </wpt>\n  ";
}

// Concatenates the waypoints between kGHeader and "</gpx>". Each waypoint already carries its
// trailing indent, so nothing is added between them.
std::string GFile(const std::vector<std::string>& waypoints) {
  std::string s = kGHeader;
  for (const auto& w : waypoints) s += w;
  return s + "</gpx>\n";
}

// Each waypoint's fields come from its own text: a field it lacks is empty
// (or takes its own fall-back), never the next waypoint's.
TEST(DamagedSource, EachWaypointHasItsOwnFields) {
  // One source whose first waypoint lacks a field, and the statements its first waypoint should
  // give. An empty expected statement leaves that statement unchecked.
  struct Case {
    const char* what;
    std::string file;
    std::string dialect;
    std::string first_index, first_geocaching;  // expected statements of the first waypoint
  };
  // Each case puts the damaged waypoint first and an intact Waypoint(2) second. A field wrongly
  // taken from the next waypoint would then show up as "Cache 2" or a 2002 date in the first
  // waypoint's statements.
  const Case cases[] = {
      {"no <time>", GFile({Waypoint(1, {"<time>"}), Waypoint(2)}), "g",
       kIndex + "'1473332', '6883330', 22491609, '0', 'Cache 1', '2')",
       kGeo9 + "'0', '52,3', '13,15', 'Cache 1', 'Multi-cache', '', "
               "'http://www.geocaching.com/seek/cache_details.aspx?wp=GC1&Submit6=Find', 'N', "
               "'E')"},
      {"no <urlname>: the name from its own <desc>",
       GFile({Waypoint(1, {"<urlname>"}), Waypoint(2)}), "g",
       kIndex + "'1473332', '6883330', 22491609, '0', 'Beschreibung 1', '2')",
       kGeo9 + "'0', '52,3', '13,15', 'Beschreibung 1', 'Multi-cache', '11.01.2001', "
               "'http://www.geocaching.com/seek/cache_details.aspx?wp=GC1&Submit6=Find', 'N', "
               "'E')"},
      {"no <urlname> and no <desc>", GFile({Waypoint(1, {"<urlname>", "<desc>"}), Waypoint(2)}),
       "g", kIndex + "'1473332', '6883330', 22491609, '0', '', '2')", ""},
      {"no <type>: Traditional Cache", GFile({Waypoint(1, {"<type>"}), Waypoint(2)}), "g",
       kIndex + "'1473332', '6883330', 22491609, '0', 'Cache 1', '1')", ""},
      {"O: no cacheid=", kOHeader + Waypoint(1, {"<url>"}) + Waypoint(2) + "</gpx>\n", "o",
       kIndex + "'1473332', '6883330', 22491609, '', 'Cache 1', '2')",
       kGeo10 + "'', '52,3', '13,15', 'Cache 1', 'Multi-cache', 'Small', '11.01.2001', "
                "'http://www.opencaching.de/viewcache.php?cacheid=', 'N', 'E')"},
      {"O: no <urlname>, no fall-back",
       kOHeader + Waypoint(1, {"<urlname>"}) + Waypoint(2) + "</gpx>\n", "o",
       kIndex + "'1473332', '6883330', 22491609, '101', '', '2')", ""},
      {"O: no <container>", kOHeader + Waypoint(1, {"<container>"}) + Waypoint(2) + "</gpx>\n", "o",
       "",
       kGeo10 + "'101', '52,3', '13,15', 'Cache 1', 'Multi-cache', '', '11.01.2001', "
                "'http://www.opencaching.de/viewcache.php?cacheid=101', 'N', 'E')"},
      {"attributes in any order, single quotes, blanks around =",
       GFile({Waypoint(1, {}, "<wpt  lon = '13.25'\n lat='52.5'>"), Waypoint(2)}), "g",
       kIndex + "'1473332', '6883330', 22491609, '0', 'Cache 1', '2')", ""},
  };
  // SCOPED_TRACE adds the case label to every failure inside this iteration.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The dialect is passed explicitly, so the result does not depend on how the dialect letter
    // would be read from the header.
    const auto run = Convert(c.file, "a.gpx", SourceType::kGpx, "13.12.2024", c.dialect);
    ASSERT_EQ(run.load_error, "");
    // Each waypoint gives two statements, an _INDEXDATA row and then a geocaching row. Two
    // waypoints make four: [0] and [1] belong to the first, [2] and [3] to the second.
    ASSERT_EQ(run.statements.size(), 4u);
    EXPECT_EQ(run.result.message.text, kSuccessMessage);
    // Cases with an empty expectation check only that the conversion succeeds and that the second
    // waypoint is intact.
    if (!c.first_index.empty()) {
      EXPECT_EQ(run.statements[0], c.first_index);
    }
    if (!c.first_geocaching.empty()) {
      EXPECT_EQ(run.statements[1], c.first_geocaching);
    }
    // The second waypoint is untouched by the first one's gaps.
    EXPECT_NE(run.statements[3].find("'Cache 2'"), std::string::npos) << run.statements[3];
    // Waypoint(2) has the time 2002-02-12, so its geocaching statement must carry this date in
    // day.month.year order.
    EXPECT_NE(run.statements[3].find("'12.02.2002'"), std::string::npos) << run.statements[3];
  }
}

// A waypoint that cannot be placed is not written; the others are, the end
// message counts its two rows and names the first one.
TEST(DamagedSource, WaypointsThatCannotBePlacedAreSkipped) {
  // An intact first waypoint whose statements must survive the bad waypoint after it.
  const std::string good = Waypoint(1);
  struct Case {
    std::string bad;  // the second of three waypoints
    std::string why;
  };
  // Each bad waypoint is the second of three, so the first error is always "Wegpunkt 2 (GC2)". The
  // expected texts show several rules. Both ends of a range are refused, as 90 and -90.0 show.
  // ".5" with no leading digit is not a number. A value out of range is shown unquoted, while one
  // that is not a number is shown in quotes. A value longer than 30 characters is cut to 30 and
  // followed by "...".
  const Case cases[] = {
      {Waypoint(2, {}, "<wpt lon=\"13.25\">"), "Wegpunkt 2 (GC2): Breite fehlt"},
      {Waypoint(2, {}, "<wpt lat=\"\" lon=\"13.25\">"), "Wegpunkt 2 (GC2): Breite ist leer"},
      {Waypoint(2, {}, "<wpt lat=\"  \" lon=\"13.25\">"), "Wegpunkt 2 (GC2): Breite ist leer"},
      {Waypoint(2, {}, "<wpt lat=\"abc\" lon=\"13.25\">"),
       "Wegpunkt 2 (GC2): Breite \"abc\" ist keine Zahl"},
      {Waypoint(2, {}, "<wpt lat=\"52.5.1\" lon=\"13.25\">"),
       "Wegpunkt 2 (GC2): Breite \"52.5.1\" ist keine Zahl"},
      {Waypoint(2, {}, "<wpt lat=\".5\" lon=\"13.25\">"),
       "Wegpunkt 2 (GC2): Breite \".5\" ist keine Zahl"},
      {Waypoint(2, {}, "<wpt lat=\"52.5\" lon=\"999\">"),
       "Wegpunkt 2 (GC2): L\xE4nge 999 liegt nicht zwischen -180 und 180"},
      {Waypoint(2, {}, "<wpt lat=\"90\" lon=\"13.25\">"),
       "Wegpunkt 2 (GC2): Breite 90 liegt nicht zwischen -90 und 90"},
      {Waypoint(2, {}, "<wpt lat=\"-90.0\" lon=\"13.25\">"),
       "Wegpunkt 2 (GC2): Breite -90.0 liegt nicht zwischen -90 und 90"},
      {Waypoint(2, {}, "<wpt lat=\"52.5\" lon=\"-180.5\">"),
       "Wegpunkt 2 (GC2): L\xE4nge -180.5 liegt nicht zwischen -180 und 180"},
      // lat= only outside the start tag
      {Waypoint(2, {}, "<wpt lon=\"13.25\">") + "<x lat=\"52.5\"/>",
       "Wegpunkt 2 (GC2): Breite fehlt"},
      // no "</wpt>" before the next waypoint
      {Waypoint(2).substr(0, Waypoint(2).find("</wpt>")),
       "Wegpunkt 2 (GC2): \"</wpt>\" fehlt vor dem n\xE4"
       "chsten Wegpunkt"},
      {Waypoint(2, {}, "<wpt lat=\"" + std::string(100, '7') + "\" lon=\"1\">"),
       "Wegpunkt 2 (GC2): Breite " + std::string(30, '7') + "... liegt nicht zwischen -90 und 90"},
      {Waypoint(2, {}, "<wpt lat=\"1" + std::string(400, '0') + "\" lon=\"1\">"),
       "Wegpunkt 2 (GC2): Breite \"1" + std::string(29, '0') + "...\" ist keine Zahl"},
  };
  // The same cases run in both dialects; only the header differs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The O dialect still finds its header end, because kOHeader carries its own "</time>" line.
    for (const char* dialect : {"g", "o"}) {
      const auto run = Convert(
          (dialect[0] == 'g' ? kGHeader : kOHeader) + good + c.bad + Waypoint(3) + "</gpx>\n",
          "a.gpx", SourceType::kGpx, "13.12.2024", dialect);
      // A skipped waypoint must not raise a ConversionError. The run goes on.
      ASSERT_EQ(run.error, "");
      // Only the first and third waypoints are written, two statements each.
      ASSERT_EQ(run.statements.size(), 4u);
      EXPECT_NE(run.statements[0].find("'Cache 1'"), std::string::npos);
      // statements[2] is the index row of the third waypoint, directly after the first waypoint's
      // two rows.
      EXPECT_NE(run.statements[2].find("'Cache 3'"), std::string::npos);
      // In the G dialect the Kennung is the running number. The third waypoint still gets '2', not
      // '1', although the second was skipped.
      if (dialect[0] == 'g') {  // the running number keeps the waypoint's position
        EXPECT_NE(run.statements[2].find("22491609, '2', "), std::string::npos);
      }
      // The progress positions match those of the three-waypoint run in driver_test, whether or
      // not the middle waypoint is skipped.
      EXPECT_EQ(run.positions, (std::vector<std::int32_t>{0, 1, 2, 0}));
      EXPECT_EQ(run.result.status, ConversionResult::Status::kFinished);
      EXPECT_EQ(run.result.skipped, 1);
      // Statements count all 3 waypoints × 2 rows = 6, including the skipped waypoint's rows.
      // Those two rows are the not_executed ones.
      EXPECT_EQ(run.result.statements, 6);
      EXPECT_EQ(run.result.not_executed, 2);
      EXPECT_EQ(run.result.message.kind, MessageKind::kWarning);
      EXPECT_EQ(run.result.message.text,
                "Umwandeln beendet, aber 2 von 6 Datens\xE4tzen wurden nicht geschrieben. "
                "Erster Fehler: " +
                    c.why);
    }
  }
}

// The file is cut right before the second waypoint's "<urlname>". The second waypoint then has no
// "</wpt>" and no later waypoint, and only the first waypoint's two rows are written.
TEST(DamagedSource, FileCutInsideTheLastWaypoint) {
  const std::string file = GFile({Waypoint(1), Waypoint(2)});
  const auto run =
      Convert(file.substr(0, file.find("<urlname>Cache 2")), "a.gpx", SourceType::kGpx);
  ASSERT_EQ(run.statements.size(), 2u);
  EXPECT_NE(run.statements[0].find("'Cache 1'"), std::string::npos);
  EXPECT_EQ(run.result.first_error, "Wegpunkt 2 (GC2): die Datei endet vor dem Ende des Wegpunkts");
  // The cut waypoint's two rows count as not executed, just as for a skipped waypoint.
  EXPECT_EQ(run.result.not_executed, 2);
}

// Both waypoints fail: the first has a latitude that is not a number, and the second has none. No
// row is written, and the result is an error that counts both skips but names only the first.
TEST(DamagedSource, EveryWaypointSkippedIsAnError) {
  const auto run = Convert(
      GFile({Waypoint(1, {}, "<wpt lat=\"x\" lon=\"1\">"), Waypoint(2, {}, "<wpt lon=\"1\">")}),
      "a.gpx", SourceType::kGpx);
  EXPECT_TRUE(run.statements.empty());
  EXPECT_EQ(run.result.status, ConversionResult::Status::kNothingConverted);
  EXPECT_EQ(run.result.message.kind, MessageKind::kError);
  EXPECT_EQ(run.result.message.text,
            "Kein Wegpunkt wurde umgewandelt (2 \xFC"
            "bersprungen). Erster Fehler: Wegpunkt 1 (GC1): Breite \"x\" ist keine Zahl");
  // Rows the database refuses are not skipped waypoints: still a warning.
  const auto refused =
      Convert(GFile({Waypoint(1)}), "a.gpx", SourceType::kGpx, "13.12.2024", "", {0, 1});
  EXPECT_EQ(refused.result.status, ConversionResult::Status::kFinished);
  EXPECT_EQ(refused.result.message.kind, MessageKind::kWarning);
}

// Same skipping rules for the text database: the middle of three lines is bad, and the lines
// around it must still be converted.
TEST(DamagedSource, TextDatabaseLinesThatCannotBePlaced) {
  const std::string good =
      "1 \"Eins\" 2008 06 15 52.5 13.25 \"Traditional Cache\" \"R\" GC1 \"x\"\n";
  const std::string last =
      "3 \"Drei\" 2008 06 15 52.5 13.25 \"Traditional Cache\" \"R\" GC3 \"x\"\n";
  struct Case {
    std::string bad;  // the second line
    std::string why;
  };
  // The last case stops after the year, so the line has no code either. The label in parentheses
  // then shows the line's number "2" instead.
  const Case cases[] = {
      {"2 \"Zwei\" 2008 06 15 abc 13.25 \"Traditional Cache\" \"R\" GC2 \"x\"\n",
       "Zeile 2 (GC2): Breite \"abc\" ist keine Zahl"},
      {"2 \"Zwei\" 2008 06 15 52.5 999 \"Traditional Cache\" \"R\" GC2 \"x\"\n",
       "Zeile 2 (GC2): L\xE4nge 999 liegt nicht zwischen -180 und 180"},
      {"2 \"Zwei\" 2008 06 15 -90 13.25 \"Traditional Cache\" \"R\" GC2 \"x\"\n",
       "Zeile 2 (GC2): Breite -90 liegt nicht zwischen -90 und 90"},
      {"2 \"Zwei\" 2008\n", "Zeile 2 (2): Breite fehlt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The file name only labels the source; the type is given as kTextDatabase.
    const auto run = Convert(good + c.bad + last, "GC-Liste.db", SourceType::kTextDatabase);
    ASSERT_EQ(run.statements.size(), 4u);
    // The third line's index row follows the first line's two rows, so it is statements[2].
    EXPECT_NE(run.statements[2].find("'3', 'Drei'"), std::string::npos);
    EXPECT_EQ(run.result.skipped, 1);
    EXPECT_EQ(run.result.first_error, c.why);
    EXPECT_EQ(run.result.message.kind, MessageKind::kWarning);
  }
  // A skipped line does not change the remembered number; a line repeating the
  // remembered number is passed over unexamined, as before.
  const auto run = Convert(good + "1 \"Eins\" 2008 06 15 abc 13.25 \"T\" \"R\" GC1 \"x\"\n" +
                               "2 \"Zwei\" 2008 06 15 abc 13.25 \"T\" \"R\" GC2 \"x\"\n" +
                               "2 \"Zwei\" 2008 06 15 48.5 9.5 \"T\" \"R\" GC2 \"x\"\n",
                           "GC-Liste.db", SourceType::kTextDatabase);
  ASSERT_EQ(run.statements.size(), 4u);
  EXPECT_NE(run.statements[2].find("'2', 'Zwei'"), std::string::npos);
  EXPECT_EQ(run.result.skipped, 1);
  EXPECT_EQ(run.result.first_error, "Zeile 3 (GC2): Breite \"abc\" ist keine Zahl");
  // Every line bad: an error.
  const auto none = Convert("7 \"N\" 2008 06 15 x 1.5 \"T\" \"R\" GC7 \"x\"\n", "OC-Liste.db",
                            SourceType::kTextDatabase);
  EXPECT_EQ(none.result.status, ConversionResult::Status::kNothingConverted);
  EXPECT_EQ(none.result.message.text,
            "Keine Zeile wurde umgewandelt (1 \xFC"
            "bersprungen). Erster Fehler: Zeile 1 (GC7): Breite \"x\" ist keine Zahl");
}

// A conversion that hands over no row is an error whatever passed the
// waypoints or lines by, never "Umwandeln erfolgreich beendet!".
TEST(DamagedSource, NoRowHandedOverIsAnError) {
  using NoRows = ConversionResult::NoRows;
  // One line in the text database format, with no line end, reused to build the other cases.
  const std::string line = "1 \"Eins\" 2008 06 15 52.5 13.25 \"Traditional Cache\" \"R\" GC1 \"x\"";
  std::string tabs = line;
  // Every blank becomes a tab, so no field is followed by the blank the format needs.
  std::replace(tabs.begin(), tabs.end(), ' ', '\t');
  // O-dialect: the header reaches to the first "</time>", here inside the only waypoint.
  const std::string o_without_header_time =
      "<?xml version=\"1.0\"?>\n<gpx>\n  <url>http://www.opencaching.de</url>\n  " + Waypoint(1) +
      "</gpx>\n";
  struct Case {
    std::string what;
    std::string bytes;
    SourceType type;
    NoRows reason;
    std::string message;
  };
  // The message given when no line has the text database format. It describes the expected field
  // layout.
  const std::string format =
      "Keine Zeile hat das Format einer Cache-Liste: Nummer, dann der Name in "
      "Anf\xFChrungszeichen, "
      "Jahr, Monat, Tag, Breite und L\xE4nge in Dezimalgrad, Art und Beh\xE4lter in "
      "Anf\xFChrungszeichen, dann der Code; jedes Feld gefolgt von einem Leerzeichen.";
  // The first three cases have no line in the format, the fourth has no waypoint behind the
  // header, and the last has one line in the format whose latitude fails. Each reason is reported
  // apart.
  const Case cases[] = {
      {"words", "foo\nbar\n", SourceType::kTextDatabase, NoRows::kNoLineInFormat, format},
      {"tabs", tabs + "\n" + tabs + "\n", SourceType::kTextDatabase, NoRows::kNoLineInFormat,
       format},
      {"empty numbers", " \"A\" 2008 06 15 52.5 13.25 \"T\" \"R\" GC1 \n",
       SourceType::kTextDatabase, NoRows::kNoLineInFormat, format},
      {"no waypoint behind the header", o_without_header_time, SourceType::kGpx,
       NoRows::kNoWaypointFound,
       "Kein Wegpunkt wurde umgewandelt: hinter dem Kopf der Datei (bis zum ersten \"</time>\") "
       "steht kein Wegpunkt."},
      {"every line skipped", "7 \"N\" 2008 06 15 x 1.5 \"T\" \"R\" GC7 \"x\"\n",
       SourceType::kTextDatabase, NoRows::kEverySkipped,
       "Keine Zeile wurde umgewandelt (1 \xFC"
       "bersprungen). Erster Fehler: Zeile 1 (GC7): Breite \"x\" ist keine Zahl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case uses the same file name, including the GPX case; only the type given decides how
    // the bytes are read.
    const auto run = Convert(c.bytes, "GCwords.db", c.type);
    // These sources are all accepted when loaded. The error arises only during conversion.
    ASSERT_EQ(run.load_error, "");
    EXPECT_TRUE(run.statements.empty());
    EXPECT_EQ(run.result.status, ConversionResult::Status::kNothingConverted);
    EXPECT_EQ(run.result.no_rows, c.reason);
    EXPECT_EQ(run.result.message.kind, MessageKind::kError);
    EXPECT_EQ(run.result.message.text, c.message);
  }
  // One line in the format among the others is a conversion, and says nothing of the rest.
  const auto one = Convert("foo\n" + line + "\nbar\n", "GCwords.db", SourceType::kTextDatabase);
  EXPECT_EQ(one.statements.size(), 2u);
  EXPECT_EQ(one.result.status, ConversionResult::Status::kFinished);
  EXPECT_EQ(one.result.no_rows, NoRows::kNone);
}

// Sources refused when they are loaded, and UTF-16 sources read as UTF-8.
TEST(DamagedSource, SourcesRefusedOrDecodedWhenLoaded) {
  struct Case {
    std::string bytes;
    SourceType type;
    std::string load_error;
  };
  // Text that is empty, only white space, only line ends or only a byte order mark is refused as
  // empty, for either type. A header with no waypoint, or with only "<wpt>" and "<wpts/>", is
  // refused as having no waypoints.
  const Case cases[] = {
      {"", SourceType::kGpx, "Die Datei \"a.gpx\" ist leer."},
      {" \r\n\t\n  ", SourceType::kGpx, "Die Datei \"a.gpx\" ist leer."},
      {"\r\n\r\n", SourceType::kTextDatabase, "Die Datei \"a.gpx\" ist leer."},
      {"\xFF\xFE", SourceType::kGpx, "Die Datei \"a.gpx\" ist leer."},
      {kGHeader + "</gpx>\n", SourceType::kGpx,
       "Die Datei \"a.gpx\" enth\xC3\xA4lt keine Wegpunkte."},
      {kGHeader + "<wpt>\n<wpts/></gpx>\n", SourceType::kGpx,
       "Die Datei \"a.gpx\" enth\xC3\xA4lt keine Wegpunkte."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.load_error);
    // Every case passes "a.gpx", so every message names that file.
    EXPECT_EQ(Convert(c.bytes, "a.gpx", c.type).load_error, c.load_error);
  }
  // PrepareSource is called directly here to check the exception type and the path it carries.
  try {
    PrepareSource("",
                  text::PathFromText("/tmp/Pr\xC3\xBC"
                                     "fung/leer.gpx"),
                  SourceType::kGpx);
    // Reached only if PrepareSource returns instead of throwing for empty bytes.
    ADD_FAILURE() << "no error";
  } catch (const EmptySourceError& e) {
    // The path enters the message once, as UTF-8.
    EXPECT_STREQ(e.what(),
                 "Die Datei \"/tmp/Pr\xC3\xBC"
                 "fung/leer.gpx\" ist leer.");
    // The exception keeps the path itself, beside the message text.
    EXPECT_EQ(e.file(), text::PathFromText("/tmp/Pr\xC3\xBC"
                                           "fung/leer.gpx"));
  }

  // UTF-16 in either byte order converts exactly as the same text in UTF-8.
  const std::string utf8 = GFile({Waypoint(1), Waypoint(2)});
  // Both strings start with the byte order mark for their byte order. Each byte of the UTF-8 text
  // becomes a 16-bit unit, low byte first in `le` and high byte first in `be`. This matches UTF-16
  // only because the waypoint text is all ASCII.
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (const char c : utf8) {
    le += c;
    le += '\0';
    be += '\0';
    be += c;
  }
  // The UTF-8 run is the reference. Each UTF-16 run must give exactly the same four statements.
  const auto expected = Convert(utf8, "a.gpx", SourceType::kGpx);
  ASSERT_EQ(expected.statements.size(), 4u);
  EXPECT_EQ(Convert(le, "a.gpx", SourceType::kGpx).statements, expected.statements);
  EXPECT_EQ(Convert(be, "a.gpx", SourceType::kGpx).statements, expected.statements);
  // A name outside Windows-1252's ASCII part: "Grabhügel" as UTF-16.
  const LoadedSource source =
      PrepareSource(std::string("\xFF\xFE<\0w\0p\0t\0 \0\xFC\0", 14), "a.gpx", SourceType::kGpx);
  // The non-ASCII character comes out as a two-byte UTF-8 sequence, and the text has no mark left.
  EXPECT_EQ(source.text, "<wpt \xC3\xBC");
  // One "<wpt " is counted, even though the waypoint is not closed.
  EXPECT_EQ(source.waypoint_count, 1);
}

}  // namespace
}  // namespace travoxa
