/*
 * Tests the helpers that turn a source file's bytes into a loaded source. PrepareSource takes raw
 * bytes, counts "<wpt" in them before any cleaning, removes the first description, picks the
 * dialect letter from what remains, and derives the base name and template from the file name and
 * that letter. The cleaning steps (CDATA marker removal, type replacement, and the combined
 * CleanGpxPiece) are each pinned on their own and checked against one another. LoadSourceFile and
 * ReadFileBytes read from disk under a byte limit and report missing paths, folders and oversize
 * sources as exceptions whose messages are checked word for word.
 */
#include "convert/source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace travoxa {
namespace {

TEST(Source, BaseName) {
  // The base name is the text before the first dot: "Tour.Nord.gpx" gives "Tour", and a name
  // without any dot or one starting with a dot gives an empty name.
  EXPECT_EQ(BaseNameOf("Tour.Nord.gpx"), "Tour");
  EXPECT_EQ(BaseNameOf("README"), "");
  EXPECT_EQ(BaseNameOf(".gpx"), "");
}

TEST(Source, FirstDescriptionLosesStartTagAndContent) {
  // Only the first description start tag and its content go; its end tag and the second
  // description stay.
  std::string t = "<a><description>x</description><description>y</description>";
  RemoveFirstDescription(t);
  EXPECT_EQ(t, "<a></description><description>y</description>");
  // An end tag that comes before any start tag removes nothing.
  std::string none = "</description><description>";
  RemoveFirstDescription(none);
  EXPECT_EQ(none, "</description><description>");
}

TEST(Source, CdataMarkersAndTheirEnds) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"<urlname><![CDATA[Am Teich]]></urlname>", "<urlname>Am Teich</urlname>"},
      {"<x><![cdata[a]]></x><y><![CdAtA[b]]></y>", "<x>a</x><y>b</y>"},
      {"a]]>b", "a]]>b"},
      {"<![CDATA[no end", "no end"},
      {"<![CDATA[a<![CDATA[b]]>c]]>", "abc]]>"},
      {"", ""},
  };
  // Markers match in any case; a "]]>" outside a section stays; an unclosed section loses only its
  // marker; in the nested case the first "]]>" closes the section and the last one, now outside,
  // stays.
  for (const auto& c : cases) {
    std::string t = c.in;
    RemoveCdataMarkers(t);
    EXPECT_EQ(t, c.out) << c.in;
  }
}

TEST(Source, GeocacheTypeBecomesOneBlank) {
  // Only a type of exactly "Geocache", in any case and even with an end tag cased differently,
  // becomes one blank; "Geocache|x" is kept.
  std::string t = "a<type>Geocache</type>b<TYPE>geoCACHE</Type>c<type>Geocache|x</type>";
  ReplaceGeocacheType(t);
  EXPECT_EQ(t, "a b c<type>Geocache|x</type>");
}

// Both cleanings at once give what the one after the other gives, from any
// start and inside a section or not: also where a section's removal
// completes a type marker, and with type markers on both sides of it.
TEST(Source, GpxPieceCleanedAsByBothCleanings) {
  // These texts include markers completed only once a section is removed, unclosed sections,
  // control bytes and an empty text.
  const std::vector<std::string> texts = {
      "a<type>Geocache</type>b<TYPE>geoCACHE</Type>c<type>Geocache|x</type>",
      "<ty<![CDATA[pe>GeoCache</ty]]>pe>x",
      "<type>Geocache</type><![CDATA[<type>Geo]]>cache</type><type>Geocache</type>",
      "<type>Geocache</type<![cdata[>]]><type>Geocache</type>",
      "x<type>Geoca<![CDATA[che</type>]]>y<tYpe>gEocache</tYpe>",
      "<!x<t<T<type>geocache</type<![CDATA[ no end <![CDATA[ <type>Geocache</type>",
      "a]]>b<type>Geocache</type>]]>",
      "<time>2020</time><type>Traditional</type>",
      "<\x01[CDATA[<T<TYPE>GEOCACHE</TYPE><\x14ype>geocache</type>",
      "",
  };
  for (const std::string& text : texts) {
    // Every start offset, including the end of the text, is tried both outside and inside a
    // section.
    for (std::size_t from = 0; from <= text.size(); ++from) {
      for (const bool inside : {false, true}) {
        SCOPED_TRACE(text + " from " + std::to_string(from) + (inside ? " inside" : ""));
        std::string expected = text;
        bool expected_inside = inside;
        // The inside flag is passed in and out, so a section left open at the end carries over to
        // the next piece.
        RemoveCdataMarkers(expected, from, expected_inside);
        ReplaceGeocacheType(expected, from);
        std::string cleaned = text;
        bool cleaned_inside = inside;
        // CleanGpxPiece cleans in place and returns the new length, which shrinks the string to
        // the cleaned bytes.
        cleaned.resize(CleanGpxPiece(cleaned.data(), cleaned.size(), from, cleaned_inside));
        EXPECT_EQ(cleaned, expected);
        EXPECT_EQ(cleaned_inside, expected_inside);
      }
    }
  }
}

