/*
 * Carries out the data-definition statements that ParseStatement leaves as OtherStatement. RunDdl
 * picks a statement by its first one or two keywords, parses it with the parsers from sql.h, and
 * hands the result to CreateTable, CreateIndex, DropTable or AlterDatabasePassword, each working
 * on the DdlTarget's page store. DesignTable turns a CREATE TABLE request into a TableDef of
 * columns and index designs; CreateTable then gives it pages and usage maps, writes the definition
 * and adds its MSysObjects and MSysACEs rows. CreateIndex extends a stored definition and fills
 * the new index from the existing rows, and DropTable frees the table's pages once its catalog
 * rows are gone. ExecuteDdl wraps RunDdl and clears the engine's caches whenever a statement ran.
 */
#include "sql_ddl.h"

#include <algorithm>

#include "catalog.h"
#include "creator.h"
#include "data_page.h"
#include "engine.h"
#include "errors.h"
#include "format.h"
#include "header.h"
#include "index/btree.h"
#include "index/index.h"
#include "index/index_page.h"
#include "le.h"
#include "table_writer.h"
#include "tdef_writer.h"
#include "text/utf16.h"
#include "usage_map.h"

namespace jet {
namespace {

// Id of the MSysObjects row whose owner a new table copies (see CreateTable).
constexpr uint32_t kMSysDbId = 0x10000000;
constexpr uint32_t kAceNewTable = 0xFFEFF;       // what Access grants on a new table
constexpr uint32_t kAceReadOnlyGroup = 0xF00FE;  // the group Access gives no ACE on new tables
constexpr size_t kMaxColumns = 255;
// Counted in UTF-16 code units by CheckName, so a character beyond the Basic Multilingual Plane
// counts as two.
constexpr size_t kMaxNameLength = 64;

// Case-insensitive comparison, through UpperName, for table, column and index names.
bool SameName(std::string_view a, std::string_view b) { return UpperName(a) == UpperName(b); }

JetError Error(std::string text, int32_t hresult = kEFail) {
  return JetError(std::move(text), hresult);
}
JetError InvalidName(std::string_view name) {
  return Error("'" + std::string(name) +
                   "' is not a valid name.  Make sure that it does not include invalid "
                   "characters or punctuation and that it is not too long.",
               kErrorsInCommand);
}
JetError TableExists(std::string_view name) {
  return Error("Table '" + std::string(name) + "' already exists.");
}
JetError TableMissing(std::string_view name) {
  return Error("Table '" + std::string(name) + "' does not exist.", kNoTable);
}

// Rejects an empty name, one over 64 UTF-16 units, one starting with a space, and any name holding
// . ! ` [ ] or a control byte below 0x20. The cast to unsigned char keeps the bytes of multi-byte
// UTF-8 characters (0x80 and up) from reading as negative and failing the control-byte test.
void CheckName(const std::string& name) {
  if (name.empty() || text::Utf8ToUtf16(name).size() > kMaxNameLength || name.front() == ' ')
    throw InvalidName(name);
  for (char c : name) {
    if (c == '.' || c == '!' || c == '`' || c == '[' || c == ']' ||
        static_cast<unsigned char>(c) < 0x20) {
      throw InvalidName(name);
    }
  }
}

// ---- Designing a table ----------------------------------------------------

// Index flags as Access writes them: 0x80 always, unique, required (primary
// keys), ignore nulls.
uint8_t IndexFlags(const IndexRequest& st) {
  // A primary key gets both the unique and the required flag, whatever its own unique and
  // disallow_null fields say.
  uint8_t flags = 0x80;
  if (st.primary || st.unique) flags |= format::kIndexUnique;
  if (st.primary || st.disallow_null) flags |= format::kIndexRequired;
  if (st.ignore_null) flags |= format::kIndexIgnoreNulls;
  return flags;
}

// Adds the real and logical index of st to def (no pages yet).
void AddIndexDesign(TableDef& def, const std::string& table, const IndexRequest& st) {
  // The primary-key check runs before the name check, so a second primary key reports "Primary key
  // already exists." even when its name is also taken.
  for (const LogicalIndex& li : def.logical_indexes) {
    if (st.primary && li.type == format::kLogicalPrimaryKey) {
      throw Error("Primary key already exists.");
    }
  }
  for (const LogicalIndex& li : def.logical_indexes) {
    if (SameName(li.name, st.name)) {
      throw Error("Table '" + table + "' already has an index named '" + st.name + "'.");
    }
  }
  // The name is validated only after the duplicate checks, so a duplicate that is also invalid
  // reports the duplicate.
  CheckName(st.name);
  RealIndex real;
  // Index numbers are positions in the lists before the push, so logical.real_index names the real
  // index added alongside it.
  real.number = static_cast<uint32_t>(def.real_indexes.size());
  for (const auto& [name, ascending] : st.columns) {
    const ColumnDef* c = def.FindColumn(name);
    if (!c) {
      throw Error("The field '" + name + "' used in index '" + st.name + "' does not exist.");
    }
    if (c->long_value()) {
      throw Error("Cannot create an index on the Memo or OLE Object field '" + c->name + "'.");
    }
    // A column listed twice in one index is refused, with the same message as a duplicate column
    // in CREATE TABLE.
    for (const IndexColumn& ic : real.columns) {
      if (ic.column_number == c->number) throw Error("Cannot define field more than once.");
    }
    real.columns.push_back({c->number, ascending});
  }
  real.flags = IndexFlags(st);
  LogicalIndex logical;
  logical.number = static_cast<uint32_t>(def.logical_indexes.size());
  logical.real_index = real.number;
  logical.name = st.name;
  logical.type = st.primary ? format::kLogicalPrimaryKey : 0;
  logical.cascade_updates = 0x04;  // as Access writes on indexes that are no foreign key
  logical.cascade_deletes = 0x04;
  def.real_indexes.push_back(real);
  def.logical_indexes.push_back(logical);
}

// Takes the vector by value and returns it with v's low 16 bits appended, low byte first; callers
// move their vector in.
std::vector<uint8_t> PutU16(std::vector<uint8_t> out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
  return out;
}

}  // namespace

// ---- Public: design -------------------------------------------------------

TableDef DesignTable(const CreateTableStatement& st) {
  // The table name is checked before the columns, and a table without columns is a syntax error,
  // not a design error.
  CheckName(st.table);
  if (st.columns.empty()) throw SyntaxError(SyntaxPart::kCreateTable);
  if (st.columns.size() > kMaxColumns) throw Error("Too many fields defined.");
  TableDef def;
  def.table_type = format::kTableUser;
  for (const ColumnRequest& cs : st.columns) {
    CheckName(cs.name);
    if (def.FindColumn(cs.name)) throw Error("Cannot define field more than once.");
    ColumnDef c;
    c.name = cs.name;
    c.type = cs.type;
    // A column's number is its position in the statement.
    c.number = static_cast<uint16_t>(def.columns.size());
    c.length = cs.length;
    c.flags = cs.flags;
    c.extra_flags = cs.compressed ? format::kExtraCompressedUnicode : 0;
    c.precision = cs.precision;
    c.scale = cs.scale;
    if (c.type == format::kText || c.type == format::kMemo) c.sort_order = 0x0409;
    def.columns.push_back(c);
  }
  // Runs once all columns are in def, as the places are assigned across the whole column list.
  AssignColumnPlaces(def);
  uint32_t unnamed = 0;
  for (const IndexRequest& is : st.indexes) {
    IndexRequest named = is;
    // Naming example: a primary key is "PrimaryKey"; unnamed non-primary indexes on City then Zip
    // become "City" and "Zip2", as the counter is already 2 when the second one is named.
    if (named.name.empty()) {
      // Jet names unnamed constraints itself; Access calls its key "PrimaryKey".
      named.name = is.primary
                       ? std::string("PrimaryKey")
                       : is.columns.front().first + (unnamed++ ? std::to_string(unnamed) : "");
    }
    AddIndexDesign(def, st.table, named);
  }
  return def;
}

// Builds the LvProp property blob that marks NOT NULL columns as Required, or returns an empty
// blob when there are none. After the "MR2\0" head comes a names chunk (type 0x80) with the single
// name "Required", then one type 0x01 chunk per required column. Each chunk is a 4-byte total
// length that counts its own 6-byte head, a 2-byte type, then the body. Example: "Required" is 16
// bytes in UTF-16, so its body is 18 and its chunk length 24.
std::vector<uint8_t> RequiredPropertiesBlob(const CreateTableStatement& st) {
  std::vector<const ColumnRequest*> required;
  for (const ColumnRequest& c : st.columns) {
    if (c.not_null) required.push_back(&c);
  }
  // An empty result makes CreateTable leave LvProp unset.
  if (required.empty()) return {};
  auto ucs2 = [](const std::string& s) { return text::Utf16LeBytes(text::Utf8ToUtf16(s)); };
  auto chunk = [](uint16_t type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(6);
    le::Put32(out.data(), static_cast<uint32_t>(6 + body.size()));
    le::Put16(out.data() + 4, type);
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  std::vector<uint8_t> blob = {'M', 'R', '2', 0};
  const std::vector<uint8_t> name = ucs2("Required");
  std::vector<uint8_t> names = PutU16({}, static_cast<uint32_t>(name.size()));
  names.insert(names.end(), name.begin(), name.end());
  const auto names_chunk = chunk(0x80, names);
  blob.insert(blob.end(), names_chunk.begin(), names_chunk.end());
  for (const ColumnRequest* c : required) {
    const std::vector<uint8_t> column = ucs2(c->name);
    std::vector<uint8_t> body(4);
    // The column chunk's body opens with its own length, covering this 4-byte field, the 2-byte
    // name length and the name: 10 for a column named "ID".
    le::Put32(body.data(), static_cast<uint32_t>(6 + column.size()));
    body = PutU16(std::move(body), static_cast<uint32_t>(column.size()));
    body.insert(body.end(), column.begin(), column.end());
    // Value: length 9, DDL flag, type Yes/No, name 0, one data byte (true).
    const uint8_t value[] = {9, 0, 0, format::kBoolean, 0, 0, 1, 0, 0xFF};
    body.insert(body.end(), std::begin(value), std::end(value));
    const auto column_chunk = chunk(0x01, body);
    blob.insert(blob.end(), column_chunk.begin(), column_chunk.end());
  }
  return blob;
}

// ---- Public: statements ---------------------------------------------------

void CreateTable(DdlTarget& target, const CreateTableStatement& st) {
  PageStore& store = target.store;
  // Design and the existence check both come before any page is allocated.
  TableDef def = DesignTable(st);
  SystemTables catalog = OpenSystemTables(store);
  if (FindTableRow(store, catalog, st.table)) throw TableExists(st.table);

  // Pages: the definition (its number is the table's Id), the usage maps,
  // one empty root leaf per real index.
  def.tdef_page = store.AllocatePage(0);
  def.pages = {def.tdef_page};
  MapRows maps(store, 0);
  std::vector<uint8_t> owned(format::kMapRowSize, 0);
  owned[0] = format::kMapReference;  // no pages yet
  def.owned_map = maps.Add(owned);
  def.free_map = maps.Add(InlineMapRow(0));
  // Each real index gets an empty root page and a usage-map row naming that root.
  for (RealIndex& real : def.real_indexes) {
    real.root_page = index::NewIndexRoot(store, def.tdef_page);
    real.usage_map = maps.Add(InlineMapRow(real.root_page));
  }
  // Each long-value column gets its own owned and free map pair.
  for (const ColumnDef& c : def.columns) {
    if (!c.long_value()) continue;
    const uint32_t lv_owned = maps.Add(InlineMapRow(0));
    const uint32_t lv_free = maps.Add(InlineMapRow(0));
    def.long_value_maps.push_back({c.number, lv_owned, lv_free});
  }
  // Written only once every page number and map row above is known, as the definition records
  // them.
  WriteTableDefinition(store, def);

  // MSysObjects row, owned like the database object (MSysDb).
  Bytes owner(std::begin(kSidAdmins), std::end(kSidAdmins));
  for (const CatalogRow& row :
       RowsWhere(store, catalog.objects, catalog.id, static_cast<int32_t>(kMSysDbId))) {
    if (const auto* b = std::get_if<Bytes>(&row.values[catalog.owner]); b && !b->empty())
      owner = *b;
  }
  // Sized to every MSysObjects column; the columns not set below keep a default-constructed Value.
  std::vector<Value> values(catalog.objects.columns.size());
  values[catalog.id] = static_cast<int64_t>(def.tdef_page);
  values[catalog.parent] = static_cast<int64_t>(kTablesContainerId);
  values[catalog.name] = st.table;
  // Type 1 is what DropTable requires of a table's row.
  values[catalog.type] = int64_t{1};
  values[ColumnIndex(catalog.objects, "DateCreate")] = DateTime{target.now};
  values[ColumnIndex(catalog.objects, "DateUpdate")] = DateTime{target.now};
  values[catalog.owner] = owner;
  values[ColumnIndex(catalog.objects, "Flags")] = int64_t{0};
  if (Bytes props = RequiredPropertiesBlob(st); !props.empty()) {
    values[ColumnIndex(catalog.objects, "LvProp")] = std::move(props);
  }
  InsertRow(store, catalog.objects, values);

  // MSysACEs: the rights the Tables container hands on to new tables.
  const size_t ace_object = ColumnIndex(catalog.aces, "ObjectId");
  const size_t ace_sid = ColumnIndex(catalog.aces, "SID");
  const size_t ace_acm = ColumnIndex(catalog.aces, "ACM");
  const size_t ace_inherit = ColumnIndex(catalog.aces, "FInheritable");
  std::vector<Bytes> sids;
  // Copies each SID with an ACE on the Tables container, except the group whose ACM is
  // kAceReadOnlyGroup; with none left, the owner alone gets the new-table rights.
  for (const CatalogRow& row : RowsWhere(store, catalog.aces, ace_object, kTablesContainerId)) {
    const auto* sid = std::get_if<Bytes>(&row.values[ace_sid]);
    if (sid && AsInt(row.values[ace_acm]) != kAceReadOnlyGroup) sids.push_back(*sid);
  }
  if (sids.empty()) sids.push_back(owner);
  for (const Bytes& sid : sids) {
    std::vector<Value> ace(catalog.aces.columns.size());
    ace[ace_object] = static_cast<int64_t>(def.tdef_page);
    ace[ace_sid] = sid;
    ace[ace_acm] = static_cast<int64_t>(kAceNewTable);
    ace[ace_inherit] = false;
    InsertRow(store, catalog.aces, ace);
  }
}

void CreateIndex(DdlTarget& target, const CreateIndexStatement& st) {
  PageStore& store = target.store;
  SystemTables catalog = OpenSystemTables(store);
  const std::optional<CatalogRow> row = FindTableRow(store, catalog, st.table);
  // Unlike DropTable, the catalog row's type is not checked here.
  if (!row) throw Error("Cannot find table or constraint.", kNoTable);
  TableDef def = ReadTableDef(store, static_cast<uint32_t>(AsInt(row->values[catalog.id])));
  // Only user tables take new indexes.
  if (def.table_type != format::kTableUser) throw errors::ReadOnly();
  // At most 32 real indexes per table: with 32 already there the statement fails before anything
  // is allocated.
  if (def.real_indexes.size() >= 32) throw Error("Too many indexes on table '" + st.table + "'.");
  AddIndexDesign(def, st.table, st.index);
  // The index AddIndexDesign just appended.
  RealIndex& real = def.real_indexes.back();
  real.root_page = index::NewIndexRoot(store, def.tdef_page);
  MapRows maps(store, le::RowPointerPage(def.owned_map));
  real.usage_map = maps.Add(InlineMapRow(real.root_page));

  // Entries for the rows already there, through a view of the table that has
  // only the new index.
  TableDef only_new = def;
  only_new.real_indexes = {real};
  only_new.real_indexes[0].number = 0;
  only_new.logical_indexes = {def.logical_indexes.back()};
  only_new.logical_indexes[0].real_index = 0;
  index::IndexMaintainer entries(store, only_new);
  ScanTable(store, def,
            [&](uint32_t rp, std::vector<Value>&& values) { entries.AddRow(values, rp); });
  // The maintainer counted unique keys on the copy, so the count is carried back before the
  // definition is written.
  real.unique_count = only_new.real_indexes[0].unique_count;
  WriteTableDefinition(store, def);
}

void DropTable(DdlTarget& target, const DropTableStatement& st) {
  PageStore& store = target.store;
  SystemTables catalog = OpenSystemTables(store);
  const std::optional<CatalogRow> row = FindTableRow(store, catalog, st.table);
  // A name whose catalog row is not of type 1 is reported as missing, not as the wrong kind.
  if (!row || AsInt(row->values[catalog.type]) != 1) throw TableMissing(st.table);
  const auto id = static_cast<uint32_t>(AsInt(row->values[catalog.id]));
  TableDef def = ReadTableDef(store, id);
  if (def.table_type != format::kTableUser) throw errors::ReadOnly();
  // Jet keeps relationships whole: a table in one cannot go.
  if (const std::optional<CatalogRow> rel = FindTableRow(store, catalog, "MSysRelationships")) {
    const TableDef relationships =
        ReadTableDef(store, static_cast<uint32_t>(AsInt(rel->values[catalog.id])));
    const size_t object = ColumnIndex(relationships, "szObject");
    const size_t referenced = ColumnIndex(relationships, "szReferencedObject");
    bool related = false;
    // Reads every relationship row; once set, related stays true.
    ScanTable(store, relationships, [&](uint32_t, std::vector<Value>&& values) {
      related = related || SameName(AsText(values[object]), st.table) ||
                SameName(AsText(values[referenced]), st.table);
    });
    if (related) {
      throw Error("Cannot delete a table that participates in one or more relationships.");
    }
  }

  // Every page the table holds: definition, data, long values, index pages,
  // reference-map bitmaps, and its usage-map pages when nothing else uses them.
  std::vector<uint32_t> pages = def.pages;
  std::vector<uint32_t> maps = {def.owned_map, def.free_map};
  for (const LongValueMaps& lv : def.long_value_maps) {
    maps.push_back(lv.owned_map);
    maps.push_back(lv.free_map);
  }
  for (const RealIndex& real : def.real_indexes) maps.push_back(real.usage_map);
  auto add = [&pages](const std::vector<uint32_t>& more) {
    pages.insert(pages.end(), more.begin(), more.end());
  };
  add(UsageMapPages(store, def.owned_map));
  for (const LongValueMaps& lv : def.long_value_maps) add(UsageMapPages(store, lv.owned_map));
  for (const RealIndex& real : def.real_indexes) add(UsageMapPages(store, real.usage_map));
  for (uint32_t map : maps) add(ReferencedMapPages(store, map));
  // A usage-map page is freed only when every row on it is one of this table's maps: a page of 5
  // rows holding 4 of ours is kept.
  std::vector<uint32_t> map_pages;
  for (uint32_t map : maps) map_pages.push_back(le::RowPointerPage(map));
  std::sort(map_pages.begin(), map_pages.end());
  map_pages.erase(std::unique(map_pages.begin(), map_pages.end()), map_pages.end());
  for (uint32_t page : map_pages) {
    const size_t ours = static_cast<size_t>(std::count_if(
        maps.begin(), maps.end(), [page](uint32_t m) { return le::RowPointerPage(m) == page; }));
    if (DataPageRowCount(store.layout(), store.ReadPage(page), page) == ours) pages.push_back(page);
  }

  // The catalog rows go before the pages are freed.
  DeleteCatalogRows(store, catalog.objects, {*row});
  const size_t ace_object = ColumnIndex(catalog.aces, "ObjectId");
  DeleteCatalogRows(store, catalog.aces,
                    RowsWhere(store, catalog.aces, ace_object, static_cast<int32_t>(id)));

  // Sorted and deduplicated, as the lists gathered above can name a page twice, so no page is
  // freed twice.
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  for (uint32_t page : pages) {
    // Pages up to the catalog page, and numbers beyond the store's end, are never freed.
    if (page > format::kCatalogPage && page < store.page_count()) FreePage(store, page);
  }
}

void AlterDatabasePassword(DdlTarget& target, const PasswordStatement& st) {
  // Only an exclusive open may change the password, and only when the old password matches the one
  // stored in the header of page 0.
  if (!target.exclusive) {
    throw Error("Cannot change password on a shared open database.");
  }
  std::span<const uint8_t> page0 = target.store.ReadPage(0);
  if (DecodeHeader(page0).password != st.old_password) throw errors::NotValidPassword();
  EncodePassword(target.store.WritePage(0), st.new_password);
}

// CREATE followed by neither TABLE, INDEX nor UNIQUE is a CREATE TABLE syntax error, while ALTER
// not followed by DATABASE falls through to nullopt, the same as any unknown word. DROP is passed
// to ParseDropTable whatever follows it.
std::optional<ExecResult> RunDdl(DdlTarget& target, Parser& parser) {
  if (parser.IsKeyword("CREATE")) {
    if (parser.IsKeyword("TABLE", 1)) {
      CreateTable(target, ParseCreateTable(parser));
    } else if (parser.IsKeyword("INDEX", 1) || parser.IsKeyword("UNIQUE", 1)) {
      CreateIndex(target, ParseCreateIndex(parser));
    } else {
      throw SyntaxError(SyntaxPart::kCreateTable);
    }
  } else if (parser.IsKeyword("DROP")) {
    DropTable(target, ParseDropTable(parser));
  } else if (parser.IsKeyword("ALTER") && parser.IsKeyword("DATABASE", 1)) {
    AlterDatabasePassword(target, ParseAlterDatabase(parser));
  } else {
    return std::nullopt;
  }
  return ExecResult{};
}

std::optional<ExecResult> ExecuteDdl(Engine& engine, Parser& parser) {
  // The timestamp is taken once, so DateCreate and DateUpdate of a new table are equal.
  DdlTarget target{engine.pages(), engine.options().exclusive, AccessDateNow()};
  std::optional<ExecResult> result = RunDdl(target, parser);
  // Caches are cleared only when a statement actually ran.
  if (result) engine.InvalidateCaches();  // the catalog and definitions changed
  return result;
}

}  // namespace jet
