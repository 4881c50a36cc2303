// The integrity check (include/jet/check.h): claims every page for the
// object that uses it (table definitions, data, index and long-value pages,
// usage-map rows and bitmaps), then compares the claims with the pages'
// types and owners and with the global usage map, reads every row and holds
// every index against the rows.
#include "jet/check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "data_page.h"
#include "engine.h"
#include "errors.h"
#include "index/index.h"
#include "index/index_page.h"
#include "journal.h"
#include "le.h"
#include "row_codec.h"
#include "usage_map.h"
#include "verify.h"

namespace jet {
namespace {

// Run keeps 100 problems; Add appends one more line saying the check stopped, and drops everything
// after it.
constexpr size_t kMaxProblems = 100;
// Per index, the first 10 entry problems are reported and the rest only counted.
constexpr size_t kMaxProblemsPerIndex = 10;

enum class Use { kNone, kHeader, kTableDef, kData, kIndex, kLongValue, kMapRows, kMapBitmap };

const char* UseName(Use use) {
  switch (use) {
    case Use::kNone:
      return "nothing";
    case Use::kHeader:
      return "the database header";
    case Use::kTableDef:
      return "a table definition";
    case Use::kData:
      return "table rows";
    case Use::kIndex:
      return "an index";
    case Use::kLongValue:
      return "long values";
    case Use::kMapRows:
      return "usage maps";
    case Use::kMapBitmap:
      return "a usage-map bitmap";
  }
  return "";
}

// The first use recorded for a page; a later, different use of it is reported as a conflict.
struct Claim {
  Use use = Use::kNone;
  std::string table;
};

class Checker {
 public:
  // claims_ gets one slot per page that the store reports at construction; count_ bounds every
  // page number checked later.
  explicit Checker(Engine& engine)
      : engine_(engine), store_(engine.pages()), count_(store_.page_count()) {
    claims_.resize(count_);
  }

  // The order matters: the global map is read before tables claim pages, and claims are compared
  // with it only after every table has claimed its pages.
  std::vector<Problem> Run(uint64_t file_size) {
    const uint32_t ps = store_.layout().page_size;
    if (file_size % ps != 0) {
      Add(0, "",
          "the file is " + std::to_string(file_size) + " bytes long, not a whole number of " +
              std::to_string(ps) + "-byte pages");
    }
    ClaimPage(0, Use::kHeader, "");
    CheckGlobalMap();
    for (const CatalogEntry& entry : engine_.Catalog()) {
      // Only table rows (type 1) with a positive Id are checked; the Id is the TDEF page.
      if (entry.type != kObjectTypeTable || entry.id <= 0) continue;
      CheckTable(entry);
    }
    CheckClaimsAgainstGlobalMap();
    return std::move(problems_);
  }

 private:
  // When the 100th problem is already stored, the stop notice becomes the 101st; from then on size
  // exceeds 100 and every further problem is dropped, so at most 101 are returned.
  void Add(uint32_t page, const std::string& table, std::string text) {
    if (problems_.size() == kMaxProblems) {
      problems_.push_back(Problem{0, "", "more problems follow; the check stopped here"});
    }
    if (problems_.size() > kMaxProblems) return;
    problems_.push_back(Problem{page, table, std::move(text)});
  }

  // Records that `page` is used as `use`; usage-map rows may share a page.
  void ClaimPage(uint32_t page, Use use, const std::string& table) {
    // A page past the end is not claimable; whoever names it finds it through WrongPage or a map
    // and reports it there.
    if (page >= count_) return;  // reported where the page is named
    Claim& c = claims_[page];
    // Usage-map rows of many maps live on shared pages, so repeated kMapRows claims never
    // conflict; those claims carry no table name.
    if (c.use == Use::kNone || (c.use == use && use == Use::kMapRows)) {
      c = Claim{use, table};
      return;
    }
    // The same use by the same table is accepted again, except for data and index pages, where a
    // second listing means a page is in two places of one table.
    if (c.use == use && c.table == table && use != Use::kData && use != Use::kIndex) return;
    std::string first = UseName(c.use);
    if (!c.table.empty()) first += " of " + c.table;
    std::string second = UseName(use);
    if (!table.empty()) second += " of " + table;
    Add(page, table, "used twice: for " + first + " and for " + second);
  }

