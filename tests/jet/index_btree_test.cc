// Index B-tree inserts and index maintenance, on pages in memory: thousands of
// inserts with leaf, node and root splits, then a full check of the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "errors.h"
#include "format.h"
#include "index/btree.h"
#include "index/index.h"
#include "index_test_support.h"
#include "text/utf16.h"

namespace jet::index {
namespace {

using testing::MemoryPageStore;

constexpr uint32_t kTdefPage = 2;
constexpr uint32_t kRootPage = 3;
constexpr uint32_t kUsageMap = 0x0605;  // row 5 on page 6

// A store with pages 0-2 unused and an empty root leaf on page 3.
MemoryPageStore StoreWithEmptyIndex(std::vector<uint32_t> roots = {kRootPage}) {
  MemoryPageStore store;
  uint32_t pages = *std::max_element(roots.begin(), roots.end()) + 1;
  store.bytes_.assign(size_t{pages} * 4096, 0);
  for (uint32_t root : roots) {
    IndexPage empty;
    empty.tdef_page = kTdefPage;
    WriteIndexPage(empty, store.WritePage(root));
  }
  store.written.clear();
  return store;
}

struct TreeFacts {
  size_t depth = 0;
  size_t nodes = 0;
  size_t leaves = 0;
};

// Checks the whole tree below page: every page parses, belongs to the table,
// entries ascend, a node names each listed child by that child's last entry,
// only a node with several children has a tail, and the pages of a level are
// chained (leaves across the level, nodes within one parent). Returns the
// subtree's last entry.
IndexEntry CheckSubtree(MemoryPageStore& store, uint32_t page, size_t level, TreeFacts& facts,
                        std::map<size_t, std::vector<uint32_t>>& levels, std::set<uint32_t>& seen) {
  EXPECT_TRUE(seen.insert(page).second) << "page " << page << " reached twice";
  IndexPage p = ParseIndexPage(store.ReadPage(page), page);
  EXPECT_EQ(p.tdef_page, kTdefPage);
  EXPECT_EQ(p.prefix_length, DefaultPrefixLength(p));
  // Pages changed in place hold exactly what a full rewrite would give.
  std::vector<uint8_t> rewritten(4096);
  WriteIndexPage(p, rewritten);
  std::span<const uint8_t> stored = store.ReadPage(page);
  EXPECT_TRUE(std::equal(rewritten.begin(), rewritten.end(), stored.begin())) << "page " << page;
  levels[level].push_back(page);
  facts.depth = std::max(facts.depth, level + 1);
  if (p.leaf) {
    ++facts.leaves;
    EXPECT_EQ(p.tail, 0u);
    return p.entries.empty() ? IndexEntry{} : p.entries.back();
  }
  ++facts.nodes;
  EXPECT_FALSE(p.entries.empty()) << "node " << page;
  if (p.entries.size() > 1) {
    EXPECT_NE(p.tail, 0u) << "node " << page << " lists its last child";
  }
  std::vector<uint32_t> children;
  for (const IndexEntry& e : p.entries) {
    IndexEntry last = CheckSubtree(store, e.child, level + 1, facts, levels, seen);
    EXPECT_EQ(last.key, e.key) << "node " << page << " child " << e.child;
    EXPECT_EQ(last.row_pointer, e.row_pointer);
    children.push_back(e.child);
  }
  IndexEntry last = p.entries.back();
  if (p.tail != 0) {
    last = CheckSubtree(store, p.tail, level + 1, facts, levels, seen);
    children.push_back(p.tail);
  }
  // Node pages are chained among siblings only.
  IndexPage first_child = ParseIndexPage(store.ReadPage(children.front()), children.front());
  if (!first_child.leaf) {
    for (size_t i = 0; i < children.size(); ++i) {
      IndexPage c = ParseIndexPage(store.ReadPage(children[i]), children[i]);
      EXPECT_EQ(c.prev, i == 0 ? 0 : children[i - 1]);
      EXPECT_EQ(c.next, i + 1 == children.size() ? 0 : children[i + 1]);
    }
  }
  return last;
}

TreeFacts CheckTree(MemoryPageStore& store, uint32_t root) {
  TreeFacts facts;
  std::map<size_t, std::vector<uint32_t>> levels;
  std::set<uint32_t> seen;
  CheckSubtree(store, root, 0, facts, levels, seen);
  // Leaves: one chain in key order across the whole level.
  const auto& leaves = levels[facts.depth - 1];
  for (size_t i = 0; i < leaves.size(); ++i) {
    IndexPage p = ParseIndexPage(store.ReadPage(leaves[i]), leaves[i]);
    EXPECT_EQ(p.prev, i == 0 ? 0 : leaves[i - 1]) << "leaf " << leaves[i];
    EXPECT_EQ(p.next, i + 1 == leaves.size() ? 0 : leaves[i + 1]) << "leaf " << leaves[i];
  }
  return facts;
}

// "k" followed by the number.
std::string Numbered(int i) {
  std::string text = "k";
  text += std::to_string(i);
  return text;
}

std::vector<uint8_t> TextKey(const std::string& text) {
  std::vector<uint8_t> key{kAscendingValue};
  AppendTextKey(key, text::Utf8ToUtf16(text), true);
  return key;
}

TEST(IndexTree, ThousandsOfRandomInsertsKeepTheTreeSound) {
  MemoryPageStore store = StoreWithEmptyIndex();
  IndexTree tree(store, kTdefPage, kRootPage, kUsageMap);
  std::mt19937 rng(12345);
  std::multimap<std::vector<uint8_t>, uint32_t, testing::KeyLess> expected;
  std::set<std::vector<uint8_t>, testing::KeyLess> distinct;
  size_t new_keys = 0;
  for (uint32_t i = 0; i < 6000; ++i) {
    // Long keys (up to ~120 bytes) make nodes split too; some keys repeat.
    std::string text = "GC" + std::to_string(rng() % 4000) + std::string(rng() % 100, 'x');
    std::vector<uint8_t> key = TextKey(text);
    uint32_t row_pointer = ((100 + i / 50) << 8) | (i % 50);
    bool is_new = tree.Insert(key, row_pointer, false);
    EXPECT_EQ(is_new, distinct.insert(key).second);
    new_keys += is_new;
    expected.emplace(key, row_pointer);
  }
  EXPECT_EQ(new_keys, distinct.size());

  std::vector<IndexEntry> entries = tree.Entries();
  ASSERT_EQ(entries.size(), expected.size());
  std::vector<std::pair<std::vector<uint8_t>, uint32_t>> want(expected.begin(), expected.end());
  std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
    return CompareEntries(a.first, a.second, b.first, b.second) < 0;
  });
  for (size_t i = 0; i < entries.size(); ++i) {
    ASSERT_EQ(entries[i].key, want[i].first) << i;
    ASSERT_EQ(entries[i].row_pointer, want[i].second) << i;
  }
  TreeFacts facts = CheckTree(store, kRootPage);
  EXPECT_GE(facts.depth, 3u) << "node pages were never split";
  // Every page the tree took is in its usage map, and nothing else was allocated.
  EXPECT_EQ(store.allocations.size(), facts.nodes + facts.leaves - 1);
  for (const auto& [page, map] : store.allocations) EXPECT_EQ(map, kUsageMap) << page;
}

