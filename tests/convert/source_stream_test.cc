// A GPX file read in blocks gives what the whole file gives: the load's
// results, every statement and every message. Blocks of 1, 2, 3 ... bytes put
// block borders everywhere: inside "<wpt ", inside tags, inside UTF-8
// characters, "]]>", character references and the description.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "convert/driver.h"
#include "convert/source.h"
#include "convert/source_stream.h"
#include "driver_support.h"
#include "shared_fixtures.h"

namespace travoxa {
namespace {

namespace fs = std::filesystem;

// Creates a folder under the system temp directory, named with a number from std::random_device,
// and removes it with everything in it when the object goes away.
class TempFolder {
 public:
  TempFolder() {
    std::random_device seed;
    path_ = fs::temp_directory_path() / ("travoxa-stream-" + std::to_string(seed()));
    fs::create_directories(path_);
  }
  // The error_code overload keeps a failing removal from throwing out of the destructor; such a
  // failure is ignored.
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Binary mode keeps every "\r\n" as written, and an existing file of that name is truncated; the
  // temporary stream is closed at the end of the statement, so the file is complete before its
  // path is returned.
  fs::path Write(const std::string& name, const std::string& bytes) const {
    fs::path file = path_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  fs::path path_;
};

// Everything a load and a conversion show, as one text to compare.
std::string Describe(const LoadedSource& source, const ConversionResult& result,
                     const test_support::RecordingSink& sink,
                     const std::vector<std::int32_t>& positions) {
  std::ostringstream out;
  // A missing count prints as -1 and a missing dialect as -1, so both stay apart from a real zero;
  // the progress positions and every recorded statement follow, so any difference in progress or
  // output makes two descriptions unequal.
  out << "count " << source.waypoint_count.value_or(-1) << "\nletter " << source.dialect_letter
      << "\nbasis " << static_cast<int>(source.gpx_dialect.basis) << " dialect "
      << (source.gpx_dialect.dialect ? static_cast<int>(*source.gpx_dialect.dialect) : -1)
      << "\ntemplate " << source.template_name << "\nstatus " << static_cast<int>(result.status)
      << " no_rows " << static_cast<int>(result.no_rows) << " statements " << result.statements
      << " not_executed " << result.not_executed << " skipped " << result.skipped
      << "\nfirst_error " << result.first_error << "\nmessage "
      << static_cast<int>(result.message.kind) << " " << result.message.text << "\npositions";
  for (const std::int32_t p : positions) out << ' ' << p;
  out << '\n';
  for (const std::string& s : sink.statements) out << s << '\n';
  return out.str();
}

struct Result {
  // Holds one side of a comparison.
  std::string text;  // Describe's, or the load's refusal
  // Whole keeps the full loaded text here, and Streamed keeps what the streamed load returned;
  // ExpectSameInBlocks compares the latter with the first kPaneHeadBytes of the former.
  std::string pane;  // the loaded text (streamed: its beginning)
};

// Runs a GPX conversion of a loaded source with a fixed "today", so two runs of the same source
// differ only by how the source was read; a null window makes the driver work from the text alone.
ConversionResult Convert(const LoadedSource& source, const std::string& dialect,
                         SourceWindow* window, test_support::RecordingSink& sink,
                         std::vector<std::int32_t>& positions) {
  ConversionInput input;
  input.type = SourceType::kGpx;
  input.source_text = source.text;
  input.stream = window;
  // An empty dialect argument uses the letter the load chose, by way of ConversionLetter; a given
  // letter overrides it on both sides of a comparison.
  input.dialect_letter = dialect.empty() ? ConversionLetter(source) : dialect;
  // A source without a count converts as if it had zero waypoints.
  input.waypoint_count = source.waypoint_count.value_or(0);
  ConversionSettings settings;
  settings.today = "13.12.2024";
  DriverCallbacks callbacks;
  // Positions are collected by reference in the order the driver reports them, so they are
  // compared as a sequence.
  callbacks.progress_position = [&](std::int32_t p) { positions.push_back(p); };
  WaypointSlots slots;
  return RunConversion(input, settings, slots, sink, callbacks);
}

Result Whole(const fs::path& file, const std::string& dialect) {
  Result r;
  LoadedSource source;
  try {
    source = LoadSourceFile(file, SourceType::kGpx);
  } catch (const SourceError& e) {
    // A refusal becomes the exception's dynamic type name plus its message, so the streamed load
    // must refuse with the same type and the same text for the two results to match.
    r.text = std::string("refused: ") + typeid(e).name() + " " + e.what();
    return r;
  }
  test_support::RecordingSink sink;
  std::vector<std::int32_t> positions;
  const ConversionResult result = Convert(source, dialect, nullptr, sink, positions);
  r.text = Describe(source, result, sink, positions);
  r.pane = source.text;
  return r;
}

Result Streamed(const fs::path& file, const std::string& dialect, StreamOptions options) {
  Result r;
  LoadedSource source;
  try {
    // Reads with the given options and no other arguments; the result's stream is set only when
    // the load chose to stream.
    source = LoadGpxStreamed(file, {}, {}, options);
  } catch (const SourceError& e) {
    r.text = std::string("refused: ") + typeid(e).name() + " " + e.what();
    return r;
  }
  test_support::RecordingSink sink;
  std::vector<std::int32_t> positions;
  // The window is built only when the load gave a stream, and it lives in this optional until the
  // conversion returns, because Convert receives only a pointer to it; without a stream the
  // conversion works from the text, as Whole does.
  std::optional<SourceWindow> window;
  if (source.stream) window.emplace(*source.stream);
  const ConversionResult result =
      Convert(source, dialect, window ? &*window : nullptr, sink, positions);
  r.text = Describe(source, result, sink, positions);
  r.pane = source.text;
  return r;
}

// The whole file's result against the streamed one for each block size.
void ExpectSameInBlocks(const fs::path& file, const std::string& dialect,
                        const std::vector<std::size_t>& blocks) {
  // The whole-file result is computed once; each block size then loads the file anew, so no state
  // carries from one block size to the next.
  const Result whole = Whole(file, dialect);
  for (const std::size_t block : blocks) {
    // The trace names the file, the block size and any forced dialect, so a failure shows which
    // combination differed.
    SCOPED_TRACE(file.filename().string() + " in blocks of " + std::to_string(block) +
                 (dialect.empty() ? "" : " as " + dialect));
    StreamOptions options;
    options.block = block;
    const Result streamed = Streamed(file, dialect, options);
    EXPECT_EQ(streamed.text, whole.text);
    // A streamed load keeps only the beginning of the text, which must equal the same number of
    // leading bytes of the whole text.
    EXPECT_EQ(streamed.pane, whole.pane.substr(0, kPaneHeadBytes));
  }
}

// A block of 1 puts a border after every byte; the other sizes shift the borders to other offsets,
// and 4096 serves as the large case.
const std::vector<std::size_t> kTinyBlocks = {1, 2, 3, 5, 8, 13, 31, 4096};

// Uses "\r\n" line ends, so the pairs also fall across block borders.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<gpx><name>Liste</name>"
    "<desc>Kopf</desc><time>2024-12-01T10:00:00Z</time>\r\n";

// Builds one wpt element whose code appears both in its name and in its URL; `inner` goes just
// before the closing tag, and `coords` replaces the whole attribute text, so passing only a lon
// gives a waypoint without a latitude.
std::string Waypoint(const std::string& code, const std::string& inner,
                     const std::string& coords = "lat=\"49.19122\" lon=\"8.32739\"") {
  return "<wpt " + coords + ">\r\n<time>2011-08-05T07:00:00Z</time><name>" + code +
         "</name>\r\n<desc>Beschreibung</desc><url>http://www.geocaching.com/seek/"
         "cache_details.aspx?wp=" +
         code + "</url>" + inner + "</wpt>\r\n";
}

// Sources whose block borders fall in awkward places, each as (file name, bytes, dialect chosen).
struct Crafted {
  std::string name;
  std::string bytes;
  // Empty means the letter the load chooses; "o" forces that dialect on both sides.
  std::string dialect;
};

std::vector<Crafted> CraftedSources() {
  // Three waypoints that put character and entity references, multibyte characters, a type with a
  // pipe, and a "]]>" split across two CDATA sections where small blocks will cut them.
  const std::string names =
      Waypoint("GC1A2B3",
               "<urlname><![CDATA[Caf\xC3\xA9 am Teich &amp; &#252;ber &#x1F600;]]></urlname>"
               "<type>Geocache</type><groundspeak:cache><groundspeak:type>Multi-cache"
               "</groundspeak:type></groundspeak:cache>") +
      Waypoint("GC2B3C4",
               "<urlname>\xC5\x81\xC3\xB3\x64\xC5\xBA \xE2\x80\x93 Stra\xC3\x9F"
               "e</urlname><type>Geocache|Traditional Cache</type>") +
      Waypoint("GC3C4D5", "<urlname><![CDATA[a]]]]><![CDATA[>b]]></urlname>");
  // The entries below wrap `names` in open or unclosed descriptions, unclosed CDATA, markers
  // assembled through CDATA, truncated waypoints and files without header or waypoints; the last
  // entry passes its length explicitly so its zero bytes are kept rather than ending the string.
  return {
      {"namen.gpx", kHead + names + "</gpx>\r\n", ""},
      {"beschreibung.gpx",
       kHead + "<description>Kopf <wpt lat=\"1\" lon=\"2\"> darin</description>" + names + "</gpx>",
       ""},
      {"beschreibung-ueber-wegpunkte.gpx",
       "<?xml version=\"1.0\"?><gpx><description>" + names + "</description>" + names + "</gpx>",
       ""},
      {"beschreibung-ohne-ende.gpx", kHead + "<description>offen" + names, ""},
      {"beschreibung-ende-davor.gpx", kHead + "</description>" + names + "<description>x", ""},
      {"cdata-offen.gpx", kHead + names + "<![CDATA[ bis zum Ende <![CDATA[ " + names, ""},
      {"cdata-macht-wpt.gpx", kHead + names + "<wp<![CDATA[]]>t lat=\"1\" lon=\"2\">" + names, ""},
      {"typ-durch-cdata.gpx", kHead + "<ty<![CDATA[pe>GeoCache</ty]]>pe>" + names, ""},
      {"ohne-xml.gpx", "<gpx>" + names + "</gpx>", ""},
      {"bom.gpx", "\xEF\xBB\xBF" + kHead + names, ""},
      {"ohne-url.gpx",
       "<?xml version=\"1.0\"?><gpx><wpt lat=\"1\" lon=\"2\"><name>GC1</name></wpt></gpx>", ""},
      {"buchstabe-1.gpx", kHead + "<url>http://1.example</url>" + names + "<name>oc</name>", ""},
      {"o-dialekt.gpx",
       "<?xml version=\"1.0\"?><gpx><wpt lat=\"50.1\" lon=\"8.2\"><name>OC1234</name>"
       "<url>http://www.opencaching.de/viewcache.php?cacheid=123</url><urlname>Ein "
       "Name</urlname><type>Traditional Cache</type><container>Regular</container></wpt>"
       "<wpt lat=\"50.2\" lon=\"8.3\"><time>2020-01-02</time><name>OC99</name>"
       "<url>http://www.opencaching.de/viewcache.php?cacheid=4567</url></wpt></gpx>",
       ""},
      {"coord-info.gpx",
       "<?xml version=\"1.0\"?><gpx><wpt lat=\"50.1\" lon=\"8.2\"><name>GC12</name>"
       "<url>https://coord.info/GC12</url><urlname>N</urlname></wpt></gpx>",
       ""},
      {"gemischt.gpx",
       "<?xml version=\"1.0\"?><gpx><wpt lat=\"50.1\" lon=\"8.2\"><name>GC12</name>"
       "<url>https://coord.info/GC12</url></wpt><wpt lat=\"50.1\" lon=\"8.2\"><name>OC12</name>"
       "<url>https://www.opencaching.de/viewcache.php?wp=OC12</url></wpt></gpx>",
       "o"},
      {"abgeschnitten.gpx", kHead + names + "<wpt lat=\"1.5\" lon=\"2.5\"><name>GC9", ""},
      {"ende-fehlt.gpx", kHead + "<wpt lat=\"1.5\" lon=\"2.5\"><name>GC9</name>" + names, ""},
      {"nackt.gpx", kHead + "<wpt>" + names + "<wpt></wpt>", ""},
      {"zeit-am-ende.gpx",
       kHead + "<wpt lat=\"1.5\" lon=\"2.5\"><name>GC9</name></wpt><time>2020-11-12", ""},
      {"leer.gpx", " \r\n\t ", ""},
      {"ohne-wegpunkte.gpx", kHead + "</gpx>", ""},
      {"utf16.gpx", std::string("\xFF\xFE<\0w\0p\0t\0 \0", 12), ""},
  };
}

TEST(SourceStream, CraftedSourcesGiveTheWholeFilesResultInAnyBlocks) {
  TempFolder folder;
  for (const Crafted& c : CraftedSources()) {
    const fs::path file = folder.Write(c.name, c.bytes);
    // Each file must give the same result in every size of kTinyBlocks under its own dialect
    // choice.
    ExpectSameInBlocks(file, c.dialect, kTinyBlocks);
    // Files that leave the dialect to the load are also forced to "o" in blocks of 1 and 7, so
    // both dialect paths meet borders in every place.
    if (c.dialect.empty()) ExpectSameInBlocks(file, "o", {1, 7});
  }
}

TEST(SourceStream, FixturesAndGoldenCasesGiveTheWholeFilesResultInAnyBlocks) {
  const fs::path fixtures = fs::path(TRAVOXA_FIXTURES_DIR) / "gpx";
  if (!fs::is_directory(fixtures)) TRAVOXA_SHARED_MISSING("shared fixtures not found");
  std::vector<fs::path> files;
  // Both folders are searched recursively, and every file with a .gpx extension is taken.
  for (const fs::path& folder : {fixtures, fs::path(TRAVOXA_SOURCE_DIR) / "tests" / "data"})
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.path().extension() == ".gpx") files.push_back(entry.path());
  // Requiring at least 15 files keeps an empty or misplaced folder from passing with nothing
  // compared.
  ASSERT_GE(files.size(), 15u);
  for (const fs::path& file : files) {
    // Each file is checked with its own letter, then with "g" and "o" forced in blocks of 5.
    ExpectSameInBlocks(file, "", {1, 3, 7, 64, 4096});
    ExpectSameInBlocks(file, "g", {5});
    ExpectSameInBlocks(file, "o", {5});
  }
}

// The count pass looks at sixty-four bytes a round: every marker at every
// place in a round (and across two rounds) is found, as the whole file's
// reading finds it.
TEST(SourceStream, MarkersAtEveryPlaceOfARoundAreFound) {
  TempFolder folder;
  const std::string names =
      Waypoint("GC1A2B3", "<urlname><![CDATA[Teich]]></urlname><TYPE>GeoCache</TYPE>") +
      Waypoint("GC2B3C4", "<urlname>See</urlname><type>Geocache|Traditional Cache</type>");
  // Each shift moves the description and every marker after it by one more byte, so over 64 shifts
  // every marker takes every offset of a 64-byte round, and some cross from one round into the
  // next.
  for (std::size_t shift = 0; shift < 64; ++shift) {
    const std::string bytes = "<?xml version=\"1.0\"?><gpx>" + std::string(shift, ' ') +
                              "<description>Kopf</description>" + names + "</gpx>";
    ExpectSameInBlocks(folder.Write("runde-" + std::to_string(shift) + ".gpx", bytes), "", {4096});
  }
}

// A piece whose bytes hold no cleaning marker is not cleaned: in a file of
// several stretches of 64 KiB, markers in some of them (one across the
// border of two) are removed where they are, and the rest is left as it is.
TEST(SourceStream, CleaningMarkersInSomeStretchesOnly) {
  TempFolder folder;
  // Gives n waypoints numbered from `from`, each with the code GC10000+i and the type
  // "Geocache|Multi-cache", which the type cleaning leaves as it is.
  const auto plain = [](int from, int n) {
    std::string out;
    for (int i = from; i < from + n; ++i)
      out += Waypoint("GC" + std::to_string(10000 + i), "<urlname>Cache " + std::to_string(i) +
                                                            "</urlname><type>Geocache|Multi-cache"
                                                            "</type>");
    return out;
  };
  std::string bytes = kHead + plain(0, 200);
  // A type marker across the first border of two stretches.
  const std::size_t border = std::size_t{1} << 16;
  // Head plus 200 waypoints must end before border-10, or the padding length below would wrap
  // around.
  ASSERT_LT(bytes.size(), border - 10);
  // Padding ends 10 bytes before 65536, so the 21-byte type marker has 10 bytes in the first
  // stretch and 11 in the second.
  bytes += std::string(border - 10 - bytes.size(), ' ') + "<type>Geocache</type>";
  // A CDATA section and a lowercase type marker sit in a later stretch, and the remaining
  // waypoints give stretches with no marker at all.
  bytes += plain(200, 300) +
           Waypoint("GC2CDATA", "<urlname><![CDATA[Teich & See]]></urlname><type>geocache</type>") +
           plain(500, 400) + "</gpx>\r\n";
  // Requiring more than three stretches guarantees that stretches without markers follow the
  // marked ones.
  ASSERT_GT(bytes.size(), 3 * border);
  const fs::path file = folder.Write("strecken.gpx", bytes);
  // 50000 does not divide 65536, so block borders and stretch borders differ; `border` makes them
  // coincide.
  ExpectSameInBlocks(file, "", {4096, 50000, border, kReadBlockBytes});
}

// A waypoint longer than the window holds is skipped as damaged, with its
// code and the limit; the waypoints around it are converted as before.
TEST(SourceStream, OversizeWaypointIsSkippedAndNamed) {
  TempFolder folder;
  // A 5000-byte description makes this waypoint far larger than the 1000-byte limit set below.
  const std::string big = Waypoint(
      "GCBIG", "<urlname>Gro\xC3\x9F</urlname><desc>" + std::string(5000, 'x') + "</desc>");
  // The reference waypoint keeps the code but has no latitude, so the whole-file conversion skips
  // it at the same place.
  const std::string bad = Waypoint("GCBIG", "", "lon=\"8.32739\"");
  const std::string before = Waypoint("GC1", "<urlname>Eins</urlname>");
  const std::string after = Waypoint("GC3", "<urlname>Drei</urlname>");
  const fs::path file = folder.Write("gross.gpx", kHead + before + big + after + "</gpx>");
  // The same file with the waypoint unplaceable gives the same rows around it.
  const fs::path reference = folder.Write("referenz.gpx", kHead + before + bad + after + "</gpx>");
  for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    SCOPED_TRACE(block);
    StreamOptions options;
    options.block = block;
    // Any waypoint over 1000 bytes is too large for this load.
    options.max_waypoint = 1000;
    const LoadedSource source = LoadGpxStreamed(file, {}, {}, options);
    ASSERT_TRUE(source.stream);
    SourceWindow window(*source.stream);
    test_support::RecordingSink sink;
    std::vector<std::int32_t> positions;
    const ConversionResult result = Convert(source, "", &window, sink, positions);
    EXPECT_EQ(result.skipped, 1);
    // The waypoint is the second in the file, so its number is 2, and the message names its code
    // and the 1000-byte limit.
    EXPECT_EQ(result.first_error,
              "Wegpunkt 2 (GCBIG): der Wegpunkt ist gr\xF6\xDF"
              "er als 1000 Bytes");
    EXPECT_EQ(result.message.kind, MessageKind::kWarning);
    // The reference is converted from its whole text; its statements and progress positions must
    // equal the streamed ones, so only the oversize waypoint is lost.
    const LoadedSource whole = LoadSourceFile(reference, SourceType::kGpx);
    test_support::RecordingSink expected;
    std::vector<std::int32_t> expected_positions;
    Convert(whole, "", nullptr, expected, expected_positions);
    EXPECT_EQ(sink.statements, expected.statements);
    EXPECT_EQ(positions, expected_positions);
  }
}

// Every pass reads the file that was opened at the load: a file put in its
// place by name before the conversion is not read, not even in part.
TEST(SourceStream, FileReplacedAfterTheLoadIsNotRead) {
  TempFolder folder;
  const std::string original =
      kHead + Waypoint("GC1A2B3", "<urlname>Eins</urlname>") +
      Waypoint("GC2B3C4", "<urlname>Zwei</urlname><type>Geocache|Multi-cache</type>") + "</gpx>";
  const std::string other = kHead + Waypoint("GC9Z9Z9", "<urlname>Fremd</urlname>") +
                            Waypoint("GC8Y8Y8", "<urlname>Anders</urlname>") +
                            Waypoint("GC7X7X7", "<urlname>Drei</urlname>") + "</gpx>";
  const fs::path reference = folder.Write("referenz.gpx", original);
  const Result expected = Whole(reference, "");
  for (const std::size_t block : {std::size_t{7}, kReadBlockBytes}) {
    SCOPED_TRACE(block);
    // Rewritten each round, because the previous round's rename put the other file under this
    // name.
    const fs::path file = folder.Write("liste.gpx", original);
    const fs::path replacement = folder.Write("neu.gpx", other);
    StreamOptions options;
    options.block = block;
    const LoadedSource source = LoadGpxStreamed(file, {}, {}, options);
    ASSERT_TRUE(source.stream);
    std::error_code error;
    // Replaces the loaded file by name while the load still holds it open.
    fs::rename(replacement, file, error);
    // Some systems refuse to replace a file that is open; there the test is skipped.
    if (error) GTEST_SKIP() << "the system keeps an open file from being replaced: " << error;
    // Confirms that opening by name now reaches the other file, so an equal result below can only
    // come from the file opened at load time.
    ASSERT_NE(Whole(file, "").text.find("GC9Z9Z9"), std::string::npos);  // replaced by name
    SourceWindow window(*source.stream);
    test_support::RecordingSink sink;
    std::vector<std::int32_t> positions;
    const ConversionResult result = Convert(source, "", &window, sink, positions);
    // The conversion through the held stream must describe exactly what the original file gives
    // when read whole.
    EXPECT_EQ(Describe(source, result, sink, positions), expected.text);
  }
}

#if !defined(_WIN32)
// A named pipe gives its bytes once: they are held whole, as before.
TEST(SourceStream, NamedPipeIsReadWhole) {
  TempFolder folder;
  // Writing and then removing the file yields a free name inside the temp folder for mkfifo.
  const fs::path fifo = folder.Write("fifo.gpx", "");
  fs::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string bytes = kHead + Waypoint("GC1A2B3", "<urlname>Eins</urlname>") + "</gpx>";
  // Opening a FIFO for writing blocks until a reader opens it, so the writer runs on its own
  // thread while the load reads.
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << bytes; });
  const LoadedSource source = LoadGpxStreamed(fifo);
  // Joined only after the load has read everything the writer sent.
  writer.join();
  // A pipe cannot be read a second time, so the load keeps its bytes whole and gives no stream.
  EXPECT_FALSE(source.stream);
  EXPECT_EQ(source.waypoint_count, 1);
  EXPECT_EQ(source.dialect_letter, "g");
}
#endif

}  // namespace
}  // namespace travoxa
