#include "btree.h"

#include <algorithm>
#include <string>
#include <utility>

#include "index_errors.h"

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

// Number of leading entries that go to the left half: about half the bytes,
// at least one entry on each side.
size_t SplitPoint(const IndexPage& page) {
  size_t total = 0;
  for (const IndexEntry& e : page.entries) total += e.StoredSize(page.leaf);
  size_t acc = 0, h = 0;
  while (h < page.entries.size() && acc < total / 2) acc += page.entries[h++].StoredSize(page.leaf);
  return std::clamp<size_t>(h, 1, page.entries.size() - 1);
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

}  // namespace

IndexTree::IndexTree(PageStore& store, uint32_t tdef_page, uint32_t root_page, uint32_t usage_map)
    : store_(store), tdef_page_(tdef_page), root_(root_page), usage_map_(usage_map) {}

IndexPage IndexTree::Load(uint32_t page) {
  if (page == 0 || page >= store_.page_count()) {
    ThrowIndexError("index of table " + std::to_string(tdef_page_) + ": page " +
                    std::to_string(page) + " is outside the file");
  }
  return ParseIndexPage(store_.ReadPage(page), page);
}

void IndexTree::Store(uint32_t page, const IndexPage& parsed) {
  WriteIndexPage(parsed, store_.WritePage(page));
}

void IndexTree::Descend(std::span<const uint8_t> key, uint32_t row_pointer,
                        std::vector<Step>& path) {
  path.clear();
  uint32_t page = root_;
  for (;;) {
    if (path.size() > depth_limit_) {
      ThrowIndexError("index of table " + std::to_string(tdef_page_) + ": tree deeper than " +
                      std::to_string(depth_limit_) + " levels (a loop?)");
    }
    Step step{page, Load(page), 0, false, false};
    if (step.parsed.leaf) {
      path.push_back(std::move(step));
      return;
    }
    const auto& entries = step.parsed.entries;
    size_t i = LowerBound(entries, key, row_pointer);
    uint32_t child;
    if (i < entries.size()) {
      step.slot = i;
      child = entries[i].child;
    } else if (step.parsed.tail != 0) {
      step.slot = entries.size();
      step.via_tail = true;
      child = step.parsed.tail;
    } else if (!entries.empty()) {
      step.slot = entries.size() - 1;
      step.extends_last = true;
      child = entries.back().child;
    } else {
      ThrowIndexError("page " + std::to_string(page) +
                      ": damaged index page: node without children");
    }
    path.push_back(std::move(step));
    page = child;
  }
}

bool IndexTree::NeighbourHasKey(const IndexPage& leaf, size_t pos, std::span<const uint8_t> key) {
  const auto& entries = leaf.entries;
  uint32_t guard = store_.page_count();
  if (pos > 0) {
    if (SameKey(entries[pos - 1], key)) return true;
  } else {
    for (uint32_t p = leaf.prev; p != 0 && guard-- > 0;) {
      IndexPage other = Load(p);
      if (!other.entries.empty()) {
        if (SameKey(other.entries.back(), key)) return true;
        break;
      }
      p = other.prev;
    }
  }
  if (pos < entries.size()) return SameKey(entries[pos], key);
  for (uint32_t p = leaf.next; p != 0 && guard-- > 0;) {
    IndexPage other = Load(p);
    if (!other.entries.empty()) return SameKey(other.entries.front(), key);
    p = other.next;
  }
  return false;
}

bool IndexTree::ContainsKey(std::span<const uint8_t> key) {
  std::vector<Step> path;
  Descend(key, 0, path);
  const IndexPage& leaf = path.back().parsed;
  size_t pos = LowerBound(leaf.entries, key, 0);
  if (pos < leaf.entries.size()) return SameKey(leaf.entries[pos], key);
  uint32_t guard = store_.page_count();
  for (uint32_t p = leaf.next; p != 0 && guard-- > 0;) {
    IndexPage other = Load(p);
    if (!other.entries.empty()) return SameKey(other.entries.front(), key);
    p = other.next;
  }
  return false;
}

bool IndexTree::Insert(std::span<const uint8_t> key, uint32_t row_pointer, bool refuse_duplicate) {
  std::vector<Step> path;
  Descend(key, row_pointer, path);
  Step& leaf = path.back();
  auto& entries = leaf.parsed.entries;
  size_t pos = LowerBound(entries, key, row_pointer);
  if (pos < entries.size() &&
      CompareEntries(entries[pos].key, entries[pos].row_pointer, key, row_pointer) == 0) {
    ThrowIndexError("index of table " + std::to_string(tdef_page_) +
                    " already has an entry for row " + std::to_string(row_pointer >> 8) + ":" +
                    std::to_string(row_pointer & 0xFF));
  }
  const bool duplicate = NeighbourHasKey(leaf.parsed, pos, key);
  if (duplicate && refuse_duplicate) throw JetError(kDuplicateKeyMessage, kJetEngineError);

  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(pos),
                 IndexEntry{std::vector<uint8_t>(key.begin(), key.end()), row_pointer, 0});
  leaf.dirty = true;

  // A node that lists its last child (no tail) names that child's last entry,
  // which the new entry may have become.
  for (size_t k = path.size() - 1; k > 0 && path[k - 1].extends_last; --k) {
    IndexEntry& named = path[k - 1].parsed.entries[path[k - 1].slot];
    named.key.assign(key.begin(), key.end());
    named.row_pointer = row_pointer;
    path[k - 1].dirty = true;
  }

  // Split what no longer fits, bottom up; each page is written before the
  // level above is handled, as splits above may change links below.
  for (size_t k = path.size(); k-- > 0;) {
    Step& step = path[k];
    if (!step.dirty) continue;
    const IndexPage& page = step.parsed;
    if (EncodedEntriesSize(page, DefaultPrefixLength(page)) > kMaxIndexEntryBytes) {
      if (k == 0) {
        SplitRoot(step);
      } else {
        SplitChild(path[k - 1], step);
      }
    }
    Store(step.page, step.parsed);
  }
  return !duplicate;
}