TEST(IndexTree, AscendingAndDescendingRunsSplitCleanly) {
  for (bool ascending : {true, false}) {
    MemoryPageStore store = StoreWithEmptyIndex();
    IndexTree tree(store, kTdefPage, kRootPage, kUsageMap);
    for (int32_t i = 0; i < 20000; ++i) {
      std::vector<uint8_t> key;
      AppendColumnKey(key, KeyColumn{0x04, true, 0}, int64_t{ascending ? i : -i});
      tree.Insert(key, (uint32_t(i / 100 + 10) << 8) | uint32_t(i % 100), true);
    }
    EXPECT_EQ(tree.Entries().size(), 20000u);
    TreeFacts facts = CheckTree(store, kRootPage);
    EXPECT_GE(facts.depth, 2u);
  }
}

// Entry bytes of every page, level by level from the root, each level in
// key order.
std::vector<std::vector<size_t>> EntryBytesByLevel(MemoryPageStore& store, uint32_t root) {
  std::vector<std::vector<size_t>> levels;
  std::vector<uint32_t> level = {root};
  while (!level.empty()) {
    std::vector<size_t> sizes;
    std::vector<uint32_t> below;
    for (uint32_t page : level) {
      IndexPage p = ParseIndexPage(store.ReadPage(page), page);
      sizes.push_back(EncodedEntriesSize(p, DefaultPrefixLength(p)));
      if (p.leaf) continue;
      for (const IndexEntry& e : p.entries) below.push_back(e.child);
      if (p.tail != 0) below.push_back(p.tail);
    }
    levels.push_back(std::move(sizes));
    level = std::move(below);
  }
  return levels;
}

