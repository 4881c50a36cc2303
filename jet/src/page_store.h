// The view of a database file that table, index and long-value code work
// through: read a page, change a page, allocate a new page. The page cache of
// page_file.h implements it; every change made through it belongs to the
// current statement and is written to the file when the statement succeeds,
// or dropped when it fails.
#pragma once

#include <cstdint>
#include <span>

#include "format.h"

namespace jet {

class PageStore {
 public:
  virtual ~PageStore() = default;

  virtual const format::Layout& layout() const = 0;

  // Number of pages in the file, including pages allocated by the current
  // statement.
  virtual uint32_t page_count() const = 0;

  // The bytes of a page (layout().page_size of them). Throws JetError
  // (damaged file) when page >= page_count(). The span stays valid until the
  // current statement ends (the cache may drop page images between
  // statements).
  virtual std::span<const uint8_t> ReadPage(uint32_t page) = 0;

  // The same page, to be changed; marks it dirty for the current statement.
  virtual std::span<uint8_t> WritePage(uint32_t page) = 0;

  // Bytes [offset, offset + length) of the page, to be changed: only these
  // bytes may be changed through the span. A store may keep just them to
  // undo the statement, where WritePage keeps the whole page.
  // REQUIRES: offset + length <= layout().page_size.
  virtual std::span<uint8_t> WriteBytes(uint32_t page, size_t offset, size_t length) {
    return WritePage(page).subspan(offset, length);
  }

  // Appends a zeroed page to the file, marks it used in the global usage map
  // and, when usage_map is not 0, adds it to the usage map stored at that row
  // pointer (an index's or a table's map). The caller writes the page header.
  virtual uint32_t AllocatePage(uint32_t usage_map) = 0;

  // A number that changes whenever the page's bytes may have changed (given
  // out for writing, read anew, put back by a failed statement), never the
  // same for two states of any page of any store in the process. Forms of a
  // page parsed elsewhere stay valid while its stamp is the same. 0: the
  // store keeps no stamps (compare the bytes instead).
  virtual uint64_t PageStamp(uint32_t /*page*/) const { return 0; }
};

}  // namespace jet
