#include "btree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "../errors.h"
#include "../le.h"

namespace jet::index {
namespace {

bool SameKey(const IndexEntry& e, std::span<const uint8_t> key) {
  return std::equal(e.key.begin(), e.key.end(), key.begin(), key.end());
}

// First entry not less than (key, row_pointer).
size_t LowerBound(const std::vector<IndexEntry>& entries, std::span<const uint8_t> key,
                  uint32_t row_pointer) {
  auto it = std::partition_point(entries.begin(), entries.end(), [&](const IndexEntry& e) {
    return CompareEntries(e.key, e.row_pointer, key, row_pointer) < 0;
  });
  return static_cast<size_t>(it - entries.begin());
}

// Bytes that entries [begin, end) of page take on a page of their own, with
// the shared prefix our writer gives them (DefaultPrefixLength).
size_t GroupBytes(const IndexPage& page, size_t begin, size_t end) {
  const auto& first = page.entries[begin].key;
  const auto& last = page.entries[end - 1].key;
  const size_t n = std::min(first.size(), last.size());
  size_t prefix = 0;
  while (prefix < n && first[prefix] == last[prefix]) ++prefix;
  size_t total = 0;
  for (size_t i = begin; i < end; ++i) total += page.entries[i].StoredSize(page.leaf);
  return total - (end - begin - 1) * prefix;
}

bool GroupFits(const IndexPage& page, size_t begin, size_t end) {
  return GroupBytes(page, begin, end) <= format::kIndexMaxEntryBytes;
}

}  // namespace

std::vector<size_t> SplitPoints(const IndexPage& page, bool appended) {
  const size_t n = page.entries.size();
  if (appended && GroupFits(page, 0, n - 1)) return {n - 1};
  size_t total = 0;
  for (const IndexEntry& e : page.entries) total += e.StoredSize(page.leaf);
  size_t acc = 0, half = 0;
  while (half < n && acc < total / 2) acc += page.entries[half++].StoredSize(page.leaf);
  half = std::clamp<size_t>(half, 1, n - 1);
  if (GroupFits(page, 0, half) && GroupFits(page, half, n)) return {half};
  // The left side grows and the right side shrinks with the cut, so the cuts
  // where both fit are one run; take the one nearest the middle.
  std::optional<size_t> best;
  for (size_t h = 1; h < n; ++h) {
    if (!GroupFits(page, 0, h)) break;
    if (!GroupFits(page, h, n)) continue;
    const auto distance = [half](size_t x) { return x > half ? x - half : half - x; };
    if (!best || distance(h) < distance(*best)) best = h;
  }
  if (best) return {*best};
  std::vector<size_t> cuts;
  for (size_t begin = 0, end = 1; end < n; ++end) {
    if (!GroupFits(page, begin, end + 1)) {
      cuts.push_back(end);
      begin = end;
    }
  }
  return cuts;
}

namespace {

// The entries of page cut at cuts (SplitPoints): every part but the last
// as a page of its own (same kind, same table); page keeps the last part.
std::vector<IndexPage> CutOff(IndexPage& page, const std::vector<size_t>& cuts) {
  std::vector<IndexPage> parts;
  size_t begin = 0;
  for (size_t cut : cuts) {
    IndexPage part;
    part.leaf = page.leaf;
    part.tdef_page = page.tdef_page;
    part.entries.assign(
        std::make_move_iterator(page.entries.begin() + static_cast<std::ptrdiff_t>(begin)),
        std::make_move_iterator(page.entries.begin() + static_cast<std::ptrdiff_t>(cut)));
    parts.push_back(std::move(part));
    begin = cut;
  }
  page.entries.erase(page.entries.begin(),
                     page.entries.begin() + static_cast<std::ptrdiff_t>(begin));
  return parts;
}

// A node page lists every child but the last, which is its tail; a node with
// a single child lists it and has no tail.
void PromoteTail(IndexPage& node) {
  if (!node.leaf && node.tail == 0 && node.entries.size() > 1) {
    node.tail = node.entries.back().child;
    node.entries.pop_back();
  }
}

uint32_t LastChild(const IndexPage& node) {
  return node.tail != 0 ? node.tail : node.entries.back().child;
}

uint32_t FirstChild(const IndexPage& node) {
  return node.entries.empty() ? node.tail : node.entries.front().child;
}

// The entry-end bitmap of an index page, read as 64-bit words (bit b of the
// bitmap is bit b % 64 of word b / 64, the bits past its end zero) straight
// from the page's bytes: a leaf insert reads the words up to the new entry
// and rewrites those from it on, never a copy of the whole bitmap.
class EntryEnds {
 public:
  explicit EntryEnds(std::span<const uint8_t> page) : bitmap_(page.data() + format::kIndexBitmap) {}
  // Where the n-th entry ends (n >= 1); 0 when there are fewer entries.
  size_t End(size_t n) const {
    for (size_t w = 0; w < kWords; ++w) {
      uint64_t bits = Word(w);
      const size_t count = BitCount(bits);
      if (count < n) {
        n -= count;
        continue;
      }
      while (--n > 0) bits &= bits - 1;  // drop the lower set bits
      return w * 64 + static_cast<size_t>(std::countr_zero(bits));
    }
    return 0;
  }
  // Where the last entry ends; 0 for an empty page.
  size_t Last() const {
    for (size_t w = kWords; w-- > 0;) {
      if (const uint64_t bits = Word(w); bits != 0) {
        return w * 64 + 63 - static_cast<size_t>(std::countl_zero(bits));
      }
    }
    return 0;
  }
  // The bitmap after an entry of `length` bytes is inserted at `start`: the
  // ends after start move up by its length, and it ends at start + length.
  // Writes its bytes [start / 8, (last + length) / 8 + 1) to out (the page's
  // bitmap byte start / 8 and on; it may be the bitmap read here). `last` is
  // where the last entry ends (Last()): no bit lies past it.
  // REQUIRES: last + length fits the page's entry bytes; start <= last.
  void WriteInserted(size_t start, size_t length, size_t last, uint8_t* out) const {
    const size_t first = start / 64, through = last / 64, top = (last + length) / 64;
    std::array<uint64_t, kWords> words;                        // the new words first..top
    const uint64_t after = ~uint64_t{0} << (start % 64) << 1;  // bits of word first past start
    words[first] = Word(first) & ~after;
    for (size_t w = first + 1; w <= top; ++w) words[w] = 0;
    const size_t shift = length / 64, bits = length % 64;
    for (size_t w = first; w <= through; ++w) {
      const uint64_t moving = w == first ? Word(w) & after : Word(w);
      words[w + shift] |= moving << bits;
      if (bits != 0 && w + shift + 1 <= top) words[w + shift + 1] |= moving >> (64 - bits);
    }
    const size_t end = start + length;
    words[end / 64] |= uint64_t{1} << (end % 64);
    // Whole words where they fit the range, single bytes at its ends.
    const size_t first_byte = start / 8, end_byte = (last + length) / 8 + 1;
    size_t b = first_byte;
    for (; b < end_byte && b % 8 != 0; ++b) out[b - first_byte] = Byte(words, b);
    for (; b + 8 <= end_byte; b += 8) le::Put64(out + (b - first_byte), words[b / 8]);
    for (; b < end_byte; ++b) out[b - first_byte] = Byte(words, b);
  }
  static constexpr size_t kBytes = format::kIndexFirstEntry - format::kIndexBitmap;

