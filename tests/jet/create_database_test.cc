// New empty databases: the system tables' definitions against the ones Access
// 2000 wrote, the file as mdbtools and mdb-reader read it, the header and its
// password field, and refusing to overwrite.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "creator.h"
#include "engine.h"
#include "expect_intact.h"
#include "header.h"
#include "jet/database.h"
#include "le.h"
#include "tdef_writer.h"
#include "test_util.h"

namespace jet {
namespace {

using test::ShellQuote;
using test::TempDir;

constexpr size_t kPage = 4096;
// Access 2000's own empty database, the reference for the system tables' definitions and schemas.
const char kAccessEmpty[] = "jackcess_empty_V2000.mdb";

std::string FixturePath(const std::string& name) { return test::MdbFixturesDir() + "/" + name; }

// An unreadable path yields an empty vector, which the size checks that follow then catch.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// mdb-reader's JSON of a table, system tables included; "" without node.
std::string MdbReaderSystemDump(const std::string& file, const std::string& table) {
  // An empty result tells callers to skip the comparison when node or the mdb-reader package is
  // missing.
  if (!test::HaveCommand("node") ||
      !std::filesystem::exists(std::string(TRAVOXA_SOURCE_DIR) + "/node_modules/mdb-reader")) {
    return "";
  }
  return test::Run("node " +
                   ShellQuote(std::string(TRAVOXA_SOURCE_DIR) + "/tools/mdbreader/dump.mjs") + " " +
                   ShellQuote(file) + " --system --table " + table);
}

// Positions inside a definition whose bytes Access fills with leftovers nobody
// reads (fixed offsets of variable columns, flags of unused index-column
// slots, bytes 42..45 of index records) or
// that depend on the rows (row count, unique counts).
std::set<size_t> RowDependentOrUnusedBytes(const std::vector<uint8_t>& d) {
  std::set<size_t> out;
  // Bytes 16..19 hold the row count.
  for (size_t i = 16; i < 20; ++i) out.insert(i);
  // The column count at byte 45 and the real-index count at byte 51 size the sections that follow.
  const uint16_t columns = le::Get16(&d[45]);
  const uint32_t real = le::Get32(&d[51]);
  // Walks the definition from byte 63. The sections are 12-byte real-index entries, then 25-byte
  // column entries, then length-prefixed column names, then 52-byte real-index records. Each loop
  // leaves at past its section.
  size_t at = 63;
  for (uint32_t i = 0; i < real; ++i, at += 12) {
    // Bytes 4..7 of each 12-byte real-index entry are skipped.
    for (size_t k = 4; k < 8; ++k) out.insert(at + k);
  }
  for (uint16_t i = 0; i < columns; ++i, at += 25) {
    // When bit 0x01 of the column's flags byte (offset 15) is clear, bytes 21..22, the fixed
    // offset, are skipped.
    if ((d[at + 15] & 0x01) == 0) {
      out.insert(at + 21);
      out.insert(at + 22);
    }
  }
  // Each name is a 2-byte length followed by that many bytes; only the position is advanced here.
  for (uint16_t i = 0; i < columns; ++i) at += 2 + le::Get16(&d[at]);
  for (uint32_t i = 0; i < real; ++i, at += 52) {
    for (size_t k = 42; k < 46; ++k) out.insert(at + k);
    for (size_t slot = 0; slot < 10; ++slot) {
      // Each record has ten 3-byte column slots starting at byte 4. A slot whose column number is
      // 0xFFFF is unused, and its flag byte is skipped.
      if (le::Get16(&d[at + 4 + 3 * slot]) == 0xFFFF) out.insert(at + 6 + 3 * slot);
    }
  }
  return out;
}

TEST(CreateDatabase, SystemTableDefinitionsMatchAccess) {
  JET_REQUIRE_FIXTURES();
  const std::vector<uint8_t> file = ReadFile(FixturePath(kAccessEmpty));
  // Each system-table design is encoded and compared with the bytes Access stored on the same page
  // of its empty file.
  for (const TableDef& def : SystemTableDesigns()) {
    SCOPED_TRACE(def.columns.front().name + " at page " + std::to_string(def.tdef_page));
    const std::vector<uint8_t> ours =
        EncodeTableDefinition(def, {RecordOrder::kByName, /*ordinal_is_number=*/false});
    const uint8_t* access = &file[def.tdef_page * kPage];
    // Equal lengths are asserted first, so the byte loop stays inside both buffers.
    ASSERT_EQ(le::Get32(&ours[8]), le::Get32(access + 8)) << "definition length";
    const std::set<size_t> skip = RowDependentOrUnusedBytes(ours);
    for (size_t i = 0; i < ours.size(); ++i) {
      // Bytes 2..3 hold the free space, which is only set by splitting into pages, so it is
      // compared after SplitTableDefinition instead.
      if (i == 2 || i == 3 || skip.count(i)) continue;
      ASSERT_EQ(ours[i], access[i]) << "byte " << i << " of the definition";
    }
    const auto pages = SplitTableDefinition(ours, {def.tdef_page});
    EXPECT_EQ(le::Get16(&pages[0][2]), le::Get16(access + 2)) << "free space";
  }
}

TEST(CreateDatabase, LongDefinitionSpansContinuationPages) {
  TableDef def;
  // 120 text columns with long names push the encoded definition past one 4096-byte page.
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
  // The continuation page numbers 40, 43, 46, ... are arbitrary; the chain must follow whatever
  // list it is given.
  for (uint32_t i = 0; i < count; ++i) numbers.push_back(40 + 3 * i);
  const auto pages = SplitTableDefinition(bytes, numbers);
  std::vector<uint8_t> joined(pages[0].begin(), pages[0].end());
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i][0], 0x02);
    // Bytes 4..7 of each page link to the next page of the list, with 0 on the last. Continuation
    // pages start with an 8-byte header, which the join drops.
    EXPECT_EQ(le::Get32(&pages[i][4]), i + 1 < pages.size() ? numbers[i + 1] : 0u);
    if (i > 0) joined.insert(joined.end(), pages[i].begin() + 8, pages[i].end());
  }
  // The last page is padded, so the joined bytes are cut back to the definition's length.
  joined.resize(bytes.size());
  // Bytes 2..7 of the first page now hold free space and a link that the unsplit encoding lacks,
  // so the original bytes are copied back before comparing.
  std::copy_n(bytes.begin() + 2, 6, joined.begin() + 2);  // free space and link differ
  EXPECT_EQ(joined, bytes);
  // Each continuation page carries kPage-8 payload bytes after its header. With r = (size-kPage) %
  // (kPage-8), the expected free space is kPage-(8+r)-8; for r = 1000 that is 3080.
  EXPECT_EQ(le::Get16(&pages.back()[2]), kPage - (8 + (bytes.size() - kPage) % (kPage - 8)) - 8);
}

