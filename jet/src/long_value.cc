/*
 * Reads and writes the field that stands in a row for a long value: a header word holding the
 * length and a kind, a row pointer, and sometimes the bytes themselves. ReadLongValue decodes the
 * kind and collects the bytes from the field itself, from one LVAL row, or by following a chain of
 * LVAL rows, checking every length and pointer against the page store. WriteLongValue picks one of
 * these same three forms by the value's size and builds the field. AddLvalRow places each row,
 * preferring the last page in the column's free map before allocating a new page.
 */
#include "long_value.h"

#include <string>

#include "data_page.h"
#include "errors.h"
#include "le.h"
#include "usage_map.h"

namespace jet {

std::vector<uint8_t> ReadLongValue(PageStore& store, std::span<const uint8_t> field) {
  if (field.size() < static_cast<size_t>(format::kLongValueHeaderSize)) {
    ThrowDamaged("long value field of " + std::to_string(field.size()) + " bytes");
  }
  uint32_t word = le::Get32(field.data());
  uint32_t length = word & format::kLongValueLengthMask;
  uint32_t kind = word & ~format::kLongValueLengthMask;
  uint32_t pointer = le::Get32(field.data() + 4);
  if (kind == format::kLongValueInline) {
    if (length > field.size() - format::kLongValueHeaderSize) {
      ThrowDamaged("inline long value of " + std::to_string(length) + " bytes in a field of " +
                   std::to_string(field.size()));
    }
    auto data = field.subspan(format::kLongValueHeaderSize, length);
    return {data.begin(), data.end()};
  }
  if (kind == format::kLongValueSingle) {
    auto row = RowAt(store, pointer);
    if (length > row.size()) {
      ThrowDamaged("long value of " + std::to_string(length) + " bytes in an LVAL row of " +
                   std::to_string(row.size()));
    }
    return {row.begin(), row.begin() + length};
  }
  // A chain has no kind bits set, so any other kind is an unknown kind.
  if (kind != 0) ThrowDamaged("long value of unknown kind");
  std::vector<uint8_t> out;
  // The length is bounded by the file size before reserve(), so a damaged header cannot force a
  // huge allocation.
  if (length > static_cast<uint64_t>(store.page_count()) * store.layout().page_size) {
    ThrowDamaged("long value of " + std::to_string(length) + " bytes, larger than the file");
  }
  out.reserve(length);
  // Every piece carries at least one byte, so a chain longer than `length`
  // pieces is a cycle.
  for (uint32_t pieces = 0; out.size() < length; ++pieces) {
    if (pointer == 0 || pieces > length) ThrowDamaged("long value chain ends early or loops");
    auto row = RowAt(store, pointer);
    if (row.size() < 4) ThrowDamaged("long value chain row shorter than its pointer");
    pointer = le::Get32(row.data());
    // Only the bytes still needed are taken, so a last row longer than the remainder adds nothing
    // past `length`.
    size_t take = std::min<size_t>(row.size() - 4, length - out.size());
    out.insert(out.end(), row.begin() + 4, row.begin() + 4 + static_cast<long>(take));
    if (take == 0 && pointer == 0) break;
  }
  if (out.size() < length) ThrowDamaged("long value chain ends early");
  return out;
}

namespace {

// Null when the table has no usage maps for this column; the caller then allocates pages recorded
// only in the global map.
const LongValueMaps* MapsOf(const TableDef& def, const ColumnDef& column) {
  for (const LongValueMaps& m : def.long_value_maps) {
    if (m.column_number == column.number) return &m;
  }
  return nullptr;
}

// Adds one LVAL row and returns its row pointer.
uint32_t AddLvalRow(PageStore& store, const LongValueMaps* maps, std::span<const uint8_t> row) {
  const format::Layout& layout = store.layout();
  if (maps && maps->free_map != 0) {
    // Only the last page of the free map is tried, and only if it is a data page owned by the LVAL
    // owner with room for the row.
    if (uint32_t candidate = UsageMapLastPage(store, maps->free_map); candidate != 0) {
      if (candidate < store.page_count()) {
        auto page = store.ReadPage(candidate);
        if (page[0] == format::kPageData && le::Get32(&page[layout.data_owner]) == kLvalOwner &&
            DataPageFits(layout, page, row.size())) {
          uint16_t n = DataPageAddRow(layout, store.WritePage(candidate), row);
          return le::MakeRowPointer(candidate, n);
        }
      }
      // A candidate that fails any check is removed from the free map, so later rows do not try it
      // again.
      UsageMapSet(store, maps->free_map, candidate, false);
    }
  }
  // Passing the owned map to AllocatePage records the page there as well; the new page is then
  // listed as free, so the next row may share it.
  uint32_t page_no = store.AllocatePage(maps ? maps->owned_map : 0);
  auto page = store.WritePage(page_no);
  InitDataPage(layout, page, kLvalOwner);
  uint16_t n = DataPageAddRow(layout, page, row);
  if (maps && maps->free_map != 0) UsageMapSet(store, maps->free_map, page_no, true);
  return le::MakeRowPointer(page_no, n);
}

}  // namespace

std::vector<uint8_t> WriteLongValue(PageStore& store, const TableDef& def, const ColumnDef& column,
                                    std::span<const uint8_t> value) {
  const format::Layout& layout = store.layout();
  // The length shares its word with the kind bits, so it must fit under the mask.
  if (value.size() > format::kLongValueLengthMask) throw errors::FieldTooSmall();
  uint32_t length = static_cast<uint32_t>(value.size());
  if (value.size() <= kMaxInlineLongValue) {
    std::vector<uint8_t> field(format::kLongValueHeaderSize + value.size(), 0);
    le::Put32(field.data(), length | format::kLongValueInline);
    std::copy(value.begin(), value.end(), field.begin() + format::kLongValueHeaderSize);
    return field;
  }
  std::vector<uint8_t> field(format::kLongValueHeaderSize, 0);
  const LongValueMaps* maps = MapsOf(def, column);
  // The sizes Access and Jackcess use: one LVAL row of up to 4076 bytes, or
  // chained rows of a 4-byte pointer and up to 4072 bytes each.
  const size_t max_row = layout.max_long_value_piece + 4;
  uint32_t pointer;
  // A single row needs no successor pointer, so it holds 4 bytes more than one chain piece.
  if (value.size() <= max_row) {
    pointer = AddLvalRow(store, maps, value);
    le::Put32(field.data(), length | format::kLongValueSingle);
  } else {
    // Pieces are written last to first, so each knows its successor.
    const size_t piece = layout.max_long_value_piece;
    // With a piece of 4072 bytes, a 10000-byte value makes 3 pieces. Bytes 8144 to 9999 are
    // written first with pointer 0, then 4072 to 8143 pointing to them, then 0 to 4071, whose
    // pointer goes into the field.
    size_t pieces = (value.size() + piece - 1) / piece;
    pointer = 0;
    std::vector<uint8_t> row;
    for (size_t k = pieces; k-- > 0;) {
      size_t begin = k * piece;
      size_t end = std::min(value.size(), begin + piece);
      row.assign(4, 0);
      le::Put32(row.data(), pointer);
      row.insert(row.end(), value.begin() + static_cast<long>(begin),
                 value.begin() + static_cast<long>(end));
      pointer = AddLvalRow(store, maps, row);
    }
    // No kind bits are set, which is how ReadLongValue recognises a chain.
    le::Put32(field.data(), length);
  }
  le::Put32(field.data() + 4, pointer);
  return field;
}

}  // namespace jet