 private:
  static constexpr size_t kWords = (kBytes + 7) / 8;
  static_assert(kBytes > 8 * (kWords - 1), "the last word holds the bitmap's last bytes");

  uint64_t Word(size_t w) const {
    if (w + 1 < kWords) return le::Get64(bitmap_ + 8 * w);
    uint64_t v = 0;  // the last, partial word
    for (size_t b = 8 * w; b < kBytes; ++b) v |= uint64_t{bitmap_[b]} << (8 * (b - 8 * w));
    return v;
  }
  static uint8_t Byte(const std::array<uint64_t, kWords>& words, size_t b) {
    return static_cast<uint8_t>(words[b / 8] >> (8 * (b % 8)));
  }
  // The set bits of a word. std::popcount becomes a library call on x86-64
  // builds for any processor (no POPCNT instruction): the sum by halves
  // takes a dozen plain instructions.
  static size_t BitCount(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<size_t>((x * 0x0101010101010101u) >> 56);
  }

  const uint8_t* bitmap_;
};

}  // namespace

uint32_t NewIndexRoot(PageStore& store, uint32_t tdef_page, uint32_t usage_map) {
  const uint32_t page = store.AllocatePage(usage_map);
  IndexPage leaf;
  leaf.leaf = true;
  leaf.tdef_page = tdef_page;
  WriteIndexPage(leaf, store.WritePage(page));
  return page;
}

void CheckKeyLength(size_t bytes) {
  if (bytes > kMaxIndexKeyBytes) {
    throw errors::FieldTooSmall();  // a key longer than an index page split allows
  }
}

IndexTree::IndexTree(PageStore& store, uint32_t tdef_page, uint32_t root_page, uint32_t usage_map,
                     IndexPageCache* cache)
    : store_(store),
      cache_(cache),
      tdef_page_(tdef_page),
      root_(root_page),
      usage_map_(usage_map) {}

IndexPage IndexTree::Load(uint32_t page) {
  if (page == 0 || page >= store_.page_count()) {
    ThrowDamaged("index of table " + std::to_string(tdef_page_) + ": page " + std::to_string(page) +
                 " is outside the file");
  }
  std::span<const uint8_t> bytes = store_.ReadPage(page);
  IndexPage parsed;
  bool kept = false;
  if (cache_ != nullptr) {
    if (IndexPageCache::Kept* found = cache_->Find(page); found != nullptr && found->valid) {
      IndexPageCache::Kept& cached = *found;
      cached.valid = false;
      const uint64_t stamp = store_.PageStamp(page);
      if (stamp != 0
              ? cached.stamp == stamp
              : std::equal(cached.bytes.begin(), cached.bytes.end(), bytes.begin(), bytes.end())) {
        parsed = std::move(cached.parsed);
        kept = true;
      }
    }
  }
  if (!kept) parsed = ParseIndexPage(bytes, page);
  if (tdef_page_ != 0 && parsed.tdef_page != tdef_page_) {
    ThrowDamaged("page " + std::to_string(page) + ": index page of table " +
                 std::to_string(parsed.tdef_page) + " inside an index of table " +
                 std::to_string(tdef_page_));
  }
  return parsed;
}

void IndexTree::Keep(uint32_t page, IndexPage&& parsed) {
  if (cache_ == nullptr) return;
  std::span<const uint8_t> bytes = store_.ReadPage(page);
  IndexPageCache::Kept* found = cache_->Find(page);
  if (found == nullptr) {
    if (cache_->kept_.size() >= IndexPageCache::kMaxPages) cache_->Clear();
    auto& slots = cache_->slots_;
    if (page >= slots.size()) slots.resize(std::max<size_t>(page + 1, 2 * slots.size()), 0);
    cache_->kept_.emplace_back();
    slots[page] = static_cast<uint32_t>(cache_->kept_.size());
    found = &cache_->kept_.back();
  }
  IndexPageCache::Kept& cached = *found;
  cached.stamp = store_.PageStamp(page);
  if (cached.stamp == 0) {
    cached.bytes.assign(bytes.begin(), bytes.end());
  } else {
    cached.bytes.clear();
  }
  cached.parsed = std::move(parsed);
  cached.valid = true;
}

void IndexTree::Store(uint32_t page, IndexPage&& parsed) {
  WriteIndexPage(parsed, store_.WritePage(page));
  Keep(page, std::move(parsed));
}

void IndexTree::KeepPath(std::vector<Step>& path) {
  for (Step& step : path) {
    if (step.page != 0) Keep(step.page, std::move(step.parsed));
  }
  path.clear();
}

void IndexTree::Descend(std::span<const uint8_t> key, uint32_t row_pointer,
                        std::vector<Step>& path) {
  path.clear();
  uint32_t page = root_;
  // The range the parent gives the page: its entries lie above `lower` and
  // at or below `upper` (nullptr: no limit). They point into the parsed
  // pages of the path, whose entries stay where they are while it grows.
  const IndexEntry* lower = nullptr;
  const IndexEntry* upper = nullptr;
  for (;;) {
    if (path.size() > depth_limit_) {
      ThrowDamaged("index of table " + std::to_string(tdef_page_) + ": tree deeper than " +
                   std::to_string(depth_limit_) + " levels (a loop?)");
    }
    Step step{page, Load(page), 0, false, false};
    const auto& entries = step.parsed.entries;
    if (!entries.empty() && ((lower != nullptr && CompareEntries(entries.front(), *lower) <= 0) ||
                             (upper != nullptr && CompareEntries(entries.back(), *upper) > 0))) {
      ThrowDamaged("page " + std::to_string(page) +
                   ": damaged index page: its entries lie outside the range its parent, page " +
                   std::to_string(path.back().page) + ", gives it");
    }
    if (step.parsed.leaf) {
      path.push_back(std::move(step));
      return;
    }
    size_t i = LowerBound(entries, key, row_pointer);
    uint32_t child;
    if (i < entries.size()) {
      step.slot = i;
      child = entries[i].child;
      if (i > 0) lower = &entries[i - 1];
      upper = &entries[i];
    } else if (step.parsed.tail != 0) {
      step.slot = entries.size();
      step.via_tail = true;
      child = step.parsed.tail;
      if (!entries.empty()) lower = &entries.back();
    } else if (!entries.empty()) {
      // A node without a tail lists its last child, whose last entry the
      // new one goes past; a writer appending there may not have updated
      // the node yet, so the child has no upper limit here.
      step.slot = entries.size() - 1;
      step.extends_last = true;
      child = entries.back().child;
      if (entries.size() > 1) lower = &entries[entries.size() - 2];
    } else {
      ThrowDamaged("page " + std::to_string(page) + ": damaged index page: node without children");
    }
    path.push_back(std::move(step));
    page = child;
  }
}

std::optional<IndexEntry> IndexTree::EntryBefore(const IndexPage& leaf, size_t pos,
                                                 std::span<const uint8_t> key,
                                                 uint32_t row_pointer) {
  if (pos > 0) return leaf.entries[pos - 1];
  uint32_t guard = store_.page_count();
  for (uint32_t p = leaf.prev; p != 0 && guard-- > 0;) {
    IndexPage other = Load(p);
    const uint32_t page = p;
    p = other.prev;
    if (other.entries.empty()) {
      Keep(page, std::move(other));
      continue;
    }
    IndexEntry last = other.entries.back();
    Keep(page, std::move(other));
    if (CompareEntries(last.key, last.row_pointer, key, row_pointer) >= 0) {
      ThrowDamaged("page " + std::to_string(page) +
                   ": damaged index page: its last entry does not lie below the entries of the "
                   "next leaf");
    }
    return last;
  }
  return std::nullopt;
}

std::optional<IndexEntry> IndexTree::EntryFrom(const IndexPage& leaf, size_t pos,
                                               std::span<const uint8_t> key, uint32_t row_pointer) {
  if (pos < leaf.entries.size()) return leaf.entries[pos];
  uint32_t guard = store_.page_count();
  for (uint32_t p = leaf.next; p != 0 && guard-- > 0;) {
    IndexPage other = Load(p);
    const uint32_t page = p;
    p = other.next;
    if (other.entries.empty()) {
      Keep(page, std::move(other));
      continue;
    }
    IndexEntry first = other.entries.front();
    Keep(page, std::move(other));
    if (CompareEntries(first.key, first.row_pointer, key, row_pointer) < 0) {
      ThrowDamaged("page " + std::to_string(page) +
                   ": damaged index page: its first entry does not lie above the entries of the "
                   "previous leaf");
    }
    return first;
  }
  return std::nullopt;
}

bool IndexTree::ContainsKey(std::span<const uint8_t> key) {
  std::optional<IndexEntry> at = EntriesBeside(key).second;
  return at && SameKey(*at, key);
}

std::pair<std::optional<IndexEntry>, std::optional<IndexEntry>> IndexTree::EntriesBeside(
    std::span<const uint8_t> key) {
  std::vector<Step> path;
  Descend(key, 0, path);
  const IndexPage& leaf = path.back().parsed;
  const size_t pos = LowerBound(leaf.entries, key, 0);
  auto beside = std::make_pair(EntryBefore(leaf, pos, key, 0), EntryFrom(leaf, pos, key, 0));
  KeepPath(path);
  return beside;
}

bool IndexTree::ContainsEntry(std::span<const uint8_t> key, uint32_t row_pointer) {
  std::vector<Step> path;
  Descend(key, row_pointer, path);
  const auto& entries = path.back().parsed.entries;
  const size_t pos = LowerBound(entries, key, row_pointer);
  const bool found =
      pos < entries.size() &&
      CompareEntries(entries[pos].key, entries[pos].row_pointer, key, row_pointer) == 0;
  KeepPath(path);
  return found;
}

bool IndexTree::Insert(std::span<const uint8_t> key, uint32_t row_pointer, bool refuse_duplicate) {
  CheckKeyLength(key.size());
  // The steps' room is kept for the next entry (KeepPath empties the path).
  std::vector<Step>& path = path_;
  path.clear();
  Descend(key, row_pointer, path);
  Step& leaf = path.back();
  auto& entries = leaf.parsed.entries;
  size_t pos = LowerBound(entries, key, row_pointer);
  if (pos < entries.size() &&
      CompareEntries(entries[pos].key, entries[pos].row_pointer, key, row_pointer) == 0) {
    ThrowDamaged("index of table " + std::to_string(tdef_page_) + " already has an entry for row " +
                 std::to_string(row_pointer >> 8) + ":" + std::to_string(row_pointer & 0xFF));
  }
  // The neighbours are on this leaf (nearly always) or on the leaves beside it.
  bool duplicate = false;
  if (pos > 0 && pos < entries.size()) {
    duplicate = SameKey(entries[pos - 1], key) || SameKey(entries[pos], key);
  } else {
    const std::optional<IndexEntry> before = EntryBefore(leaf.parsed, pos, key, row_pointer);
    const std::optional<IndexEntry> after = EntryFrom(leaf.parsed, pos, key, row_pointer);
    duplicate = (before && SameKey(*before, key)) || (after && SameKey(*after, key));
  }
  if (duplicate && refuse_duplicate) throw errors::DuplicateKey();

  OpenEntryAt(entries, pos);
  entries[pos].key.assign(key.begin(), key.end());
  entries[pos].row_pointer = row_pointer;
  entries[pos].child = 0;
  leaf.dirty = true;
  // Pages on the right edge of the tree: every step above went to the last child.
  auto right_edge = [&path](size_t k) {
    for (size_t j = 0; j < k; ++j) {
      if (!path[j].via_tail && !path[j].extends_last) return false;
    }
    return true;
  };
  leaf.appended = pos + 1 == entries.size() && right_edge(path.size() - 1);

  // A node that lists its last child (no tail) names that child's last entry,
  // which the new entry may have become.
  for (size_t k = path.size() - 1; k > 0 && path[k - 1].extends_last; --k) {
    IndexEntry& named = path[k - 1].parsed.entries[path[k - 1].slot];
    named.key.assign(key.begin(), key.end());
    named.row_pointer = row_pointer;
    path[k - 1].dirty = true;
  }

  // The common case: one leaf changes and keeps its shared prefix.
  if (path.size() == 1 || !path[path.size() - 2].dirty) {
    if (PatchLeafInsert(leaf.page, leaf.parsed, pos)) {
      leaf.page = 0;
      path.pop_back();
      KeepPath(path);
      return !duplicate;
    }
  }

  // Split what no longer fits, bottom up; each page is written before the
  // level above is handled, as splits above may change links below.
  for (size_t k = path.size(); k-- > 0;) {
    Step& step = path[k];
    if (!step.dirty) continue;
    const IndexPage& page = step.parsed;
    if (EncodedEntriesSize(page, DefaultPrefixLength(page)) > format::kIndexMaxEntryBytes) {
      if (k == 0) {
        // A root cut into many parts names them all and may itself be too
        // full; each round moves its entries a level down.
        do {
          SplitRoot(step);
        } while (EncodedEntriesSize(step.parsed, DefaultPrefixLength(step.parsed)) >
                 format::kIndexMaxEntryBytes);
      } else {
        // The split adds an entry to the parent, at its end when this page
        // was its last child.
        Step& parent = path[k - 1];
        parent.appended = (parent.via_tail || parent.extends_last) && right_edge(k - 1);
        SplitChild(parent, step);
      }
    }
    Store(step.page, std::move(step.parsed));
    step.page = 0;  // written and kept already
  }
  KeepPath(path);  // the pages that did not change
  return !duplicate;
}

bool IndexTree::PatchLeafInsert(uint32_t page, IndexPage& leaf, size_t pos) {
  std::span<const uint8_t> old = store_.ReadPage(page);
  const size_t prefix = le::Get16(&old[format::kIndexPrefixLength]);
  if (DefaultPrefixLength(leaf) != prefix) return false;
  const IndexEntry& e = leaf.entries[pos];
  if (prefix > e.key.size()) return false;
  // The entries before the new one are those the page holds (leaf was read
  // from it), so the bitmap gives their bytes: where they end, where the
  // last one ends. A new first entry goes right after the shared prefix,
  // which the old first entry gives up (its bytes equal the new entry's).
  EntryEnds ends(old);
  const size_t used = ends.Last();
  // A new last entry (keys arriving in order) goes where the old last one ends.
  const size_t start = pos == 0 ? prefix : pos + 1 == leaf.entries.size() ? used : ends.End(pos);
  if (used == 0 || start == 0) return false;
  const size_t added = e.StoredSize(true) - prefix;
  if (used + added > format::kIndexMaxEntryBytes) return false;

  // Only the bytes that change are written (PageStore::WriteBytes): the
  // entries from the new one on, the bitmap from its end on, the free space.
  std::span<uint8_t> moved =
      store_.WriteBytes(page, format::kIndexFirstEntry + start, used + added - start);
  std::memmove(moved.data() + added, moved.data(), used - start);
  std::memcpy(moved.data(), e.key.data() + prefix, e.key.size() - prefix);
  le::PutIndexRowPointer(moved.data() + e.key.size() - prefix, e.row_pointer);

  // Bits up to start stay; those of the moved entries and the new one
  // change. They and the free space before them are one range.
  const size_t end_byte = (used + added) / 8 + 1;
  uint8_t* header = store_
                        .WriteBytes(page, format::kIndexFreeSpace,
                                    format::kIndexBitmap + end_byte - format::kIndexFreeSpace)
                        .data() -
                    format::kIndexFreeSpace;
  ends.WriteInserted(start, added, used, header + format::kIndexBitmap + start / 8);
  const size_t free_space = format::kIndexMaxEntryBytes - (used + added);
  le::Put16(header + format::kIndexFreeSpace, static_cast<uint16_t>(free_space));
  Keep(page, std::move(leaf));
  return true;
}

void IndexTree::SplitChild(Step& parent, Step& child) {
  IndexPage& p = child.parsed;
  if (p.entries.size() < 2) throw errors::FieldTooSmall();  // CheckKeyLength prevents it
  p.tdef_page = tdef_page_;
  std::vector<IndexPage> parts = CutOff(p, SplitPoints(p, child.appended));
  std::vector<uint32_t> pages;
  for (size_t i = 0; i < parts.size(); ++i) pages.push_back(store_.AllocatePage(usage_map_));

  // The new pages go before the old one in the level's chain, in key order;
  // the parent names each by its last entry, before the entry that led to
  // the old page (or at its end when the old page is its tail).
  std::vector<IndexEntry> named;
  if (p.prev != 0) SetNextOf(p.prev, pages.front());
  for (size_t i = 0; i < parts.size(); ++i) {
    IndexPage& m = parts[i];
    named.push_back(IndexEntry{m.entries.back().key, m.entries.back().row_pointer, pages[i]});
    PromoteTail(m);
    m.prev = i == 0 ? p.prev : pages[i - 1];
    m.next = i + 1 < parts.size() ? pages[i + 1] : child.page;
  }
  p.prev = pages.back();
  if (!p.leaf) {
    for (size_t i = 0; i < parts.size(); ++i) {
      UnlinkChildren(parts[i], i + 1 < parts.size() ? parts[i + 1] : p);
    }
  }
  for (size_t i = 0; i < parts.size(); ++i) Store(pages[i], std::move(parts[i]));
  child.dirty = true;

  // Descend sets slot to the entry followed, or past the last entry for the tail.
  auto& pe = parent.parsed.entries;
  pe.insert(pe.begin() + static_cast<std::ptrdiff_t>(parent.slot),
            std::make_move_iterator(named.begin()), std::make_move_iterator(named.end()));
  PromoteTail(parent.parsed);
  parent.dirty = true;
}

void IndexTree::SplitRoot(Step& root) {
  IndexPage& r = root.parsed;
  if (r.entries.size() < 2) throw errors::FieldTooSmall();  // CheckKeyLength prevents it
  r.tdef_page = tdef_page_;
  std::vector<IndexPage> parts = CutOff(r, SplitPoints(r, root.appended));
  // The root's remaining entries (and its tail) make the last part.
  IndexPage last;
  last.leaf = r.leaf;
  last.tdef_page = tdef_page_;
  last.entries = std::move(r.entries);
  last.tail = r.tail;
  PromoteTail(last);
  parts.push_back(std::move(last));
  // The last part's page is taken first, as Access numbers them.
  std::vector<uint32_t> pages(parts.size());
  pages.back() = store_.AllocatePage(usage_map_);
  for (size_t i = 0; i + 1 < parts.size(); ++i) pages[i] = store_.AllocatePage(usage_map_);

  // The root keeps its page number (the table definition names it) and
  // becomes a node over the parts: an entry for each but the last, which is
  // its tail.
  std::vector<IndexEntry> named;
  for (size_t i = 0; i < parts.size(); ++i) {
    IndexPage& part = parts[i];
    if (i + 1 < parts.size()) {
      named.push_back(
          IndexEntry{part.entries.back().key, part.entries.back().row_pointer, pages[i]});
      PromoteTail(part);
    }
    part.prev = i == 0 ? 0 : pages[i - 1];
    part.next = i + 1 < parts.size() ? pages[i + 1] : 0;
  }
  if (!r.leaf) {
    for (size_t i = 0; i + 1 < parts.size(); ++i) UnlinkChildren(parts[i], parts[i + 1]);
  }
  for (size_t i = 0; i < parts.size(); ++i) Store(pages[i], std::move(parts[i]));

  r.leaf = false;
  r.entries = std::move(named);
  r.tail = pages.back();
  r.prev = r.next = 0;
  root.dirty = true;
}

// Node pages are chained only among children of the same parent, so the
// children of two different nodes are cut apart.
void IndexTree::UnlinkChildren(const IndexPage& left, const IndexPage& right) {
  const uint32_t left_child = LastChild(left);
  const uint32_t right_child = FirstChild(right);
  IndexPage l = Load(left_child);
  if (l.leaf) return;
  l.next = 0;
  Store(left_child, std::move(l));
  SetPrevOf(right_child, 0);
}

void IndexTree::SetPrevOf(uint32_t page, uint32_t prev) {
  IndexPage p = Load(page);
  p.prev = prev;
  Store(page, std::move(p));
}

void IndexTree::SetNextOf(uint32_t page, uint32_t next) {
  IndexPage p = Load(page);
  p.next = next;
  Store(page, std::move(p));
}

std::vector<IndexEntry> IndexTree::Entries() {
  uint32_t page = root_;
  IndexPage current = Load(page);
  for (uint32_t depth = 0; !current.leaf; ++depth) {
    if (depth > depth_limit_)
      ThrowDamaged("index tree at page " + std::to_string(root_) + " too deep (a loop?)");
    page = FirstChild(current);
    current = Load(page);
  }
  std::vector<IndexEntry> out;
  uint32_t guard = store_.page_count();
  for (;;) {
    for (IndexEntry& e : current.entries) out.push_back(std::move(e));
    if (current.next == 0) break;
    if (guard-- == 0)
      ThrowDamaged("index leaf chain from page " + std::to_string(root_) + " loops");
    page = current.next;
    current = Load(page);
    if (!current.leaf)
      ThrowDamaged("page " + std::to_string(page) + ": leaf chain reaches a node page");
  }
  return out;
}

// Node entries are upper bounds of their children and stay valid when an
// entry goes away, so only the leaf changes.
void IndexTree::Remove(std::span<const uint8_t> key, uint32_t row_pointer) {
  std::vector<Step> path;
  Descend(key, row_pointer, path);
  Step& leaf = path.back();
  auto& entries = leaf.parsed.entries;
  const size_t pos = LowerBound(entries, key, row_pointer);
  if (pos < entries.size() &&
      CompareEntries(entries[pos].key, entries[pos].row_pointer, key, row_pointer) == 0) {
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(pos));
    Store(leaf.page, std::move(leaf.parsed));
    leaf.page = 0;
  }
  KeepPath(path);  // the pages that did not change
}

}  // namespace jet::index