TEST(Source, DialectLetter) {
  struct Case {
    const char *t, *letter;
  } cases[] = {
      {"<url>http://www.geocaching.com/x</url>", "g"},
      {"<url>http://www.opencaching.de</url>", "o"},
      {"<url>https://www.geocaching.com/geocache/GC6K86W</url>", "g"},
      {"<url>www.opencaching.de</url>", "o"},
      {"<url>opencaching.de</url>", "o"},
      {"<url>http://www.</url>", "<"},
      {"<url>http://www.", ""},
      {"<url>http://www.1xx</url><name>Gx</name>", "G"},
      {"<url>http://www.1xx</url>", "h"},
      {"0123456789abcdefghij", "f"},
      {"short", ""},
  };
  // The table fixes the letter for each text exactly, including texts without a URL and texts too
  // short to give one, so any change in how the letter is picked fails here.
  for (const auto& c : cases) EXPECT_EQ(GpxDialectLetter(c.t), c.letter) << c.t;
}

TEST(Source, TemplateNames) {
  // For GPX, "g" and "G" give the first template and "o" the second.
  EXPECT_EQ(TemplateName(SourceType::kGpx, "g"), "\\travoxa.adr");
  EXPECT_EQ(TemplateName(SourceType::kGpx, "G"), "\\travoxa.adr");
  EXPECT_EQ(TemplateName(SourceType::kGpx, "o"), "\\travoxa1.adr");
  // For text databases, case matters: "GC" gives the first template and "gc" the second.
  EXPECT_EQ(TemplateName(SourceType::kTextDatabase, "GC"), "\\travoxa.adr");
  EXPECT_EQ(TemplateName(SourceType::kTextDatabase, "gc"), "\\travoxa1.adr");
  // Takes the name's first two characters; a one-character name gives that character.
  EXPECT_EQ(TextDatabaseDialectLetter("GC-Liste"), "GC");
  EXPECT_EQ(TextDatabaseDialectLetter("G"), "G");
}

TEST(Source, CountsEveryWptAsStored) {
  const std::string bytes = "<wpt a><wpts/><wpt b><wptx><wpt c>";
  std::istringstream in(bytes);
  // "<wpt" is counted wherever it occurs, "<wpts" and "<wptx" included, five times in all, whether
  // read from a stream or from the bytes.
  EXPECT_EQ(CountTextInStream(in, "<wpt"), 5);
  EXPECT_EQ(CountTextInBytes(bytes, "<wpt"), 5);
}

TEST(Source, PrepareGpxCountsBeforeCleaningAndReadsLetterFromT) {
  // The "<wpt" inside the CDATA is counted because counting precedes cleaning, giving 2; removing
  // the first description drops the other URL, so the remaining URL decides the letter "g".
  const std::string bytes =
      "<?xml?><description><url>http://www.opencaching.de</url></description>"
      "<url>http://www.geocaching.com</url><wpt lat=\"1\"><desc><![CDATA[<wpt]]></desc>"
      "<type>Geocache</type></wpt>";
  int last = -1;
  const LoadedSource s =
      PrepareSource(bytes, "Tour.Nord.gpx", SourceType::kGpx, [&](int p) { last = p; });
  EXPECT_EQ(s.base_name, "Tour");
  EXPECT_EQ(s.dialect_letter, "g");
  EXPECT_EQ(s.template_name, "\\travoxa.adr");
  EXPECT_EQ(s.waypoint_count, 2);
  EXPECT_EQ(last, 7);
  EXPECT_EQ(s.text,
            "<?xml?></description><url>http://www.geocaching.com</url><wpt lat=\"1\"><desc><wpt"
            "</desc> </wpt>");
}

