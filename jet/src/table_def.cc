/*
 * Parses a table definition from its chain of TDEF pages into a TableDef, and writes the
 * definition's counters back. ReadTableDef follows the continuation links and builds one buffer:
 * the first page whole, then each later page without its 8-byte header. DefReader then reads that
 * buffer in order: header, count blocks, column records, names, real and logical index records,
 * and long-value maps. Its bounds checks turn a short buffer into a damaged-file error. Columns
 * come out sorted by number, whatever their stored order. WriteTableCounters patches only counter
 * bytes on the first page.
 */
#include "table_def.h"

#include <algorithm>
#include <set>

#include "errors.h"
#include "le.h"
#include "text/case.h"
#include "text/utf16.h"
#include "text/windows1252.h"

namespace jet {
namespace {

// Bounds-checked reading of the concatenated definition buffer.
class DefReader {
 public:
  // The reader keeps a reference to the buffer, so the buffer must outlive it; the page number is
  // used only in messages.
  DefReader(const std::vector<uint8_t>& buf, uint32_t page) : buf_(buf), page_(page) {}

  const uint8_t* At(size_t offset, size_t n) const {
    // The test is written as size - offset < n rather than offset + n > size, so a huge n cannot
    // wrap around; offset equal to size with n of 0 passes.
    if (offset > buf_.size() || buf_.size() - offset < n) {
      ThrowDamaged("table definition at page " + std::to_string(page_) + " ends at byte " +
                   std::to_string(buf_.size()) + ", needs " + std::to_string(offset + n));
    }
    return buf_.data() + offset;
  }
  uint8_t U8(size_t offset) const { return *At(offset, 1); }
  uint16_t U16(size_t offset) const { return le::Get16(At(offset, 2)); }
  uint32_t U32(size_t offset) const { return le::Get32(At(offset, 4)); }

  // A name at `offset`; advances offset.
  std::string Name(size_t& offset, const format::Layout& layout) const {
    // The 2-byte form is a byte count of UTF-16LE text. An odd count drops its last byte (7 bytes
    // give 3 characters), yet offset still moves past all 7. The other form is a 1-byte count of
    // Windows-1252 bytes.
    if (layout.name_length_size == 2) {
      uint16_t bytes = U16(offset);
      const uint8_t* p = At(offset + 2, bytes);
      offset += 2 + bytes;
      return text::Utf16ToUtf8(
          text::Utf16FromBytes(p, bytes - bytes % 2, text::ByteOrder::kLittleEndian));
    }
    uint8_t bytes = U8(offset);
    const uint8_t* p = At(offset + 1, bytes);
    offset += 1 + bytes;
    return text::Windows1252ToUtf8(std::string_view(reinterpret_cast<const char*>(p), bytes));
  }
  [[noreturn]] void Fail(const std::string& what) const {
    ThrowDamaged("table definition at page " + std::to_string(page_) + ": " + what);
  }