  // The row of a usage map, its bitmap pages claimed; false when unreadable.
  bool ClaimMap(uint32_t row_pointer, const std::string& table, const std::string& what) {
    try {
      // Besides reading the map row, the page holding it is claimed as usage-map rows before any
      // bitmap reference is examined.
      std::span<const uint8_t> row = RowAt(store_, row_pointer);
      ClaimPage(le::RowPointerPage(row_pointer), Use::kMapRows, "");
      if (!row.empty() && row[0] == format::kMapReference) {
        // Each page of a reference map's bitmap covers per_page pages; the reference at byte `at`
        // is number (at-1)/4 and covers pages from that number times per_page, so the third
        // reference (at 9) starts at 2*per_page.
        const uint64_t per_page = (store_.layout().page_size - format::kUsageMapPageBitmap) * 8ull;
        for (size_t at = 1; at + 4 <= row.size(); at += 4) {
          const uint32_t page = le::Get32(&row[at]);
          // References for pages past the end of the file are never read
          // (Access leaves bytes there in the global map).
          if (page == 0 || (at - 1) / 4 * per_page >= count_) continue;
          std::string wrong = WrongPage(store_, page, PageRole::kMapBitmap, 0);
          if (!wrong.empty()) {
            Add(page, table, what + ": " + wrong);
            // A bad bitmap page makes the whole map unreadable for the caller, so its page list is
            // not used.
            return false;
          }
          ClaimPage(page, Use::kMapBitmap, table);
        }
      }
      return true;
    } catch (const DamagedFile& e) {
      Add(le::RowPointerPage(row_pointer), table, what + ": " + e.detail());
      return false;
    }
  }

  // Claims the map's pages first, then lists the pages it marks; nullopt means the problem is
  // already reported.
  std::optional<std::vector<uint32_t>> MapPages(uint32_t row_pointer, const std::string& table,
                                                const std::string& what) {
    if (!ClaimMap(row_pointer, table, what)) return std::nullopt;
    try {
      return UsageMapPages(store_, row_pointer);
    } catch (const DamagedFile& e) {
      Add(le::RowPointerPage(row_pointer), table, what + ": " + e.detail());
      return std::nullopt;
    }
  }

  void CheckGlobalMap() {
    // The global usage map is row 0 of page kGlobalMapPage.
    const uint32_t global = le::MakeRowPointer(format::kGlobalMapPage, 0);
    if (!ClaimMap(global, "", "the global usage map")) return;
    try {
      const std::span<const uint8_t> row = RowAt(store_, global);
      // Remembered for CheckClaimsAgainstGlobalMap, which forgives free-marked pages in use only
      // for the reference kind.
      global_reference_ = !row.empty() && row[0] == format::kMapReference;
      free_.assign(count_, false);
      // A page the global map contains counts as free in free_.
      for (uint32_t p = 0; p < count_; ++p) free_[p] = UsageMapContains(store_, global, p);
      if (auto page = UsedPageBeyondEnd(store_)) {
        Add(*page, "",
            "the global usage map marks this page as used, but the file ends before it (" +
                std::to_string(count_) + " pages): the file was cut short");
      }
      // Set last, so the later comparison runs only when the whole map was read.
      global_known_ = true;
    } catch (const DamagedFile& e) {
      Add(1, "", "the global usage map: " + e.detail());
    }
  }

