// One index B-tree of a Jet 4 table: finding keys and inserting entries,
// with leaf and node splits, prev/next links, tail pages and shared-prefix
// compression kept the way Access writes them. Works through PageStore.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "../page_store.h"
#include "index_page.h"

namespace jet::index {

// Index pages parsed once and kept, each with its page's stamp
// (PageStore::PageStamp; a copy of its bytes where the store keeps no
// stamps): a kept page is used again only while its store still holds that
// state, so changes made elsewhere (or dropped by a failed statement) are
// seen. A cache serves one store; the store's owner (the open database)
// owns it, so trees made per row stay fast and nothing outlives the
// database.
class IndexPageCache {
 public:
  // Pages kept at most; past that the cache starts afresh.
  static constexpr size_t kMaxPages = 1024;

  void Clear() {
    slots_.clear();
    kept_.clear();
  }

 private:
  friend class IndexTree;
  struct Kept {
    uint64_t stamp = 0;          // the page's stamp when kept
    std::vector<uint8_t> bytes;  // stores without stamps: the bytes when kept
    IndexPage parsed;
    bool valid = false;  // parsed is present and matches the stamp (or bytes)
  };
  // The kept pages, and per page number its place among them plus one (0:
  // none): every row looks up the same few pages, without hashing.
  std::vector<Kept> kept_;
  std::vector<uint32_t> slots_;
  Kept* Find(uint32_t page) {
    return page < slots_.size() && slots_[page] != 0 ? &kept_[slots_[page] - 1] : nullptr;
  }
};

class IndexTree {
 public:
  // REQUIRES: store outlives the tree; root_page is the index's root (from
  // its real-index record, it never moves); usage_map is the row pointer of
  // the index's usage map, which receives every page the tree allocates.
  // cache (nullptr: none) keeps the pages the tree parses for the next tree
  // of the same store; it must outlive the tree.
  IndexTree(PageStore& store, uint32_t tdef_page, uint32_t root_page, uint32_t usage_map,
            IndexPageCache* cache = nullptr);

  // Whether any entry has exactly these key bytes. Reads pages only.
  bool ContainsKey(std::span<const uint8_t> key);

  // The entries on either side of where the key goes: the last entry below
  // it and the first at or above it (an entry with these key bytes, if there
  // is one); nullopt at either end of the index. Reads pages only.
  std::pair<std::optional<IndexEntry>, std::optional<IndexEntry>> EntriesBeside(
      std::span<const uint8_t> key);

  // Whether the entry (key, row_pointer) is where a descent from the root
  // looks for it: in the leaf the node entries lead to. Reads pages only.
  bool ContainsEntry(std::span<const uint8_t> key, uint32_t row_pointer);

  // Inserts an entry for the row at row_pointer (page << 8 | row). Returns
  // true when no entry had the same key bytes before (the caller counts
  // unique keys). When refuse_duplicate is set and such an entry exists,
  // throws JetError with Jet's duplicate-key message before changing any page.
  // Pages are changed through PageStore::WritePage (nothing is flushed here);
  // new pages come from PageStore::AllocatePage(usage_map).
  bool Insert(std::span<const uint8_t> key, uint32_t row_pointer, bool refuse_duplicate);

  // Removes the entry (key, row_pointer); nothing when there is none.
  void Remove(std::span<const uint8_t> key, uint32_t row_pointer);

  // Every entry of the tree in leaf-chain order, for checks and tests.
  // Throws JetError when pages are damaged or the leaf chain loops.
  std::vector<IndexEntry> Entries();

  uint32_t root_page() const { return root_; }

 private:
  struct Step {
    uint32_t page;
    IndexPage parsed;
    size_t slot;        // entry followed to the child (node pages)
    bool via_tail;      // the child was the tail page
    bool extends_last;  // the new entry lies past the last entry (no tail)
    bool dirty = false;
    // The page is the last of its level, and the entry just added to it is
    // its last entry: keys arrive in ascending order here.
    bool appended = false;
  };

  // Pages come from the cache when it holds them as the store does.
  IndexPage Load(uint32_t page);                  // removes it from the cache
  void Keep(uint32_t page, IndexPage&& parsed);   // unchanged page back
  void Store(uint32_t page, IndexPage&& parsed);  // write, then keep
  void KeepPath(std::vector<Step>& path);
  void Descend(std::span<const uint8_t> key, uint32_t row_pointer, std::vector<Step>& path);
  // The entry before position pos of the leaf, or the last one of an
  // earlier leaf; the entry at pos, or the first one of a later leaf. An
  // entry of another leaf must lie below (above) (key, row_pointer), where
  // the descent put it; otherwise the index is damaged (DamagedFile).
  std::optional<IndexEntry> EntryBefore(const IndexPage& leaf, size_t pos,
                                        std::span<const uint8_t> key, uint32_t row_pointer);
  std::optional<IndexEntry> EntryFrom(const IndexPage& leaf, size_t pos,
                                      std::span<const uint8_t> key, uint32_t row_pointer);
  bool PatchLeafInsert(uint32_t page, IndexPage& leaf, size_t pos);
  void SplitRoot(Step& root);
  void SplitChild(Step& parent, Step& child);
  void UnlinkChildren(const IndexPage& left, const IndexPage& right);
  void SetPrevOf(uint32_t page, uint32_t prev);
  void SetNextOf(uint32_t page, uint32_t next);

  PageStore& store_;
  IndexPageCache* cache_;
  uint32_t tdef_page_;
  uint32_t root_;
  uint32_t usage_map_;
  uint32_t depth_limit_ = 64;
  std::vector<Step> path_;  // Insert's descent, its room kept
};

// A new, empty index: allocates its root, an empty leaf of the table whose
// definition is at tdef_page, and records it in the index's usage map (none
// when usage_map is 0). Returns the root's page.
uint32_t NewIndexRoot(PageStore& store, uint32_t tdef_page, uint32_t usage_map = 0);

// Where the entries of a page that no longer fits are cut into pages: the
// index of the first entry of every page but the first, ascending. A page
// that overflowed by an entry appended at the end of its level (`appended`)
// keeps everything but that entry on the left, so that keys arriving in
// ascending order fill their pages, leaves and nodes alike, as Access fills
// them; any other page splits at about half its bytes. Every part fits on a
// page with its own shared prefix: an entry that shortens the prefix (a new
// first or last key) can leave entries that only fitted thanks to a long
// prefix too big for a cut in the middle, so the cut moves to where both
// sides fit, and when no two pages can hold them, they go to as many pages as
// they need, each filled in turn. REQUIRES: page has at least two entries.
std::vector<size_t> SplitPoints(const IndexPage& page, bool appended);

// Throws JetError when a key of that many bytes is too long to be stored.
void CheckKeyLength(size_t bytes);

}  // namespace jet::index
