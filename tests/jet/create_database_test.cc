// New empty databases: the system tables' definitions against the ones Access
// 2000 wrote, the file as mdbtools and mdb-reader read it, the header and its
// password field, and refusing to overwrite.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "create_support.h"
#include "creator.h"
#include "jet/database.h"
#include "le.h"
#include "tdef_writer.h"

namespace jet {
namespace {

using jet_test::FixturePath;
using jet_test::HaveFixtures;
using jet_test::RunCommand;
using jet_test::TempDir;

constexpr size_t kPage = 4096;
const char kAccessEmpty[] = "jackcess_empty_V2000.mdb";

// Positions inside a definition whose bytes Access fills with leftovers nobody
// reads (fixed offsets of variable columns, flags of unused index-column
// slots, bytes 42..45 of index records) or
// that depend on the rows (row count, unique counts).
std::set<size_t> RowDependentOrUnusedBytes(const std::vector<uint8_t>& d) {
  std::set<size_t> out;
  for (size_t i = 16; i < 20; ++i) out.insert(i);
  const uint16_t columns = le::Get16(&d[45]);
  const uint32_t real = le::Get32(&d[51]);
  size_t at = 63;
  for (uint32_t i = 0; i < real; ++i, at += 12) {
    for (size_t k = 4; k < 8; ++k) out.insert(at + k);
  }
  for (uint16_t i = 0; i < columns; ++i, at += 25) {
    if ((d[at + 15] & 0x01) == 0) {
      out.insert(at + 21);
      out.insert(at + 22);
    }
  }
  for (uint16_t i = 0; i < columns; ++i) at += 2 + le::Get16(&d[at]);
  for (uint32_t i = 0; i < real; ++i, at += 52) {
    for (size_t k = 42; k < 46; ++k) out.insert(at + k);
    for (size_t slot = 0; slot < 10; ++slot) {
      if (le::Get16(&d[at + 4 + 3 * slot]) == 0xFFFF) out.insert(at + 6 + 3 * slot);
    }
  }
  return out;
}

TEST(CreateDatabase, SystemTableDefinitionsMatchAccess) {
  if (!HaveFixtures()) GTEST_SKIP() << "shared fixtures not found at " << TRAVOXA_FIXTURES_DIR;
  const std::vector<uint8_t> file = jet_test::ReadFile(FixturePath(kAccessEmpty));
  for (const TableDef& def : SystemTableDesigns()) {
    SCOPED_TRACE(def.columns.front().name + " at page " + std::to_string(def.tdef_page));
    const std::vector<uint8_t> ours =
        EncodeTableDefinition(def, {RecordOrder::kByName, /*ordinal_is_number=*/false});
    const uint8_t* access = &file[def.tdef_page * kPage];
    ASSERT_EQ(le::Get32(&ours[8]), le::Get32(access + 8)) << "definition length";
    const std::set<size_t> skip = RowDependentOrUnusedBytes(ours);
    for (size_t i = 0; i < ours.size(); ++i) {
      if (i == 2 || i == 3 || skip.count(i)) continue;
      ASSERT_EQ(ours[i], access[i]) << "byte " << i << " of the definition";
    }
    const auto pages = SplitTableDefinition(ours, {def.tdef_page});
    EXPECT_EQ(le::Get16(&pages[0][2]), le::Get16(access + 2)) << "free space";
  }
}

TEST(CreateDatabase, LongDefinitionSpansContinuationPages) {
  TableDef def;
  for (uint16_t i = 0; i < 120; ++i) {
    ColumnDef c;
    c.name = "column_with_a_long_name_" + std::to_string(i);
    c.type = 0x0A;
    c.number = i;
    c.length = 100;
    c.flags = 0x02;
    c.sort_order = 0x0409;
    def.columns.push_back(c);
  }
  AssignColumnPlaces(def);
  const std::vector<uint8_t> bytes = EncodeTableDefinition(def);
  ASSERT_GT(bytes.size(), kPage);
  const uint32_t count = TableDefinitionPageCount(bytes.size());
  std::vector<uint32_t> numbers;
  for (uint32_t i = 0; i < count; ++i) numbers.push_back(40 + 3 * i);
  const auto pages = SplitTableDefinition(bytes, numbers);
  std::vector<uint8_t> joined(pages[0].begin(), pages[0].end());
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i][0], 0x02);
    EXPECT_EQ(le::Get32(&pages[i][4]), i + 1 < pages.size() ? numbers[i + 1] : 0u);
    if (i > 0) joined.insert(joined.end(), pages[i].begin() + 8, pages[i].end());
  }
  joined.resize(bytes.size());
  std::copy_n(bytes.begin() + 2, 6, joined.begin() + 2);  // free space and link differ
  EXPECT_EQ(joined, bytes);
  EXPECT_EQ(le::Get16(&pages.back()[2]), kPage - (8 + (bytes.size() - kPage) % (kPage - 8)) - 8);
}