// Where two files first differ, as "page P, byte B", or "" when they are equal.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // The sizes are compared first, because the three-iterator std::mismatch needs b to be at least
  // as long as a.
  if (a.size() != b.size()) {
    return std::to_string(a.size()) + " bytes instead of " + std::to_string(b.size());
  }
  const auto ia = std::mismatch(a.begin(), a.end(), b.begin()).first;
  if (ia == a.end()) return "";
  const size_t at = static_cast<size_t>(ia - a.begin());
  // For example, offset 8200 is reported as "page 2, byte 8".
  return "page " + std::to_string(at / 4096) + ", byte " + std::to_string(at % 4096);
}

// A new empty database is exactly the one this engine has always written:
// tests/jet/data/new_empty_database.mdb, made with the creation date
// 45000.25. A file made by Database::Create is the same once its dates (the
// header's, with the password mask it decides, and the catalog rows') are set
// to that date.
TEST(CreateDatabase, NewEmptyDatabaseIsByteForByteTheGolden) {
  const std::vector<uint8_t> golden =
      ReadFile(TRAVOXA_SOURCE_DIR "/tests/jet/data/new_empty_database.mdb");
  // The golden file is 16 pages.
  ASSERT_EQ(golden.size(), 16u * 4096);
  constexpr double kDate = 45000.25;
  // With the date fixed, the built image must equal the golden file exactly.
  EXPECT_EQ(FirstDifference(BuildEmptyDatabase({.password = "", .creation_date = kDate}), golden),
            "");

  test::TempDir dir;
  const std::string path = (dir.path() / "neu.mdb").string();
  // Create stamps the current time, so the made file only matches once its dates are replaced.
  Database::Create(path)->Close();
  std::vector<uint8_t> made = ReadFile(path);
  ASSERT_EQ(made.size(), golden.size());
  const double date = DecodeHeader(made).creation_date;
  // The header's date is rewritten through EncodeCreationDate rather than by a byte search,
  // because the header stores it in its own encoding.
  EncodeCreationDate(std::span<uint8_t>(made).first(4096), kDate);
  uint8_t now[8], fixed[8];
  le::PutDouble(now, date);
  le::PutDouble(fixed, kDate);
  // From page 1 on, every 8-byte double equal to the creation date, which marks the catalog rows'
  // dates, is overwritten with the fixed date.
  for (auto at = made.begin() + 4096;
       (at = std::search(at, made.end(), now, now + 8)) != made.end(); at += 8) {
    std::copy(fixed, fixed + 8, at);
  }
  EXPECT_EQ(FirstDifference(made, golden), "");
}

