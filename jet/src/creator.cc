/*
 * Builds a new, empty Jet 4 database as a 16-page image in memory and writes it to a file that
 * must not exist yet. SystemTableDesigns describes the four system tables and hands out their
 * usage-map rows and index root pages in plan order. BuildEmptyDatabase starts from the header and
 * global-map pages and writes the definition pages, map rows, index roots and definitions. It then
 * adds the catalog and permission rows and rewrites the index leaves. ExpectPlanned checks each
 * page and row against the plan. CreateDatabaseFile and Database::Create put the image on disk,
 * and Create then opens it.
 */
#include "creator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>

#include "catalog.h"
#include "data_page.h"
#include "engine.h"
#include "errors.h"
#include "format.h"
#include "header.h"
#include "index/btree.h"
#include "index/index_page.h"
#include "jet/database.h"
#include "le.h"
#include "page_file.h"
#include "platform/file.h"
#include "platform/system.h"
#include "table_writer.h"
#include "tdef_writer.h"
#include "usage_map.h"

namespace jet {
namespace {

// Every page buffer below is this size, and page n starts at byte n * kPageSize of the image.
constexpr uint32_t kPageSize = format::kJet4.page_size;

// Page plan of a new database. Every page has a fixed role; the file holds
// pages 0 .. kPageCount - 1.
enum Page : uint32_t {
  kHeaderPage = 0,
  kGlobalMapPage = 1,
  kObjectsTdef = 2,
  kAcesTdef = 3,
  kQueriesTdef = 4,
  kRelationshipsTdef = 5,
  kMapsPage = 6,  // usage maps of the four tables
  // One root leaf per real index, in the order AddIndex is called: two for MSysObjects (7, 8), one
  // each for MSysACEs (9) and MSysQueries (10), then three for MSysRelationships (11–13).
  kObjectsParentIdNameLeaf = 7,
  kObjectsIdLeaf = 8,
  kAcesObjectIdLeaf = 9,
  kQueriesLeaf = 10,
  kRelationshipsLeaf0 = 11,  // szRelationship, szObject, szReferencedObject: 11, 12, 13
  // Only MSysObjects and MSysACEs get rows, so only they have data pages; MSysQueries and
  // MSysRelationships stay empty.
  kObjectsData = 14,
  kAcesData = 15,
  // BuildEmptyDatabase checks the final page count against this value, so a row that spills onto a
  // new page makes creation throw.
  kPageCount = 16,
};

// Catalog ids of Jet's containers and of the database object.
constexpr uint32_t kContainerRoot = 0x0F000000;
constexpr uint32_t kTablesId = 0x0F000001;
constexpr uint32_t kDatabasesId = 0x0F000002;
constexpr uint32_t kRelationshipsId = 0x0F000003;
constexpr uint32_t kMSysDbId = 0x10000000;
constexpr uint32_t kSystemObjectFlag = 0x80000000;

// The access-control SIDs Access 2000 writes into a new database besides the
// two owners of creator.h: two more 2-byte ones and one long one. Their
// encoding is not documented; they are stored as Access wrote them.
constexpr uint8_t kSidA733[] = {0xA7, 0x33};
constexpr uint8_t kSidA736[] = {0xA7, 0x36};
constexpr uint8_t kSidLong[] = {
    0xA4, 0xF7, 0x46, 0x67, 0xE1, 0x71, 0x67, 0xEE, 0xD7, 0xB1, 0x0F, 0x8F, 0xFE, 0xEF, 0x76,
    0xFF, 0xAA, 0xE3, 0x66, 0x51, 0x05, 0xBD, 0xD2, 0x9D, 0x4D, 0x4B, 0x39, 0x52, 0xD9, 0xFB,
    0x9A, 0x07, 0x66, 0x0C, 0x5B, 0xD2, 0xD8, 0x7D, 0xDD, 0xB3, 0x1E, 0x65, 0x90, 0x19, 0x00,
    0x94, 0x89, 0xC2, 0x3C, 0x25, 0x6A, 0xCF, 0xDB, 0x34, 0x9A, 0x57, 0xAF, 0x50, 0xC5, 0x14,
    0x9A, 0x98, 0x30, 0xE6, 0x2C, 0x35, 0x55, 0x3F, 0x0E, 0x95, 0xCF, 0xB6, 0xEC, 0xB5, 0x70,
    0xB2, 0xF0, 0xA9, 0x9B, 0x1C, 0xDB, 0xCE, 0x60, 0x74, 0x7B, 0x7B, 0x13, 0xCF, 0x1D, 0xAF,
    0xC3, 0xD6, 0x18, 0x5F, 0x9C, 0x5B, 0xE4, 0xE8, 0x7E, 0x37, 0xED, 0xB3};

// ---- Page 0 ---------------------------------------------------------------

Bytes BuildHeaderPage(double creation_date, const std::string& password) {
  Bytes page(kPageSize, 0);
  const uint8_t start[] = {0x00, 0x01, 0x00, 0x00};
  std::copy(std::begin(start), std::end(start), page.begin());
  std::memcpy(page.data() + format::kMagicOffset, format::kMagic, sizeof(format::kMagic));
  le::Put32(page.data() + format::kVersionOffset, format::kVersionJet4);
  // Bytes Access writes at the start of the coded region of every Jet 4 file.
  const uint8_t fixed[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                           0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
  std::copy(std::begin(fixed), std::end(fixed), page.begin() + format::kEncodedOffset);
  le::Put16(page.data() + format::kCodePageOffset, 1252);
  le::Put32(page.data() + format::kEncryptionKeyOffset, 0);  // pages are not encrypted
  le::Put32(page.data() + 0x6A, 0x21AA);  // as in Access 2000's empty database; meaning unknown
  le::Put16(page.data() + format::kJet4SortOrderOffset, 0x0409);  // General, version 0
  le::PutDouble(page.data() + format::kCreationDateOffset, creation_date);
  const uint8_t version[] = {0x54, 0x06, 0x00, 0x00, '4', '.', '0', 0x00};
  std::copy(std::begin(version), std::end(version), page.begin() + 0x98);
  // Little-endian 0x0100 stores the bytes 00 01 in each of the 256 words, 512 bytes from 0xE00;
  // the stores below then set the first byte to 01.
  for (int i = 0; i < 256; ++i) le::Put16(page.data() + 0xE00 + 2 * i, 0x0100);
  page[0xE00] = 0x01;
  page[0xE02] = 0x00;
  page[0xE03] = 0x01;
  // Every plain field inside the coded region has to be written before this pass; a later ordinary
  // write there would stay unmasked.
  Rc4Xor(format::kHeaderRc4Key,
         std::span(page).subspan(format::kEncodedOffset, format::kJet4.header_encoded_size));
  EncodePassword(page, password);  // masks the field with the date, also when empty
  return page;
}

// ---- The four system tables -----------------------------------------------

struct SystemColumn {
  const char* name;
  uint8_t type;
  uint16_t length;
  uint8_t flags;
};

constexpr uint8_t kSysFixed = 0x13;
constexpr uint8_t kSysVar = 0x12;
// kSysSid is the flag byte of the two SID columns, MSysObjects.Owner and MSysACEs.SID.
constexpr uint8_t kSysSid = 0x32;

// Numbers columns from 0 in list order, and AddIndex's column lists use these numbers. For
// example, MSysObjects' {1, 2} means ParentId and Name. AssignColumnPlaces runs once every column
// is known.
TableDef SystemTable(uint32_t tdef_page, std::initializer_list<SystemColumn> columns) {
  TableDef def;
  def.tdef_page = tdef_page;
  def.pages = {tdef_page};
  def.table_type = format::kTableSystem;
  uint16_t number = 0;
  for (const SystemColumn& column : columns) {
    ColumnDef c;
    c.name = column.name;
    c.type = column.type;
    c.number = number++;
    c.length = column.length;
    c.flags = column.flags;
    c.sort_order = 0x0409;
    def.columns.push_back(c);
  }
  AssignColumnPlaces(def);
  return def;
}

// Each call appends a real index and a logical index that share the number equal to the prior
// real-index count, so call order fixes the index numbers.
void AddIndex(TableDef& def, std::initializer_list<uint16_t> columns, uint8_t flags,
              const char* name, uint8_t type, uint32_t map, uint32_t root) {
  RealIndex real;
  real.number = static_cast<uint32_t>(def.real_indexes.size());
  for (uint16_t c : columns) real.columns.push_back({c, true});
  real.flags = flags;
  real.usage_map = map;
  real.root_page = root;
  LogicalIndex logical;
  logical.number = real.number;
  logical.real_index = real.number;
  logical.name = name;
  logical.type = type;
  logical.cascade_updates = 0x04;  // Access writes 4 on indexes that are no foreign key
  logical.cascade_deletes = 0x04;
  def.real_indexes.push_back(real);
  def.logical_indexes.push_back(logical);
}

// A row pointer to the given row of the usage-map page, page 6.
uint32_t MapRow(uint32_t row) { return le::MakeRowPointer(kMapsPage, row); }

// Adds the owned/free map pair of every Memo/OLE column, taking map rows from
// next_row on.
void AddLongValueMaps(TableDef& def, uint32_t& next_row) {
  // In MSysObjects the seven Memo/OLE columns take 14 rows, 2 to 15, right after the table's owned
  // and free maps at rows 0 and 1.
  for (const ColumnDef& c : def.columns) {
    if (!c.long_value()) continue;
    def.long_value_maps.push_back({c.number, MapRow(next_row), MapRow(next_row + 1)});
    next_row += 2;
  }
}

constexpr uint8_t kLong = format::kLong, kText = format::kText, kBinary = format::kBinary,
                  kMemo = format::kMemo, kOle = format::kOle;

}  // namespace

std::vector<TableDef> SystemTableDesigns() {
  // The rows run on across all four tables. MSysObjects uses 0–17, MSysACEs 18–20, MSysQueries
  // 21–25 and MSysRelationships 26–30. BuildEmptyDatabase recomputes this total of 31 and adds the
  // rows in this order.
  uint32_t row = 0;  // next row on the usage-map page
  TableDef objects = SystemTable(kObjectsTdef, {{"Id", kLong, 4, kSysFixed},
                                                {"ParentId", kLong, 4, kSysFixed},
                                                {"Name", kText, 510, kSysVar},
                                                {"Type", format::kInteger, 2, kSysFixed},
                                                {"DateCreate", format::kDateTime, 8, kSysFixed},
                                                {"DateUpdate", format::kDateTime, 8, kSysFixed},
                                                {"Owner", kBinary, 510, kSysSid},
                                                {"Flags", kLong, 4, kSysFixed},
                                                {"Database", kMemo, 0, kSysVar},
                                                {"Connect", kMemo, 0, kSysVar},
                                                {"ForeignName", kText, 510, kSysVar},
                                                {"RmtInfoShort", kBinary, 510, kSysVar},
                                                {"RmtInfoLong", kOle, 0, kSysVar},
                                                {"Lv", kOle, 0, kSysVar},
                                                {"LvProp", kOle, 0, kSysVar},
                                                {"LvModule", kOle, 0, kSysVar},
                                                {"LvExtra", kOle, 0, kSysVar}});
  objects.owned_map = MapRow(row++);
  objects.free_map = MapRow(row++);
  AddLongValueMaps(objects, row);
  // Covers ParentId and Name; the root leaf is page 7 and its usage map is row 16.
  AddIndex(objects, {1, 2}, 0x81, "ParentIdName", 0, MapRow(row++), kObjectsParentIdNameLeaf);
  AddIndex(objects, {0}, 0x81, "Id", format::kLogicalPrimaryKey, MapRow(row++), kObjectsIdLeaf);

  TableDef aces = SystemTable(kAcesTdef, {{"ObjectId", kLong, 4, kSysFixed},
                                          {"SID", kBinary, 510, kSysSid},
                                          {"ACM", kLong, 4, kSysFixed},
                                          {"FInheritable", format::kBoolean, 1, kSysFixed}});
  aces.owned_map = MapRow(row++);
  aces.free_map = MapRow(row++);
  AddIndex(aces, {0}, 0x88, "ObjectId", 0, MapRow(row++), kAcesObjectIdLeaf);

  TableDef queries = SystemTable(kQueriesTdef, {{"ObjectId", kLong, 4, kSysFixed},
                                                {"Attribute", format::kByte, 1, kSysFixed},
                                                {"Order", kBinary, 510, kSysVar},
                                                {"Name1", kText, 510, kSysVar},
                                                {"Name2", kText, 510, kSysVar},
                                                {"Expression", kMemo, 0, kSysVar},
                                                {"Flag", format::kInteger, 2, kSysFixed},
                                                {"LvExtra", kLong, 4, kSysFixed}});
  queries.owned_map = MapRow(row++);
  queries.free_map = MapRow(row++);
  AddLongValueMaps(queries, row);
  // Covers ObjectId, Attribute and Order, with row 25 as its usage map and page 10 as its root.
  AddIndex(queries, {0, 1, 2}, 0x81, "ObjectIdAttribute", format::kLogicalPrimaryKey, MapRow(row++),
           kQueriesLeaf);

  TableDef relationships =
      SystemTable(kRelationshipsTdef, {{"szRelationship", kText, 510, kSysVar},
                                       {"grbit", kLong, 4, kSysFixed},
                                       {"ccolumn", kLong, 4, kSysFixed},
                                       {"icolumn", kLong, 4, kSysFixed},
                                       {"szObject", kText, 510, kSysVar},
                                       {"szColumn", kText, 510, kSysVar},
                                       {"szReferencedObject", kText, 510, kSysVar},
                                       {"szReferencedColumn", kText, 510, kSysVar}});
  relationships.owned_map = MapRow(row++);
  relationships.free_map = MapRow(row++);
  AddIndex(relationships, {0}, 0x82, "szRelationship", 0, MapRow(row++), kRelationshipsLeaf0);
  AddIndex(relationships, {4}, 0x82, "szObject", 0, MapRow(row++), kRelationshipsLeaf0 + 1);
  AddIndex(relationships, {6}, 0x82, "szReferencedObject", 0, MapRow(row++),
           kRelationshipsLeaf0 + 2);
  // The order matches definition pages 2 to 5. BuildEmptyDatabase allocates the pages in this
  // order and reaches MSysObjects and MSysACEs as elements 0 and 1.
  return {objects, aces, queries, relationships};
}

namespace {

struct CatalogObject {
  uint32_t id;
  uint32_t parent;
  const char* name;
  uint16_t type;
  // Points at a SID of at least two bytes; exactly two are copied into the Owner column.
  const uint8_t* owner;
};

struct AceRule {
  uint32_t object;
  const uint8_t* sid;
  // Byte count copied from sid, 2 for the short SIDs or the full length of kSidLong.
  size_t sid_size;
  uint32_t acm;
  bool inheritable;
};

// Page 0, the header, and page 1, the global usage map (row 0; every page
// after the first two free) with the second, empty map row Access keeps.
std::vector<uint8_t> FirstPages(double creation_date, const std::string& password) {
  const format::Layout& layout = format::kJet4;
  Bytes pages = BuildHeaderPage(creation_date, password);
  // Appends page 1 zero-filled after the header page.
  pages.resize(2 * kPageSize, 0);
  const std::span<uint8_t> global = std::span(pages).subspan(kPageSize, kPageSize);
  InitDataPage(layout, global, kGlobalMapPage);
  Bytes free_pages(format::kMapRowSize, 0);  // inline from page 0; a set bit means free
  // Bit p sits at byte 5 + p / 8 of the row, so page 2 is bit 2 of byte 5 and page 9 is bit 1 of
  // byte 6. Pages 0 and 1 stay clear, and every later page the row can describe is marked free.
  for (uint32_t p = kObjectsTdef; p < 8 * (format::kMapRowSize - 5); ++p)
    free_pages[5 + p / 8] |= static_cast<uint8_t>(1u << (p % 8));
  // Added first, so the global map is row 0 of page 1.
  DataPageAddRow(layout, global, free_pages);
  DataPageAddRow(layout, global, Bytes(format::kMapRowSize, 0));
  return pages;
}

// The planned page of each step: the writers hand out pages and rows in the
// order the plan lists them.
void ExpectPlanned(uint32_t got, uint32_t planned) {
  if (got != planned) {
    throw JetError("The new database's page " + std::to_string(got) + " is not the planned " +
                       std::to_string(planned) + ".",
                   kEFail);
  }
}

}  // namespace

std::vector<uint8_t> BuildEmptyDatabase(const NewDatabaseOptions& options) {
  // The same date goes into the header and into DateCreate and DateUpdate of every catalog row.
  const double now = options.creation_date.value_or(AccessDateNow());
  std::vector<TableDef> tables = SystemTableDesigns();
  PageCache store(NewMemoryFile(FirstPages(now, options.password)), format::kJet4, true);

  // The definitions' pages, the page of their usage maps (every map inline
  // from page 0, still empty), one empty root leaf per index (recorded in its
  // map), then the definitions themselves.
  for (const TableDef& def : tables) ExpectPlanned(store.AllocatePage(0), def.tdef_page);
  // Per table: owned and free map, two rows per long-value column, one per real index; 18 + 3 + 5
  // + 5 gives 31.
  uint32_t map_rows = 0;
  for (const TableDef& def : tables) {
    map_rows += 2 + 2 * static_cast<uint32_t>(def.long_value_maps.size()) +
                static_cast<uint32_t>(def.real_indexes.size());
  }
  MapRows maps(store, 0);
  for (uint32_t row = 0; row < map_rows; ++row) {
    // The rows have to land at rows 0 to 30 of page 6 in order, where the designs already point.
    ExpectPlanned(maps.Add(InlineMapRow(0)), MapRow(row));
  }
  for (const TableDef& def : tables) {
    for (const RealIndex& index : def.real_indexes) {
      // Roots are created table by table and index by index, so they must come out as pages 7 to
      // 13.
      ExpectPlanned(index::NewIndexRoot(store, def.tdef_page, index.usage_map), index.root_page);
    }
  }
  for (TableDef& def : tables) {
    // Written after the map rows and roots exist, since the definitions refer to both.
    WriteTableDefinition(store, def, {RecordOrder::kByName, /*ordinal_is_number=*/false});
  }

  // MSysObjects: Jet's three containers, the database object and its tables.
  TableDef& objects = tables[0];
  // Each table's Id is its definition page (2 to 5). Type is 3 for the containers, 2 for MSysDb
  // and 1 for the tables.
  const CatalogObject catalog[] = {
      {kTablesId, kContainerRoot, "Tables", 3, kSidEngine},
      {kDatabasesId, kContainerRoot, "Databases", 3, kSidEngine},
      {kRelationshipsId, kContainerRoot, "Relationships", 3, kSidEngine},
      {kMSysDbId, kDatabasesId, "MSysDb", 2, kSidAdmins},
      {kObjectsTdef, kTablesId, "MSysObjects", 1, kSidEngine},
      {kAcesTdef, kTablesId, "MSysACEs", 1, kSidEngine},
      {kQueriesTdef, kTablesId, "MSysQueries", 1, kSidEngine},
      {kRelationshipsTdef, kTablesId, "MSysRelationships", 1, kSidEngine},
  };
  for (const CatalogObject& o : catalog) {
    // Columns not set below stay default-constructed Values.
    std::vector<Value> values(objects.columns.size());
    values[ColumnIndex(objects, "Id")] = int64_t{o.id};
    values[ColumnIndex(objects, "ParentId")] = int64_t{o.parent};
    values[ColumnIndex(objects, "Name")] = std::string(o.name);
    values[ColumnIndex(objects, "Type")] = int64_t{o.type};
    values[ColumnIndex(objects, "DateCreate")] = DateTime{now};
    values[ColumnIndex(objects, "DateUpdate")] = DateTime{now};
    values[ColumnIndex(objects, "Owner")] = Bytes(o.owner, o.owner + 2);
    // The flag goes through int32_t because the column is a signed Long: 0x80000000 is stored as
    // -2147483648.
    values[ColumnIndex(objects, "Flags")] = int64_t{static_cast<int32_t>(kSystemObjectFlag)};
    InsertRow(store, objects, values);
  }

  // MSysACEs: the permissions Access 2000 gives these objects.
  TableDef& aces = tables[1];
  const size_t kShortSid = sizeof(kSidA733), kLongSid = sizeof(kSidLong);
  const AceRule rules[] = {
      {kDatabasesId, kSidAdmins, 2, 0x60000, false},
      {kRelationshipsId, kSidA736, 2, 0xF00FE, true},
      {kRelationshipsId, kSidAdmins, 2, 0x60001, false},
      {kRelationshipsId, kSidLong, kLongSid, 0xFFFFF, true},
      {kRelationshipsId, kSidA733, kShortSid, 0xFFFFF, true},
      {kTablesId, kSidA736, 2, 0xF00FE, true},
      {kTablesId, kSidAdmins, 2, 0xFFEFF, true},
      {kTablesId, kSidLong, kLongSid, 0xFFEFF, true},
      {kTablesId, kSidA733, kShortSid, 0xFFEFF, true},
      {kMSysDbId, kSidAdmins, 2, 0x6000E, false},
      {kMSysDbId, kSidA733, kShortSid, 0x0E, false},
      {kMSysDbId, kSidLong, kLongSid, 0x6000E, false},
      {kAcesTdef, kSidAdmins, 2, 0x60000, false},
      {kAcesTdef, kSidLong, kLongSid, 0x60054, false},
      {kObjectsTdef, kSidAdmins, 2, 0x60000, false},
      {kObjectsTdef, kSidLong, kLongSid, 0x60054, false},
      {kObjectsTdef, kSidA733, kShortSid, 0x14, false},
      {kQueriesTdef, kSidAdmins, 2, 0x60000, false},
      {kQueriesTdef, kSidLong, kLongSid, 0x60014, false},
      {kQueriesTdef, kSidA733, kShortSid, 0x14, false},
      {kRelationshipsTdef, kSidAdmins, 2, 0xE0000, false},
      {kRelationshipsTdef, kSidLong, kLongSid, 0x60014, false},
      {kRelationshipsTdef, kSidA733, kShortSid, 0x14, false},
  };
  for (const AceRule& r : rules) {
    std::vector<Value> values(aces.columns.size());
    values[ColumnIndex(aces, "ObjectId")] = int64_t{r.object};
    values[ColumnIndex(aces, "SID")] = Bytes(r.sid, r.sid + r.sid_size);
    values[ColumnIndex(aces, "ACM")] = int64_t{r.acm};
    values[ColumnIndex(aces, "FInheritable")] = r.inheritable;
    InsertRow(store, aces, values);
  }
  // The catalog rows must fit on pages 14 and 15, so the file has exactly 16 pages.
  ExpectPlanned(store.page_count(), kPageCount);

  // Access stores the catalog's index leaves without a shared prefix.
  for (const TableDef& def : tables) {
    for (const RealIndex& index : def.real_indexes) {
      // Runs after all inserts, since the inserts filled these leaves.
      const index::IndexPage leaf =
          index::ParseIndexPage(store.ReadPage(index.root_page), index.root_page);
      index::WriteIndexPage(leaf, store.WritePage(index.root_page), 0);
    }
  }
  // Flushes the cached pages into the memory file before its bytes are copied out.
  store.Commit();
  return MemoryFileBytes(store.file());
}

// Returns an OLE Automation date in local time: whole days since 1899-12-30 plus the elapsed
// fraction of the day. For example, local 18:00 adds 64800 / 86400 = 0.75.
double AccessDateNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const std::tm local = platform::LocalTime(t);
  // std::tm carries whole seconds only, so the milliseconds come from the clock value.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::chrono::year_month_day day{std::chrono::year(local.tm_year + 1900),
                                        std::chrono::month(local.tm_mon + 1),
                                        std::chrono::day(local.tm_mday)};
  const auto days =
      (std::chrono::sys_days(day) - std::chrono::sys_days(std::chrono::year(1899) / 12 / 30))
          .count();
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ms / 1000.0;
  return static_cast<double>(days) + seconds / 86400.0;
}

