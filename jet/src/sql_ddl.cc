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
#include "text/windows1252.h"
#include "usage_map.h"

namespace jet {
namespace {

constexpr uint32_t kTablesContainer = 0x0F000001;
constexpr uint32_t kMSysDbId = 0x10000000;
constexpr uint32_t kAceNewTable = 0xFFEFF;       // what Access grants on a new table
constexpr uint32_t kAceReadOnlyGroup = 0xF00FE;  // the group Access gives no ACE on new tables
constexpr size_t kMaxColumns = 255;
constexpr size_t kMaxNameLength = 64;
constexpr size_t kMapRowSize = 69;  // 1 type byte + 4 start + 64-byte bitmap, or 17 references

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

void CheckName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength || name.front() == ' ') throw InvalidName(name);
  for (char c : name) {
    if (c == '.' || c == '!' || c == '`' || c == '[' || c == ']' ||
        static_cast<unsigned char>(c) < 0x20) {
      throw InvalidName(name);
    }
  }
}

// ---- Parsing --------------------------------------------------------------

struct TypeName {
  const char* word;
  uint8_t type;
  uint16_t length;  // bytes, before a size given in parentheses
  bool fixed;
};

// Jet's type names and their synonyms (Jet SQL: INTEGER is a Long Integer).
constexpr TypeName kTypes[] = {
    {"TEXT", format::kText, 510, false},       {"VARCHAR", format::kText, 510, false},
    {"CHAR", format::kText, 510, false},       {"CHARACTER", format::kText, 510, false},
    {"NVARCHAR", format::kText, 510, false},   {"NCHAR", format::kText, 510, false},
    {"STRING", format::kText, 510, false},     {"ALPHANUMERIC", format::kText, 510, false},
    {"MEMO", format::kMemo, 0, false},         {"LONGTEXT", format::kMemo, 0, false},
    {"LONGCHAR", format::kMemo, 0, false},     {"NOTE", format::kMemo, 0, false},
    {"NTEXT", format::kMemo, 0, false},        {"BYTE", format::kByte, 1, true},
    {"TINYINT", format::kByte, 1, true},       {"INTEGER1", format::kByte, 1, true},
    {"SHORT", format::kInteger, 2, true},      {"SMALLINT", format::kInteger, 2, true},
    {"INTEGER2", format::kInteger, 2, true},   {"LONG", format::kLong, 4, true},
    {"INT", format::kLong, 4, true},           {"INTEGER", format::kLong, 4, true},
    {"INTEGER4", format::kLong, 4, true},      {"SINGLE", format::kSingle, 4, true},
    {"REAL", format::kSingle, 4, true},        {"FLOAT4", format::kSingle, 4, true},
    {"IEEESINGLE", format::kSingle, 4, true},  {"DOUBLE", format::kDouble, 8, true},
    {"FLOAT", format::kDouble, 8, true},       {"FLOAT8", format::kDouble, 8, true},
    {"IEEEDOUBLE", format::kDouble, 8, true},  {"NUMBER", format::kDouble, 8, true},
    {"CURRENCY", format::kCurrency, 8, true},  {"MONEY", format::kCurrency, 8, true},
    {"DATETIME", format::kDateTime, 8, true},  {"DATE", format::kDateTime, 8, true},
    {"TIME", format::kDateTime, 8, true},      {"TIMESTAMP", format::kDateTime, 8, true},
    {"BIT", format::kBoolean, 1, true},        {"YESNO", format::kBoolean, 1, true},
    {"LOGICAL", format::kBoolean, 1, true},    {"LOGICAL1", format::kBoolean, 1, true},
    {"BOOLEAN", format::kBoolean, 1, true},    {"COUNTER", format::kLong, 4, true},
    {"AUTOINCREMENT", format::kLong, 4, true}, {"IDENTITY", format::kLong, 4, true},
    {"GUID", format::kGuid, 16, true},         {"UNIQUEIDENTIFIER", format::kGuid, 16, true},
    {"BINARY", format::kBinary, 510, false},   {"VARBINARY", format::kBinary, 510, false},
    {"LONGBINARY", format::kOle, 0, false},    {"OLEOBJECT", format::kOle, 0, false},
    {"IMAGE", format::kOle, 0, false},         {"GENERAL", format::kOle, 0, false},
    {"DECIMAL", format::kDecimal, 17, true},   {"NUMERIC", format::kDecimal, 17, true},
    {"DEC", format::kDecimal, 17, true},
};