TEST(CreateDatabase, HeaderHoldsCodePageSortOrderDateAndNoPassword) {
  const std::vector<uint8_t> file = BuildEmptyDatabase({.password = "", .creation_date = 45000.25});
  ASSERT_EQ(file.size() % kPage, 0u);
  const Header header = DecodeHeader(std::span(file).first(kPage));
  EXPECT_EQ(header.version, 1u);
  EXPECT_EQ(header.code_page, 1252);
  EXPECT_EQ(header.sort_order, 0x0409);
  EXPECT_EQ(header.sort_version, 0);
  EXPECT_EQ(header.creation_date, 45000.25);
  // A new file has encryption key 0.
  EXPECT_EQ(header.encryption_key, 0u);
  EXPECT_EQ(header.password, "");
  const std::vector<uint8_t> locked =
      BuildEmptyDatabase({.password = "geheim", .creation_date = std::nullopt});
  // EXPECT_TRUE around == is used so a failure does not print the password.
  EXPECT_TRUE(DecodeHeader(std::span(locked).first(kPage)).password == "geheim");
}

TEST(CreateDatabase, PasswordFieldOfAccessFilesDecodes) {
  JET_REQUIRE_FIXTURES();
  const struct {
    const char* file;
    const char* password;
  } cases[] = {{"mdbreader_V2000_with-password.mdb", "password"},
               {"mdbreader_V2003_with-password.mdb", "password"},
               {"mdbreader_V2000_no-password.mdb", ""},
               {kAccessEmpty, ""}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> file = ReadFile(FixturePath(c.file));
    ASSERT_GE(file.size(), kPage) << c.file;
    // Compared without printing: a password never appears in output.
    EXPECT_TRUE(DecodeHeader(std::span(file).first(kPage)).password == c.password) << c.file;
  }
}

TEST(CreateDatabase, RefusesAnExistingFile) {
  TempDir dir;
  const std::string path = (dir.path() / "a.mdb").string();
  CreateDatabaseFile(path);
  const std::vector<uint8_t> before = ReadFile(path);
  try {
    // The second create must throw, leave the first file byte-identical and leave nothing else in
    // the folder.
    CreateDatabaseFile(path);
    FAIL() << "second create succeeded";
  } catch (const JetError& e) {
    EXPECT_EQ(e.description(), "Database already exists.");
  }
  EXPECT_EQ(ReadFile(path), before);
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
    // The error for an unwritable folder must name the full path it tried.
    CreateDatabaseFile("/nonexistent-folder-for-jet-tests/a.mdb");
    FAIL() << "create succeeded";
  } catch (const JetError& e) {
    EXPECT_NE(e.description().find("/nonexistent-folder-for-jet-tests/a.mdb"), std::string::npos);
  }
}

