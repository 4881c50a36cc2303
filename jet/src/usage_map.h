// Usage maps: bitmaps of pages, stored as one row on a data page (inline,
// type 0) or as a row of references to bitmap pages (type 1). A table's
// owned and free-space pages, an index's pages, a long-value column's pages
// and the global map of free pages are all usage maps.
#pragma once

#include <cstdint>
#include <vector>

#include "page_store.h"

namespace jet {

// The pages whose bit is set in the map at row_pointer, ascending.
// Throws DamagedFile for an unknown map type or a bad reference.
std::vector<uint32_t> UsageMapPages(PageStore& store, uint32_t row_pointer);
// (A reference map that lists more pages than the file has is damage.)

// The highest page whose bit is set, or 0 when none is.
uint32_t UsageMapLastPage(PageStore& store, uint32_t row_pointer);

// Whether the page's bit is set.
bool UsageMapContains(PageStore& store, uint32_t row_pointer, uint32_t page);

// Sets or clears the page's bit. An inline map whose window does not cover
// the page first moves its window and, when the set pages do not fit in one
// window, becomes a reference map (allocating bitmap pages as needed).
void UsageMapSet(PageStore& store, uint32_t row_pointer, uint32_t page, bool value);

// The global map (page 1, row 0; a set bit means the page is free) covers
// every page of the file, as Access keeps it: an inline row from page 0 whose
// bitmap grows in steps of 256 pages (pages beyond the file's end are free),
// and, when page 1 has no room for a longer row, a reference row whose bitmap
// pages exist only where a page is free. These mark a page used (allocated)
// or free (given back).
void SetGlobalPageUsed(PageStore& store, uint32_t page);
void SetGlobalPageFree(PageStore& store, uint32_t page);

// A new inline map row (format::kMapRowSize bytes) with only `page` set, its
// window starting at page rounded down to 8; no page set when page is 0.
std::vector<uint8_t> InlineMapRow(uint32_t page);

// Hands out rows on usage-map pages (data pages owned by no table), taking a
// new page when the current one is full.
class MapRows {
 public:
  // page: the usage-map page to fill first; 0 for a new one.
  MapRows(PageStore& store, uint32_t page) : store_(store), page_(page) {}
  // Stores a map row and returns its row pointer.
  uint32_t Add(const std::vector<uint8_t>& row);

 private:
  PageStore& store_;
  uint32_t page_;
};

// Gives a page back: its bit in the global map says free, and its header is
// wiped, as Jackcess does.
void FreePage(PageStore& store, uint32_t page);

// The bitmap pages a reference (type 1) usage map points to; none for an
// inline map.
std::vector<uint32_t> ReferencedMapPages(PageStore& store, uint32_t row_pointer);

}  // namespace jet
