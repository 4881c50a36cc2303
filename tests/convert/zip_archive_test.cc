// The ZIP reader on archives written by the test's own writer: members
// stored and deflated, in folders, names in code page 437 or UTF-8; the
// order of the GPX members; and every refusal with its reason.
#include "convert/zip_archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "zip_writer.h"

namespace travoxa {
namespace {

namespace fs = std::filesystem;
using test_support::MakeZip;
using test_support::ZipEntry;
using test_support::ZipOptions;

constexpr std::uint16_t kUtf8Flag = 1 << 11;

class ZipFile {
 public:
  explicit ZipFile(const std::string& bytes)
      : path_(fs::temp_directory_path() / ("travoxa_zip_test." + std::to_string(getpid()) + "." +
                                           std::to_string(++count_) + ".zip")) {
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~ZipFile() { fs::remove(path_); }
  const fs::path& path() const { return path_; }

 private:
  static inline int count_ = 0;
  fs::path path_;
};

std::string Repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ZipArchiveTest, ReadsStoredAndDeflatedMembersInFoldersWithTheirNames) {
  const std::string gpx = Repeated("<wpt lat=\"1\" lon=\"2\"></wpt>\n", 500);
  const std::string bytes = MakeZip({
      {"Garmin/", "", false},
      {"Garmin/GPX/Export.gpx", gpx, false},  // stored
      {"1234567.gpx", gpx, true},             // deflated
      // "Übersicht.txt" in code page 437 (9A is Ü), and in UTF-8 with the flag.
      {"\x9A"
       "bersicht.txt",
       "x", true},
      ZipEntry("M\xC3\xBChle.gpx", "y", false).Flags(kUtf8Flag),
      {"empty.gpx", "", true},
  });
  const ZipFile file(bytes);
  for (const bool in_memory : {false, true}) {
    SCOPED_TRACE(in_memory ? "in memory" : "on disk");
    const std::unique_ptr<ZipArchive> zip =
        in_memory ? ZipArchive::FromBytes(bytes, file.path()) : ZipArchive::Open(file.path());
    const std::vector<ZipMember>& m = zip->members();
    ASSERT_EQ(m.size(), 6u);
    EXPECT_TRUE(m[0].is_folder());
    EXPECT_EQ(m[1].name, "Garmin/GPX/Export.gpx");
    EXPECT_EQ(m[1].method, 0);
    EXPECT_EQ(m[2].method, 8);
    EXPECT_LT(m[2].compressed_size, m[2].size);
    EXPECT_EQ(m[3].name,
              "\xC3\x9C"
              "bersicht.txt");
    EXPECT_EQ(m[4].name, "M\xC3\xBChle.gpx");
    EXPECT_EQ(zip->Read(m[1]), gpx);
    EXPECT_EQ(zip->Read(m[2]), gpx);
    EXPECT_EQ(zip->Read(m[4]), "y");
    EXPECT_EQ(zip->Read(m[5]), "");
  }
}

TEST(ZipArchiveTest, KnowsAZipFileByItsFirstBytes) {
  EXPECT_TRUE(StartsLikeZip(std::string("PK\x03\x04rest", 8)));
  EXPECT_TRUE(StartsLikeZip(MakeZip({})));  // an empty archive is its end record
  EXPECT_FALSE(StartsLikeZip("<?xml version=\"1.0\"?>"));
  EXPECT_FALSE(StartsLikeZip("PK"));
  const ZipFile zip(MakeZip({{"a.gpx", "x"}}));
  EXPECT_TRUE(FileStartsLikeZip(zip.path()));
  EXPECT_FALSE(FileStartsLikeZip("/nonexistent/a.zip"));
}

TEST(ZipArchiveTest, CachesFirstThenAdditionalWaypointsOtherFilesPassedOver) {
  const std::vector<ZipMember> members = {
      {"1234567_Harz-wpts.gpx"}, {"readme.txt"}, {"Fotos/"},    {"1234567_Harz.gpx"},
      {"sub/B_WPTS.GPX"},        {"sub/A.GPX"},  {"x.gpx.txt"}, {".gpx"},
  };
  EXPECT_EQ(GpxMembersInOrder(members, false), (std::vector<std::size_t>{3, 5, 0, 4}));
  EXPECT_EQ(GpxMembersInOrder(members, true), (std::vector<std::size_t>{3, 5}));
  EXPECT_TRUE(IsWaypointsMemberName("a/1234567-wpts.gpx"));
  EXPECT_FALSE(IsWaypointsMemberName("wpts/1234567.gpx"));
  EXPECT_FALSE(IsGpxMemberName("gpx/"));
}

// Each refusal carries its reason; the message is German and names the
// archive and, where one is concerned, the member.
TEST(ZipArchiveTest, RefusesWhatItCannotReadWithItsReason) {
  const std::string gpx = "<wpt lat=\"1\" lon=\"2\"></wpt>";
  const std::string good = MakeZip({{"a.gpx", gpx}});
  ZipOptions locator, counts;
  locator.zip64_locator = true;
  counts.entries_ffff = true;
  std::string bad_signature = good;
  bad_signature[0] = 'X';  // the local header's signature
  struct Case {
    const char* what;
    std::string bytes;
    ZipProblem problem;
    const char* in_message;
  } cases[] = {
      {"CRC", MakeZip({ZipEntry("a.gpx", gpx).Crc(0x12345678u)}), ZipProblem::kDamaged,
       "Prüfsumme von \"a.gpx\" stimmt nicht"},
      {"cut off", good.substr(0, good.size() - 30), ZipProblem::kDamaged, "beschädigt"},
      {"no archive at all", std::string(100, 'x'), ZipProblem::kDamaged,
       "das Inhaltsverzeichnis fehlt"},
      {"local header", bad_signature, ZipProblem::kDamaged, "der Kopf von \"a.gpx\" fehlt"},
      {"not deflate data", MakeZip({ZipEntry("a.gpx", gpx).Packed(std::string(40, '\xFF'))}),
       ZipProblem::kDamaged, "\"a.gpx\" lässt sich nicht entpacken"},
      {"size too small", MakeZip({ZipEntry("a.gpx", gpx).Size(5)}), ZipProblem::kDamaged,
       "beschädigt"},
      {"encrypted", MakeZip({ZipEntry("a.gpx", gpx).Flags(1)}), ZipProblem::kEncrypted,
       "Die Datei \"a.gpx\" in der ZIP-Datei"},
      {"AES", MakeZip({ZipEntry("a.gpx", gpx).Flags(1).Method(99)}), ZipProblem::kEncrypted,
       "verschlüsselt"},
      {"over 2 GiB", MakeZip({ZipEntry("a.gpx", gpx).Size(0x80000001u)}),
       ZipProblem::kMemberTooLarge, "ist größer als 2 GiB (2147483648 Bytes)"},
      {"bzip2", MakeZip({ZipEntry("a.gpx", gpx).Method(12)}), ZipProblem::kUnsupportedMethod,
       "Methode 12"},
      {"ZIP64 locator", MakeZip({{"a.gpx", gpx}}, locator), ZipProblem::kZip64, "ZIP64"},
      {"ZIP64 counts", MakeZip({{"a.gpx", gpx}}, counts), ZipProblem::kZip64, "ZIP64"},
      {"ZIP64 sizes", MakeZip({ZipEntry("a.gpx", gpx).Size(0xFFFFFFFFu)}), ZipProblem::kZip64,
       "ZIP64"},
  };
  // Each way of reading: whole, and unpacked on a thread of its own while
  // the waypoints are counted as the bytes come.
  const std::function<std::string(const ZipArchive&, const ZipMember&)> readers[] = {
      [](const ZipArchive& zip, const ZipMember& m) { return zip.Read(m); },
      [](const ZipArchive& zip, const ZipMember& m) {
        return zip.Read(m, [](std::istream& in) { CountTextInStream(in, "<wpt"); });
      },
  };
  for (const Case& c : cases) {
    for (const auto& read : readers) {
      SCOPED_TRACE(c.what);
      const ZipFile file(c.bytes);
      try {
        const std::unique_ptr<ZipArchive> zip = ZipArchive::Open(file.path());
        for (const ZipMember& m : zip->members()) read(*zip, m);
        ADD_FAILURE() << "not refused";
      } catch (const ZipError& e) {
        EXPECT_EQ(e.problem(), c.problem) << e.what();
        const std::string message = e.what();
        EXPECT_NE(message.find(c.in_message), std::string::npos) << message;
        EXPECT_NE(message.find(file.path().string()), std::string::npos) << message;
      }
    }
  }
}

// A member larger than the pieces it is handed on in, read while it is
// unpacked: the count follows the bytes across the pieces, seeks and all.
TEST(ZipArchiveTest, CountsWhileUnpacking) {
  std::string gpx;
  for (int i = 0; gpx.size() < (5u << 20); ++i)
    gpx += "<wpt lat=\"" + std::to_string(i % 90) + "\" lon=\"2\"><name>GC" + std::to_string(i) +
           "</name></wpt>\n";
  const std::size_t expected = [&] {
    std::size_t n = 0;
    for (std::size_t at = gpx.find("<wpt"); at != std::string::npos; at = gpx.find("<wpt", at + 1))
      ++n;
    return n;
  }();
  for (const bool deflate : {true, false}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    const ZipFile file(MakeZip({ZipEntry("a.gpx", gpx, deflate)}));
    const std::unique_ptr<ZipArchive> zip = ZipArchive::Open(file.path());
    WaypointCount counted = -1;
    EXPECT_EQ(zip->Read(zip->members()[0],
                        [&](std::istream& in) { counted = CountTextInStream(in, "<wpt"); }),
              gpx);
    EXPECT_EQ(counted, static_cast<WaypointCount>(expected));
    // A reader that stops early still gets the CRC checked over all bytes.
    EXPECT_EQ(zip->Read(zip->members()[0], [](std::istream& in) { in.get(); }), gpx);
  }
}

}  // namespace
}  // namespace travoxa