// The system tables through mdbtools: same schema as in Access's empty file.
TEST(CreateDatabase, MdbtoolsSeesTheSameSystemTablesAsInAccessFiles) {
  JET_REQUIRE_FIXTURES();
  // The test is skipped when mdbtools is absent, so it never fails only because the tool is
  // missing.
  if (!test::HaveCommand("mdb-schema")) GTEST_SKIP() << "mdbtools not installed";
  TempDir dir;
  const std::string path = (dir.path() / "new.mdb").string();
  CreateDatabaseFile(path);
  const std::string access = FixturePath(kAccessEmpty);
  for (const char* table : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"}) {
    SCOPED_TRACE(table);
    int status = -1;
    // --indexes adds the index definitions to the schema output, so indexes are compared as well.
    const std::string schema = std::string("mdb-schema --indexes -T ") + table + " ";
    const std::string ours = test::Run(schema + ShellQuote(path), &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(ours.find(std::string("CREATE TABLE [") + table + "]"), std::string::npos);
    EXPECT_EQ(ours, test::Run(schema + ShellQuote(access)));
  }
  // -S lists the system tables in their catalog order; without it the list is empty because the
  // file has no user tables.
  EXPECT_EQ(test::Run("mdb-tables -S -1 " + ShellQuote(path)),
            "MSysObjects\nMSysACEs\nMSysQueries\nMSysRelationships\n");
  EXPECT_EQ(test::Run("mdb-tables -1 " + ShellQuote(path)), "");
  int status = -1;
  const std::string objects = test::Run("mdb-export " + ShellQuote(path) + " MSysObjects", &status);
  ASSERT_EQ(status, 0);
  for (const char* name : {"Tables", "Databases", "Relationships", "MSysDb", "MSysObjects",
                           "MSysACEs", "MSysQueries", "MSysRelationships"}) {
    // Each name must appear as a quoted CSV field between commas, not only as part of a longer
    // value.
    EXPECT_NE(objects.find(std::string(",\"") + name + "\","), std::string::npos) << name;
  }
  const std::string aces = test::Run("mdb-export " + ShellQuote(path) + " MSysACEs");
  // The count is one header line plus 23 ACE rows.
  EXPECT_EQ(std::count(aces.begin(), aces.end(), '\n'), 1 + 23);
}

// The system tables through mdb-reader: same columns, types and sizes.
TEST(CreateDatabase, MdbReaderSeesTheSameSystemColumnsAsInAccessFiles) {
  JET_REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = (dir.path() / "new.mdb").string();
  CreateDatabaseFile(path);
  for (const char* table : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"}) {
    SCOPED_TRACE(table);
    const std::string ours = MdbReaderSystemDump(path, table);
    // GTEST_SKIP ends the whole test at the first table, not just this loop pass.
    if (ours.empty()) GTEST_SKIP() << "node or node_modules/mdb-reader missing";
    const std::string theirs = MdbReaderSystemDump(FixturePath(kAccessEmpty), table);
    // Only the JSON before "rows" is compared, that is the columns; rows are not compared.
    auto columns = [](const std::string& json) { return json.substr(0, json.find("\"rows\"")); };
    ASSERT_NE(ours.find("\"columns\""), std::string::npos) << ours;
    EXPECT_EQ(columns(ours), columns(theirs));
  }
}

// The system tables through our own reader: same columns (names, numbers,
// types, sizes, flags) and the same indexes as in Access's empty file.
TEST(CreateDatabase, EngineSeesTheSameSystemTablesAsInAccessFiles) {
  JET_REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = (dir.path() / "new.mdb").string();
  CreateDatabaseFile(path);
  OpenOptions read_only;
  read_only.read_only = true;
  auto ours = Engine::OpenFile(path, read_only);
  auto access = Engine::OpenFile(FixturePath(kAccessEmpty), read_only);
  // The lambda turns a table's definition into text, so a mismatch shows as a readable difference
  // between the two files.
  auto describe = [](Engine& db, const char* table) {
    const TableDef& def = db.Definition(static_cast<uint32_t>(db.FindTable(table).id));
    std::ostringstream out;
    out << "type " << int{def.table_type} << " columns " << def.max_columns << "/"
        << def.var_columns << "\n";
    for (const ColumnDef& c : def.columns) {
      out << c.number << " " << c.name << " type " << int{c.type} << " length " << c.length
          << " flags " << int{c.flags} << "/" << int{c.extra_flags} << " sort " << c.sort_order
          << " var " << (c.fixed() ? -1 : c.var_index) << " fixed "
          << (c.fixed() ? c.fixed_offset : -1) << "\n";
    }
    for (const RealIndex& r : def.real_indexes) {
      out << "index flags " << int{r.flags} << " root " << r.root_page << " columns";
      for (const IndexColumn& c : r.columns)
        out << " " << c.column_number << (c.ascending ? "+" : "-");
      out << "\n";
    }
    for (const LogicalIndex& l : def.logical_indexes) {
      out << "logical " << l.number << " " << l.name << " real " << l.real_index << " type "
          << int{l.type} << "\n";
    }
    return out.str();
  };
  for (const char* table : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"}) {
    EXPECT_EQ(describe(*ours, table), describe(*access, table)) << table;
  }
}

// Our own reader opens the new file: no user tables, the system tables' rows.
TEST(CreateDatabase, OpensThroughTheEngine) {
  TempDir dir;
  const std::string path = (dir.path() / "new.mdb").string();
  auto db = Database::Create(path);
  // TableNames is empty, while MSysObjects below holds all eight catalog rows.
  EXPECT_TRUE(db->TableNames().empty());
  const ExecResult objects = db->Execute("SELECT Name FROM MSysObjects ORDER BY Name");
  ASSERT_TRUE(objects.records.has_value());
  std::vector<std::string> names;
  for (const auto& row : objects.records->rows) names.push_back(std::get<std::string>(row[0]));
  EXPECT_EQ(names, (std::vector<std::string>{"Databases", "MSysACEs", "MSysDb", "MSysObjects",
                                             "MSysQueries", "MSysRelationships", "Relationships",
                                             "Tables"}));
  db->Close();
  travoxa::test::ExpectIntact(path);
  try {
    // Creating again after Close, over the existing file, must throw the same error as
    // CreateDatabaseFile does.
    Database::Create(path);
    FAIL() << "created over an existing file";
  } catch (const JetError& e) {
    EXPECT_EQ(e.description(), "Database already exists.");
  }
}

}  // namespace
}  // namespace jet
