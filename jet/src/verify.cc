/*
 * Decides, before a statement writes, whether the pages a table's usage maps and the global usage
 * map speak of are what they should be. WrongPage reads one page through the PageStore and
 * compares its type byte and its owner field with what a PageRole expects. VerifyTableForWrite
 * walks every map a TableDef holds and passes each listed page to WrongPage, throwing through
 * ThrowDamaged on the first wrong one, with the table and the map that listed it in the message.
 * VerifyFileForWrite checks the file's length and asks UsedPageBeyondEnd whether the global map
 * claims pages the file no longer has.
 */
#include "verify.h"

#include <algorithm>

#include "data_page.h"
#include "errors.h"
#include "le.h"
#include "usage_map.h"

namespace jet {
namespace {

// The words WrongPage puts after "is not"; the empty text after the switch is reached only for a
// value outside the enum.
const char* RoleName(PageRole role) {
  switch (role) {
    case PageRole::kTableData:
      return "a data page of the table";
    case PageRole::kIndex:
      return "an index page of the table";
    case PageRole::kLongValue:
      return "a long-value page";
    case PageRole::kMapBitmap:
      return "a usage-map page";
  }
  return "";
}

}  // namespace

std::string WrongPage(PageStore& store, uint32_t page, PageRole role, uint32_t tdef_page) {
  const format::Layout& layout = store.layout();
  const std::string name = "page " + std::to_string(page);
  // Page 0 is refused for every role with the same message as a page past the end, so a map entry
  // of 0 never passes.
  if (page == 0 || page >= store.page_count()) {
    return name + " is beyond the end of the file (" + std::to_string(store.page_count()) +
           " pages)";
  }
  std::span<const uint8_t> bytes = store.ReadPage(page);
  const uint8_t type = bytes[0];
  bool type_ok = false;
  // Table data and index pages must carry the table's definition page as owner; long-value pages
  // must carry kLvalOwner instead.
  uint32_t owner = tdef_page;
  switch (role) {
    case PageRole::kTableData:
      type_ok = type == format::kPageData;
      break;
    case PageRole::kIndex:
      type_ok = type == format::kPageIndexNode || type == format::kPageIndexLeaf;
      break;
    case PageRole::kLongValue:
      type_ok = type == format::kPageData;
      owner = kLvalOwner;
      break;
    // Bitmap pages are judged by their type alone; no owner is read for them.
    case PageRole::kMapBitmap:
      return type == format::kPageUsageMap
                 ? ""
                 : name + " is not " + RoleName(role) + " (type " + std::to_string(type) + ")";
  }
  if (!type_ok) {
    return name + " is not " + RoleName(role) + " (page type " + std::to_string(type) + ")";
  }
  // Jet 3 index pages carry their owner at the same place as data pages.
  const uint32_t stored = le::Get32(&bytes[layout.data_owner]);
  if (stored != owner) {
    std::string whose = stored == kLvalOwner ? "long values" : "page " + std::to_string(stored);
    return name + " is not " + RoleName(role) + ": it belongs to " + whose;
  }
  return "";
}

// The inline map's row is one type byte, then the first page it covers as 4 bytes, then one bit
// per page, lowest bit first. Example: start 0 and 16 bitmap bytes cover pages 0 to 127; with 100
// pages in the file, pages 100 to 127 are scanned and page 100 is bit 4 of row[17].
std::optional<uint32_t> UsedPageBeyondEnd(PageStore& store) {
  // An inline global map covers the file from page 0 and marks the pages
  // past its end free; a reference map's bitmap pages say nothing about
  // pages that do not exist.
  const uint32_t global = le::MakeRowPointer(format::kGlobalMapPage, 0);
  std::span<const uint8_t> row = RowAt(store, global);
  if (row.empty() || (row[0] != format::kMapInline && row[0] != format::kMapReference)) {
    ThrowDamaged("the global usage map on page 1 has unknown type");
  }
  // A reference map, or a row shorter than its 5-byte header, tells nothing here.
  if (row[0] != format::kMapInline || row.size() < 5) return std::nullopt;
  const uint64_t start = le::Get32(&row[1]);
  const uint64_t end = start + (row.size() - 5) * 8;
  // A set bit means free.
  for (uint64_t page = std::max<uint64_t>(start, store.page_count()); page < end; ++page) {
    const uint64_t bit = page - start;
    if ((row[5 + bit / 8] & (1u << (bit % 8))) == 0) return static_cast<uint32_t>(page);
  }
  return std::nullopt;
}

// Example: with 4096-byte pages, a 10000-byte file leaves 1808 bytes over and is refused before
// the usage map is looked at.
void VerifyFileForWrite(PageStore& store, uint64_t file_size) {
  const uint32_t ps = store.layout().page_size;
  if (file_size % ps != 0) {
    ThrowDamaged("the file is " + std::to_string(file_size) +
                 " bytes long, not a whole number of " + std::to_string(ps) + "-byte pages");
  }
  if (auto page = UsedPageBeyondEnd(store)) {
    ThrowDamaged("the global usage map marks page " + std::to_string(*page) +
                 " as used, but the file ends before it (" + std::to_string(store.page_count()) +
                 " pages): the file was cut short");
  }
}

void VerifyTableForWrite(PageStore& store, const TableDef& def) {
  const std::string table = "table defined at page " + std::to_string(def.tdef_page);
  // Each check prefixes the table and says where the page was found, e.g. "table defined at page
  // 5: page 9 is not ... (listed in its owned-pages map)".
  auto require = [&](uint32_t page, PageRole role, const std::string& where) {
    std::string wrong = WrongPage(store, page, role, def.tdef_page);
    if (!wrong.empty()) ThrowDamaged(table + ": " + wrong + " (" + where + ")");
  };
  for (uint32_t page : UsageMapPages(store, def.owned_map)) {
    require(page, PageRole::kTableData, "listed in its owned-pages map");
  }
  // 0 stands for no free-space map; the owned-pages map is walked without such a test.
  if (def.free_map != 0) {
    for (uint32_t page : UsageMapPages(store, def.free_map)) {
      require(page, PageRole::kTableData, "listed in its free-space map");
    }
  }
  for (const RealIndex& ri : def.real_indexes) {
    const std::string index = "index " + std::to_string(ri.number);
    // The root is checked by itself besides the pages of the index's own usage map.
    require(ri.root_page, PageRole::kIndex, "the root of " + index);
    for (uint32_t page : UsageMapPages(store, ri.usage_map)) {
      require(page, PageRole::kIndex, "listed in the usage map of " + index);
    }
  }
  for (const LongValueMaps& m : def.long_value_maps) {
    const std::string column = "column " + std::to_string(m.column_number);
    for (uint32_t map : {m.owned_map, m.free_map}) {
      // Either long-value map may be absent (0) and is then skipped.
      if (map == 0) continue;
      for (uint32_t page : UsageMapPages(store, map)) {
        require(page, PageRole::kLongValue, "listed in a long-value map of " + column);
      }
    }
  }
}

}  // namespace jet