  void CheckClaimsAgainstGlobalMap() {
    if (!global_known_) return;
    // Page 0 is skipped: it is claimed as the header, which the global map is not judged for.
    for (uint32_t p = 1; p < count_; ++p) {
      const Claim& c = claims_[p];
      if (c.use != Use::kNone && free_[p]) {
        // A global map of the reference kind is not kept exact by every
        // sound writer: Jackcess makes the bitmap page of a range when it
        // first needs one, all free, and clears only the pages it takes
        // itself, and Access opens such files. A page in use that such a map
        // calls free is therefore no damage; in an inline map it is. (The
        // engine takes new pages only at the end of the file, so it never
        // hands such a page out again.)
        if (!global_reference_) {
          Add(p, c.table,
              std::string("holds ") + UseName(c.use) + " but the global usage map marks it free");
        }
      } else if (c.use == Use::kNone && !free_[p] && ClaimsAnOwner(p)) {
        const std::span<const uint8_t> bytes = store_.ReadPage(p);
        Add(p, "",
            "page type " + std::to_string(bytes[0]) + " of the table at page " +
                std::to_string(le::Get32(&bytes[store_.layout().data_owner])) +
                ", but no map of that table lists it");
      }
    }
  }

  // Whether an unused page claims to belong to a table or a map: a data
  // page naming a table as its owner (its rows are invisible), an index
  // page, a usage-map bitmap. Other unused pages (freed pages, definitions
  // of dropped tables, long-value pages Access lists in no map) are lost
  // space only, which Access's own files have too. Jet 3 files are not
  // judged: their maps are not all known.
  bool ClaimsAnOwner(uint32_t page) {
    const format::Layout& layout = store_.layout();
    if (!layout.jet4) return false;
    std::span<const uint8_t> bytes = store_.ReadPage(page);
    const uint32_t owner = le::Get32(&bytes[layout.data_owner]);
    switch (bytes[0]) {
      case format::kPageData:
        // A data page owned by no table or by kLvalOwner does not count as owned by a table here.
        return owner != 0 && owner != kLvalOwner;
      case format::kPageIndexNode:
      case format::kPageIndexLeaf:
      case format::kPageUsageMap:
        return true;
      default:
        return false;
    }
  }

  // A data page's free-space field: the bytes between its slot table and
  // its lowest row.
  void CheckFreeSpace(uint32_t page_no, std::span<const uint8_t> page, uint16_t rows,
                      const std::string& table) {
    const format::Layout& layout = store_.layout();
    // Starts at page_size, so with no live rows the expected free space is page_size minus the end
    // of the slot table.
    uint32_t lowest = layout.page_size;
    for (uint16_t r = 0; r < rows; ++r) {
      const uint16_t raw = le::Get16(&page[layout.data_first_slot + 2 * r]);
      const uint32_t start = raw & format::kRowOffsetMask;
      // A slot whose offset bits are 0 has no row bytes and does not lower the bound.
      if (start != 0 && start < lowest) lowest = start;
    }
    const uint32_t slots_end = layout.data_first_slot + 2u * rows;
    // The gap between the slot table (2 bytes per slot from data_first_slot) and the lowest row;
    // with 3 slots the table ends at data_first_slot + 6. An overlap gives 0.
    const uint32_t expected = lowest > slots_end ? lowest - slots_end : 0;
    const uint16_t stored = DataPageFreeSpace(layout, page);
    if (stored != expected) {
      Add(page_no, table,
          "the free-space field says " + std::to_string(stored) + " bytes, the page has " +
              std::to_string(expected));
    }
  }

  struct Row {
    uint32_t pointer;
    std::vector<Value> values;
  };

