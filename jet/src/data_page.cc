/*
 * Reads and writes rows on Jet data pages through the row-offset table that follows the page
 * header. Slot i holds the start offset of row i in its low bits and the deleted and overflow
 * flags in its high bits; rows are packed downward from the page end, so row i ends where row i-1
 * starts and row 0 ends at the page end. Readers go through DataPageRowCount and DataPageSlot,
 * which check the offsets and throw DamagedFile, and RowAt reaches them from a row pointer.
 * Writers call DataPageFits before DataPageAddRow, which keeps the header's row count and free
 * space in step with the slots.
 */
#include "data_page.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "errors.h"
#include "le.h"

namespace jet {

uint16_t DataPageRowCount(const format::Layout& layout, std::span<const uint8_t> page,
                          uint32_t page_no) {
  // The type byte is checked first, so a row count is never taken from an index or other kind of
  // page.
  if (page[0] != format::kPageData) {
    ThrowDamaged("page " + std::to_string(page_no) + " is not a data page (type " +
                 std::to_string(page[0]) + ")");
  }
  uint16_t count = le::Get16(&page[layout.data_row_count]);
  // Each slot takes two bytes after data_first_slot; a count whose slot table would run past the
  // page end can only come from a damaged header.
  if (layout.data_first_slot + 2u * count > layout.page_size) {
    ThrowDamaged("page " + std::to_string(page_no) + " has " + std::to_string(count) +
                 " row slots, more than fit");
  }
  return count;
}

RowSlot DataPageSlot(const format::Layout& layout, std::span<const uint8_t> page, uint32_t page_no,
                     uint16_t row) {
  uint16_t count = DataPageRowCount(layout, page, page_no);
  if (row >= count) {
    ThrowDamaged("page " + std::to_string(page_no) + " has no row " + std::to_string(row));
  }
  // A row's length is not stored: it runs from its own start up to the previous row's start.
  // Example with page_size 4096: slot 0 starts at 4000, so row 0 is 96 bytes; slot 1 starts at
  // 3950, so row 1 ends at 4000 and is 50 bytes.
  uint16_t raw = le::Get16(&page[layout.data_first_slot + 2 * row]);
  uint32_t end = layout.page_size;
  if (row > 0) {
    // The previous slot is masked too, so its flag bits do not move the end.
    end = le::Get16(&page[layout.data_first_slot + 2 * (row - 1)]) & format::kRowOffsetMask;
  }
  RowSlot slot;
  slot.start = raw & format::kRowOffsetMask;
  slot.deleted = (raw & format::kRowDeleted) != 0;
  slot.overflow = (raw & format::kRowOverflow) != 0;
  uint32_t first_byte = layout.data_first_slot + 2u * count;
  // A start inside the slot table or above the previous row's start means the offsets contradict
  // each other.
  if (slot.start < first_byte || slot.start > end || end > layout.page_size) {
    // A deleted slot comes back with length 0 instead of throwing, so scans that skip deleted rows
    // still get through the page.
    if (slot.deleted) return RowSlot{0, 0, true, false};  // a freed slot may hold anything
    ThrowDamaged("page " + std::to_string(page_no) + " row " + std::to_string(row) + ": offset " +
                 std::to_string(slot.start) + " outside the row area");
  }
  slot.length = static_cast<uint16_t>(end - slot.start);
  return slot;
}

std::span<const uint8_t> RowAt(PageStore& store, uint32_t row_pointer, RowSlot* slot_out) {
  uint32_t page_no = le::RowPointerPage(row_pointer);
  // Page 0 holds the database header and is never a data page; any page at or past page_count lies
  // outside the file.
  if (page_no == 0 || page_no >= store.page_count()) {
    ThrowDamaged("row pointer to page " + std::to_string(page_no) + " outside the file");
  }
  auto page = store.ReadPage(page_no);
  RowSlot slot = DataPageSlot(store.layout(), page, page_no,
                              static_cast<uint16_t>(le::RowPointerRow(row_pointer)));
  if (slot_out) *slot_out = slot;
  // The span points into the page bytes that ReadPage returned; the row bytes are not copied.
  return page.subspan(slot.start, slot.length);
}

uint16_t DataPageFreeSpace(const format::Layout& layout, std::span<const uint8_t> page) {
  return le::Get16(&page[layout.data_free_space]);
}

// After the memset the row count is 0, and the free space is everything from the slot table start
// to the page end.
void InitDataPage(const format::Layout& layout, std::span<uint8_t> page, uint32_t owner) {
  std::memset(page.data(), 0, page.size());
  page[0] = format::kPageData;
  page[1] = 0x01;
  le::Put16(&page[layout.data_free_space],
            static_cast<uint16_t>(layout.page_size - layout.data_first_slot));
  le::Put32(&page[layout.data_owner], owner);
}

bool DataPageFits(const format::Layout& layout, std::span<const uint8_t> page, size_t length) {
  uint16_t count = le::Get16(&page[layout.data_row_count]);
  // A page holds at most 254 rows: a page that already has 255 refuses another.
  if (count >= 255) return false;
  if (layout.data_first_slot + 2u * count > layout.page_size) return false;
  uint32_t end = layout.page_size;
  if (count > 0) {
    // With rows present, the new row must end where the lowest row starts, which is the last
    // slot's offset.
    end = le::Get16(&page[layout.data_first_slot + 2 * (count - 1)]) & format::kRowOffsetMask;
  }
  // slots_end includes the new row's slot. Example: data_first_slot 14 and count 3 give 14 + 8 =
  // 22.
  uint32_t slots_end = layout.data_first_slot + 2u * (count + 1);
  // Checks the real gap between the slot table and the lowest row. The header's free-space field
  // must also cover the row and its two slot bytes.
  if (end < slots_end || end - slots_end < length) return false;  // also guards damaged pages
  return DataPageFreeSpace(layout, page) >= length + 2;
}

namespace {

// Where a new row goes on a data page: its number and first byte, and the
// page's free space after it.
struct NewRow {
  uint16_t number;
  uint32_t start;
  uint16_t free_space;
};

// Performs no checks; it relies on DataPageFits having passed, because start and free_space come
// from plain subtraction. Example: count 2 with slot 1 at 3950 and a 100-byte row gives number 2,
// start 3850, and free space reduced by 102.
NewRow PlaceRow(const format::Layout& layout, std::span<const uint8_t> page, size_t length) {
  const uint16_t count = le::Get16(&page[layout.data_row_count]);
  uint32_t end = layout.page_size;
  if (count > 0) {
    end = le::Get16(&page[layout.data_first_slot + 2 * (count - 1)]) & format::kRowOffsetMask;
  }
  return {count, end - static_cast<uint32_t>(length),
          static_cast<uint16_t>(DataPageFreeSpace(layout, page) - length - 2)};
}

}  // namespace

uint16_t DataPageAddRow(const format::Layout& layout, std::span<uint8_t> page,
                        std::span<const uint8_t> row) {
  const NewRow r = PlaceRow(layout, page, row.size());
  // The row bytes go in first. The slot, count and free space then make the row visible.
  std::memcpy(&page[r.start], row.data(), row.size());
  le::Put16(&page[layout.data_first_slot + 2 * r.number], static_cast<uint16_t>(r.start));
  le::Put16(&page[layout.data_row_count], static_cast<uint16_t>(r.number + 1));
  le::Put16(&page[layout.data_free_space], r.free_space);
  return r.number;
}

uint16_t DataPageAddRow(PageStore& store, uint32_t page_no, std::span<const uint8_t> row) {
  const format::Layout& layout = store.layout();
  const NewRow r = PlaceRow(layout, store.ReadPage(page_no), row.size());
  // An empty row writes no bytes and still gets a slot, whose start equals the previous row's
  // start.
  if (!row.empty()) {
    std::memcpy(store.WriteBytes(page_no, r.start, row.size()).data(), row.data(), row.size());
  }
  // The header's counts and the new slot, in one range.
  const size_t slot = layout.data_first_slot + 2u * r.number;
  // The two header fields and the new slot are covered by one contiguous range, whatever order the
  // layout places them in, so a single WriteBytes call covers all three.
  const size_t first = std::min<size_t>({static_cast<size_t>(layout.data_free_space),
                                         static_cast<size_t>(layout.data_row_count), slot});
  const size_t end = std::max<size_t>({static_cast<size_t>(layout.data_free_space) + 2,
                                       static_cast<size_t>(layout.data_row_count) + 2, slot + 2});
  // The pointer is shifted back by first, so page offsets index it directly. Only the bytes from
  // first to end are written through it.
  uint8_t* header = store.WriteBytes(page_no, first, end - first).data() - first;
  le::Put16(header + slot, static_cast<uint16_t>(r.start));
  le::Put16(header + layout.data_row_count, static_cast<uint16_t>(r.number + 1));
  le::Put16(header + layout.data_free_space, r.free_space);
  return r.number;
}

bool DataPageResizeRow(const format::Layout& layout, std::span<uint8_t> page, uint32_t page_no,
                       uint16_t row, size_t length) {
  // Every row is copied out before anything is written. The fit check then happens before the page
  // is touched, so a false return leaves the page as it was.
  const uint16_t count = DataPageRowCount(layout, page, page_no);
  struct Saved {
    uint16_t flags;
    std::vector<uint8_t> bytes;
  };
  std::vector<Saved> rows;
  size_t total = 0;
  for (uint16_t r = 0; r < count; ++r) {
    const RowSlot slot = DataPageSlot(layout, page, page_no, r);
    const uint16_t raw = le::Get16(&page[layout.data_first_slot + 2 * r]);
    Saved saved{
        static_cast<uint16_t>(raw & ~format::kRowOffsetMask),
        std::vector<uint8_t>(page.begin() + slot.start, page.begin() + slot.start + slot.length)};
    // The resized row is padded with zeros or cut at its end. Its slot keeps its number, so row
    // pointers to every row on the page stay valid.
    if (r == row) saved.bytes.resize(length, 0);
    total += saved.bytes.size();
    rows.push_back(std::move(saved));
  }
  if (row >= count) {
    ThrowDamaged("page " + std::to_string(page_no) + " has no row " + std::to_string(row));
  }
  const size_t slots_end = layout.data_first_slot + 2u * count;
  // Example: slot table ending at 22 on a 4096-byte page leaves 4074 bytes for all rows together.
  if (slots_end + total > layout.page_size) return false;
  // Clears the whole row area, so no bytes of the old layout remain between or below the repacked
  // rows.
  std::fill(page.begin() + static_cast<ptrdiff_t>(slots_end), page.end(), uint8_t{0});
  size_t end = layout.page_size;
  for (uint16_t r = 0; r < count; ++r) {
    end -= rows[r].bytes.size();
    std::copy(rows[r].bytes.begin(), rows[r].bytes.end(),
              page.begin() + static_cast<ptrdiff_t>(end));
    // Each slot gets its new offset with its old deleted and overflow flags put back.
    le::Put16(&page[layout.data_first_slot + 2 * r], static_cast<uint16_t>(end | rows[r].flags));
  }
  // Free space is recomputed from the gap between the slot table and the lowest row, not adjusted
  // from the old value.
  le::Put16(&page[layout.data_free_space], static_cast<uint16_t>(end - slots_end));
  return true;
}

void MarkRowDeleted(PageStore& store, uint32_t row_pointer) {
  const format::Layout& layout = store.layout();
  const uint32_t page = le::RowPointerPage(row_pointer);
  const uint32_t row = le::RowPointerRow(row_pointer);
  std::span<uint8_t> bytes = store.WritePage(page);
  // Only the slot's flag bits change. The row bytes, the row count and the free space stay, so the
  // slot number remains taken.
  uint8_t* slot = &bytes[layout.data_first_slot + 2 * row];
  // Both flags: Jet and Jackcess read 0x8000 as deleted, mdbtools and
  // mdb-reader skip rows flagged 0x4000; the deleted flag is tested first.
  le::Put16(slot,
            static_cast<uint16_t>(le::Get16(slot) | format::kRowDeleted | format::kRowOverflow));
}

}  // namespace jet