// Keys that arrive in ascending order (waypoint codes of a list, AutoNumber
// keys) fill every page but the last of each level, leaves and nodes alike,
// as Access fills them; a page split in the middle of a level splits in half.
TEST(IndexTree, AscendingKeysFillLeafAndNodePages) {
  MemoryPageStore store = StoreWithEmptyIndex();
  IndexTree tree(store, kTdefPage, kRootPage, kUsageMap);
  const size_t kRows = 20000;
  for (uint32_t i = 0; i < kRows; ++i) {
    // About 45 bytes per key, as a waypoint name makes.
    const std::string text =
        "GC" + std::to_string(100000 + i) + " " + std::string(30, static_cast<char>('A' + i % 26));
    tree.Insert(TextKey(text), ((100 + i / 50) << 8) | (i % 50), true);
  }
  TreeFacts facts = CheckTree(store, kRootPage);
  std::vector<std::vector<size_t>> levels = EntryBytesByLevel(store, kRootPage);
  ASSERT_EQ(levels.size(), facts.depth);
  ASSERT_EQ(levels.size(), 3u);
  for (size_t l = 1; l < levels.size(); ++l) {
    for (size_t i = 0; i + 1 < levels[l].size(); ++i) {
      // Full: the next key (about 50 bytes with its row pointer) would not fit.
      EXPECT_GT(levels[l][i], format::kIndexMaxEntryBytes - 100) << "level " << l << " page " << i;
    }
  }
  // 20,000 entries of about 45 bytes on full leaves: about 250 leaves under a
  // handful of nodes.
  EXPECT_LT(levels.back().size(), 270u);
  EXPECT_LE(levels[1].size(), 5u);
}

TEST(IndexTree, DuplicateInUniqueIndexChangesNothing) {
  MemoryPageStore store = StoreWithEmptyIndex();
  IndexTree tree(store, kTdefPage, kRootPage, kUsageMap);
  for (int i = 0; i < 3000; ++i)
    tree.Insert(TextKey("key " + std::to_string(i)), (50u + i) << 8, true);
  std::vector<uint8_t> before = store.bytes_;
  store.written.clear();
  for (int i : {0, 1499, 2999}) {
    try {
      tree.Insert(TextKey("KEY " + std::to_string(i)), 7u << 8, true);  // case does not count
      ADD_FAILURE() << "duplicate accepted";
    } catch (const JetError& e) {
      EXPECT_EQ(e.description(), errors::DuplicateKey().description());
      EXPECT_EQ(e.hresult(), kEFail);
      EXPECT_EQ(e.source(), "Microsoft JET Database Engine");
    }
  }
  EXPECT_TRUE(store.written.empty());
  EXPECT_EQ(store.bytes_, before);
  EXPECT_TRUE(tree.ContainsKey(TextKey("key 1499")));
  EXPECT_FALSE(tree.ContainsKey(TextKey("key 3000")));
}

TEST(IndexTree, DamagedTreeGivesAnError) {
  MemoryPageStore store = StoreWithEmptyIndex();
  IndexTree tree(store, kTdefPage, kRootPage, kUsageMap);
  for (int i = 0; i < 2000; ++i) tree.Insert(TextKey(Numbered(i)), (50u + i) << 8, false);
  // Point the root at itself: the descent must stop with an error.
  IndexPage root = ParseIndexPage(store.ReadPage(kRootPage), kRootPage);
  ASSERT_FALSE(root.leaf);
  root.tail = kRootPage;
  for (auto& e : root.entries) e.child = kRootPage;
  WriteIndexPage(root, store.WritePage(kRootPage));
  EXPECT_THROW(tree.Insert(TextKey("zzz"), 9u << 8, false), JetError);
  IndexTree outside(store, kTdefPage, 999, kUsageMap);
  EXPECT_THROW(outside.Insert(TextKey("a"), 9u << 8, false), JetError);
}

TEST(IndexTree, WrongFreeSpaceFieldIsNotTrusted) {
  MemoryPageStore store = StoreWithEmptyIndex();
  IndexTree tree(store, kTdefPage, kRootPage, kUsageMap);
  for (int i = 0; i < 20; ++i) tree.Insert(TextKey(Numbered(i)), (50u + i) << 8, false);
  for (uint16_t bogus : {0xFFFF, 0x0000}) {
    std::span<uint8_t> root = store.WritePage(kRootPage);
    root[2] = static_cast<uint8_t>(bogus);
    root[3] = static_cast<uint8_t>(bogus >> 8);
    tree.Insert(TextKey("k5a" + std::to_string(bogus)), 9u << 8, false);
    CheckTree(store, kRootPage);  // the rewritten field is right again
  }
  EXPECT_EQ(tree.Entries().size(), 22u);
}

