/*
 * Checks a row about to be written against the enforced relationships in its table definition, and
 * refuses it when a whole, non-NULL foreign key has no matching row in the parent table.
 * CheckRelatedRecords walks the child-side foreign-key logical indexes and gathers the row's
 * values in the column order of its own real index. It then finds the parent table through the
 * engine catalog, along with the parent's real index, and passes the key to ParentHasRow.
 * ParentHasRow looks the encoded key up in the parent's B-tree, or compares values row by row when
 * the values cannot be encoded as index keys.
 */
#include "relationships.h"

#include <algorithm>

#include "errors.h"
#include "index/btree.h"
#include "index/key_encoding.h"

namespace jet {
namespace {

// The child side of a relationship: logical index type "foreign key" whose
// other table is not the one holding the primary key of the pair.
constexpr uint8_t kPrimaryTableSide = 1;

// Linear search of the table's real indexes by number; returns nullptr when none has it, so
// callers must test the result.
const RealIndex* RealIndexOf(const TableDef& def, uint32_t number) {
  for (const RealIndex& ri : def.real_indexes) {
    if (ri.number == number) return &ri;
  }
  return nullptr;
}

// Linear search of the logical indexes by number, with the stored number compared as int32_t;
// returns nullptr when absent.
const LogicalIndex* LogicalIndexNumbered(const TableDef& def, int32_t number) {
  for (const LogicalIndex& li : def.logical_indexes) {
    if (static_cast<int32_t>(li.number) == number) return &li;
  }
  return nullptr;
}

// Returns the position in def.columns, which is the order of row values, not the column's stored
// number. An index that names an unknown column means the definition is inconsistent, so this
// throws rather than returning.
size_t ColumnPosition(const TableDef& def, uint16_t number) {
  for (size_t i = 0; i < def.columns.size(); ++i) {
    if (def.columns[i].number == number) return i;
  }
  ThrowDamaged("table definition at page " + std::to_string(def.tdef_page) +
               ": an index names column " + std::to_string(number) + ", which it does not have");
}

// Whether the parent has a row whose referenced columns hold `key_values`:
// through its index when the values encode as its keys, else by reading it.
bool ParentHasRow(Engine& engine, const TableDef& parent, const RealIndex& index,
                  const std::vector<Value>& key_values) {
  std::vector<uint8_t> key;
  // Key-encoding errors other than damage, such as a value the encoder rejects for the column
  // type, leave an empty key and send the lookup to the scan below. DamagedFile is rethrown so
  // that a broken file is never hidden.
  try {
    for (size_t i = 0; i < index.columns.size(); ++i) {
      const ColumnDef& c = parent.columns[ColumnPosition(parent, index.columns[i].column_number)];
      index::AppendColumnKey(key, {c.type, index.columns[i].ascending, c.scale}, key_values[i]);
    }
  } catch (const DamagedFile&) {
    throw;
  } catch (const JetError&) {
    key.clear();
  }
  if (!key.empty()) {
    index::IndexTree tree(engine.pages(), parent.tdef_page, index.root_page, index.usage_map);
    return tree.ContainsKey(key);
  }
  bool found = false;
  // Fallback full scan: key_values[i] lines up with index column i, because the caller built both
  // lists in index-column order.
  ScanTable(engine.pages(), parent, [&](uint32_t, std::vector<Value>&& row) {
    bool same = true;
    for (size_t i = 0; i < index.columns.size() && same; ++i) {
      same = row[ColumnPosition(parent, index.columns[i].column_number)] == key_values[i];
    }
    found = found || same;
  });
  return found;
}

}  // namespace

void CheckRelatedRecords(Engine& engine, const TableDef& def, const std::vector<Value>& values) {
  for (const LogicalIndex& li : def.logical_indexes) {
    // Only the child side holds keys that must point at something; the parent-side index has
    // nothing to verify here.
    if (li.type != format::kLogicalForeignKey || li.rel_table_type == kPrimaryTableSide) continue;
    const RealIndex* own = RealIndexOf(def, li.real_index);
    if (!own) continue;  // ReadTableDef has checked the number
    std::vector<Value> key_values;
    bool has_null = false;
    for (const IndexColumn& ic : own->columns) {
      key_values.push_back(values[ColumnPosition(def, ic.column_number)]);
      has_null = has_null || std::holds_alternative<std::monostate>(key_values.back());
    }
    if (has_null) continue;  // a row without a (whole) foreign key relates to nothing

    std::string parent_name;
    // Looks up the parent's name by matching catalog table ids against the referenced definition
    // page; the name is needed for both error messages.
    for (const CatalogEntry& e : engine.Catalog()) {
      if (e.type == kObjectTypeTable && static_cast<uint32_t>(e.id) == li.rel_table_page) {
        parent_name = e.name;
      }
    }
    const std::string where =
        "relationship " + li.name + " of the table at page " + std::to_string(def.tdef_page);
    if (parent_name.empty()) {
      ThrowDamaged(where + " names table page " + std::to_string(li.rel_table_page) +
                   ", which the catalog does not list");
    }
    const TableDef& parent = engine.Definition(li.rel_table_page);
    const LogicalIndex* parent_logical = LogicalIndexNumbered(parent, li.rel_index);
    const RealIndex* parent_index =
        parent_logical ? RealIndexOf(parent, parent_logical->real_index) : nullptr;
    // The parent index must exist and have as many columns as the child's, because key_values is
    // matched against it position by position.
    if (!parent_index || parent_index->columns.size() != own->columns.size()) {
      ThrowDamaged(where + " names index " + std::to_string(li.rel_index) + " of table " +
                   parent_name + ", which does not match it");
    }
    if (!ParentHasRow(engine, parent, *parent_index, key_values)) {
      throw errors::RelatedRecordRequired(parent_name);
    }
  }
}

}  // namespace jet