  // Reads every live row of the given data pages; a row that cannot be read is reported and left
  // out, so the returned rows may be fewer than the page holds.
  std::vector<Row> ReadRows(const std::string& table, const TableDef& def,
                            const std::vector<uint32_t>& data_pages) {
    const format::Layout& layout = store_.layout();
    std::vector<Row> rows;
    for (uint32_t page_no : data_pages) {
      std::span<const uint8_t> page = store_.ReadPage(page_no);
      uint16_t count;
      try {
        // A page whose row count cannot be read is skipped whole after one problem.
        count = DataPageRowCount(layout, page, page_no);
      } catch (const DamagedFile& e) {
        Add(page_no, table, e.detail());
        continue;
      }
      CheckFreeSpace(page_no, page, count, table);
      for (uint16_t r = 0; r < count; ++r) {
        const uint32_t pointer = le::MakeRowPointer(page_no, r);
        try {
          RowSlot slot = DataPageSlot(layout, page, page_no, r);
          if (slot.deleted) continue;
          std::span<const uint8_t> bytes = page.subspan(slot.start, slot.length);
          // An overflow row is followed one hop: the target must be a data page of this table and
          // must not be moved again.
          if (slot.overflow) {
            if (bytes.size() < 4) ThrowDamaged("row " + std::to_string(r) + ": overflow too short");
            const uint32_t target = le::Get32(bytes.data());
            std::string wrong =
                WrongPage(store_, le::RowPointerPage(target), PageRole::kTableData, def.tdef_page);
            if (!wrong.empty()) ThrowDamaged("row " + std::to_string(r) + " moved to " + wrong);
            RowSlot moved;
            bytes = RowAt(store_, target, &moved);
            if (moved.overflow) ThrowDamaged("row " + std::to_string(r) + " moved twice");
          }
          // The home pointer is kept, not the target, since index entries point to the home slot.
          rows.push_back(Row{pointer, DecodeRow(store_, def, bytes)});
        } catch (const DamagedFile& e) {
          Add(page_no, table, "row " + std::to_string(r) + " cannot be read: " + e.detail());
        } catch (const std::exception& e) {
          Add(page_no, table, "row " + std::to_string(r) + " cannot be read: " + e.what());
        }
      }
    }
    return rows;
  }

  // Claims the pages of one table's definition and maps, reads its rows, compares row count and
  // AutoNumber with them, then checks each index; a definition that cannot be read ends the
  // table's check after one problem.
  void CheckTable(const CatalogEntry& entry) {
    const std::string& table = entry.name;
    const auto tdef_page = static_cast<uint32_t>(entry.id);
    TableDef def;
    try {
      def = ReadTableDef(store_, tdef_page);
    } catch (const DamagedFile& e) {
      Add(tdef_page, table, e.detail());
      return;
    }
    for (uint32_t page : def.pages) ClaimPage(page, Use::kTableDef, table);

    // Data pages.
    std::vector<uint32_t> data_pages;
    if (auto owned = MapPages(def.owned_map, table, "owned-pages map")) {
      for (uint32_t page : *owned) {
        std::string wrong = WrongPage(store_, page, PageRole::kTableData, tdef_page);
        if (!wrong.empty()) {
          // A listed page that fails the role check is neither claimed nor read for rows.
          Add(page, table, "listed in the owned-pages map, but " + wrong);
          continue;
        }
        ClaimPage(page, Use::kData, table);
        data_pages.push_back(page);
      }
    }
    if (def.free_map != 0) {
      if (auto free_pages = MapPages(def.free_map, table, "free-space map")) {
        for (uint32_t page : *free_pages) {
          // A free-space map page must be among the owned pages that passed the role check; pages
          // rejected above are reported again here.
          if (!std::binary_search(data_pages.begin(), data_pages.end(), page)) {
            Add(page, table, "listed in the free-space map but not a data page of the table");
          }
        }
      }
    }
    for (const LongValueMaps& m : def.long_value_maps) {
      const std::string what = "long-value map of column " + std::to_string(m.column_number);
      for (uint32_t map : {m.owned_map, m.free_map}) {
        if (map == 0) continue;
        auto pages = MapPages(map, table, what);
        if (!pages) continue;
        for (uint32_t page : *pages) {
          std::string wrong = WrongPage(store_, page, PageRole::kLongValue, tdef_page);
          if (!wrong.empty()) {
            Add(page, table, "listed in the " + what + ", but " + wrong);
          } else if (map == m.owned_map) {
            ClaimPage(page, Use::kLongValue, table);
          }
        }
      }
    }

    // Rows.
    std::vector<Row> rows = ReadRows(table, def, data_pages);
    // (Access does not keep the count of its own system tables exact.)
    if (rows.size() != def.row_count && !entry.system()) {
      Add(tdef_page, table,
          "the definition counts " + std::to_string(def.row_count) + " rows, the table has " +
              std::to_string(rows.size()));
    }
    for (size_t c = 0; c < def.columns.size(); ++c) {
      if (!def.columns[c].auto_long()) continue;
      int64_t largest = 0;
      for (const Row& row : rows) {
        // Only int64_t values count; with no rows, or only values of 0 or below, largest stays 0
        // and nothing is reported.
        if (auto* v = std::get_if<int64_t>(&row.values[c])) largest = std::max(largest, *v);
      }
      if (largest > static_cast<int64_t>(def.autonumber)) {
        Add(tdef_page, table,
            "the last AutoNumber handed out is " + std::to_string(def.autonumber) +
                ", but column " + def.columns[c].name + " holds " + std::to_string(largest));
      }
    }

    // Indexes.
    for (const RealIndex& ri : def.real_indexes) {
      const std::string what = "index " + IndexName(def, ri);
      std::set<uint32_t> map_pages;
      // Index pages are claimed from the usage map even in Jet 3 files, whose trees are not
      // walked.
      if (auto pages = MapPages(ri.usage_map, table, "usage map of " + what)) {
        for (uint32_t page : *pages) {
          std::string wrong = WrongPage(store_, page, PageRole::kIndex, tdef_page);
          if (!wrong.empty()) {
            Add(page, table, "listed in the usage map of " + what + ", but " + wrong);
            continue;
          }
          ClaimPage(page, Use::kIndex, table);
          map_pages.insert(page);
        }
      }
      if (!store_.layout().jet4) continue;  // Jet 3 indexes
      CheckIndex(table, def, ri, what, map_pages, rows);
    }
  }

