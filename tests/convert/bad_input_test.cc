// Damaged and hostile input: every case ends with statements or a clear
// error, never with a crash (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <random>

#include "driver_support.h"

namespace travoxa {
namespace {

using test_support::Convert;

const std::string kGood =
    "<?xml version=\"1.0\"?>\n<gpx>\n<url>http://www.geocaching.com</url>\n<time>t</time>\n"
    "  <wpt lat=\"52.5\" lon=\"13.25\">\n    <time>2008-06-15</time>\n    <name>GC1</name>\n"
    "    <urlname><![CDATA[Am Teich]]></urlname>\n    <type>Geocache|Multi-cache</type>\n  </wpt>\n"
    "  <wpt lat=\"48.1\" lon=\"11.5\">\n    <time>2009-01-02</time>\n    <name>GC2</name>\n"
    "    <urlname>Zwei &amp; drei</urlname>\n    <type>Geocache|Unknown Cache</type>\n  "
    "</wpt>\n</gpx>\n";

// Either a refused file, or statements in whole pairs and rows that add up:
// nothing ends a conversion half-way any more.
void ExpectSane(const test_support::Run& run, const std::string& what) {
  EXPECT_EQ(run.error, "") << what;
  if (!run.load_error.empty()) {
    EXPECT_TRUE(run.statements.empty()) << what;
    return;
  }
  EXPECT_EQ(run.statements.size() % 2, 0u) << what;
  EXPECT_EQ(run.result.statements,
            static_cast<std::int64_t>(run.statements.size()) + 2 * run.result.skipped)
      << what;
}

TEST(BadInput, EmptyFile) {
  for (auto type : {SourceType::kGpx, SourceType::kTextDatabase}) {
    const auto run = Convert("", "GC.gpx", type, "13.12.2024", type == SourceType::kGpx ? "g" : "");
    EXPECT_EQ(run.load_error, "Die Datei \"GC.gpx\" ist leer.");
    EXPECT_TRUE(run.statements.empty());
  }
}

TEST(BadInput, TruncatedAtEveryByte) {
  for (std::size_t cut = 0; cut <= kGood.size(); ++cut) {
    const std::string part = kGood.substr(0, cut);
    for (const char* dialect : {"g", "o"})
      ExpectSane(Convert(part, "a.gpx", SourceType::kGpx, "13.12.2024", dialect), part);
  }
  // Cut in the middle of the second waypoint: the first one is written.
  const auto run = Convert(kGood.substr(0, kGood.rfind("<name>")), "a.gpx", SourceType::kGpx);
  ASSERT_GE(run.statements.size(), 2u);
  EXPECT_NE(run.statements[0].find("'Am Teich', '2')"), std::string::npos) << run.statements[0];
}

TEST(BadInput, BinaryGarbage) {
  std::mt19937 random(42);
  for (int round = 0; round < 20; ++round) {
    std::string bytes(20000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    // Sprinkle markers so the loops have something to chew on.
    for (const char* marker : {"<wpt ", "</wpt>", "lat=\"", "lon=\"", "<?xml", "\" ", "\n"})
      for (int k = 0; k < 5; ++k) bytes.insert(random() % bytes.size(), marker);
    ExpectSane(Convert(bytes, "g.gpx", SourceType::kGpx, "13.12.2024", "g"), "garbage g");
    ExpectSane(Convert(bytes, "o.gpx", SourceType::kGpx, "13.12.2024", "o"), "garbage o");
    ExpectSane(Convert(bytes, "GC.db", SourceType::kTextDatabase), "garbage db");
    ExpectSane(Convert(bytes, "g.gpx", SourceType::kGpx), "garbage detected");
  }
}

TEST(BadInput, TenMegabyteLine) {
  const std::string huge(10 * 1024 * 1024, 'x');
  auto run = Convert("1 \"" + huge + "\" 2008 06 15 52.5 13.25 \"a\" \"b\" c \n", "OC.db",
                     SourceType::kTextDatabase);
  ASSERT_EQ(run.statements.size(), 2u);
  EXPECT_GT(run.statements[0].size(), huge.size());
  // One field only: its number is empty, like the remembered number at the
  // start, so the line gives no rows.
  run = Convert(huge, "OC.db", SourceType::kTextDatabase);
  EXPECT_EQ(run.error, "");
  EXPECT_TRUE(run.statements.empty());
  std::string gpx = kGood;
  gpx.insert(gpx.find("Am Teich"), huge);
  run = Convert(gpx, "a.gpx", SourceType::kGpx);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.statements.size(), 4u);
}

TEST(BadInput, InvalidUtf8InNames) {
  std::string gpx = kGood;
  gpx.replace(gpx.find("Am Teich"), 8,
              "A\xC3\xC3\xFF\xFE\xE2\x82 \xF4\x90\x80\x80 \xED\xA0\x80 \xC3\xBC");
  const auto run = Convert(gpx, "a.gpx", SourceType::kGpx);
  ASSERT_EQ(run.statements.size(), 4u);
  EXPECT_NE(
      run.statements[0].find("'A\xC3\xC3\xFF\xFE\xE2\x82 \xF4\x90\x80\x80 \xED\xA0\x80 \xFC'"),
      std::string::npos)
      << run.statements[0];
}

}  // namespace
}  // namespace travoxa
