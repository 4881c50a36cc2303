// Damaged and truncated files give Jet's "Unrecognized database format"
// error, never a crash or a hang: one test per way a file can be damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "engine.h"
#include "index/index_page.h"
#include "jet/check.h"
#include "le.h"
#include "test_util.h"

namespace jet {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(test::MdbFixturesDir() + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opens the bytes and reads every table; returns the error text, or "" when
// everything read.
std::string OpenAndReadAll(std::vector<uint8_t> bytes) {
  try {
    auto db = Engine::OpenMemory(std::move(bytes), OpenOptions{});
    for (const std::string& table : db->TableNames()) db->Execute("SELECT * FROM [" + table + "]");
    return "";
  } catch (const JetError& e) {
    return e.description();
  }
}

// The engine refuses the bytes as a damaged file naming the damage, and so
// does the integrity check.
void ExpectDamageNamed(const std::vector<uint8_t>& bytes, const std::string& detail) {
  const std::string error = OpenAndReadAll(bytes);
  EXPECT_EQ(error.rfind("Unrecognized database format 'memory.mdb'.", 0), 0u) << error;
  EXPECT_NE(error.find(detail), std::string::npos) << error;
  const std::string report = CheckReport(CheckBytes(bytes));
  EXPECT_NE(report.find(detail), std::string::npos) << report;
}

constexpr uint32_t kPage = 4096;

TEST(DamageTest, FlippedByteInHeaderMagic) {
  JET_REQUIRE_FIXTURES();
  auto bytes = Fixture("jackcess_testV2000.mdb");
  bytes[5] ^= 0x01;
  ExpectDamageNamed(bytes, "not a Jet database header");
}

TEST(DamageTest, UnknownFormatVersion) {
  JET_REQUIRE_FIXTURES();
  auto bytes = Fixture("jackcess_testV2000.mdb");
  bytes[0x14] = 7;
  ExpectDamageNamed(bytes, "version 7");
}

TEST(DamageTest, FileShorterThanHeader) {
  JET_REQUIRE_FIXTURES();
  auto bytes = Fixture("jackcess_testV2000.mdb");
  bytes.resize(100);
  ExpectDamageNamed(bytes, "shorter than a database header");
}

TEST(DamageTest, TruncatedDataPage) {
  JET_REQUIRE_FIXTURES();
  // Cut the file in the middle of the last data page of Table1.
  auto bytes = Fixture("jackcess_compIndexTestV2000.mdb");
  uint32_t last = 0;
  {
    auto db = Engine::OpenMemory(bytes, OpenOptions{});
    TableDef& def = db->Definition(static_cast<uint32_t>(db->FindTable("Table1").id));
    ScanTable(db->pages(), def, [&](uint32_t row_pointer, std::vector<Value>&&) {
      last = std::max(last, row_pointer >> 8);
    });
  }
  ASSERT_GT(last, 2u);
  bytes.resize(last * kPage + kPage / 2);
  ExpectDamageNamed(bytes, "the file");
}

TEST(DamageTest, WrongPageTypeOfCatalogDefinition) {
  JET_REQUIRE_FIXTURES();
  auto bytes = Fixture("jackcess_testV2000.mdb");
  bytes[size_t{2} * kPage] = 0x01;
  ExpectDamageNamed(bytes, "page 2 is not a table definition");
}

TEST(DamageTest, CyclicTableDefinitionChain) {
  JET_REQUIRE_FIXTURES();
  // Table2's definition runs over pages 30 and 708; point 708 back to 30.
  auto bytes = Fixture("jackcess_testV2000.mdb");
  ASSERT_EQ(le::Get32(&bytes[30 * kPage + 4]), 708u);
  le::Put32(&bytes[708 * kPage + 4], 30);
  ExpectDamageNamed(bytes, "cycle");
}

TEST(DamageTest, RowOffsetOutsideItsPage) {
  JET_REQUIRE_FIXTURES();
  auto bytes = Fixture("mdbreader_V2000_no-password.mdb");
  auto db = Engine::OpenMemory(bytes, OpenOptions{});
  const CatalogEntry& table = db->FindTable("Table1");
  TableDef& def = db->Definition(static_cast<uint32_t>(table.id));
  uint32_t data_page = 0;
  ScanTable(db->pages(), def,
            [&](uint32_t row_pointer, std::vector<Value>&&) { data_page = row_pointer >> 8; });
  ASSERT_NE(data_page, 0u);
  le::Put16(&bytes[data_page * kPage + 14], 3);  // row 0 starts inside the header
  ExpectDamageNamed(bytes, "outside the row area");
}

TEST(DamageTest, TableDefinitionLongerThanItsPages) {
  JET_REQUIRE_FIXTURES();
  auto bytes = Fixture("jackcess_testV2000.mdb");
  le::Put32(&bytes[2 * kPage + 8], 50000);
  ExpectDamageNamed(bytes, "exceeds its pages");
}

// A statement refuses to write into a damaged file: Jet's "Unrecognized
// database format" with the damage, the file left byte for byte as it was
// (no journal either), and the integrity check names the same damage. Cut
// short, a file still lists its last pages in the table's usage maps: an
// insert used to hand such a page out again, and the rows on it vanished.
TEST(DamageTest, WritesIntoDamagedFilesAreRefused) {
  test::TempDir dir;
  const std::string path = test::NewTestTable(dir, 300);
  const test::TableLayout l = test::InspectTestTable(path);
  ASSERT_GE(l.data_pages.size(), 2u);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* detail;
  };
  const Case cases[] = {
      {"cut after the table's first data page",
       [&](auto& b) { b.resize((l.data_pages[0] + 1) * kPage); }, "is beyond the end of the file"},
      {"part of a page at the end", [](auto& b) { b.resize(b.size() + 1000); },
       "not a whole number of 4096-byte pages"},
      {"data page of another table",
       [&](auto& b) { le::Put32(&b[l.data_pages.back() * kPage + 4], 2); }, "belongs to page 2"},
      {"index root of another kind", [&](auto& b) { b[l.index_root * kPage] = 0x01; },
       "is not an index page of the table"},
  };
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> good{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    const std::string damaged = (dir.path() / "damaged.mdb").string();
    std::ofstream(damaged, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    try {
      auto db = Database::Open(damaged);
      db->Execute("INSERT INTO Punkte (Kennung, Name, X) VALUES ('GC9999', 'Neu', 1)");
      ADD_FAILURE() << "the insert was accepted";
    } catch (const JetError& e) {
      EXPECT_EQ(e.description().rfind("Unrecognized database format '" + damaged + "'.", 0), 0u)
          << e.description();
      EXPECT_NE(e.description().find(c.detail), std::string::npos) << e.description();
    }
    std::ifstream after_in(damaged, std::ios::binary);
    const std::vector<uint8_t> after{std::istreambuf_iterator<char>(after_in),
                                     std::istreambuf_iterator<char>()};
    EXPECT_TRUE(after == bytes) << "the file changed";
    EXPECT_FALSE(std::filesystem::exists(damaged + "-journal"));
    const std::string report = CheckReport(Check(damaged));
    EXPECT_NE(report.find(c.detail), std::string::npos) << report;
  }
}

// Index entries damaged so that every page still parses in order: a leaf
// whose keys all changed (they left the range the parent gives the leaf),
// and one entry of a root leaf that no longer holds its row's key (beside
// the key of the insert, in a unique index: the duplicate would go in). The
// insert is refused as damage with the file unchanged, and the check names
// the damage too.
TEST(DamageTest, InsertsOverDamagedIndexEntriesAreRefused) {
  struct Case {
    const char* name;
    int rows;
    // Changes the parsed entries of the leaf holding "GC0005", which the
    // insert repeats.
    std::function<void(index::IndexPage&)> damage;
    const char* detail;  // in the refusal
    const char* check;   // in the check's report
  };
  const Case cases[] = {
      {"a leaf's keys all changed", 2000,
       [](index::IndexPage& leaf) {
         for (index::IndexEntry& e : leaf.entries) e.key[2] += 2;  // "GC" becomes "GD"
       },
       "lie outside the range its parent", "is not a copy of the last entry below it"},
      {"an entry beside the key in a unique root leaf", 20,
       [](index::IndexPage& leaf) {
         // "GC0005" becomes a key between "GC0005" and "GC0006".
         leaf.entries[5].key[6] += 1;
       },
       "does not hold the row's key", "does not hold the row's key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = test::NewTestTable(dir, c.rows);
    {
      auto db = Database::Open(path);
      db->Execute("CREATE UNIQUE INDEX Eindeutig ON Punkte (Kennung)");
      db->Close();
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    in.close();
    // The first leaf of the unique index, which holds the sixth key.
    uint32_t page;
    {
      auto db = Engine::OpenMemory(bytes, OpenOptions{});
      page = db->Definition(static_cast<uint32_t>(db->FindTable("Punkte").id))
                 .real_indexes.at(1)
                 .root_page;
      for (index::IndexPage p = index::ParseIndexPage(db->pages().ReadPage(page), page); !p.leaf;
           p = index::ParseIndexPage(db->pages().ReadPage(page), page)) {
        page = p.entries.empty() ? p.tail : p.entries.front().child;
      }
    }
    std::span<uint8_t> leaf_bytes(&bytes[size_t{page} * kPage], kPage);
    index::IndexPage leaf = index::ParseIndexPage(leaf_bytes, page);
    ASSERT_GT(leaf.entries.size(), 6u);
    c.damage(leaf);
    index::WriteIndexPage(leaf, leaf_bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    try {
      auto db = Database::Open(path);
      db->Execute("INSERT INTO Punkte (Kennung, Name, X) VALUES ('GC0005', 'doppelt', 1)");
      ADD_FAILURE() << "the insert was accepted";
    } catch (const JetError& e) {
      EXPECT_EQ(e.description().rfind("Unrecognized database format '" + path + "'.", 0), 0u)
          << e.description();
      EXPECT_NE(e.description().find(c.detail), std::string::npos) << e.description();
    }
    std::ifstream after_in(path, std::ios::binary);
    const std::vector<uint8_t> after{std::istreambuf_iterator<char>(after_in),
                                     std::istreambuf_iterator<char>()};
    EXPECT_TRUE(after == bytes) << "the file changed";
    const std::string report = CheckReport(Check(path));
    EXPECT_NE(report.find(c.check), std::string::npos) << report;
  }
}

// A data page of a table overwritten (another page type, another owner):
// reading the table reports the damage as the check does, never the rows of
// the other pages as if they were the whole table. Asked to, the read gives
// the rows before the damaged page and says what it met.
TEST(DamageTest, DamagedDataPageIsReportedNotSkipped) {
  test::TempDir dir;
  const std::string path = test::NewTestTable(dir, 3000);
  const test::TableLayout l = test::InspectTestTable(path);
  ASSERT_GE(l.data_pages.size(), 3u);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> good{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  const uint32_t middle = l.data_pages[l.data_pages.size() / 2];
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    std::string detail;
  };
  const Case cases[] = {
      {"zeroed", [&](auto& b) { std::fill_n(&b[middle * kPage], kPage, 0); },
       "page " + std::to_string(middle) + " is not a data page of the table (page type 0)"},
      {"another owner", [&](auto& b) { le::Put32(&b[middle * kPage + 4], 2); },
       "page " + std::to_string(middle) + " is not a data page of the table: it belongs to page 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    ExpectDamageNamed(bytes, c.detail);

    OpenOptions options;
    options.rows_before_damage = true;
    auto db = Engine::OpenMemory(bytes, options);
    const ExecResult result = db->Execute("SELECT * FROM Punkte");
    ASSERT_TRUE(result.records);
    EXPECT_NE(result.records->damage.find(c.detail), std::string::npos) << result.records->damage;
    EXPECT_GT(result.records->rows.size(), 0u);
    EXPECT_LT(result.records->rows.size(), 3000u);
  }
  // The sound file reads whole, without damage.
  OpenOptions options;
  options.rows_before_damage = true;
  auto db = Engine::OpenMemory(good, options);
  const ExecResult whole = db->Execute("SELECT * FROM Punkte");
  EXPECT_EQ(whole.records->rows.size(), 3000u);
  EXPECT_EQ(whole.records->damage, "");
}

// Many random single-byte flips: each file opens and reads, or gives a
// JetError; none crashes or hangs (the sanitizer build checks memory).
TEST(DamageTest, RandomFlippedBytesNeverCrash) {
  JET_REQUIRE_FIXTURES();
  for (const char* name : {"jackcess_testV2000.mdb", "jackcess_test2V2000.mdb",
                           "jackcess_testV1997.mdb", "jackcess_overflowTestV2000.mdb"}) {
    const auto original = Fixture(name);
    std::mt19937 rng(11);
    // Flip bytes only on the pages that hold something (the first 40).
    const size_t span = std::min<size_t>(original.size(), size_t{40} * 4096);
    for (int i = 0; i < 150; ++i) {
      auto bytes = original;
      for (int k = 0; k < 4; ++k) bytes[rng() % span] ^= static_cast<uint8_t>(1 + rng() % 255);
      OpenAndReadAll(bytes);
      try {
        CheckBytes(std::move(bytes));  // reports, never crashes
      } catch (const JetError&) {
        // A flip in the password field: the file asks for a password.
      }
    }
  }
}

}  // namespace
}  // namespace jet