uint32_t SmallNumber(Parser& p) {
  const Token t = p.Next();
  if (t.kind != Token::Kind::kNumber ||
      t.text.find_first_not_of("0123456789") != std::string::npos || t.text.size() > 6) {
    p.Fail();
  }
  return static_cast<uint32_t>(std::stoul(t.text));
}

// "(c [ASC|DESC], ...)" of an index or constraint.
std::vector<std::pair<std::string, bool>> IndexColumns(Parser& p) {
  std::vector<std::pair<std::string, bool>> out;
  p.ExpectSymbol('(');
  do {
    std::string name = p.Name();
    bool ascending = true;
    if (p.AcceptKeyword("DESC")) {
      ascending = false;
    } else {
      p.AcceptKeyword("ASC");
    }
    out.emplace_back(std::move(name), ascending);
  } while (p.AcceptSymbol(','));
  p.ExpectSymbol(')');
  if (out.size() > 10) throw Error("Too many fields defined.");
  return out;
}

// "[CONSTRAINT name] PRIMARY KEY | UNIQUE", on a column or for the table.
IndexRequest ConstraintHead(Parser& p) {
  IndexRequest index;
  if (p.AcceptKeyword("CONSTRAINT")) index.name = p.Name();
  if (p.AcceptKeyword("PRIMARY")) {
    p.ExpectKeyword("KEY");
    index.primary = true;
  } else {
    p.ExpectKeyword("UNIQUE");
    index.unique = true;
  }
  return index;
}

ColumnRequest ParseColumn(Parser& p, std::vector<IndexRequest>& indexes) {
  ColumnRequest c;
  c.name = p.Name();
  const Token type_token = p.Next();
  if (type_token.kind != Token::Kind::kWord) p.Fail();
  const std::string word = UpperName(type_token.text);
  const TypeName* type = nullptr;
  for (const TypeName& t : kTypes) {
    if (word == t.word) type = &t;
  }
  if (!type) p.Fail();
  c.type = type->type;
  c.length = type->length;
  c.flags =
      static_cast<uint8_t>(format::kColumnUpdatable | (type->fixed ? format::kColumnFixed : 0));
  if (word == "COUNTER" || word == "AUTOINCREMENT" || word == "IDENTITY") {
    c.flags |= format::kColumnAutoLong;
    if (p.AcceptSymbol('(')) {  // (seed, increment): only the default 1, 1 is stored
      const uint32_t seed = SmallNumber(p);
      p.ExpectSymbol(',');
      const uint32_t step = SmallNumber(p);
      p.ExpectSymbol(')');
      if (seed != 1 || step != 1) p.Fail();
    }
  } else if (c.type == format::kDecimal) {
    c.precision = 18;
    if (p.AcceptSymbol('(')) {
      c.precision = static_cast<uint8_t>(std::min<uint32_t>(SmallNumber(p), 255));
      if (p.AcceptSymbol(','))
        c.scale = static_cast<uint8_t>(std::min<uint32_t>(SmallNumber(p), 255));
      p.ExpectSymbol(')');
    }
    if (c.precision < 1 || c.precision > 28 || c.scale > c.precision) {
      throw Error("The precision or scale of field '" + c.name + "' is not valid.");
    }
  } else if ((c.type == format::kText || c.type == format::kBinary) && p.AcceptSymbol('(')) {
    const uint32_t n = SmallNumber(p);
    p.ExpectSymbol(')');
    if (n < 1 || n > 255) throw Error("Size of field '" + c.name + "' is too long.");
    c.length = static_cast<uint16_t>(c.type == format::kText ? 2 * n : n);
  } else if (c.type == format::kBinary) {
    c.length = 255;
  } else if (word == "TEXT" && c.type == format::kText) {
    // Without a size, TEXT is Jet's long text (Memo), as the OLE DB provider
    // reads it; VARCHAR and CHAR stay Text(255).
    c.type = format::kMemo;
    c.length = 0;
  }
  // Attributes, in any order.
  for (;;) {
    if (p.AcceptKeyword("WITH")) {
      if (!p.AcceptKeyword("COMPRESSION") && !p.AcceptKeyword("COMP")) p.Fail();
      if (c.type != format::kText && c.type != format::kMemo) p.Fail();
      c.compressed = true;
    } else if (p.AcceptKeyword("NOT")) {
      p.ExpectKeyword("NULL");
      c.not_null = true;
    } else if (p.AcceptKeyword("NULL")) {
      c.not_null = false;
    } else if (p.IsKeyword("PRIMARY") || p.IsKeyword("UNIQUE") || p.IsKeyword("CONSTRAINT")) {
      IndexRequest index = ConstraintHead(p);
      index.columns.emplace_back(c.name, true);
      indexes.push_back(std::move(index));
    } else {
      break;
    }
  }
  return c;
}