  // The name of the first logical index built on this real index, else its number as text.
  static std::string IndexName(const TableDef& def, const RealIndex& ri) {
    for (const LogicalIndex& li : def.logical_indexes) {
      if (li.real_index == ri.number) return li.name;
    }
    return std::to_string(ri.number);
  }

  // Walks the tree from the root; returns the leaves in key order, or
  // nullopt when the tree is broken (reported).
  std::optional<std::vector<uint32_t>> WalkTree(const std::string& table, const TableDef& def,
                                                const RealIndex& ri, const std::string& what,
                                                const std::set<uint32_t>& map_pages,
                                                std::map<uint32_t, index::IndexPage>& parsed) {
    std::vector<uint32_t> leaves;
    std::set<uint32_t> seen;
    // Depth-first: (page, the entry its parent names for it, or none for a tail or the root).
    struct Visit {
      uint32_t page;
      std::optional<index::IndexEntry> named;
      int depth;
    };
    // The root is visited with no parent entry; its children carry a copy of the entry that names
    // them.
    std::vector<Visit> stack{{ri.root_page, std::nullopt, 0}};
    bool ok = true;
    while (!stack.empty()) {
      Visit v = std::move(stack.back());
      stack.pop_back();
      std::string wrong = WrongPage(store_, v.page, PageRole::kIndex, def.tdef_page);
      if (!wrong.empty()) {
        Add(v.page, table, what + ": " + wrong);
        ok = false;
        continue;
      }
      // A page met twice, or a depth past 32, means a cycle or a shared child; the branch stops
      // there.
      if (!seen.insert(v.page).second || v.depth > 32) {
        Add(v.page, table, what + ": the tree reaches this page twice");
        ok = false;
        continue;
      }
      if (!map_pages.contains(v.page)) {
        // A page in the tree but missing from the map is reported without failing the walk; the
        // leaves are still used.
        Add(v.page, table, what + ": the page is in the tree but not in the index's usage map");
      }
      index::IndexPage page;
      try {
        page = index::ParseIndexPage(store_.ReadPage(v.page), v.page);
      } catch (const JetError& e) {
        Add(v.page, table, what + ": " + e.description());
        ok = false;
        continue;
      }
      CheckIndexFreeSpace(table, what, v.page, page);
      // The parent's entry for a child must equal the last leaf entry under it; child is cleared
      // on both sides, as only key and row count.
      if (v.named) {
        std::optional<index::IndexEntry> last = LastEntryBelow(page);
        if (last && index::CompareEntries(*last, *v.named) != 0) {
          Add(v.page, table,
              what + ": the parent's entry for this page is not a copy of the last entry below it");
        }
      }
      if (page.leaf) {
        leaves.push_back(v.page);
      } else {
        if (page.entries.empty() && page.tail == 0) {
          Add(v.page, table, what + ": a node page without children");
          ok = false;
        }
        // Pushed in reverse, so that children are visited in key order.
        if (page.tail != 0) stack.push_back({page.tail, std::nullopt, v.depth + 1});
        for (size_t i = page.entries.size(); i-- > 0;) {
          index::IndexEntry named = page.entries[i];
          named.child = 0;
          stack.push_back({page.entries[i].child, std::move(named), v.depth + 1});
        }
      }
      // Kept so CheckIndex reads each leaf once more without parsing it again.
      parsed.emplace(v.page, std::move(page));
    }
    // A walk with any structural failure returns nothing, and CheckIndex then checks no entries of
    // this index.
    if (!ok) return std::nullopt;
    return leaves;
  }

