// Inserting rows into a table: AutoNumber values, the row bytes, a data page
// with room (or a new one, recorded in the table's usage maps), the index
// entries and the counters in the table definition.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalog.h"
#include "jet/database.h"
#include "page_store.h"
#include "row_codec.h"
#include "table_def.h"

namespace jet {

// Adds the row's entries to every real index of the table (and their unique
// counts in def). Throws the duplicate-key error when a unique index already
// holds the key; the statement is then rolled back.
using IndexInserter = std::function<void(PageStore& store, TableDef& def,
                                         const std::vector<Value>& values, uint32_t row_pointer)>;

// The standard inserter: the index code's IndexMaintainer.
IndexInserter StandardIndexes();

// Inserts one row (values: one per def.columns, converted to the column
// types). NULL AutoNumber columns get the next number (Long) or a new GUID.
// Updates def's counters in memory and on its TDEF page. Returns the row
// pointer. Throws JetError; the caller rolls the statement back.
// encoder (nullptr: one of its own) is the room the row is encoded in.
uint32_t InsertRow(PageStore& store, TableDef& def, std::vector<Value>& values,
                   const IndexInserter& indexes = StandardIndexes(), RowEncoder* encoder = nullptr);

// Applies Jet's column rules before an insert: DefaultValue for columns the
// statement does not name (given[i] false), then Required and
// AllowZeroLength. Throws Jet's messages.
void ApplyColumnRules(const std::string& table, const TableDef& def, const TableProperties& props,
                      const std::vector<bool>& given, std::vector<Value>& values);

}  // namespace jet