// ---- Designing a table ----------------------------------------------------

// Index flags as Access writes them: 0x80 always, unique, required (primary
// keys), ignore nulls.
uint8_t IndexFlags(const IndexRequest& st) {
  uint8_t flags = 0x80;
  if (st.primary || st.unique) flags |= format::kIndexUnique;
  if (st.primary || st.disallow_null) flags |= format::kIndexRequired;
  if (st.ignore_null) flags |= format::kIndexIgnoreNulls;
  return flags;
}

// Adds the real and logical index of st to def (no pages yet).
void AddIndexDesign(TableDef& def, const std::string& table, const IndexRequest& st) {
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
  CheckName(st.name);
  RealIndex real;
  real.number = static_cast<uint32_t>(def.real_indexes.size());
  for (const auto& [name, ascending] : st.columns) {
    const ColumnDef* c = def.FindColumn(name);
    if (!c) {
      throw Error("The field '" + name + "' used in index '" + st.name + "' does not exist.");
    }
    if (c->long_value()) {
      throw Error("Cannot create an index on the Memo or OLE Object field '" + c->name + "'.");
    }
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

// ---- Pages ----------------------------------------------------------------

std::vector<uint8_t> InlineMapRow(uint32_t page) {
  std::vector<uint8_t> row(kMapRowSize, 0);
  row[0] = format::kMapInline;
  if (page != 0) {
    const uint32_t start = page & ~7u;
    le::Put32(&row[1], start);
    row[5] |= static_cast<uint8_t>(1u << (page - start));
  }
  return row;
}

// Hands out rows on usage-map pages (data pages owned by no table), taking a
// new page when the current one is full.
class MapRows {
 public:
  MapRows(PageStore& store, uint32_t page) : store_(store), page_(page) {}
  uint32_t Add(const std::vector<uint8_t>& row) {
    const format::Layout& layout = store_.layout();
    if (page_ == 0 || !DataPageFits(layout, store_.ReadPage(page_), row.size())) {
      page_ = store_.AllocatePage(0);
      InitDataPage(layout, store_.WritePage(page_), 0);
    }
    const uint16_t n = DataPageAddRow(layout, store_.WritePage(page_), row);
    return le::MakeRowPointer(page_, n);
  }

 private:
  PageStore& store_;
  uint32_t page_;
};

uint32_t NewRootLeaf(PageStore& store, uint32_t tdef_page) {
  const uint32_t page = store.AllocatePage(0);
  index::IndexPage leaf;
  leaf.leaf = true;
  leaf.tdef_page = tdef_page;
  index::WriteIndexPage(leaf, store.WritePage(page));
  return page;
}

// Writes def's definition over its pages (def.pages), adding continuation
// pages when it grew.
void WriteDefinition(PageStore& store, TableDef& def) {
  const std::vector<uint8_t> bytes = EncodeTableDefinition(def);
  const uint32_t needed = TableDefinitionPageCount(bytes.size());
  while (def.pages.size() < needed) def.pages.push_back(store.AllocatePage(0));
  std::vector<uint32_t> pages(def.pages.begin(), def.pages.begin() + needed);
  const auto encoded = SplitTableDefinition(bytes, pages);
  for (size_t i = 0; i < encoded.size(); ++i) {
    std::span<uint8_t> out = store.WritePage(pages[i]);
    std::copy(encoded[i].begin(), encoded[i].end(), out.begin());
  }
}

// Gives a page back: its bit in the global map says free, and its header is
// wiped, as Jackcess does.
void FreePage(PageStore& store, uint32_t page) {
  SetGlobalPageFree(store, page);
  std::span<uint8_t> bytes = store.WritePage(page);
  std::fill_n(bytes.begin(), 4, 0);
}

// The bitmap pages a reference (type 1) usage map points to.
std::vector<uint32_t> ReferencedMapPages(PageStore& store, uint32_t row_pointer) {
  std::vector<uint32_t> out;
  const std::span<const uint8_t> row = RowAt(store, row_pointer);
  if (row.empty() || row[0] != format::kMapReference) return out;
  for (size_t at = 1; at + 4 <= row.size(); at += 4) {
    const uint32_t p = le::Get32(&row[at]);
    if (p != 0) out.push_back(p);
  }
  return out;
}

void MarkRowDeleted(PageStore& store, uint32_t row_pointer) {
  const format::Layout& layout = store.layout();
  const uint32_t page = le::RowPointerPage(row_pointer);
  const uint32_t row = le::RowPointerRow(row_pointer);
  std::span<uint8_t> bytes = store.WritePage(page);
  uint8_t* slot = &bytes[layout.data_first_slot + 2 * row];
  // Both flags: Jet and Jackcess read 0x8000 as deleted, mdbtools and
  // mdb-reader skip rows flagged 0x4000; the deleted flag is tested first.
  le::Put16(slot,
            static_cast<uint16_t>(le::Get16(slot) | format::kRowDeleted | format::kRowOverflow));
}

// Removes the entry (key, row_pointer) from an index tree. Node entries are
// upper bounds of their children and stay valid when an entry goes away, so
// only the leaf changes.
void RemoveIndexEntry(PageStore& store, const RealIndex& real, std::span<const uint8_t> key,
                      uint32_t row_pointer) {
  uint32_t page = real.root_page;
  for (int depth = 0; depth < 64; ++depth) {
    index::IndexPage parsed = index::ParseIndexPage(store.ReadPage(page), page);
    if (parsed.leaf) {
      auto it = std::find_if(
          parsed.entries.begin(), parsed.entries.end(), [&](const index::IndexEntry& e) {
            return e.row_pointer == row_pointer &&
                   std::equal(e.key.begin(), e.key.end(), key.begin(), key.end());
          });
      if (it == parsed.entries.end()) return;  // nothing to remove
      parsed.entries.erase(it);
      index::WriteIndexPage(parsed, store.WritePage(page));
      return;
    }
    uint32_t child = parsed.tail;
    for (const index::IndexEntry& e : parsed.entries) {
      if (index::CompareEntries(e.key, e.row_pointer, key, row_pointer) >= 0) {
        child = e.child;
        break;
      }
    }
    if (child == 0 && !parsed.entries.empty()) child = parsed.entries.back().child;
    if (child == 0) return;
    page = child;
  }
  ThrowDamaged("index at page " + std::to_string(real.root_page) + " is deeper than 64 levels");
}

// ---- The catalog ----------------------------------------------------------

struct CatalogRow {
  uint32_t row_pointer;
  std::vector<Value> values;
};

size_t ColumnIndex(const TableDef& def, std::string_view name) {
  const ColumnDef* c = def.FindColumn(name);
  if (!c) ThrowDamaged("system table has no column " + std::string(name));
  return static_cast<size_t>(c - def.columns.data());
}

int64_t AsInt(const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  return 0;
}
std::string AsText(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return {};
}

// The rows of a system table whose column `column` holds `value`.
std::vector<CatalogRow> RowsWhere(PageStore& store, const TableDef& def, size_t column,
                                  int64_t value) {
  std::vector<CatalogRow> out;
  ScanTable(store, def, [&](uint32_t rp, std::vector<Value>&& values) {
    if (AsInt(values[column]) == value) out.push_back({rp, std::move(values)});
  });
  return out;
}

// Deletes rows of a system table with their index entries and keeps its
// counters right.
void DeleteCatalogRows(PageStore& store, TableDef& def, const std::vector<CatalogRow>& rows) {
  index::IndexMaintainer keys(store, def);
  for (const CatalogRow& row : rows) {
    MarkRowDeleted(store, row.row_pointer);
    for (size_t i = 0; i < def.real_indexes.size(); ++i) {
      const std::vector<uint8_t> key = keys.KeyFor(i, row.values);
      if (key.empty()) continue;
      RealIndex& real = def.real_indexes[i];
      RemoveIndexEntry(store, real, key, row.row_pointer);
      index::IndexTree tree(store, def.tdef_page, real.root_page, real.usage_map);
      if (!tree.ContainsKey(key) && real.unique_count > 0) --real.unique_count;
    }
    if (def.row_count > 0) --def.row_count;
  }
  WriteTableCounters(store, def);
}

struct Catalog {
  TableDef objects;
  TableDef aces;
  size_t id, parent, name, type, owner;  // columns of MSysObjects
};

Catalog OpenCatalog(PageStore& store) {
  Catalog c;
  c.objects = ReadTableDef(store, format::kCatalogPage);
  c.id = ColumnIndex(c.objects, "Id");
  c.parent = ColumnIndex(c.objects, "ParentId");
  c.name = ColumnIndex(c.objects, "Name");
  c.type = ColumnIndex(c.objects, "Type");
  c.owner = ColumnIndex(c.objects, "Owner");
  uint32_t aces_page = 0;
  for (const CatalogRow& row :
       RowsWhere(store, c.objects, c.parent, static_cast<int32_t>(kTablesContainer))) {
    if (SameName(AsText(row.values[c.name]), "MSysACEs")) {
      aces_page = static_cast<uint32_t>(AsInt(row.values[c.id]));
    }
  }
  if (aces_page == 0) ThrowDamaged("the catalog has no MSysACEs table");
  c.aces = ReadTableDef(store, aces_page);
  return c;
}

// The catalog row of a table (Type 1 under Tables) named name, if any.
std::optional<CatalogRow> FindTable(PageStore& store, const Catalog& c, std::string_view name) {
  for (CatalogRow& row :
       RowsWhere(store, c.objects, c.parent, static_cast<int32_t>(kTablesContainer))) {
    if (SameName(AsText(row.values[c.name]), name)) return std::move(row);
  }
  return std::nullopt;
}

std::vector<uint8_t> PutU16(std::vector<uint8_t> out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
  return out;
}

}  // namespace

// ---- Public: parsing ------------------------------------------------------

CreateTableStatement ParseCreateTable(Parser& p) {
  p.set_error(errors::Syntax("CREATE TABLE statement"));
  p.ExpectKeyword("CREATE");
  p.ExpectKeyword("TABLE");
  CreateTableStatement st;
  st.table = p.Name();
  p.ExpectSymbol('(');
  do {
    if (p.IsKeyword("CONSTRAINT") || p.IsKeyword("PRIMARY") || p.IsKeyword("UNIQUE")) {
      IndexRequest index = ConstraintHead(p);
      index.columns = IndexColumns(p);
      st.indexes.push_back(std::move(index));
    } else {
      st.columns.push_back(ParseColumn(p, st.indexes));
    }
  } while (p.AcceptSymbol(','));
  p.ExpectSymbol(')');
  p.ExpectEnd();
  return st;
}

CreateIndexStatement ParseCreateIndex(Parser& p) {
  p.set_error(errors::Syntax("CREATE INDEX statement"));
  p.ExpectKeyword("CREATE");
  CreateIndexStatement st;
  st.index.unique = p.AcceptKeyword("UNIQUE");
  p.ExpectKeyword("INDEX");
  st.index.name = p.Name();
  p.ExpectKeyword("ON");
  st.table = p.Name();
  st.index.columns = IndexColumns(p);
  if (p.AcceptKeyword("WITH")) {
    do {
      if (p.AcceptKeyword("PRIMARY")) {
        st.index.primary = true;
      } else if (p.AcceptKeyword("DISALLOW")) {
        p.ExpectKeyword("NULL");
        st.index.disallow_null = true;
      } else if (p.AcceptKeyword("IGNORE")) {
        p.ExpectKeyword("NULL");
        st.index.ignore_null = true;
      } else {
        p.Fail();
      }
    } while (p.IsKeyword("PRIMARY") || p.IsKeyword("DISALLOW") || p.IsKeyword("IGNORE"));
  }
  p.ExpectEnd();
  return st;
}

DropTableStatement ParseDropTable(Parser& p) {
  p.set_error(errors::Syntax("DROP TABLE or DROP INDEX"));
  p.ExpectKeyword("DROP");
  p.ExpectKeyword("TABLE");
  DropTableStatement st{p.Name()};
  p.ExpectEnd();
  return st;
}

PasswordStatement ParseAlterDatabase(Parser& p) {
  p.set_error(errors::Syntax("ALTER DATABASE statement"));
  p.ExpectKeyword("ALTER");
  p.ExpectKeyword("DATABASE");
  p.ExpectKeyword("PASSWORD");
  auto password = [&p]() -> std::string {
    const Token t = p.Next();
    if (t.kind == Token::Kind::kWord) return UpperName(t.text) == "NULL" ? std::string() : t.text;
    if (t.kind == Token::Kind::kQuotedName || t.kind == Token::Kind::kNumber) return t.text;
    p.Fail();
  };
  PasswordStatement st;
  st.new_password = password();
  st.old_password = password();
  p.ExpectEnd();
  return st;
}

// ---- Public: design -------------------------------------------------------

TableDef DesignTable(const CreateTableStatement& st) {
  CheckName(st.table);
  if (st.columns.empty()) throw errors::Syntax("CREATE TABLE statement");
  if (st.columns.size() > kMaxColumns) throw Error("Too many fields defined.");
  TableDef def;
  def.table_type = format::kTableUser;
  for (const ColumnRequest& cs : st.columns) {
    CheckName(cs.name);
    if (def.FindColumn(cs.name)) throw Error("Cannot define field more than once.");
    ColumnDef c;
    c.name = cs.name;
    c.type = cs.type;
    c.number = static_cast<uint16_t>(def.columns.size());
    c.length = cs.length;
    c.flags = cs.flags;
    c.extra_flags = cs.compressed ? format::kExtraCompressedUnicode : 0;
    c.precision = cs.precision;
    c.scale = cs.scale;
    if (c.type == format::kText || c.type == format::kMemo) c.sort_order = 0x0409;
    def.columns.push_back(c);
  }
  AssignColumnPlaces(def);
  uint32_t unnamed = 0;
  for (const IndexRequest& is : st.indexes) {
    IndexRequest named = is;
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

std::vector<uint8_t> RequiredPropertiesBlob(const CreateTableStatement& st) {
  std::vector<const ColumnRequest*> required;
  for (const ColumnRequest& c : st.columns) {
    if (c.not_null) required.push_back(&c);
  }
  if (required.empty()) return {};
  auto ucs2 = [](const std::string& s) { return text::Utf16LeBytes(text::Windows1252ToUtf16(s)); };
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
  TableDef def = DesignTable(st);
  Catalog catalog = OpenCatalog(store);
  if (FindTable(store, catalog, st.table)) throw TableExists(st.table);

  // Pages: the definition (its number is the table's Id), the usage maps,
  // one empty root leaf per real index.
  def.tdef_page = store.AllocatePage(0);
  def.pages = {def.tdef_page};
  MapRows maps(store, 0);
  std::vector<uint8_t> owned(kMapRowSize, 0);
  owned[0] = format::kMapReference;  // no pages yet
  def.owned_map = maps.Add(owned);
  def.free_map = maps.Add(InlineMapRow(0));
  for (RealIndex& real : def.real_indexes) {
    real.root_page = NewRootLeaf(store, def.tdef_page);
    real.usage_map = maps.Add(InlineMapRow(real.root_page));
  }
  for (const ColumnDef& c : def.columns) {
    if (!c.long_value()) continue;
    const uint32_t lv_owned = maps.Add(InlineMapRow(0));
    const uint32_t lv_free = maps.Add(InlineMapRow(0));
    def.long_value_maps.push_back({c.number, lv_owned, lv_free});
  }
  WriteDefinition(store, def);

  // MSysObjects row, owned like the database object (MSysDb).
  Bytes owner(std::begin(kSidAdmins), std::end(kSidAdmins));
  for (const CatalogRow& row :
       RowsWhere(store, catalog.objects, catalog.id, static_cast<int32_t>(kMSysDbId))) {
    if (const auto* b = std::get_if<Bytes>(&row.values[catalog.owner]); b && !b->empty())
      owner = *b;
  }
  std::vector<Value> values(catalog.objects.columns.size());
  values[catalog.id] = static_cast<int64_t>(def.tdef_page);
  values[catalog.parent] = static_cast<int64_t>(kTablesContainer);
  values[catalog.name] = st.table;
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
  for (const CatalogRow& row :
       RowsWhere(store, catalog.aces, ace_object, static_cast<int32_t>(kTablesContainer))) {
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
  Catalog catalog = OpenCatalog(store);
  const std::optional<CatalogRow> row = FindTable(store, catalog, st.table);
  if (!row) throw Error("Cannot find table or constraint.", kNoTable);
  TableDef def = ReadTableDef(store, static_cast<uint32_t>(AsInt(row->values[catalog.id])));
  if (def.table_type != format::kTableUser) throw errors::ReadOnly();
  if (def.real_indexes.size() >= 32) throw Error("Too many indexes on table '" + st.table + "'.");
  AddIndexDesign(def, st.table, st.index);
  RealIndex& real = def.real_indexes.back();
  real.root_page = NewRootLeaf(store, def.tdef_page);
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
  real.unique_count = only_new.real_indexes[0].unique_count;
  WriteDefinition(store, def);
}

void DropTable(DdlTarget& target, const DropTableStatement& st) {
  PageStore& store = target.store;
  Catalog catalog = OpenCatalog(store);
  const std::optional<CatalogRow> row = FindTable(store, catalog, st.table);
  if (!row || AsInt(row->values[catalog.type]) != 1) throw TableMissing(st.table);
  const auto id = static_cast<uint32_t>(AsInt(row->values[catalog.id]));
  TableDef def = ReadTableDef(store, id);
  if (def.table_type != format::kTableUser) throw errors::ReadOnly();
  // Jet keeps relationships whole: a table in one cannot go.
  if (const std::optional<CatalogRow> rel = FindTable(store, catalog, "MSysRelationships")) {
    const TableDef relationships =
        ReadTableDef(store, static_cast<uint32_t>(AsInt(rel->values[catalog.id])));
    const size_t object = ColumnIndex(relationships, "szObject");
    const size_t referenced = ColumnIndex(relationships, "szReferencedObject");
    bool related = false;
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
  std::vector<uint32_t> map_pages;
  for (uint32_t map : maps) map_pages.push_back(le::RowPointerPage(map));
  std::sort(map_pages.begin(), map_pages.end());
  map_pages.erase(std::unique(map_pages.begin(), map_pages.end()), map_pages.end());
  for (uint32_t page : map_pages) {
    const size_t ours = static_cast<size_t>(std::count_if(
        maps.begin(), maps.end(), [page](uint32_t m) { return le::RowPointerPage(m) == page; }));
    if (DataPageRowCount(store.layout(), store.ReadPage(page), page) == ours) pages.push_back(page);
  }

  DeleteCatalogRows(store, catalog.objects, {*row});
  const size_t ace_object = ColumnIndex(catalog.aces, "ObjectId");
  DeleteCatalogRows(store, catalog.aces,
                    RowsWhere(store, catalog.aces, ace_object, static_cast<int32_t>(id)));

  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  for (uint32_t page : pages) {
    if (page > format::kCatalogPage && page < store.page_count()) FreePage(store, page);
  }
}

void AlterDatabasePassword(DdlTarget& target, const PasswordStatement& st) {
  if (!target.exclusive) {
    throw Error("Cannot change password on a shared open database.");
  }
  std::span<const uint8_t> page0 = target.store.ReadPage(0);
  if (DecodeHeader(page0).password != st.old_password) throw errors::NotValidPassword();
  if (st.new_password.size() > 20) throw errors::NotValidPassword();
  EncodePassword(target.store.WritePage(0), st.new_password);
}

std::optional<ExecResult> RunDdl(DdlTarget& target, Parser& parser) {
  if (parser.IsKeyword("CREATE")) {
    if (parser.IsKeyword("TABLE", 1)) {
      CreateTable(target, ParseCreateTable(parser));
    } else if (parser.IsKeyword("INDEX", 1) || parser.IsKeyword("UNIQUE", 1)) {
      CreateIndex(target, ParseCreateIndex(parser));
    } else {
      throw errors::Syntax("CREATE TABLE statement");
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
  DdlTarget target{engine.pages(), engine.options().exclusive, AccessDateNow()};
  std::optional<ExecResult> result = RunDdl(target, parser);
  if (result) engine.InvalidateCaches();  // the catalog and definitions changed
  return result;
}

}  // namespace jet
