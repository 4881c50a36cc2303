/*
 * Reads and updates usage maps: bitmaps of pages kept as one row on a data page. An inline row
 * (type 0) holds a four-byte start page at bytes 1 to 4 and a bitmap from byte 5. A reference row
 * (type 1) holds four-byte numbers of bitmap pages, each covering a fixed run of pages. Readers
 * take the row through RowAt, and writers through WritableRow. UsageMapSet moves an inline window
 * or turns the row into a reference map when the set pages no longer fit. The global map on page
 * 1, row 0, marks free pages; SetGlobalBit either updates it in place or rebuilds it through
 * ExtendGlobalMap.
 */
#include "usage_map.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data_page.h"
#include "errors.h"
#include "le.h"

namespace jet {
namespace {

// Writable bytes of the map row.
std::span<uint8_t> WritableRow(PageStore& store, uint32_t row_pointer) {
  // RowAt finds the row's offset and length inside its page; the same offsets are applied to the
  // writable view of that page, so writes through the returned span change the stored row in
  // place.
  RowSlot slot;
  RowAt(store, row_pointer, &slot);
  auto page = store.WritePage(le::RowPointerPage(row_pointer));
  return page.subspan(slot.start, slot.length);
}

// Every byte after a bitmap page's header holds eight pages, so entry k of a reference row covers
// pages k * per_page up to (k + 1) * per_page - 1.
uint32_t BitsPerMapPage(const format::Layout& layout) {
  return (layout.page_size - format::kUsageMapPageBitmap) * 8;
}

void CheckMapRow(std::span<const uint8_t> row, uint32_t row_pointer) {
  // An inline row needs its type byte and four-byte start before any bitmap; a one-byte reference
  // row is a map with no entries.
  if (row.empty() || (row[0] != format::kMapInline && row[0] != format::kMapReference) ||
      (row[0] == format::kMapInline && row.size() < 5)) {
    ThrowDamaged("usage map at page " + std::to_string(le::RowPointerPage(row_pointer)) + " row " +
                 std::to_string(le::RowPointerRow(row_pointer)) + " has unknown type");
  }
}

bool SetReferenceBit(PageStore& store, uint32_t row_pointer, uint32_t page, bool value) {
  std::span<const uint8_t> row = RowAt(store, row_pointer);
  uint32_t per_page = BitsPerMapPage(store.layout());
  size_t entry = page / per_page;
  // Entry k occupies bytes 1 + 4k to 4 + 4k; a page whose entry lies past the row's end cannot be
  // recorded, so the map is full.
  if (1 + 4 * (entry + 1) > row.size()) {
    throw JetError("The database has reached its maximum size.", kEFail);
  }
  uint32_t map_page = le::Get32(&row[1 + 4 * entry]);
  // An empty entry means no bitmap page yet, so all its pages are clear: clearing needs no work,
  // while setting allocates a page, types it as a usage-map page and stores its number in the row
  // first.
  if (map_page == 0) {
    if (!value) return true;
    map_page = store.AllocatePage(0);
    auto bytes = store.WritePage(map_page);
    bytes[0] = format::kPageUsageMap;
    bytes[1] = 0x01;
    auto w = WritableRow(store, row_pointer);
    le::Put32(&w[1 + 4 * entry], map_page);
  }
  auto bitmap = store.WritePage(map_page);
  if (bitmap[0] != format::kPageUsageMap) {
    ThrowDamaged("usage map references page " + std::to_string(map_page) +
                 ", which is not a usage-map page");
  }
  // Example: with per_page = 1000, page 2345 is entry 2, bit 345, so byte 43 after the bitmap
  // header, bit 1.
  uint32_t bit = page % per_page;
  uint8_t& byte = bitmap[format::kUsageMapPageBitmap + bit / 8];
  if (value) {
    byte = static_cast<uint8_t>(byte | (1u << (bit % 8)));
  } else {
    byte = static_cast<uint8_t>(byte & ~(1u << (bit % 8)));
  }
  return true;
}

}  // namespace

std::vector<uint32_t> UsageMapPages(PageStore& store, uint32_t row_pointer) {
  std::span<const uint8_t> row = RowAt(store, row_pointer);
  CheckMapRow(row, row_pointer);
  std::vector<uint32_t> pages;
  if (row[0] == format::kMapInline) {
    uint32_t start = le::Get32(&row[1]);
    // Bit b of byte i stands for page start + (i - 5) * 8 + b; with start 16 and byte 5 equal to
    // 0x05 the pages are 16 and 18, ascending.
    for (size_t i = 5; i < row.size(); ++i) {
      for (int b = 0; b < 8; ++b) {
        if (row[i] & (1 << b)) pages.push_back(start + static_cast<uint32_t>((i - 5) * 8 + b));
      }
    }
    return pages;
  }
  uint32_t per_page = BitsPerMapPage(store.layout());
  for (size_t k = 0; 1 + 4 * (k + 1) <= row.size(); ++k) {
    uint32_t map_page = le::Get32(&row[1 + 4 * k]);
    if (map_page == 0) continue;
    auto bitmap = store.ReadPage(map_page);
    if (bitmap[0] != format::kPageUsageMap) {
      ThrowDamaged("usage map references page " + std::to_string(map_page) +
                   ", which is not a usage-map page");
    }
    for (uint32_t i = format::kUsageMapPageBitmap; i < bitmap.size(); ++i) {
      if (bitmap[i] == 0) continue;
      // The count is checked before each non-zero byte adds up to eight more pages, which bounds
      // the list from a damaged bitmap at a little past the file's page count.
      if (pages.size() > store.page_count()) {
        ThrowDamaged("usage map on page " + std::to_string(le::RowPointerPage(row_pointer)) +
                     " lists more pages than the file has");
      }
      for (int b = 0; b < 8; ++b) {
        if (bitmap[i] & (1 << b)) {
          pages.push_back(static_cast<uint32_t>(
              size_t{k} * per_page + static_cast<size_t>(i - format::kUsageMapPageBitmap) * 8 + b));
        }
      }
    }
  }
  return pages;
}

uint32_t UsageMapLastPage(PageStore& store, uint32_t row_pointer) {
  std::span<const uint8_t> row = RowAt(store, row_pointer);
  CheckMapRow(row, row_pointer);
  if (row[0] == format::kMapInline) {
    // The pages past the last used one are zero bytes: skipped eight at a time.
    size_t end = row.size();
    while (end >= 5 + 8 && le::Get64(&row[end - 8]) == 0) end -= 8;
    // Bytes and then bits are scanned from the high end, so the first set bit met is the highest
    // page.
    for (size_t i = end; i-- > 5;) {
      if (row[i] == 0) continue;
      for (int b = 7; b >= 0; --b) {
        if (row[i] & (1 << b)) {
          return le::Get32(&row[1]) + static_cast<uint32_t>((i - 5) * 8 + b);
        }
      }
    }
    return 0;
  }
  std::vector<uint32_t> pages = UsageMapPages(store, row_pointer);
  return pages.empty() ? 0 : pages.back();
}

bool UsageMapContains(PageStore& store, uint32_t row_pointer, uint32_t page) {
  std::span<const uint8_t> row = RowAt(store, row_pointer);
  CheckMapRow(row, row_pointer);
  if (row[0] == format::kMapInline) {
    uint32_t start = le::Get32(&row[1]);
    if (page < start) return false;
    uint64_t bit = page - start;
    // A page past the window's last byte reads as clear; a start of 8 with a 64-byte bitmap covers
    // pages 8 to 519.
    if (bit / 8 >= row.size() - 5) return false;
    return (row[5 + bit / 8] >> (bit % 8)) & 1;
  }
  uint32_t per_page = BitsPerMapPage(store.layout());
  size_t entry = page / per_page;
  // An entry past the row or an entry of 0 has no bitmap page, so its pages read as clear.
  if (1 + 4 * (entry + 1) > row.size()) return false;
  uint32_t map_page = le::Get32(&row[1 + 4 * entry]);
  if (map_page == 0) return false;
  auto bitmap = store.ReadPage(map_page);
  uint32_t bit = page % per_page;
  return (bitmap[format::kUsageMapPageBitmap + bit / 8] >> (bit % 8)) & 1;
}

void UsageMapSet(PageStore& store, uint32_t row_pointer, uint32_t page, bool value) {
  std::span<const uint8_t> row = RowAt(store, row_pointer);
  CheckMapRow(row, row_pointer);
  if (row[0] == format::kMapReference) {
    SetReferenceBit(store, row_pointer, page, value);
    return;
  }
  uint32_t start = le::Get32(&row[1]);
  uint32_t bits = static_cast<uint32_t>(row.size() - 5) * 8;
  if (page >= start && page - start < bits) {
    auto w = WritableRow(store, row_pointer);
    uint32_t bit = page - start;
    if (value) {
      w[5 + bit / 8] = static_cast<uint8_t>(w[5 + bit / 8] | (1u << (bit % 8)));
    } else {
      w[5 + bit / 8] = static_cast<uint8_t>(w[5 + bit / 8] & ~(1u << (bit % 8)));
    }
    return;
  }
  if (!value) return;  // not in the window: already clear
  // The set pages are read before the row is rewritten. The new window starts at the lowest page
  // rounded down to 8. With a 512-bit window, pages {500} plus 700 give start 496, and 204 fits,
  // so the window moves. Pages {3} plus 600 give start 0, and 600 does not fit, so the row becomes
  // a reference map.
  std::vector<uint32_t> pages = UsageMapPages(store, row_pointer);
  pages.push_back(page);
  std::sort(pages.begin(), pages.end());
  uint32_t new_start = pages.front() & ~7u;
  auto w = WritableRow(store, row_pointer);
  if (pages.back() - new_start < bits) {
    // Move the window.
    std::fill(w.begin() + 1, w.end(), 0);
    le::Put32(&w[1], new_start);
    for (uint32_t p : pages) {
      uint32_t bit = p - new_start;
      w[5 + bit / 8] = static_cast<uint8_t>(w[5 + bit / 8] | (1u << (bit % 8)));
    }
    return;
  }
  // Become a reference map.
  std::fill(w.begin(), w.end(), 0);
  w[0] = format::kMapReference;
  for (uint32_t p : pages) SetReferenceBit(store, row_pointer, p, true);
}

namespace {

// A row pointer keeps the row number in its low eight bits and the page number above them.
constexpr uint32_t kGlobalMap = format::kGlobalMapPage << 8;  // page 1, row 0
// The inline global map's bitmap grows in steps of this many pages (32
// bytes) and covers at least the 512 pages of a usual map row.
constexpr uint32_t kGlobalMapStep = 256;
constexpr uint32_t kGlobalMapMinimum = 512;

// Moves the global map to a form that covers `page` and every page of the
// file: a longer inline row starting at page 0 while page 1 has room for it,
// else a reference row. The pages it knew as free stay free; pages it did
// not cover are in use (this engine only ever appends pages). `page` is
// marked free or used as asked.
void ExtendGlobalMap(PageStore& store, uint32_t page, bool free) {
  const format::Layout& layout = store.layout();
  const uint32_t page_count = store.page_count();
  std::vector<uint32_t> free_pages;
  // Only known-free pages inside the file are kept; `page` is left out so its state comes from
  // `free` alone.
  for (uint32_t p : UsageMapPages(store, kGlobalMap)) {
    if (p < page_count && p != page) free_pages.push_back(p);
  }
  // Example: page_count 700 and page 700 give needed 701, rounded up to 768 bits, so an inline row
  // of 5 + 96 = 101 bytes.
  const uint64_t needed = std::max<uint64_t>(page, page_count - 1) + 1;
  const uint64_t bits = std::max<uint64_t>(
      kGlobalMapMinimum, (needed + kGlobalMapStep - 1) / kGlobalMapStep * kGlobalMapStep);
  std::span<uint8_t> page1 = store.WritePage(format::kGlobalMapPage);
  if (bits <= size_t{8} * layout.page_size &&
      DataPageResizeRow(layout, page1, format::kGlobalMapPage, 0, 5 + bits / 8)) {
    auto w = WritableRow(store, kGlobalMap);
    std::fill(w.begin(), w.end(), uint8_t{0});
    w[0] = format::kMapInline;
    auto set = [&w](uint64_t p) {
      w[5 + p / 8] = static_cast<uint8_t>(w[5 + p / 8] | 1u << (p % 8));
    };
    for (uint32_t p : free_pages) set(p);
    // Pages from page_count to the window's end do not exist yet and are marked free.
    for (uint64_t p = page_count; p < bits; ++p) set(p);  // beyond the file's end: free
    if (free) set(page);
    return;
  }
  // Fallback to a standard-size reference row; unlike the inline form, pages past the file's end
  // are not marked.
  if (!DataPageResizeRow(layout, page1, format::kGlobalMapPage, 0, format::kMapRowSize)) {
    ThrowDamaged("page 1 has no room for the global usage map");
  }
  auto w = WritableRow(store, kGlobalMap);
  std::fill(w.begin(), w.end(), uint8_t{0});
  w[0] = format::kMapReference;  // no bitmap page yet: no page is free
  for (uint32_t p : free_pages) SetReferenceBit(store, kGlobalMap, p, true);
  if (free) SetReferenceBit(store, kGlobalMap, page, true);
}

void SetGlobalBit(PageStore& store, uint32_t page, bool free) {
  std::span<const uint8_t> row = RowAt(store, kGlobalMap);
  CheckMapRow(row, kGlobalMap);
  if (row[0] == format::kMapReference) {
    SetReferenceBit(store, kGlobalMap, page, free);
    return;
  }
  const uint32_t start = le::Get32(&row[1]);
  const uint64_t bits = static_cast<uint64_t>(row.size() - 5) * 8;
  // The row is updated in place only when its window starts at 0 and covers the page; any other
  // case rebuilds the whole map.
  if (start == 0 && page < bits) {
    UsageMapSet(store, kGlobalMap, page, free);
  } else {
    ExtendGlobalMap(store, page, free);
  }
}

}  // namespace

void SetGlobalPageUsed(PageStore& store, uint32_t page) { SetGlobalBit(store, page, false); }

void SetGlobalPageFree(PageStore& store, uint32_t page) { SetGlobalBit(store, page, true); }

std::vector<uint8_t> InlineMapRow(uint32_t page) {
  std::vector<uint8_t> row(format::kMapRowSize, 0);
  row[0] = format::kMapInline;
  if (page != 0) {
    // Example: page 13 gives start 8 and sets bit 5 of byte 5.
    const uint32_t start = page & ~7u;
    le::Put32(&row[1], start);
    row[5] |= static_cast<uint8_t>(1u << (page - start));
  }
  return row;
}

uint32_t MapRows::Add(const std::vector<uint8_t>& row) {
  const format::Layout& layout = store_.layout();
  // page_ remembers the current page across calls; a new data page is taken only when there is
  // none yet or the row does not fit.
  if (page_ == 0 || !DataPageFits(layout, store_.ReadPage(page_), row.size())) {
    page_ = store_.AllocatePage(0);
    InitDataPage(layout, store_.WritePage(page_), 0);
  }
  const uint16_t n = DataPageAddRow(layout, store_.WritePage(page_), row);
  return le::MakeRowPointer(page_, n);
}

// Gives a page back: its bit in the global map says free, and its header is
// wiped, as Jackcess does.
void FreePage(PageStore& store, uint32_t page) {
  SetGlobalPageFree(store, page);
  std::span<uint8_t> bytes = store.WritePage(page);
  std::fill_n(bytes.begin(), 4, 0);
}

// The bitmap pages a reference (type 1) usage map points to.
std::vector<uint32_t> ReferencedMapPages(PageStore& store, uint32_t row_pointer) {
  std::vector<uint32_t> out;
  const std::span<const uint8_t> row = RowAt(store, row_pointer);
  if (row.empty() || row[0] != format::kMapReference) return out;
  // Non-zero four-byte entries after the type byte are collected; the pages they name are not read
  // or checked.
  for (size_t at = 1; at + 4 <= row.size(); at += 4) {
    const uint32_t p = le::Get32(&row[at]);
    if (p != 0) out.push_back(p);
  }
  return out;
}

}  // namespace jet
