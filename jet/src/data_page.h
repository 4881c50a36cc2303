// Rows on data pages: finding a row's bytes through the row-offset table,
// and adding a row to a page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "page_store.h"

namespace jet {

struct RowSlot {
  uint16_t start = 0;  // offset of the row on the page
  uint16_t length = 0;
  bool deleted = false;
  bool overflow = false;  // the row holds a row pointer to the real row
};

// Number of row slots on a data page (checked against the page size).
uint16_t DataPageRowCount(const format::Layout& layout, std::span<const uint8_t> page,
                          uint32_t page_no);

// The slot `row` of a data page. Throws DamagedFile when the offsets are
// inconsistent.
RowSlot DataPageSlot(const format::Layout& layout, std::span<const uint8_t> page, uint32_t page_no,
                     uint16_t row);

// The bytes of the row at a row pointer, following nothing. Throws
// DamagedFile when the pointer does not lead to a row of a data page.
std::span<const uint8_t> RowAt(PageStore& store, uint32_t row_pointer, RowSlot* slot = nullptr);

// Free bytes of a data page.
uint16_t DataPageFreeSpace(const format::Layout& layout, std::span<const uint8_t> page);

// Writes the header of a new, empty data page owned by `owner` (a TDEF page,
// or the ASCII "LVAL" for long values).
void InitDataPage(const format::Layout& layout, std::span<uint8_t> page, uint32_t owner);

// Whether a row of `length` bytes fits on the page (space for the row and its
// slot, fewer than 255 rows).
bool DataPageFits(const format::Layout& layout, std::span<const uint8_t> page, size_t length);

// Appends a row. REQUIRES: DataPageFits. Returns the row number.
uint16_t DataPageAddRow(const format::Layout& layout, std::span<uint8_t> page,
                        std::span<const uint8_t> row);
// The same on page page_no of the store, changing only the bytes it writes
// (PageStore::WriteBytes).
uint16_t DataPageAddRow(PageStore& store, uint32_t page_no, std::span<const uint8_t> row);

// Gives row `row` of the data page page_no a new length, moving the other
// rows so that the page stays packed from its end; a longer row gets zero
// bytes at its end, a shorter one loses its last bytes. Returns false, with
// the page unchanged, when the rows no longer fit. Throws DamagedFile when the
// page's slots are inconsistent.
bool DataPageResizeRow(const format::Layout& layout, std::span<uint8_t> page, uint32_t page_no,
                       uint16_t row, size_t length);

// Flags the row at row_pointer as deleted (its bytes stay).
void MarkRowDeleted(PageStore& store, uint32_t row_pointer);

inline constexpr uint32_t kLvalOwner = 0x4C41564C;  // "LVAL"

}  // namespace jet