// A table with a primary key on ID (Long), a unique index on Code (Text) and
// an "ignore nulls" index on Note (Text).
TableDef SampleTable() {
  TableDef def;
  def.tdef_page = kTdefPage;
  auto column = [](uint16_t number, uint8_t type, const char* name) {
    ColumnDef c;
    c.number = number;
    c.type = type;
    c.name = name;
    c.sort_order = type == format::kText ? 0x0409 : 0;
    return c;
  };
  def.columns = {column(0, format::kLong, "ID"), column(1, format::kText, "Code"),
                 column(2, format::kText, "Note")};
  auto real = [](uint32_t number, uint16_t col, uint8_t flags, uint32_t root) {
    RealIndex r;
    r.number = number;
    r.columns = {IndexColumn{col, true}};
    r.flags = flags;
    r.root_page = root;
    r.usage_map = 0x0600 | number;
    return r;
  };
  def.real_indexes = {real(0, 0, 0x89, 3), real(1, 1, 0x81, 4), real(2, 2, 0x82, 5)};
  LogicalIndex pk;
  pk.real_index = 0;
  pk.type = format::kLogicalPrimaryKey;
  def.logical_indexes = {pk};
  return def;
}

std::vector<Value> Row(int64_t id, std::optional<std::string> code,
                       std::optional<std::string> note) {
  return {id, code ? Value(*code) : Value(), note ? Value(*note) : Value()};
}

// The rows a test added, by row pointer: the maintainer holds the entries
// beside a unique key against them.
struct Rows {
  std::map<uint32_t, std::vector<Value>> by_pointer;
  IndexMaintainer::RowReader Reader() {
    return [this](uint32_t pointer) { return by_pointer.at(pointer); };
  }
  void Add(IndexMaintainer& indexes, std::vector<Value> row, uint32_t pointer) {
    indexes.AddRow(row, pointer);
    by_pointer[pointer] = std::move(row);
  }
};

TEST(IndexMaintainer, AddsEntriesAndCountsNewKeys) {
  MemoryPageStore store = StoreWithEmptyIndex({3, 4, 5});
  TableDef def = SampleTable();
  Rows rows;
  IndexMaintainer indexes(store, def, nullptr, rows.Reader());
  rows.Add(indexes, Row(1, "A", "x"), 0x1000);
  rows.Add(indexes, Row(2, std::nullopt, std::nullopt), 0x1001);
  rows.Add(indexes, Row(3, std::nullopt, "x"), 0x1002);  // unique Code may be NULL again
  EXPECT_EQ(def.real_indexes[0].unique_count, 3u);
  EXPECT_EQ(def.real_indexes[1].unique_count, 2u);  // "A", NULL
  EXPECT_EQ(def.real_indexes[2].unique_count, 1u);  // "x"; NULL rows take no entry
  EXPECT_EQ(IndexTree(store, kTdefPage, 4, 0).Entries().size(), 3u);
  EXPECT_EQ(IndexTree(store, kTdefPage, 5, 0).Entries().size(), 2u);
  EXPECT_TRUE(indexes.KeyFor(2, Row(9, std::nullopt, std::nullopt)).empty());
}

TEST(IndexMaintainer, RefusedRowChangesNoIndex) {
  struct Refusal {
    const char* name;
    std::vector<Value> row;
    std::string message;
  };
  const Refusal cases[] = {
      {"duplicate primary key", Row(1, "B", "y"), errors::DuplicateKey().description()},
      {"duplicate unique text, other case", Row(5, "a", "y"), errors::DuplicateKey().description()},
      {"NULL primary key",
       {Value(), Value(std::string("C")), Value()},
       errors::NullInIndex().description()},
  };
  for (const Refusal& c : cases) {
    MemoryPageStore store = StoreWithEmptyIndex({3, 4, 5});
    TableDef def = SampleTable();
    Rows rows;
    IndexMaintainer indexes(store, def, nullptr, rows.Reader());
    rows.Add(indexes, Row(1, "A", "x"), 0x1000);
    std::vector<uint8_t> before = store.bytes_;
    store.written.clear();
    try {
      indexes.AddRow(c.row, 0x1001);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const JetError& e) {
      EXPECT_EQ(e.description(), c.message) << c.name;
      EXPECT_EQ(e.hresult(), kEFail);
    }
    EXPECT_TRUE(store.written.empty()) << c.name;
    EXPECT_EQ(store.bytes_, before) << c.name;
    EXPECT_EQ(def.real_indexes[0].unique_count, 1u);
  }
}

