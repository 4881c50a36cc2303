// Constants and byte layouts of Jet 3 and Jet 4 database files: page types,
// offsets inside pages, table definitions and rows, column type codes.
// Holds no logic; every other part of the engine reads offsets from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jet::format {

// Page kinds (byte 0 of a page).
inline constexpr uint8_t kPageHeader = 0x00;
inline constexpr uint8_t kPageData = 0x01;
inline constexpr uint8_t kPageTableDef = 0x02;
inline constexpr uint8_t kPageIndexNode = 0x03;
inline constexpr uint8_t kPageIndexLeaf = 0x04;
inline constexpr uint8_t kPageUsageMap = 0x05;

// Column type codes.
inline constexpr uint8_t kBoolean = 0x01;
inline constexpr uint8_t kByte = 0x02;
inline constexpr uint8_t kInteger = 0x03;
inline constexpr uint8_t kLong = 0x04;
inline constexpr uint8_t kCurrency = 0x05;
inline constexpr uint8_t kSingle = 0x06;
inline constexpr uint8_t kDouble = 0x07;
inline constexpr uint8_t kDateTime = 0x08;
inline constexpr uint8_t kBinary = 0x09;
inline constexpr uint8_t kText = 0x0A;
inline constexpr uint8_t kOle = 0x0B;
inline constexpr uint8_t kMemo = 0x0C;
inline constexpr uint8_t kGuid = 0x0F;
inline constexpr uint8_t kDecimal = 0x10;

// Column flags (column record) and extra flags.
inline constexpr uint8_t kColumnFixed = 0x01;
inline constexpr uint8_t kColumnUpdatable = 0x02;
inline constexpr uint8_t kColumnAutoLong = 0x04;
inline constexpr uint8_t kColumnAutoGuid = 0x40;
inline constexpr uint8_t kColumnHyperlink = 0x80;
inline constexpr uint8_t kExtraCompressedUnicode = 0x01;

// Real-index flags.
inline constexpr uint8_t kIndexUnique = 0x01;
inline constexpr uint8_t kIndexIgnoreNulls = 0x02;
inline constexpr uint8_t kIndexRequired = 0x08;

// Logical-index types.
inline constexpr uint8_t kLogicalPrimaryKey = 0x01;
inline constexpr uint8_t kLogicalForeignKey = 0x02;

// Table types (TDEF).
inline constexpr uint8_t kTableUser = 0x4E;
inline constexpr uint8_t kTableSystem = 0x53;

// Row-offset slot flags on data pages.
inline constexpr uint16_t kRowDeleted = 0x8000;
inline constexpr uint16_t kRowOverflow = 0x4000;
inline constexpr uint16_t kRowOffsetMask = 0x1FFF;

// Long-value (Memo/OLE) header, 12 bytes in the row.
inline constexpr uint32_t kLongValueInline = 0x80000000u;
inline constexpr uint32_t kLongValueSingle = 0x40000000u;
inline constexpr uint32_t kLongValueLengthMask = 0x3FFFFFFFu;
inline constexpr int kLongValueHeaderSize = 12;

// Usage-map row kinds.
inline constexpr uint8_t kMapInline = 0x00;
inline constexpr uint8_t kMapReference = 0x01;
// The usage-map row Access writes: the type byte and a start page with a
// 64-byte bitmap (512 pages), or 17 page references.
inline constexpr size_t kMapRowSize = 69;

// Page 0.
inline constexpr char kMagic[] = "Standard Jet DB";
inline constexpr int kMagicOffset = 0x04;
inline constexpr int kVersionOffset = 0x14;
inline constexpr int kEncodedOffset = 0x18;
inline constexpr int kJet3SortOrderOffset = 0x3A;
inline constexpr int kCodePageOffset = 0x3C;
inline constexpr int kEncryptionKeyOffset = 0x3E;
inline constexpr int kPasswordOffset = 0x42;
inline constexpr int kJet4SortOrderOffset = 0x6E;
inline constexpr int kCreationDateOffset = 0x72;
inline constexpr uint32_t kHeaderRc4Key = 0x6B39DAC7u;
inline constexpr uint32_t kVersionJet3 = 0;
inline constexpr uint32_t kVersionJet4 = 1;

// Fixed pages.
inline constexpr uint32_t kGlobalMapPage = 1;
inline constexpr uint32_t kCatalogPage = 2;

// Magic numbers Access writes into table definitions and index records.
inline constexpr uint32_t kTableMagic = 1625;
inline constexpr uint32_t kRealIndexMagic = 1923;

// Byte layout of one Jet version. Offsets are relative to the start of the
// structure named in front of them (page, definition buffer, record, row).
struct Layout {
  bool jet4;
  uint32_t page_size;
  int header_encoded_size;  // RC4-coded region of page 0, from kEncodedOffset

  // Data page.
  int data_free_space;  // u16
  int data_owner;       // u32
  int data_row_count;   // u16
  int data_first_slot;  // u16 slots follow

  // Table definition (offsets into the concatenated definition buffer).
  int tdef_length;  // u32
  int tdef_row_count;
  int tdef_autonumber;
  int tdef_table_type;          // u8
  int tdef_max_columns;         // u16
  int tdef_var_columns;         // u16
  int tdef_columns;             // u16
  int tdef_logical_indexes;     // u32
  int tdef_real_indexes;        // u32
  int tdef_owned_map;           // row pointer
  int tdef_free_map;            // row pointer
  int tdef_header_size;         // where the real-index count blocks start
  int real_index_count_size;    // size of one count block
  int real_index_unique_count;  // offset of the unique count inside a block (-1: none)