  // The last leaf entry under a page: through the tail (or, without one,
  // the last entry's child) down to a leaf. nullopt when the way is broken
  // (the walk reports it).
  std::optional<index::IndexEntry> LastEntryBelow(const index::IndexPage& top) {
    // Goes down through the tail, or without one through the last entry's child, at most 32
    // levels; an empty leaf, page 0 or a page past the end gives nullopt.
    const index::IndexPage* page = &top;
    index::IndexPage below;
    for (int depth = 0; depth < 32; ++depth) {
      if (page->leaf) {
        if (page->entries.empty()) return std::nullopt;
        index::IndexEntry last = page->entries.back();
        last.child = 0;
        return last;
      }
      const uint32_t next = page->tail != 0         ? page->tail
                            : page->entries.empty() ? 0
                                                    : page->entries.back().child;
      if (next == 0 || next >= count_) return std::nullopt;
      try {
        below = index::ParseIndexPage(store_.ReadPage(next), next);
      } catch (const JetError&) {
        return std::nullopt;
      }
      page = &below;
    }
    return std::nullopt;
  }

  void CheckIndexFreeSpace(const std::string& table, const std::string& what, uint32_t page_no,
                           const index::IndexPage& page) {
    // The expected free space is kIndexMaxEntryBytes minus the entries' size as encoded with the
    // page's own prefix length, so a wrong prefix compression shows up here too.
    const size_t used = index::EncodedEntriesSize(page, page.prefix_length);
    const size_t expected = format::kIndexMaxEntryBytes - used;
    const uint16_t stored = le::Get16(&store_.ReadPage(page_no)[format::kIndexFreeSpace]);
    if (stored != expected) {
      Add(page_no, table,
          what + ": the free-space field says " + std::to_string(stored) + " bytes, the page has " +
              std::to_string(expected));
    }
  }

