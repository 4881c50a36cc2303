// The integrity check: real Access files and files our engine writes are
// intact; each kind of damage on a copy is named with its table and page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine.h"
#include "expect_intact.h"
#include "jet/check.h"
#include "le.h"
#include "test_util.h"

namespace jet {
namespace {

constexpr uint32_t kPage = 4096;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CheckTest, AccessFilesAreIntact) {
  JET_REQUIRE_FIXTURES();
  for (const auto& entry : std::filesystem::directory_iterator(test::MdbFixturesDir())) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".mdb") continue;
    const std::string password = name.find("with-password") != std::string::npos ? "password" : "";
    EXPECT_EQ(CheckReport(Check(entry.path().string(), {password})), "ok") << name;
  }
}

TEST(CheckTest, ReportsNoFileAndWrongPassword) {
  test::TempDir dir;
  EXPECT_THROW(Check((dir.path() / "fehlt.mdb").string()), JetError);
  JET_REQUIRE_FIXTURES();
  EXPECT_THROW(Check(test::MdbFixturesDir() + "/mdbreader_V2000_with-password.mdb", {"falsch"}),
               JetError);
}

// A damage made on a copy of the test file, and what the check must say.
struct Damage {
  const char* name;
  std::function<void(std::vector<uint8_t>&, const test::TableLayout&)> apply;
  const char* expected;  // part of the report
};

TEST(CheckTest, NamesEachDamage) {
  test::TempDir dir;
  const std::string path = test::NewTestTable(dir, 1000);
  travoxa::test::ExpectIntact(path);
  const test::TableLayout l = test::InspectTestTable(path);
  ASSERT_GE(l.data_pages.size(), 2u);
  ASSERT_GE(l.leaves.size(), 2u);
  const Damage damages[] = {
      {"cut", [](auto& b, const test::TableLayout& x) { b.resize(x.data_pages.back() * kPage); },
       "beyond the end of the file"},
      {"partial page", [](auto& b, const test::TableLayout&) { b.resize(b.size() + 100); },
       "not a whole number of 4096-byte pages"},
      {"row count",
       [](auto& b, const test::TableLayout& x) { le::Put32(&b[x.tdef * kPage + 16], 7); },
       "the definition counts 7 rows"},
      {"data page owner",
       [](auto& b, const test::TableLayout& x) { le::Put32(&b[x.data_pages[0] * kPage + 4], 5); },
       "it belongs to page 5"},
      {"free-space field",
       [](auto& b, const test::TableLayout& x) { le::Put16(&b[x.data_pages[0] * kPage + 2], 999); },
       "the free-space field says 999 bytes"},
      {"row text changed",
       [](auto& b, const test::TableLayout&) {
         // The row's Kennung, stored as UCS-2 (the column is not compressed).
         const std::string from(
             "G\0C\0"
             "0\0"
             "1\0"
             "2\0"
             "3\0",
             12);
         auto at = std::search(b.begin(), b.end(), from.begin(), from.end());
         ASSERT_NE(at, b.end());
         *(at + 10) = '4';  // "GC0124", as another row has; its index entry still says 23
       },
       "does not hold the row's key"},
      {"index root type",
       [](auto& b, const test::TableLayout& x) { b[x.index_root * kPage] = format::kPageData; },
       "is not an index page of the table"},
      {"leaf link",
       [](auto& b, const test::TableLayout& x) { le::Put32(&b[x.leaves[0] * kPage + 16], 0); },
       "the leaf links to pages"},
      {"global map marks a data page free",
       [](auto& b, const test::TableLayout& x) {
         const uint32_t row = le::Get16(&b[kPage + 14]) & 0x1FFF;
         const uint32_t p = x.data_pages[0];
         b[kPage + row + 5 + p / 8] |= static_cast<uint8_t>(1u << (p % 8));
       },
       "the global usage map marks it free"},
  };
  const std::vector<uint8_t> good = ReadBytes(path);
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> bytes = good;
    d.apply(bytes, l);
    const std::string report = CheckReport(CheckBytes(bytes));
    EXPECT_NE(report.find(d.expected), std::string::npos) << report;
  }
}

// The global map of jackcess_testRefGlobalV2000.mdb is of the reference
// kind, its first range without a bitmap page. Another writer (Jackcess),
// adding pages, makes that page all free and clears only the pages it takes:
// the file's 743 pages in use are then "free" in the global map. That is no
// damage in a reference map; our inserts into such a file keep it sound, and
// the same mark in an inline map is still named (NamesEachDamage).
TEST(CheckTest, ReferenceGlobalMapCallingUsedPagesFreeIsSound) {
  JET_REQUIRE_FIXTURES();
  test::TempDir dir;
  const std::string path = dir.CopyFixture("jackcess_testRefGlobalV2000.mdb");
  std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size() % kPage, 0u);
  const auto added = static_cast<uint32_t>(bytes.size() / kPage);
  // The new bitmap page of pages 0-32735: every page free but itself.
  bytes.resize(bytes.size() + kPage, 0);
  uint8_t* map_page = &bytes[size_t{added} * kPage];
  map_page[0] = format::kPageUsageMap;
  map_page[1] = 0x01;
  std::fill(map_page + format::kUsageMapPageBitmap, map_page + kPage, uint8_t{0xFF});
  map_page[format::kUsageMapPageBitmap + added / 8] &= static_cast<uint8_t>(~(1u << (added % 8)));
  // Row 0 of page 1 (the global map): type 1, then the reference of range 0.
  const uint32_t row = le::Get16(&bytes[kPage + 14]) & 0x1FFF;
  ASSERT_EQ(bytes[kPage + row], format::kMapReference);
  le::Put32(&bytes[kPage + row + 1], added);
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  EXPECT_EQ(CheckReport(Check(path)), "ok");

  auto db = Database::Open(path);
  for (int i = 0; i < 50; ++i) {
    db->Execute("INSERT INTO Table1 (A, B) VALUES ('neu " + std::to_string(i) + "', 'x')");
  }
  db->Close();
  travoxa::test::ExpectIntact(path);
}

}  // namespace
}  // namespace jet
