/*
 * Reads and changes the Jet system catalog. ReadTableDef supplies a table's definition; ScanTable
 * walks the pages of the table's owned-pages map and decodes every live row, following overflow
 * rows. ReadCatalog and the DDL helpers are built on that scan. ReadCatalog and OpenSystemTables
 * find columns by name, not position, and throw DamagedFile when one is missing. ParseProperties
 * reads a property blob on its own and never throws for a bad blob. DeleteCatalogRows marks rows
 * deleted, removes their index entries and then writes the table's counters back once.
 */
#include "catalog.h"

#include "data_page.h"
#include "errors.h"
#include "index/btree.h"
#include "index/index.h"
#include "le.h"
#include "row_codec.h"
#include "text/case.h"
#include "usage_map.h"
#include "verify.h"

namespace jet {

// Used for the keys of TableProperties and for property names, so lookups ignore case.
std::string UpperName(std::string_view name) { return text::ToUpperUtf8(name); }

namespace {

// The bytes of the row in `slot` of data page page_no, following overflow
// rows to where the row lives.
std::span<const uint8_t> FollowOverflow(PageStore& store, uint32_t page_no, RowSlot slot,
                                        std::span<const uint8_t> bytes) {
  // While the slot says overflow, the first 4 bytes are the row pointer of the row's new place,
  // and RowAt refreshes `slot` for it. Nine hops are followed; a row still marked overflow after
  // that, or shorter than a pointer, is taken as a broken chain. page_no only names the page in
  // the message.
  for (int hops = 0; slot.overflow; ++hops) {
    if (hops > 8 || bytes.size() < 4)
      ThrowDamaged("overflow row chain at page " + std::to_string(page_no));
    bytes = RowAt(store, le::Get32(bytes.data()), &slot);
  }
  return bytes;
}

}  // namespace

// The page must be a data page owned by this table's definition before the slot is read, so a
// stale index entry into another table's page is reported, not decoded.
std::vector<Value> ReadRow(PageStore& store, const TableDef& def, uint32_t row_pointer) {
  const uint32_t page_no = le::RowPointerPage(row_pointer);
  const std::string wrong = WrongPage(store, page_no, PageRole::kTableData, def.tdef_page);
  if (!wrong.empty()) ThrowDamaged(wrong + ", though an index entry points to a row on it");
  RowSlot slot;
  const std::span<const uint8_t> bytes = RowAt(store, row_pointer, &slot);
  // A deleted slot under a live index entry is damage rather than an empty result.
  if (slot.deleted) {
    ThrowDamaged("row " + std::to_string(le::RowPointerRow(row_pointer)) + " of page " +
                 std::to_string(page_no) + " is deleted");
  }
  return DecodeRow(store, def, FollowOverflow(store, page_no, slot, bytes));
}

// The row pointer handed to visit is the home slot (page_no, row), never the overflow target, so
// callers can pass it to MarkRowDeleted or compare it with index entries.
void ScanTable(PageStore& store, const TableDef& def,
               const std::function<void(uint32_t, std::vector<Value>&&)>& visit) {
  const format::Layout& layout = store.layout();
  for (uint32_t page_no : UsageMapPages(store, def.owned_map)) {
    auto page = store.ReadPage(page_no);  // a page beyond the file is damage
    // Checks both the page type and the owner field, so a page the map lists but another table
    // owns stops the scan instead of being skipped.
    if (page[0] != format::kPageData || le::Get32(&page[layout.data_owner]) != def.tdef_page) {
      // Its rows, if it held any, would be missing without a word.
      ThrowDamaged(WrongPage(store, page_no, PageRole::kTableData, def.tdef_page) +
                   ", though the owned-pages map of the table at page " +
                   std::to_string(def.tdef_page) + " lists it");
    }
    uint16_t count = DataPageRowCount(layout, page, page_no);
    for (uint16_t row = 0; row < count; ++row) {
      RowSlot slot = DataPageSlot(layout, page, page_no, row);
      if (slot.deleted) continue;
      std::span<const uint8_t> bytes =
          FollowOverflow(store, page_no, slot, page.subspan(slot.start, slot.length));
      visit(le::MakeRowPointer(page_no, row), DecodeRow(store, def, bytes));
    }
  }
}

std::vector<CatalogEntry> ReadCatalog(PageStore& store) {
  // Column positions are found once by name, then used for every row.
  TableDef def = ReadTableDef(store, format::kCatalogPage);
  auto index_of = [&](const char* name) -> int {
    const ColumnDef* c = def.FindColumn(name);
    if (!c) ThrowDamaged(std::string("the catalog has no column ") + name);
    return static_cast<int>(c - def.columns.data());
  };
  int id = index_of("Id"), parent = index_of("ParentId"), name = index_of("Name"),
      type = index_of("Type"), flags = index_of("Flags"), lv_prop = index_of("LvProp");
  std::vector<CatalogEntry> out;
  ScanTable(store, def, [&](uint32_t, std::vector<Value>&& v) {
    CatalogEntry e;
    // A value of another type, or NULL, leaves the field's default: a NULL Name gives "", a
    // missing LvProp an empty blob.
    if (auto* p = std::get_if<int64_t>(&v[id])) e.id = static_cast<int32_t>(*p);
    if (auto* p = std::get_if<int64_t>(&v[parent])) e.parent_id = static_cast<int32_t>(*p);
    if (auto* p = std::get_if<std::string>(&v[name])) e.name = *p;
    if (auto* p = std::get_if<int64_t>(&v[type])) e.type = static_cast<int16_t>(*p);
    if (auto* p = std::get_if<int64_t>(&v[flags])) e.flags = static_cast<uint32_t>(*p);
    if (auto* p = std::get_if<Bytes>(&v[lv_prop])) e.lv_prop = *p;
    out.push_back(std::move(e));
  });
  return out;
}

// The 4 header bytes are skipped without being checked. Each chunk is a 32-bit length and a 16-bit
// type. Any length or offset that runs past the chunk or blob ends parsing, and what was read
// before is kept.
TableProperties ParseProperties(std::span<const uint8_t> blob, bool jet4) {
  TableProperties props;
  if (blob.size() < 4) return props;
  std::vector<std::string> names;
  // On overrun it returns "" and leaves *next as it was; the name-list loop presets next to the
  // chunk end, so an overrun ends that loop.
  auto read_name = [&](size_t at, size_t* next) -> std::string {
    if (at + 2 > blob.size()) return {};
    uint16_t len = le::Get16(&blob[at]);
    if (at + 2 + len > blob.size()) return {};
    *next = at + 2 + len;
    return DecodeText(blob.subspan(at + 2, len), jet4);
  };
  size_t pos = 4;
  while (pos + 6 <= blob.size()) {
    uint32_t chunk_len = le::Get32(&blob[pos]);
    uint16_t chunk_type = le::Get16(&blob[pos + 4]);
    // A length under 6 would leave pos where it is, so it ends the parse instead of looping
    // forever.
    if (chunk_len < 6 || pos + chunk_len > blob.size()) break;
    size_t end = pos + chunk_len;
    // A chunk of type 0x80 lists the property names; later chunks refer to them by index, so a
    // value chunk before the name list finds no names and contributes nothing.
    if (chunk_type == 0x80) {
      size_t at = pos + 6;
      while (at + 2 <= end) {
        size_t next = end;
        names.push_back(read_name(at, &next));
        at = next;
      }
    } else if (pos + 10 <= end) {
      // A value chunk: the 32-bit size of its name block at +6, the object (column) name at +10,
      // and the values after the name block.
      uint32_t name_block = le::Get32(&blob[pos + 6]);
      size_t ignored = 0;
      std::string object = UpperName(read_name(pos + 10, &ignored));
      size_t at = pos + 6 + name_block;
      // The entry is created even when no property below is recognised, and an unreadable name
      // files the values under "".
      ColumnProperties& cp = props[object];
      while (at + 8 <= end) {
        uint16_t value_len = le::Get16(&blob[at]);
        uint8_t data_type = blob[at + 3];
        uint16_t name_index = le::Get16(&blob[at + 4]);
        uint16_t data_len = le::Get16(&blob[at + 6]);
        // Each value: 16-bit length, type byte at +3, name index at +4, data length at +6, data
        // from +8. Its data must fit within its length, and its length must be at least 8 so that
        // `at` always advances.
        if (value_len < 8 || at + value_len > end || 8u + data_len > value_len) break;
        auto data = blob.subspan(at + 8, data_len);
        if (name_index < names.size()) {
          std::string pname = UpperName(names[name_index]);
          // A Boolean property is true when its first data byte is nonzero; a property is taken
          // only with the data type it expects.
          bool flag = !data.empty() && data[0] != 0;
          if (pname == "DEFAULTVALUE" &&
              (data_type == format::kText || data_type == format::kMemo)) {
            cp.default_value = DecodeText(data, jet4);
          } else if (pname == "REQUIRED" && data_type == format::kBoolean) {
            cp.required = flag;
          } else if (pname == "ALLOWZEROLENGTH" && data_type == format::kBoolean) {
            cp.allow_zero_length = flag;
          }
        }
        at += value_len;
      }
    }
    pos = end;
  }
  return props;
}

// ---- Changing the system tables ------------------------------------------

size_t ColumnIndex(const TableDef& def, std::string_view name) {
  const ColumnDef* c = def.FindColumn(name);
  if (!c) ThrowDamaged("system table has no column " + std::string(name));
  return static_cast<size_t>(c - def.columns.data());
}

// Any value that is not int64_t, a bool included, reads as 0.
int64_t AsInt(const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  return 0;
}
std::string AsText(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return {};
}

// A full scan of the table; because NULL reads as 0 through AsInt, value 0 also matches rows where
// the column is NULL.
std::vector<CatalogRow> RowsWhere(PageStore& store, const TableDef& def, size_t column,
                                  int64_t value) {
  std::vector<CatalogRow> out;
  ScanTable(store, def, [&](uint32_t rp, std::vector<Value>&& values) {
    if (AsInt(values[column]) == value) out.push_back({rp, std::move(values)});
  });
  return out;
}

// Each row is marked deleted first, then removed from every real index; def's counters change in
// memory and are written once after all rows.
void DeleteCatalogRows(PageStore& store, TableDef& def, const std::vector<CatalogRow>& rows) {
  index::IndexMaintainer keys(store, def);
  for (const CatalogRow& row : rows) {
    MarkRowDeleted(store, row.row_pointer);
    for (size_t i = 0; i < def.real_indexes.size(); ++i) {
      const std::vector<uint8_t> key = keys.KeyFor(i, row.values);
      // An empty key means the index holds no entry for this row, so there is nothing to remove.
      if (key.empty()) continue;
      RealIndex& real = def.real_indexes[i];
      index::IndexTree tree(store, def.tdef_page, real.root_page, real.usage_map);
      tree.Remove(key, row.row_pointer);
      // unique_count falls only when the removed entry was the last one with that key; a key that
      // other rows still share keeps the count.
      if (!tree.ContainsKey(key) && real.unique_count > 0) --real.unique_count;
    }
    if (def.row_count > 0) --def.row_count;
  }
  WriteTableCounters(store, def);
}

// The MSysACEs definition lives at the page its catalog row's Id names; with several matching rows
// the last one read wins.
SystemTables OpenSystemTables(PageStore& store) {
  SystemTables c;
  c.objects = ReadTableDef(store, format::kCatalogPage);
  c.id = ColumnIndex(c.objects, "Id");
  c.parent = ColumnIndex(c.objects, "ParentId");
  c.name = ColumnIndex(c.objects, "Name");
  c.type = ColumnIndex(c.objects, "Type");
  c.owner = ColumnIndex(c.objects, "Owner");
  uint32_t aces_page = 0;
  for (const CatalogRow& row :
       RowsWhere(store, c.objects, c.parent, static_cast<int32_t>(kTablesContainerId))) {
    if (text::EqualIgnoringCaseUtf8(AsText(row.values[c.name]), "MSysACEs")) {
      aces_page = static_cast<uint32_t>(AsInt(row.values[c.id]));
    }
  }
  if (aces_page == 0) ThrowDamaged("the catalog has no MSysACEs table");
  c.aces = ReadTableDef(store, aces_page);
  return c;
}

// Returns the first row under the Tables container whose Name equals name with case ignored; the
// Type column is not read here.
std::optional<CatalogRow> FindTableRow(PageStore& store, const SystemTables& c,
                                       std::string_view name) {
  for (CatalogRow& row :
       RowsWhere(store, c.objects, c.parent, static_cast<int32_t>(kTablesContainerId))) {
    if (text::EqualIgnoringCaseUtf8(AsText(row.values[c.name]), name)) return std::move(row);
  }
  return std::nullopt;
}

}  // namespace jet