  // Column record.
  int column_record_size;
  int col_type;
  int col_number;
  int col_var_index;
  int col_sort_order;  // u16 LCID (Jet 3: sort order at 9, code page at 11)
  int col_precision;
  int col_scale;
  int col_flags;
  int col_extra_flags;  // -1 when absent
  int col_fixed_offset;
  int col_length;
  int name_length_size;  // 2 (UCS-2 names) or 1 (code-page names)

  // Real-index record.
  int real_index_record_size;
  int ri_columns;  // 10 x (u16 column number, u8 flags)
  int ri_usage_map;
  int ri_root_page;
  int ri_flags;

  // Logical-index record.
  int logical_index_record_size;
  int li_number;
  int li_real_index;
  int li_rel_table_type;
  int li_rel_index;
  int li_rel_table_page;
  int li_cascade_updates;
  int li_cascade_deletes;
  int li_type;

  // Rows.
  int row_count_size;     // 2 (Jet 4) or 1 (Jet 3)
  int row_offset_size;    // 2 or 1
  uint32_t max_row_size;  // largest row a page takes

  // Long values.
  uint32_t max_long_value_piece;  // data bytes per chained LVAL row
};

inline constexpr Layout kJet4 = {
    .jet4 = true,
    .page_size = 4096,
    .header_encoded_size = 128,
    .data_free_space = 2,
    .data_owner = 4,
    .data_row_count = 12,
    .data_first_slot = 14,
    .tdef_length = 8,
    .tdef_row_count = 16,
    .tdef_autonumber = 20,
    .tdef_table_type = 40,
    .tdef_max_columns = 41,
    .tdef_var_columns = 43,
    .tdef_columns = 45,
    .tdef_logical_indexes = 47,
    .tdef_real_indexes = 51,
    .tdef_owned_map = 55,
    .tdef_free_map = 59,
    .tdef_header_size = 63,
    .real_index_count_size = 12,
    .real_index_unique_count = 4,
    .column_record_size = 25,
    .col_type = 0,
    .col_number = 5,
    .col_var_index = 7,
    .col_sort_order = 11,
    .col_precision = 11,
    .col_scale = 12,
    .col_flags = 15,
    .col_extra_flags = 16,
    .col_fixed_offset = 21,
    .col_length = 23,
    .name_length_size = 2,
    .real_index_record_size = 52,
    .ri_columns = 4,
    .ri_usage_map = 34,
    .ri_root_page = 38,
    .ri_flags = 46,
    .logical_index_record_size = 28,
    .li_number = 4,
    .li_real_index = 8,
    .li_rel_table_type = 12,
    .li_rel_index = 13,
    .li_rel_table_page = 17,
    .li_cascade_updates = 21,
    .li_cascade_deletes = 22,
    .li_type = 23,
    .row_count_size = 2,
    .row_offset_size = 2,
    .max_row_size = 4060,
    .max_long_value_piece = 4072,
};

inline constexpr Layout kJet3 = {
    .jet4 = false,
    .page_size = 2048,
    .header_encoded_size = 126,
    .data_free_space = 2,
    .data_owner = 4,
    .data_row_count = 8,
    .data_first_slot = 10,
    .tdef_length = 8,
    .tdef_row_count = 12,
    .tdef_autonumber = 16,
    .tdef_table_type = 20,
    .tdef_max_columns = 21,
    .tdef_var_columns = 23,
    .tdef_columns = 25,
    .tdef_logical_indexes = 27,
    .tdef_real_indexes = 31,
    .tdef_owned_map = 35,
    .tdef_free_map = 39,
    .tdef_header_size = 43,
    .real_index_count_size = 8,
    .real_index_unique_count = 4,
    .column_record_size = 18,
    .col_type = 0,
    .col_number = 1,
    .col_var_index = 3,
    .col_sort_order = 9,
    .col_precision = 11,
    .col_scale = 12,
    .col_flags = 13,
    .col_extra_flags = -1,
    .col_fixed_offset = 14,
    .col_length = 16,
    .name_length_size = 1,
    .real_index_record_size = 39,
    .ri_columns = 0,
    .ri_usage_map = 30,
    .ri_root_page = 34,
    .ri_flags = 38,
    .logical_index_record_size = 20,
    .li_number = 0,
    .li_real_index = 4,
    .li_rel_table_type = 8,
    .li_rel_index = 9,
    .li_rel_table_page = 13,
    .li_cascade_updates = 17,
    .li_cascade_deletes = 18,
    .li_type = 19,
    .row_count_size = 1,
    .row_offset_size = 1,
    .max_row_size = 2012,
    .max_long_value_piece = 2040,
};

// Index pages (Jet 4).
inline constexpr int kIndexFreeSpace = 2;  // u16: entry bytes still free
inline constexpr int kIndexOwner = 4;      // u32: the table's TDEF page
inline constexpr int kIndexUnknown8 = 8;   // u32 of unknown meaning, kept as read
inline constexpr int kIndexPrev = 12;
inline constexpr int kIndexNext = 16;
inline constexpr int kIndexTail = 20;
inline constexpr int kIndexPrefixLength = 24;
inline constexpr int kIndexBitmap = 27;
inline constexpr int kIndexUnknown26 = 26;  // u8 of unknown meaning, kept as read
inline constexpr int kIndexFirstEntry = 0x1E0;
inline constexpr size_t kIndexMaxEntryBytes = 3616;  // entry bytes per page

// Usage-map page (type 0x05): bitmap from byte 4.
inline constexpr int kUsageMapPageBitmap = 4;

}  // namespace jet::format