TEST(Source, PrepareTextDatabaseKeepsTextAndCount) {
  // A text database is not cleaned or counted; its letter comes from the first two characters of
  // the file name.
  const LoadedSource s = PrepareSource("1 \"a\"\n", "OC-Liste.db", SourceType::kTextDatabase);
  EXPECT_EQ(s.dialect_letter, "OC");
  EXPECT_EQ(s.template_name, "\\travoxa1.adr");
  EXPECT_FALSE(s.waypoint_count.has_value());
  EXPECT_EQ(s.text, "1 \"a\"\n");
}

TEST(Source, MissingFileNamesPathAndReason) {
  try {
    LoadSourceFile("/nonexistent/x.gpx", SourceType::kGpx);
    ADD_FAILURE();
  } catch (const FileError& e) {
    // The message names the path and the system's reason.
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"/nonexistent/x.gpx\". No such file or directory");
  }
}

TEST(Source, FolderIsRefused) {
  try {
    LoadSourceFile(::testing::TempDir(), SourceType::kGpx);
    ADD_FAILURE();
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("Is a directory"), std::string::npos) << e.what();
  }
}

// A source over the limit is refused with a message naming the limit, before
// its bytes fill memory: a regular file by its size, unread; a pipe or device
// once it gave one byte more.
TEST(Source, FilesOverTheLimitAreRefused) {
  const std::string path = ::testing::TempDir() + "/Riesig.gpx";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "";
  // One byte over the limit, so the file must be refused by its size, before any of it is read.
  std::filesystem::resize_file(path, kMaxSourceBytes + 1);  // sparse: costs no disk space
  try {
    LoadSourceFile(path, SourceType::kGpx);
    ADD_FAILURE() << "a file over the limit was read";
  } catch (const FileTooLargeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Die Datei \"" + path +
                  "\" ist gr\xC3\xB6\xC3\x9F"
                  "er als 2 GiB (2147483648 Bytes), die Grenze f\xC3\xBCr eine Datei, die "
                  "travoxa liest; sie wird nicht gelesen.");
    EXPECT_EQ(e.limit(), kMaxSourceBytes);
  }
  std::remove(path.c_str());

  // The same limit, made small, on every kind of file.
  const std::string ten = ::testing::TempDir() + "/Zehn.db";
  std::ofstream(ten, std::ios::binary | std::ios::trunc) << "0123456789";
  // The limit is inclusive: ten bytes pass a limit of 10 and fail a limit of 9.
  EXPECT_EQ(ReadFileBytes(ten, 10), "0123456789");
  EXPECT_THROW(ReadFileBytes(ten, 9), FileTooLargeError);
  std::remove(ten.c_str());
  // This device never ends, so the refusal can only come once more bytes than the limit have
  // arrived.
  EXPECT_THROW(ReadFileBytes("/dev/zero", 100000), FileTooLargeError);
  // An empty device with a limit of zero gives an empty result, not a refusal.
  EXPECT_EQ(ReadFileBytes("/dev/null", 0), "");
  // A limit below one MiB is shown in bytes alone; a whole number of MiB is shown in MiB followed
  // by the byte count.
  EXPECT_EQ(ByteLimitText(4096), "4096 Bytes");
  EXPECT_EQ(ByteLimitText(std::uint64_t{3} << 20), "3 MiB (3145728 Bytes)");
}

TEST(Source, LoadsFileFromDisk) {
  const std::string path = ::testing::TempDir() + "/Beispiel.Test.gpx";
  std::ofstream(path, std::ios::binary) << "<wpt lat=\"1\"><wpt ";
  // The base name stops at the first dot, and both the load and CountTextInFile count the raw
  // "<wpt" twice.
  const LoadedSource s = LoadSourceFile(path, SourceType::kGpx);
  EXPECT_EQ(s.base_name, "Beispiel");
  EXPECT_EQ(s.waypoint_count, 2);
  EXPECT_EQ(CountTextInFile(path, "<wpt"), 2);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace travoxa
