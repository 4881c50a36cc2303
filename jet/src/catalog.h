// The system catalog (MSysObjects, TDEF page 2): which tables exist, where
// their definitions are, and their properties (LvProp: DefaultValue,
// Required, AllowZeroLength per column). Also the scan of a table's rows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jet/database.h"
#include "page_store.h"
#include "table_def.h"

namespace jet {

inline constexpr int32_t kTablesContainerId = 0x0F000001;
inline constexpr int16_t kObjectTypeTable = 1;
inline constexpr uint32_t kSystemObjectFlags = 0x80000002u;

struct CatalogEntry {
  int32_t id = 0;  // tables: TDEF page
  int32_t parent_id = 0;
  std::string name;
  int16_t type = 0;
  uint32_t flags = 0;
  Bytes lv_prop;  // property blob, empty when none

  bool system() const { return (flags & kSystemObjectFlags) != 0; }
};

// Properties of one column from a property blob.
struct ColumnProperties {
  std::optional<std::string> default_value;  // the expression text, e.g. "0" or "\"x\""
  bool required = false;
  std::optional<bool> allow_zero_length;
};

// Column name (upper-cased, UpperName) -> properties.
using TableProperties = std::map<std::string, ColumnProperties>;

// Reads a property blob ("MR2\0" / "KKD\0"). Unknown or damaged blobs give
// no properties: they only refine inserts.
TableProperties ParseProperties(std::span<const uint8_t> blob, bool jet4);

// Calls visit(row_pointer, values) for every live row of the table, in page
// order, following overflow rows. A page of the owned map that is not a data
// page of this table is damage (DamagedFile), as a damaged row is: a read
// never returns part of a table as if it were the whole.
void ScanTable(PageStore& store, const TableDef& def,
               const std::function<void(uint32_t, std::vector<Value>&&)>& visit);

// The values of the live row at row_pointer (page << 8 | row), following an
// overflow row. Throws DamagedFile when no row of the table is there.
std::vector<Value> ReadRow(PageStore& store, const TableDef& def, uint32_t row_pointer);

// All rows of MSysObjects, in storage order.
std::vector<CatalogEntry> ReadCatalog(PageStore& store);

// A name's upper-case form, as Jet compares names (text::ToUpperUtf8).
std::string UpperName(std::string_view name);

// ---- Changing the system tables (the DDL statements) ----

// One row of a system table: where it is and its values.
struct CatalogRow {
  uint32_t row_pointer;
  std::vector<Value> values;
};

// MSysObjects and MSysACEs, with the places of MSysObjects' columns.
struct SystemTables {
  TableDef objects;
  TableDef aces;
  size_t id, parent, name, type, owner;
};

// Reads both definitions. Throws DamagedFile when a column or MSysACEs is
// missing.
SystemTables OpenSystemTables(PageStore& store);

// The position of a system table's column in def.columns. Throws DamagedFile
// when it has none of that name.
size_t ColumnIndex(const TableDef& def, std::string_view name);

// A Long value, 0 for NULL; a text, "" for NULL.
int64_t AsInt(const Value& v);
std::string AsText(const Value& v);

// The rows of a system table whose column `column` holds `value`.
std::vector<CatalogRow> RowsWhere(PageStore& store, const TableDef& def, size_t column,
                                  int64_t value);

// The catalog row of a table (Type 1 under Tables) named name, if any.
std::optional<CatalogRow> FindTableRow(PageStore& store, const SystemTables& c,
                                       std::string_view name);

// Deletes rows of a system table with their index entries and keeps its
// counters right.
void DeleteCatalogRows(PageStore& store, TableDef& def, const std::vector<CatalogRow>& rows);

}  // namespace jet