// Whether a key is new in a unique index rests on the entries beside it: an
// entry that no longer holds its row's key (damaged bytes that kept the page
// in order) is damage, not a free place for a duplicate.
TEST(IndexMaintainer, EntryBesideAUniqueKeyMustHoldItsRowsKey) {
  MemoryPageStore store = StoreWithEmptyIndex({3, 4, 5});
  TableDef def = SampleTable();
  Rows rows;
  IndexMaintainer indexes(store, def, nullptr, rows.Reader());
  for (int i = 0; i < 5; ++i) {
    rows.Add(indexes, Row(int64_t{10} * i, "K" + std::to_string(i), "x"), 0x1000u + uint32_t(i));
  }
  EXPECT_NO_THROW(indexes.CheckRow(Row(25, "K2a", "y")));
  // The row behind the entry for "K3" now says "K9": the entry beside "K2a"
  // (and beside ID 25) does not hold its row's key.
  rows.by_pointer[0x1003] = Row(30, "K9", "x");
  std::vector<uint8_t> before = store.bytes_;
  try {
    indexes.CheckRow(Row(25, "K2a", "y"));
    ADD_FAILURE() << "accepted";
  } catch (const DamagedFile& e) {
    EXPECT_EQ(e.detail(), "index 1: the entry for row 3 of page 16 does not hold the row's key");
  }
  EXPECT_EQ(store.bytes_, before);
}

TEST(IndexMaintainer, OverlongKeyIsRefusedBeforeAnyChange) {
  MemoryPageStore store = StoreWithEmptyIndex({3, 4, 5});
  TableDef def = SampleTable();
  def.real_indexes[1].columns = {IndexColumn{1, true}, IndexColumn{2, true}};
  IndexMaintainer indexes(store, def);
  // 255 hyphens: each is an unprintable character worth 4 key bytes. One
  // such text fits; two in one key do not.
  EXPECT_NO_THROW(indexes.CheckRow(Row(1, std::string(255, '-'), "x")));
  EXPECT_THROW(indexes.CheckRow(Row(1, std::string(255, '-'), std::string(255, '-'))), JetError);
  EXPECT_TRUE(store.written.empty());
}

TEST(IndexMaintainer, UnwritableSortOrderIsRefused) {
  MemoryPageStore store = StoreWithEmptyIndex({3, 4, 5});
  TableDef def = SampleTable();
  def.columns[1].sort_order = 0x0419;  // not the General order
  IndexMaintainer indexes(store, def);
  EXPECT_THROW(indexes.CheckRow(Row(1, "A", "x")), JetError);
}

// Keys of several hundred bytes in random order, mixed scripts as a list of
// place names has them: the tree grows four levels deep, so node pages split
// below node pages, some of them reached through their tail. Every level
// stays in order at every step.
TEST(IndexTree, LongKeysInRandomOrderKeepEveryLevelInOrder) {
  MemoryPageStore store = StoreWithEmptyIndex();
  IndexTree tree(store, kTdefPage, kRootPage, kUsageMap);
  const std::vector<std::string> words = {"Zürich", "Straße", "Москва", "Ελλάδα", "Łódź",
                                          "Ærø",    "déjà",   "año",    "Čapek",  "smørrebrød"};
  std::mt19937 rng(334);
  size_t depth = 0;
  for (uint32_t i = 0; i < 1500; ++i) {
    std::string text;
    while (text.size() < 150 + rng() % 100) text += words[rng() % words.size()] + " ";
    text += std::to_string(i);
    tree.Insert(TextKey(text), ((100 + i / 50) << 8) | (i % 50), true);
    if (i % 50 == 49) depth = CheckTree(store, kRootPage).depth;
    if (::testing::Test::HasFailure()) FAIL() << "after insert " << i;
  }
  EXPECT_GE(depth, 4u);
  EXPECT_EQ(tree.Entries().size(), 1500u);
}