void IndexTree::SplitChild(Step& parent, Step& child) {
  IndexPage& p = child.parsed;
  if (p.entries.size() < 2) ThrowIndexError("index entry too large for an index page");
  const size_t h = SplitPoint(p);
  const uint32_t m_page = store_.AllocatePage(usage_map_);

  IndexPage m;
  m.leaf = p.leaf;
  m.tdef_page = tdef_page_;
  m.entries.assign(std::make_move_iterator(p.entries.begin()),
                   std::make_move_iterator(p.entries.begin() + static_cast<std::ptrdiff_t>(h)));
  p.entries.erase(p.entries.begin(), p.entries.begin() + static_cast<std::ptrdiff_t>(h));
  IndexEntry named{m.entries.back().key, m.entries.back().row_pointer, m_page};
  PromoteTail(m);

  // The new page goes before the old one in the level's chain.
  m.prev = p.prev;
  m.next = child.page;
  if (p.prev != 0) SetNextOf(p.prev, m_page);
  p.prev = m_page;
  if (!m.leaf) UnlinkChildren(m, p);
  Store(m_page, m);
  child.dirty = true;

  auto& pe = parent.parsed.entries;
  size_t at = child.via_tail ? pe.size() : parent.slot;
  pe.insert(pe.begin() + static_cast<std::ptrdiff_t>(at), std::move(named));
  PromoteTail(parent.parsed);
  parent.dirty = true;
}

void IndexTree::SplitRoot(Step& root) {
  IndexPage& r = root.parsed;
  if (r.entries.size() < 2) ThrowIndexError("index entry too large for an index page");
  const size_t h = SplitPoint(r);
  const uint32_t b_page = store_.AllocatePage(usage_map_);
  const uint32_t a_page = store_.AllocatePage(usage_map_);

  IndexPage a, b;
  a.leaf = b.leaf = r.leaf;
  a.tdef_page = b.tdef_page = tdef_page_;
  a.entries.assign(std::make_move_iterator(r.entries.begin()),
                   std::make_move_iterator(r.entries.begin() + static_cast<std::ptrdiff_t>(h)));
  b.entries.assign(std::make_move_iterator(r.entries.begin() + static_cast<std::ptrdiff_t>(h)),
                   std::make_move_iterator(r.entries.end()));
  b.tail = r.tail;
  IndexEntry named{a.entries.back().key, a.entries.back().row_pointer, a_page};
  PromoteTail(a);
  a.next = b_page;
  b.prev = a_page;
  if (!r.leaf) UnlinkChildren(a, b);
  Store(a_page, a);
  Store(b_page, b);

  // The root keeps its page number (the table definition names it) and
  // becomes a node over the two halves.
  r.leaf = false;
  r.entries.clear();
  r.entries.push_back(std::move(named));
  r.tail = b_page;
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
  Store(left_child, l);
  SetPrevOf(right_child, 0);
}

void IndexTree::SetPrevOf(uint32_t page, uint32_t prev) {
  IndexPage p = Load(page);
  p.prev = prev;
  Store(page, p);
}

void IndexTree::SetNextOf(uint32_t page, uint32_t next) {
  IndexPage p = Load(page);
  p.next = next;
  Store(page, p);
}

std::vector<IndexEntry> IndexTree::Entries() {
  uint32_t page = root_;
  IndexPage current = Load(page);
  for (uint32_t depth = 0; !current.leaf; ++depth) {
    if (depth > depth_limit_) ThrowIndexError("index tree too deep (a loop?)");
    page = FirstChild(current);
    current = Load(page);
  }
  std::vector<IndexEntry> out;
  uint32_t guard = store_.page_count();
  for (;;) {
    for (IndexEntry& e : current.entries) out.push_back(std::move(e));
    if (current.next == 0) break;
    if (guard-- == 0) ThrowIndexError("index leaf chain loops");
    page = current.next;
    current = Load(page);
    if (!current.leaf)
      ThrowIndexError("page " + std::to_string(page) + ": leaf chain reaches a node page");
  }
  return out;
}

}  // namespace jet::index
