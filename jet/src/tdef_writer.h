// Table-definition (TDEF) encoder: turns the design of a table (columns, indexes,
// usage-map references) into the bytes Jet 4 stores on its 0x02 pages, including
// continuation pages for definitions longer than one page.
// Fills nothing itself: the caller gives a TableDef (table_def.h) with its
// usage maps and index roots already allocated. Used by the creator and by the
// DDL statements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page_store.h"
#include "table_def.h"

namespace jet {

// In which order the column records, logical indexes and long-value map
// references are stored. Readers sort by column number, so both are valid;
// Access stores its own system tables by name and user tables by number.
enum class RecordOrder { kByNumber, kByName };

struct TdefWriteOptions {
  RecordOrder order = RecordOrder::kByNumber;
  // Byte 9 of a column record: Jackcess writes the column number, Access wrote
  // 0 on its system tables. Nobody reads it.
  bool ordinal_is_number = true;
};

// Assigns fixed offsets (in column-number order, no padding; Yes/No takes no
// space), variable slots (in column-number order), max_columns and
// var_columns from the columns' types, numbers and lengths. For a fixed
// column the variable-slot field gets the number of variable columns before it,
// as Access writes it.
void AssignColumnPlaces(TableDef& def);

// Encodes the whole definition as readers see it after concatenating its pages:
// byte 0 is the page-type byte of the first page; the length at 8 counts up to
// and including the final FF FF. Throws JetError ("Unspecified error") on a design Jet
// cannot store (more than 255 columns, an index with more than 10 columns, ...).
std::vector<uint8_t> EncodeTableDefinition(const TableDef& def,
                                           const TdefWriteOptions& options = {});

// Number of pages a definition of `size` bytes needs.
uint32_t TableDefinitionPageCount(size_t size);

// Writes def's definition over its pages (def.pages), adding continuation
// pages (allocated from `store`) when it grew.
void WriteTableDefinition(PageStore& store, TableDef& def, const TdefWriteOptions& options = {});

// Splits an encoded definition into pages. `pages` lists the page numbers the
// definition will occupy, first page first (size = TableDefinitionPageCount);
// each page gets its next-page link and its free-space field.
std::vector<std::vector<uint8_t>> SplitTableDefinition(const std::vector<uint8_t>& definition,
                                                       const std::vector<uint32_t>& pages);

}  // namespace jet