TEST(CreateDatabase, HeaderHoldsCodePageSortOrderDateAndNoPassword) {
  const std::vector<uint8_t> file = BuildEmptyDatabase({.password = "", .creation_date = 45000.25});
  ASSERT_EQ(file.size() % kPage, 0u);
  std::vector<uint8_t> page0(file.begin(), file.begin() + kPage);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&page0[4])), "Standard Jet DB");
  EXPECT_EQ(le::Get32(&page0[0x14]), 1u);
  EXPECT_EQ(DecodeDatabasePassword(page0), "");
  XorHeaderRegion(page0);
  EXPECT_EQ(le::Get16(&page0[0x3C]), 1252);
  EXPECT_EQ(le::Get32(&page0[0x3E]), 0u);
  EXPECT_EQ(le::Get16(&page0[0x6E]), 0x0409);
  EXPECT_EQ(le::GetDouble(&page0[0x72]), 45000.25);
  // No password: the field holds only the date mask.
  for (size_t i = 0; i < 40; i += 4) EXPECT_EQ(le::Get32(&page0[0x42 + i]), 45000u);
}

TEST(CreateDatabase, PasswordFieldOfAccessFilesDecodes) {
  if (!HaveFixtures()) GTEST_SKIP() << "shared fixtures not found at " << TRAVOXA_FIXTURES_DIR;
  const struct {
    const char* file;
    const char* password;
  } cases[] = {{"mdbreader_V2000_with-password.mdb", "password"},
               {"mdbreader_V2003_with-password.mdb", "password"},
               {"mdbreader_V2000_no-password.mdb", ""},
               {kAccessEmpty, ""}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> file = jet_test::ReadFile(FixturePath(c.file));
    ASSERT_GE(file.size(), kPage) << c.file;
    EXPECT_TRUE(DecodeDatabasePassword(std::span(file).first(kPage)) == c.password) << c.file;
  }
}

TEST(CreateDatabase, PasswordFieldRoundTrip) {
  const char* passwords[] = {"a", "password",
                             "Gr\xfc\xdf"
                             "e-1234",
                             "12345678901234567890", ""};
  std::vector<uint8_t> page0(kPage);
  std::copy_n(BuildEmptyDatabase({.password = "", .creation_date = 38143.5}).begin(), kPage,
              page0.begin());
  for (const char* pw : passwords) {
    EncodeDatabasePassword(page0, pw);
    EXPECT_TRUE(DecodeDatabasePassword(page0) == pw);
  }
  EXPECT_THROW(EncodeDatabasePassword(page0, "123456789012345678901"), std::invalid_argument);
}

