// Table definitions (TDEF pages): the structs that describe a table's
// columns, indexes and usage maps, and the parser that reads them from the
// first TDEF page and its continuation pages. The writer of new tables fills
// the same structs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format.h"
#include "page_store.h"

namespace jet {

struct ColumnDef {
  uint8_t type = 0;           // format::kBoolean ... format::kDecimal
  uint16_t number = 0;        // stable column number; index of its null-mask bit
  uint16_t var_index = 0;     // slot in the row's variable-offset table
  uint16_t fixed_offset = 0;  // offset inside the fixed area
  uint16_t length = 0;        // bytes (Text: 2 per character; Memo/OLE: 0)
  uint8_t flags = 0;          // format::kColumnFixed, ...
  uint8_t extra_flags = 0;    // format::kExtraCompressedUnicode
  uint8_t precision = 0;      // Decimal
  uint8_t scale = 0;          // Decimal
  uint16_t sort_order = 0;    // Text/Memo: LCID (0x0409 General)
  uint8_t sort_version = 0;   // Text/Memo: 0 General legacy
  std::string name;           // UTF-8

  bool fixed() const { return (flags & format::kColumnFixed) != 0; }
  bool auto_long() const { return (flags & format::kColumnAutoLong) != 0; }
  bool auto_guid() const { return (flags & format::kColumnAutoGuid) != 0; }
  bool compressed_unicode() const { return (extra_flags & format::kExtraCompressedUnicode) != 0; }
  bool long_value() const { return type == format::kMemo || type == format::kOle; }
};

struct IndexColumn {
  uint16_t column_number = 0;
  bool ascending = true;
};

// A physical index: one B-tree.
struct RealIndex {
  uint32_t number = 0;               // position among the table's real indexes
  std::vector<IndexColumn> columns;  // at most 10
  uint32_t usage_map = 0;            // row pointer of the index's usage map
  uint32_t root_page = 0;            // first_dp; never moves
  uint8_t flags = 0;                 // format::kIndexUnique, ...
  uint32_t unique_count = 0;         // statistic from the count block

  bool unique() const { return (flags & format::kIndexUnique) != 0; }
  bool ignore_nulls() const { return (flags & format::kIndexIgnoreNulls) != 0; }
  bool required() const { return (flags & format::kIndexRequired) != 0; }
};

// A named index as the user sees it; several can share one real index.
struct LogicalIndex {
  uint32_t number = 0;
  uint32_t real_index = 0;
  std::string name;
  uint8_t type = 0;  // format::kLogicalPrimaryKey, kLogicalForeignKey, 0
  uint8_t rel_table_type = 0;
  int32_t rel_index = -1;
  uint32_t rel_table_page = 0;
  uint8_t cascade_updates = 0;
  uint8_t cascade_deletes = 0;
};

// The owned-pages and free-space maps of one Memo/OLE column.
struct LongValueMaps {
  uint16_t column_number = 0;
  uint32_t owned_map = 0;
  uint32_t free_map = 0;
};

struct TableDef {
  uint32_t tdef_page = 0;       // first page; the table's catalog Id
  std::vector<uint32_t> pages;  // the chain, first page included
  uint32_t row_count = 0;
  uint32_t autonumber = 0;  // last AutoNumber value handed out
  uint8_t table_type = format::kTableUser;
  uint16_t max_columns = 0;        // column slots ever used
  uint16_t var_columns = 0;        // variable slots ever used
  std::vector<ColumnDef> columns;  // sorted by column number
  std::vector<RealIndex> real_indexes;
  std::vector<LogicalIndex> logical_indexes;
  std::vector<LongValueMaps> long_value_maps;
  uint32_t owned_map = 0;  // row pointer
  uint32_t free_map = 0;   // row pointer
  // VerifyTableForWrite (verify.h) passed for this definition: the pages it
  // names are sound, and the engine's own writes keep them so.
  bool verified_for_write = false;

  // The column with that name (case-insensitive, as Jet compares names), or
  // nullptr.
  const ColumnDef* FindColumn(std::string_view name) const;
  const ColumnDef* ColumnByNumber(uint16_t number) const;
  // Size of the fixed area of a row written now.
  uint32_t FixedAreaSize() const;
};

// Reads the definition whose first page is tdef_page, following continuation
// pages (a cycle or a page of another kind is a damaged file). Throws
// JetError with a precise message when the definition is damaged.
TableDef ReadTableDef(PageStore& store, uint32_t tdef_page);

// Writes row_count, autonumber and the real indexes' unique counts of def
// back into its first TDEF page.
void WriteTableCounters(PageStore& store, const TableDef& def);

}  // namespace jet