 private:
  const std::vector<uint8_t>& buf_;
  uint32_t page_;
};

}  // namespace

const ColumnDef* TableDef::FindColumn(std::string_view name) const {
  // Names are unique ignoring case, so a name spelt as stored (the common
  // case) is found without folding.
  for (const ColumnDef& c : columns) {
    if (c.name == name) return &c;
  }
  for (const ColumnDef& c : columns) {
    if (text::EqualIgnoringCaseUtf8(c.name, name)) return &c;
  }
  return nullptr;
}

const ColumnDef* TableDef::ColumnByNumber(uint16_t number) const {
  for (const ColumnDef& c : columns) {
    if (c.number == number) return &c;
  }
  return nullptr;
}

uint32_t TableDef::FixedAreaSize() const {
  uint32_t size = 0;
  for (const ColumnDef& c : columns) {
    // Boolean columns take no bytes in the fixed area. The size is the end of the farthest column,
    // not a sum: offset 0 with length 4 and offset 4 with length 8 give 12.
    if (c.fixed() && c.type != format::kBoolean) {
      size = std::max<uint32_t>(size, c.fixed_offset + c.length);
    }
  }
  return size;
}

TableDef ReadTableDef(PageStore& store, uint32_t tdef_page) {
  const format::Layout& layout = store.layout();
  TableDef def;
  def.tdef_page = tdef_page;
  std::vector<uint8_t> buf;
  std::set<uint32_t> seen;
  uint32_t page_no = tdef_page;
  // A link of 0 ends the chain; the seen set turns a looping chain into an error instead of an
  // endless read.
  while (page_no != 0) {
    if (!seen.insert(page_no).second) {
      ThrowDamaged("table definition at page " + std::to_string(tdef_page) +
                   ": continuation pages form a cycle at page " + std::to_string(page_no));
    }
    if (page_no >= store.page_count()) {
      ThrowDamaged("table definition at page " + std::to_string(tdef_page) + " continues on page " +
                   std::to_string(page_no) + ", beyond the file");
    }
    auto page = store.ReadPage(page_no);
    if (page[0] != format::kPageTableDef) {
      ThrowDamaged("page " + std::to_string(page_no) + " is not a table definition (type " +
                   std::to_string(page[0]) + ")");
    }
    def.pages.push_back(page_no);
    // The first page keeps its header because the layout's tdef offsets count from the page start;
    // later pages add only their payload, so the buffer reads as one continuous definition.
    if (buf.empty()) {
      buf.assign(page.begin(), page.end());
    } else {
      buf.insert(buf.end(), page.begin() + 8, page.end());
    }
    page_no = le::Get32(&page[4]);
  }
  DefReader r(buf, tdef_page);
  uint32_t length = r.U32(layout.tdef_length);
  // The stored length trims the zero padding of the last page, so the long-value map scan below
  // stops at the definition's end.
  if (length > buf.size()) r.Fail("length " + std::to_string(length) + " exceeds its pages");
  buf.resize(length);

  def.row_count = r.U32(layout.tdef_row_count);
  def.autonumber = r.U32(layout.tdef_autonumber);
  def.table_type = r.U8(layout.tdef_table_type);
  def.max_columns = r.U16(layout.tdef_max_columns);
  def.var_columns = r.U16(layout.tdef_var_columns);
  uint16_t column_count = r.U16(layout.tdef_columns);
  uint32_t logical_count = r.U32(layout.tdef_logical_indexes);
  uint32_t real_count = r.U32(layout.tdef_real_indexes);
  def.owned_map = r.U32(layout.tdef_owned_map);
  def.free_map = r.U32(layout.tdef_free_map);
  // These counts drive the loops below; checking them here gives a clear message instead of a
  // bounds failure deep in the records.
  if (column_count > 255 || column_count > def.max_columns) {
    r.Fail("has " + std::to_string(column_count) + " columns (max " +
           std::to_string(def.max_columns) + ", at most 255)");
  }
  if (real_count > 255 || logical_count > 255 || logical_count < real_count) {
    r.Fail("has " + std::to_string(real_count) + " real and " + std::to_string(logical_count) +
           " logical indexes");
  }

  // One count block per real index comes first; only its unique count is kept.
  size_t pos = layout.tdef_header_size;
  for (uint32_t i = 0; i < real_count; ++i) {
    RealIndex ri;
    ri.number = i;
    ri.unique_count = r.U32(pos + layout.real_index_unique_count);
    def.real_indexes.push_back(ri);
    pos += layout.real_index_count_size;
  }

  for (uint16_t i = 0; i < column_count; ++i) {
    const uint8_t* rec = r.At(pos, layout.column_record_size);
    ColumnDef c;
    c.type = rec[layout.col_type];
    c.number = le::Get16(rec + layout.col_number);
    c.var_index = le::Get16(rec + layout.col_var_index);
    c.flags = rec[layout.col_flags];
    c.extra_flags = layout.col_extra_flags >= 0 ? rec[layout.col_extra_flags] : 0;
    c.fixed_offset = le::Get16(rec + layout.col_fixed_offset);
    c.length = le::Get16(rec + layout.col_length);
    if (c.type == format::kDecimal) {
      c.precision = rec[layout.col_precision];
      c.scale = rec[layout.col_scale];
    } else if (c.type == format::kText || c.type == format::kMemo) {
      c.sort_order = le::Get16(rec + layout.col_sort_order);
      if (layout.jet4) c.sort_version = rec[layout.col_sort_order + 3];
    }
    if (c.number >= def.max_columns) {
      r.Fail("column number " + std::to_string(c.number) + " is not below the column count " +
             std::to_string(def.max_columns));
    }
    if (!c.fixed() && c.var_index >= def.var_columns) {
      r.Fail("variable column slot " + std::to_string(c.var_index) + " is not below " +
             std::to_string(def.var_columns));
    }
    def.columns.push_back(c);
    pos += layout.column_record_size;
  }
  // All column names follow all column records, in record order, so names are read once the
  // records are done; logical index names work the same way below.
  for (ColumnDef& c : def.columns) c.name = r.Name(pos, layout);

  for (uint32_t i = 0; i < real_count; ++i) {
    const uint8_t* rec = r.At(pos, layout.real_index_record_size);
    RealIndex& ri = def.real_indexes[i];
    // Each real index has ten 3-byte column slots; column number 0xFFFF marks an unused slot, and
    // bit 0 of the third byte means ascending.
    for (size_t k = 0; k < 10; ++k) {
      const uint8_t* col = rec + layout.ri_columns + 3 * k;
      uint16_t number = le::Get16(col);
      if (number == 0xFFFF) continue;
      ri.columns.push_back(IndexColumn{number, (col[2] & 0x01) != 0});
    }
    ri.usage_map = le::Get32(rec + layout.ri_usage_map);
    ri.root_page = le::Get32(rec + layout.ri_root_page);
    ri.flags = rec[layout.ri_flags];
    pos += layout.real_index_record_size;
  }
  for (uint32_t i = 0; i < logical_count; ++i) {
    const uint8_t* rec = r.At(pos, layout.logical_index_record_size);
    LogicalIndex li;
    li.number = le::Get32(rec + layout.li_number);
    li.real_index = le::Get32(rec + layout.li_real_index);
    li.rel_table_type = rec[layout.li_rel_table_type];
    li.rel_index = static_cast<int32_t>(le::Get32(rec + layout.li_rel_index));
    li.rel_table_page = le::Get32(rec + layout.li_rel_table_page);
    li.cascade_updates = rec[layout.li_cascade_updates];
    li.cascade_deletes = rec[layout.li_cascade_deletes];
    li.type = rec[layout.li_type];
    if (li.real_index >= real_count) {
      r.Fail("logical index " + std::to_string(i) + " uses real index " +
             std::to_string(li.real_index) + " of " + std::to_string(real_count));
    }
    def.logical_indexes.push_back(li);
    pos += layout.logical_index_record_size;
  }
  for (LogicalIndex& li : def.logical_indexes) li.name = r.Name(pos, layout);

  // Jet4 appends a 10-byte entry (column number, owned map, free map) per Memo/OLE column, ended
  // by 0xFFFF or by the end of the definition.
  if (layout.jet4) {
    while (pos + 2 <= buf.size()) {
      uint16_t number = r.U16(pos);
      if (number == 0xFFFF) break;
      LongValueMaps m;
      m.column_number = number;
      m.owned_map = r.U32(pos + 2);
      m.free_map = r.U32(pos + 6);
      def.long_value_maps.push_back(m);
      pos += 10;
    }
  }
  // Records may be stored in name order (RecordOrder::kByName in EncodeTableDefinition), so
  // columns are sorted by number here, as TableDef promises.
  std::sort(def.columns.begin(), def.columns.end(),
            [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
  return def;
}

void WriteTableCounters(PageStore& store, const TableDef& def) {
  const format::Layout& layout = store.layout();
  // Only the counters' bytes change (PageStore::WriteBytes).
  const auto first = static_cast<size_t>(std::min(layout.tdef_row_count, layout.tdef_autonumber));
  const auto end = static_cast<size_t>(std::max(layout.tdef_row_count, layout.tdef_autonumber)) + 4;
  // The span's pointer is moved back by first, so the layout offsets, which count from the page
  // start, index it directly.
  uint8_t* counts = store.WriteBytes(def.tdef_page, first, end - first).data() - first;
  le::Put32(counts + layout.tdef_row_count, def.row_count);
  le::Put32(counts + layout.tdef_autonumber, def.autonumber);
  for (const RealIndex& ri : def.real_indexes) {
    size_t at = layout.tdef_header_size + ri.number * layout.real_index_count_size +
                layout.real_index_unique_count;
    // Count blocks that would lie past the first page are skipped, since only that page is written
    // here.
    if (at + 4 <= layout.page_size) {
      le::Put32(store.WriteBytes(def.tdef_page, at, 4).data(), ri.unique_count);
    }
  }
}

}  // namespace jet