void CreateDatabaseFile(const std::string& path, const NewDatabaseOptions& options) {
  // The whole image is built before the disk is touched, so a build failure leaves no file behind.
  const Bytes file = BuildEmptyDatabase(options);
  if (platform::PathExists(path)) throw JetError("Database already exists.", kEFail);
  bool creating = false;
  const platform::Error e = platform::WriteNewFile(path, file, &creating);
  if (!e) return;
  // A kExists error with creating set gets the same message as the check above. Other errors say
  // "create" or "write" according to creating.
  if (e.kind() == platform::Error::Kind::kExists && creating) {
    throw JetError("Database already exists.", kEFail);
  }
  throw JetError(std::string("Cannot ") + (creating ? "create" : "write") + " '" + path +
                     "': " + e.text() + ".",
                 kEFail);
}

// Passes no creation date, so the current local time is used. It then opens the new file with the
// same password, and any exception comes out as a JetError.
std::unique_ptr<Database> Database::Create(const std::string& path, const CreateOptions& options) {
  try {
    CreateDatabaseFile(path, {.password = options.password, .creation_date = std::nullopt});
    OpenOptions open;
    open.password = options.password;
    return Engine::OpenFile(path, open);
  } catch (...) {
    RethrowAsJetError();
  }
}

}  // namespace jet