  void CheckIndex(const std::string& table, const TableDef& def, const RealIndex& ri,
                  const std::string& what, const std::set<uint32_t>& map_pages,
                  const std::vector<Row>& rows) {
    std::map<uint32_t, index::IndexPage> parsed;
    auto leaves = WalkTree(table, def, ri, what, map_pages, parsed);
    if (!leaves) return;

    // The leaf chain links the leaves in key order; the entries ascend.
    std::vector<index::IndexEntry> entries;
    for (size_t i = 0; i < leaves->size(); ++i) {
      const uint32_t page = (*leaves)[i];
      const index::IndexPage& leaf = parsed.at(page);
      // The first leaf must have prev 0 and the last next 0; the others link to the leaves beside
      // them in walk order.
      const uint32_t prev = i == 0 ? 0 : (*leaves)[i - 1];
      const uint32_t next = i + 1 == leaves->size() ? 0 : (*leaves)[i + 1];
      if (leaf.prev != prev || leaf.next != next) {
        Add(page, table,
            what + ": the leaf links to pages " + std::to_string(leaf.prev) + " and " +
                std::to_string(leaf.next) + ", its neighbours in the tree are " +
                std::to_string(prev) + " and " + std::to_string(next));
      }
      for (const index::IndexEntry& e : leaf.entries) {
        // Entries are held against the one before them across all leaves, so an order break inside
        // a page is found too.
        if (!entries.empty() && index::CompareEntries(entries.back(), e) >= 0) {
          Add(page, table, what + ": entries out of order across leaf pages");
        }
        entries.push_back(e);
      }
    }

    // Each row's key, against the entries. A row whose key cannot be
    // computed from the values read (a sort order the engine does not know)
    // is only held to having its one entry.
    TableDef key_def = def;
    // Keys are computed from a copy of the definition, leaving def untouched.
    index::IndexMaintainer keys(store_, key_def);
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> expected;
    std::set<uint32_t> all_rows, unverifiable, unindexed;
    for (const Row& row : rows) {
      all_rows.insert(row.pointer);
      std::vector<uint8_t> key;
      try {
        // KeyFor throwing (a sort order the engine does not know) makes the row unverifiable: it
        // still needs exactly one entry, but its key is not compared.
        key = keys.KeyFor(ri.number, row.values);
      } catch (const JetError&) {
        unverifiable.insert(row.pointer);
        continue;
      }
      // An empty key in an index that ignores NULLs means the row must have no entry.
      if (key.empty() && ri.ignore_nulls()) {
        unindexed.insert(row.pointer);
        continue;
      }
      expected.emplace_back(std::move(key), row.pointer);
    }
    // Sorted by key, then row pointer, so equal keys sit side by side for the unique test below.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
      return index::CompareEntries(a.first, a.second, b.first, b.second) < 0;
    });
    std::map<uint32_t, const std::vector<uint8_t>*> key_of_row;
    // The pointers refer to elements of expected, which is not changed after this.
    for (const auto& [key, pointer] : expected) key_of_row[pointer] = &key;

    size_t reported = 0;
    auto report = [&](uint32_t page, std::string text) {
      if (reported++ < kMaxProblemsPerIndex) Add(page, table, what + ": " + std::move(text));
    };
    auto row_text = [](uint32_t pointer) {
      return "row " + std::to_string(le::RowPointerRow(pointer)) + " of page " +
             std::to_string(le::RowPointerPage(pointer));
    };
    std::set<uint32_t> indexed;
    // For each entry the first matching case wins: not a row, a row that should have no entry, a
    // second entry, then a key mismatch.
    for (const index::IndexEntry& e : entries) {
      // Index entries hold the row pointer as page << 8 | row.
      if (!all_rows.contains(e.row_pointer)) {
        report(ri.root_page, "an entry points to " + row_text(e.row_pointer) +
                                 ", which is not a row of the table");
      } else if (unindexed.contains(e.row_pointer)) {
        report(ri.root_page, "an entry for " + row_text(e.row_pointer) +
                                 ", whose key columns are all NULL (the index ignores them)");
      } else if (!indexed.insert(e.row_pointer).second) {
        report(ri.root_page, row_text(e.row_pointer) + " has two entries");
      } else if (!unverifiable.contains(e.row_pointer) && *key_of_row.at(e.row_pointer) != e.key) {
        report(ri.root_page,
               "the entry for " + row_text(e.row_pointer) + " does not hold the row's key");
      }
    }
    // Rows with neither an entry nor an ignored-NULL key are missing from the index.
    for (uint32_t pointer : all_rows) {
      if (!indexed.contains(pointer) && !unindexed.contains(pointer)) {
        report(ri.root_page, row_text(pointer) + " has no entry");
      }
    }
    if (ri.unique()) {
      const size_t columns = ri.columns.size();
      for (size_t i = 1; i < expected.size(); ++i) {
        const auto& key = expected[i].first;
        // A key of one byte per column, each 0x00 or 0xFF, is counted as all NULL here, and may
        // repeat in a unique index.
        const bool all_null =
            key.size() == columns &&
            std::all_of(key.begin(), key.end(), [](uint8_t b) { return b == 0x00 || b == 0xFF; });
        if (key == expected[i - 1].first && !all_null) {
          report(ri.root_page, "a unique index holds one key for " +
                                   row_text(expected[i - 1].second) + " and " +
                                   row_text(expected[i].second));
        }
      }
    }
    // With 13 problems reported, 10 were added and this line says "3 more entry problems".
    if (reported > kMaxProblemsPerIndex) {
      Add(ri.root_page, table,
          what + ": " + std::to_string(reported - kMaxProblemsPerIndex) + " more entry problems");
    }
  }