// Keys sharing a long prefix fill a leaf with a few bytes each. A key before
// or after them all ends that prefix: the leaf's entries then take far more
// than a page, and they must go to pages that hold them.
TEST(IndexTree, KeyEndingALongSharedPrefixIsStored) {
  for (const std::string& last : {std::string("a"), std::string("zzz")}) {
    for (int rows : {50, 200, 1000}) {
      MemoryPageStore store = StoreWithEmptyIndex();
      IndexTree tree(store, kTdefPage, kRootPage, kUsageMap);
      for (int i = 1; i <= rows; ++i) {
        tree.Insert(TextKey("http://www.geocaching.com/seek/cache_details.aspx?wp=GC" +
                            std::to_string(i) + "&Submit6=Find"),
                    (100u + uint32_t(i)) << 8, false);
      }
      std::vector<uint8_t> null_key{kAscendingNull};
      tree.Insert(TextKey(last), 7u << 8, true);
      tree.Insert(null_key, 8u << 8, true);
      CheckTree(store, kRootPage);
      EXPECT_EQ(tree.Entries().size(), size_t(rows) + 2) << last << " after " << rows;
    }
  }
}

// Where a page that no longer fits is cut, on leaves of made-up keys.
TEST(IndexTree, SplitPointsCutIntoPartsThatFit) {
  // n keys of `bytes` bytes: `shared` bytes alike, then the entry's number.
  auto keys = [](size_t n, size_t bytes, size_t shared, uint8_t first) {
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < n; ++i) {
      std::vector<uint8_t> key(bytes, 0x40);
      std::fill(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(shared), 0x50);
      if (shared == 0) key[0] = static_cast<uint8_t>(first + i);
      key[bytes - 2] = static_cast<uint8_t>(i >> 8);
      key[bytes - 1] = static_cast<uint8_t>(i);
      out.push_back(key);
    }
    return out;
  };
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> keys;
    bool appended;
    std::vector<size_t> cuts;
  };
  std::vector<Case> cases = {
      {"in half", keys(9, 400, 0, 1), false, {5}},
      {"appended at the end of the level", keys(9, 400, 0, 1), true, {8}},
      // A new first key shares nothing with 200 keys that share 1,000 bytes:
      // a cut in the middle leaves 100 uncompressed keys on the left.
      {"new first key ends a long prefix", {}, false, {3}},
      {"no two pages hold them", keys(11, 1100, 0, 1), false, {3, 6, 9}},
  };
  cases[2].keys = keys(1, 1000, 0, 1);
  for (auto& k : keys(200, 1004, 1000, 0)) cases[2].keys.push_back(k);
  for (const Case& c : cases) {
    IndexPage page;
    for (size_t i = 0; i < c.keys.size(); ++i)
      page.entries.push_back({c.keys[i], uint32_t(i + 1) << 8, 0});
    ASSERT_GT(EncodedEntriesSize(page, DefaultPrefixLength(page)), format::kIndexMaxEntryBytes);
    const std::vector<size_t> cuts = SplitPoints(page, c.appended);
    EXPECT_EQ(cuts, c.cuts) << c.name;
    size_t begin = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
      IndexPage part;
      size_t end = i < cuts.size() ? cuts[i] : page.entries.size();
      part.entries.assign(page.entries.begin() + std::ptrdiff_t(begin),
                          page.entries.begin() + std::ptrdiff_t(end));
      EXPECT_LE(EncodedEntriesSize(part, DefaultPrefixLength(part)), format::kIndexMaxEntryBytes)
          << c.name << " part " << i;
      begin = end;
    }
  }
}

// Inserting into a real Access index (a two-level descending Long index)
// keeps it sound.
TEST(IndexTree, InsertsIntoAnAccessMadeTree) {
  auto dir = testing::FixturesDir();
  if (!dir) TRAVOXA_SHARED_MISSING("fixtures folder " << TRAVOXA_FIXTURES_DIR << " is absent");
  MemoryPageStore store(testing::ReadFile(*dir + "/mdb/jackcess_compIndexTestV2000.mdb"));
  IndexTree tree(store, 0, 29, 0);
  size_t before = tree.Entries().size();
  for (int32_t i = 0; i < 3000; ++i) {
    std::vector<uint8_t> key;
    AppendColumnKey(key, KeyColumn{0x04, false, 0}, int64_t{i * 7 % 5000});
    tree.Insert(key, (uint32_t(200 + i / 100) << 8) | uint32_t(i % 100), false);
  }
  std::vector<IndexEntry> entries = tree.Entries();
  EXPECT_EQ(entries.size(), before + 3000);
  for (size_t i = 1; i < entries.size(); ++i)
    ASSERT_LT(CompareEntries(entries[i - 1], entries[i]), 0);
}

}  // namespace
}  // namespace jet::index