TEST(CreateDatabase, RefusesAnExistingFile) {
  TempDir dir;
  const std::string path = dir.File("a.mdb");
  CreateDatabaseFile(path);
  const std::vector<uint8_t> before = jet_test::ReadFile(path);
  try {
    CreateDatabaseFile(path);
    FAIL() << "second create succeeded";
  } catch (const JetError& e) {
    EXPECT_EQ(e.description(), "Database already exists.");
  }
  EXPECT_EQ(jet_test::ReadFile(path), before);
  // Nothing else is left in the folder (no temporary file).
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST(CreateDatabase, ReportsAnUnwritableFolder) {
  try {
    CreateDatabaseFile("/nonexistent-folder-for-jet-tests/a.mdb");
    FAIL() << "create succeeded";
  } catch (const JetError& e) {
    EXPECT_NE(e.description().find("/nonexistent-folder-for-jet-tests/a.mdb"), std::string::npos);
  }
}

// The system tables through mdbtools: same schema as in Access's empty file.
TEST(CreateDatabase, MdbtoolsSeesTheSameSystemTablesAsInAccessFiles) {
  if (!HaveFixtures()) GTEST_SKIP() << "shared fixtures not found at " << TRAVOXA_FIXTURES_DIR;
  if (!jet_test::HaveProgram("mdb-schema")) GTEST_SKIP() << "mdbtools not installed";
  TempDir dir;
  const std::string path = dir.File("new.mdb");
  CreateDatabaseFile(path);
  const std::string access = FixturePath(kAccessEmpty);
  for (const char* table : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"}) {
    SCOPED_TRACE(table);
    const auto ours =
        RunCommand(std::string("mdb-schema --indexes -T ") + table + " '" + path + "'");
    const auto theirs =
        RunCommand(std::string("mdb-schema --indexes -T ") + table + " '" + access + "'");
    ASSERT_EQ(ours.status, 0);
    EXPECT_NE(ours.text.find(std::string("CREATE TABLE [") + table + "]"), std::string::npos);
    EXPECT_EQ(ours.text, theirs.text);
  }
  const auto tables = RunCommand("mdb-tables -S -1 '" + path + "'");
  EXPECT_EQ(tables.text, "MSysObjects\nMSysACEs\nMSysQueries\nMSysRelationships\n");
  EXPECT_EQ(RunCommand("mdb-tables -1 '" + path + "'").text, "");
  const auto objects = RunCommand("mdb-export '" + path + "' MSysObjects");
  ASSERT_EQ(objects.status, 0);
  for (const char* name : {"Tables", "Databases", "Relationships", "MSysDb", "MSysObjects",
                           "MSysACEs", "MSysQueries", "MSysRelationships"}) {
    EXPECT_NE(objects.text.find(std::string(",\"") + name + "\","), std::string::npos) << name;
  }
  const auto aces = RunCommand("mdb-export '" + path + "' MSysACEs");
  EXPECT_EQ(std::count(aces.text.begin(), aces.text.end(), '\n'), 1 + 23);
}

// The system tables through mdb-reader: same columns, types and sizes.
TEST(CreateDatabase, MdbReaderSeesTheSameSystemColumnsAsInAccessFiles) {
  if (!HaveFixtures()) GTEST_SKIP() << "shared fixtures not found at " << TRAVOXA_FIXTURES_DIR;
  if (!jet_test::HaveMdbReader()) GTEST_SKIP() << "node or node_modules/mdb-reader missing";
  TempDir dir;
  const std::string path = dir.File("new.mdb");
  CreateDatabaseFile(path);
  for (const char* table : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"}) {
    SCOPED_TRACE(table);
    const std::string args = std::string("--system --table ") + table;
    const auto ours = jet_test::MdbReaderDump(path, args);
    const auto theirs = jet_test::MdbReaderDump(FixturePath(kAccessEmpty), args);
    ASSERT_EQ(ours.status, 0) << ours.text;
    auto columns = [](const std::string& json) { return json.substr(0, json.find("\"rows\"")); };
    EXPECT_EQ(columns(ours.text), columns(theirs.text));
  }
  const auto user = jet_test::MdbReaderDump(path);
  EXPECT_EQ(user.status, 0);
  EXPECT_NE(user.text.find("\"tables\": {}"), std::string::npos) << user.text;
}

}  // namespace
}  // namespace jet