  Engine& engine_;
  PageStore& store_;
  uint32_t count_;
  std::vector<Claim> claims_;
  std::vector<bool> free_;
  bool global_known_ = false;
  bool global_reference_ = false;  // the global map is of the reference kind
  std::vector<Problem> problems_;
};

// Damage that escapes the checker, such as an unreadable catalog, becomes the single problem
// instead of an exception.
std::vector<Problem> CheckOpened(Engine& engine, uint64_t file_size) {
  try {
    return Checker(engine).Run(file_size);
  } catch (const DamagedFile& e) {
    return {Problem{0, "", e.detail()}};
  }
}

// An open that fails for damage is a problem; other failures are thrown.
bool OpenFailedForDamage(const JetError& e, std::vector<Problem>* problems) {
  // True only for descriptions starting with "Unrecognized database format"; a wrong password or a
  // missing file is rethrown to the caller.
  if (e.description().rfind("Unrecognized database format", 0) != 0) return false;
  problems->push_back(Problem{0, "", e.description()});
  return true;
}

}  // namespace

std::string Problem::Describe() const {
  std::string out;
  if (!table.empty()) out = "table " + table;
  // Page 0 is omitted: table t on page 5 gives "table t, page 5: text"; no table and page 0 give
  // the text alone.
  if (page != 0) out += (out.empty() ? "page " : ", page ") + std::to_string(page);
  return out.empty() ? text : out + ": " + text;
}

std::vector<Problem> Check(const std::string& path, const CheckOptions& options) {
  OpenOptions open;
  open.password = options.password;
  // Opened read-only, so the check writes nothing.
  open.read_only = true;
  std::vector<Problem> problems;
  std::unique_ptr<Engine> engine;
  try {
    engine = Engine::OpenFile(path, open);
  } catch (const JetError& e) {
    if (OpenFailedForDamage(e, &problems)) return problems;
    throw;
  }
  // A journal the next writer would play back: the file itself is not
  // whole yet (the engine reads it as the journal restores it).
  {
    bool writable = false;
    auto file = OpenDiskFile(path, &writable);
    // The journal is only examined when no writer is active; an active writer's journal is its own
    // business.
    if (!file->WriterActive()) {
      JournalVerdict verdict = Journal::Examine(path, *file);
      if (verdict.outcome == JournalVerdict::Outcome::kRestore) {
        problems.push_back(Problem{0, "",
                                   "an interrupted statement left its journal '" +
                                       Journal::PathFor(path) +
                                       "'; the next writer puts the file back, the check reads "
                                       "it as it will be"});
      } else if (verdict.outcome == JournalVerdict::Outcome::kStale) {
        problems.push_back(Problem{0, "",
                                   "the journal '" + Journal::PathFor(path) +
                                       "' does not belong to the file: " + verdict.reason});
      }
    }
    // The size comes from the file on disk, so a tail that is not a whole page is reported.
    std::vector<Problem> found = CheckOpened(*engine, file->Size());
    problems.insert(problems.end(), found.begin(), found.end());
  }
  return problems;
}

std::vector<Problem> CheckBytes(std::vector<uint8_t> bytes, const CheckOptions& options) {
  OpenOptions open;
  open.password = options.password;
  open.read_only = true;
  // Taken before the bytes are moved into the engine.
  const uint64_t size = bytes.size();
  std::vector<Problem> problems;
  std::unique_ptr<Engine> engine;
  try {
    engine = Engine::OpenMemory(std::move(bytes), open);
  } catch (const JetError& e) {
    if (OpenFailedForDamage(e, &problems)) return problems;
    throw;
  }
  return CheckOpened(*engine, size);
}

std::string CheckReport(const std::vector<Problem>& problems) {
  if (problems.empty()) return "ok";
  std::string out;
  for (const Problem& p : problems) out += p.Describe() + "\n";
  // Removes the newline after the last line.
  out.pop_back();
  return out;
}

}  // namespace jet
