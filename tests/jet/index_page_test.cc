// Index pages: every index page of the Access fixtures parses and is written
// back byte for byte; damaged pages are refused with a clear error.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "index/index_page.h"
#include "index_test_support.h"
#include "jet/database.h"

namespace jet::index {
namespace {

// Keys inside the entry and on the heap, copied, moved and assigned over
// each other, keep their bytes.
TEST(IndexPage, KeyBytesInsideAndOnTheHeap) {
  const auto bytes = [](size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
  };
  const size_t sizes[] = {0, 1, KeyBytes::kInline, KeyBytes::kInline + 1, kMaxIndexKeyBytes};
  for (size_t a : sizes) {
    for (size_t b : sizes) {
      SCOPED_TRACE(std::to_string(a) + " then " + std::to_string(b));
      const std::vector<uint8_t> va = bytes(a, 1), vb = bytes(b, 2);
      KeyBytes k(va);
      EXPECT_EQ(std::vector<uint8_t>(k), va);
      KeyBytes copy = k;
      k.assign(vb.begin(), vb.end());  // over its own bytes, longer or shorter
      EXPECT_EQ(std::vector<uint8_t>(k), vb);
      EXPECT_EQ(std::vector<uint8_t>(copy), va);
      KeyBytes moved = std::move(k);
      EXPECT_EQ(std::vector<uint8_t>(moved), vb);
      moved = copy;
      EXPECT_EQ(std::vector<uint8_t>(moved), va);
      copy = KeyBytes(vb);
      EXPECT_EQ(std::vector<uint8_t>(copy), vb);
      EXPECT_EQ(moved == copy, va == vb);
    }
  }
}

// Room for a new entry at each place of entries whose keys are inside the
// entry and on the heap: the others keep their keys, rows and children, in
// order, and the one at the place is empty.
TEST(IndexPage, OpenEntryAtKeepsTheOthers) {
  const size_t sizes[] = {3, KeyBytes::kInline + 1, KeyBytes::kInline, kMaxIndexKeyBytes, 0};
  std::vector<IndexEntry> want;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::vector<uint8_t> key(sizes[i], static_cast<uint8_t>(i + 1));
    want.push_back({KeyBytes(key), static_cast<uint32_t>(0x100 + i), static_cast<uint32_t>(i)});
  }
  for (size_t pos = 0; pos <= want.size(); ++pos) {
    SCOPED_TRACE(pos);
    std::vector<IndexEntry> entries = want;
    entries.shrink_to_fit();  // the room grows too
    OpenEntryAt(entries, pos);
    ASSERT_EQ(entries.size(), want.size() + 1);
    EXPECT_TRUE(entries[pos].key.empty());
    for (size_t i = 0; i < want.size(); ++i) {
      const IndexEntry& got = entries[i < pos ? i : i + 1];
      EXPECT_EQ(got.key, want[i].key) << i;
      EXPECT_EQ(got.row_pointer, want[i].row_pointer) << i;
      EXPECT_EQ(got.child, want[i].child) << i;
    }
    const std::vector<uint8_t> added(KeyBytes::kInline + 5, 0xAA);
    entries[pos].key.assign(added.begin(), added.end());
    EXPECT_EQ(entries[pos].key, added);
  }
}

TEST(IndexPage, FixturePagesRoundTrip) {
  auto dir = testing::FixturesDir();
  if (!dir) TRAVOXA_SHARED_MISSING("fixtures folder " << TRAVOXA_FIXTURES_DIR << " is absent");
  size_t pages = 0, nodes = 0, with_prefix = 0;
  for (const auto& file : std::filesystem::directory_iterator(*dir + "/mdb")) {
    if (file.path().extension() != ".mdb") continue;
    std::vector<uint8_t> bytes = testing::ReadFile(file.path());
    if (bytes.size() < 4096 || bytes[0x14] == 0) continue;  // Jet 3: 2048-byte pages
    for (size_t at = 0; at + 4096 <= bytes.size(); at += 4096) {
      std::span<const uint8_t> page(bytes.data() + at, 4096);
      if ((page[0] != format::kPageIndexLeaf && page[0] != format::kPageIndexNode) || page[1] != 1)
        continue;
      SCOPED_TRACE(file.path().filename().string() + " page " + std::to_string(at / 4096));
      IndexPage parsed = ParseIndexPage(page, static_cast<uint32_t>(at / 4096));
      ++pages;
      nodes += parsed.leaf ? 0 : 1;
      with_prefix += parsed.prefix_length > 0 ? 1 : 0;
      std::vector<uint8_t> out(4096);
      WriteIndexPage(parsed, out, parsed.prefix_length);
      // Bytes after the last entry are whatever Access left there before;
      // everything up to the end of the entries is reproduced exactly.
      size_t end = 4096 - (page[2] | page[3] << 8);
      ASSERT_EQ(out[2] | out[3] << 8, page[2] | page[3] << 8);
      EXPECT_EQ(std::memcmp(out.data(), page.data(), end), 0);
    }
  }
  EXPECT_GT(pages, 100u);
  EXPECT_GE(nodes, 1u);
  EXPECT_GE(with_prefix, 1u);
}

IndexPage SamplePage(bool leaf) {
  IndexPage p;
  p.leaf = leaf;
  p.tdef_page = 7;
  p.prev = 11;
  p.next = 12;
  p.tail = leaf ? 0 : 99;
  for (uint32_t i = 0; i < 5; ++i) {
    p.entries.push_back(IndexEntry{{0x7F, 0x80, 0x00, 0x01, static_cast<uint8_t>(i)},
                                   (0x123456u << 8) | i,
                                   leaf ? 0 : 40 + i});
  }
  return p;
}

TEST(IndexPage, WritesPrefixBitmapAndBigEndianPointers) {
  IndexPage p = SamplePage(true);
  std::vector<uint8_t> out(4096);
  WriteIndexPage(p, out);
  EXPECT_EQ(out[0], format::kPageIndexLeaf);
  EXPECT_EQ(out[24], 4);  // shared prefix 7F 80 00 01
  // First entry whole (5 + 4 bytes), the others without the prefix (1 + 4).
  EXPECT_EQ(out[format::kIndexBitmap + 1], 0x42);  // bits 9 and 14
  const uint8_t first[] = {0x7F, 0x80, 0x00, 0x01, 0x00, 0x12, 0x34, 0x56, 0x00};
  EXPECT_EQ(std::memcmp(out.data() + format::kIndexFirstEntry, first, sizeof first), 0);
  size_t size = 9 + 4 * 5;
  EXPECT_EQ(out[2] | out[3] << 8, int(format::kIndexMaxEntryBytes - size));

  IndexPage back = ParseIndexPage(out, 3);
  ASSERT_EQ(back.entries.size(), 5u);
  EXPECT_EQ(back.entries[4].key, p.entries[4].key);
  EXPECT_EQ(back.entries[4].row_pointer, p.entries[4].row_pointer);
  EXPECT_EQ(back.prev, 11u);
  EXPECT_EQ(back.next, 12u);

  IndexPage node = SamplePage(false);
  WriteIndexPage(node, out);
  IndexPage node_back = ParseIndexPage(out, 3);
  EXPECT_FALSE(node_back.leaf);
  EXPECT_EQ(node_back.tail, 99u);
  EXPECT_EQ(node_back.entries[2].child, 42u);
}

// Access sometimes shares a prefix that reaches into the row pointer.
TEST(IndexPage, PrefixMayCoverPartOfTheRowPointer) {
  IndexPage p;
  p.entries.push_back({{0x7F, 0x01}, (5u << 8) | 1, 0});
  p.entries.push_back({{0x7F, 0x01}, (5u << 8) | 2, 0});
  std::vector<uint8_t> out(4096);
  WriteIndexPage(p, out, 5);  // key + first three row-pointer bytes
  IndexPage back = ParseIndexPage(out, 1);
  ASSERT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(back.entries[1].row_pointer, (5u << 8) | 2);
  EXPECT_THROW(WriteIndexPage(p, out, 7), JetError);  // prefix longer than shared bytes
}

TEST(IndexPage, DamagedPagesAreRefused) {
  std::vector<uint8_t> good(4096);
  WriteIndexPage(SamplePage(true), good);
  struct Damage {
    const char* name;
    void (*apply)(std::vector<uint8_t>&);
  };
  const Damage cases[] = {
      {"wrong page type", [](std::vector<uint8_t>& p) { p[0] = 0x01; }},
      {"bitmap bit past the entry area",
       [](std::vector<uint8_t>& p) { p[format::kIndexBitmap + 452] = 0x80; }},
      {"entry too short", [](std::vector<uint8_t>& p) { p[format::kIndexBitmap] |= 0x04; }},
      {"entries out of order",
       [](std::vector<uint8_t>& p) { p[format::kIndexFirstEntry + 9] = 0xFF; }},
      {"prefix longer than the first entry", [](std::vector<uint8_t>& p) { p[24] = 200; }},
  };
  for (const Damage& d : cases) {
    std::vector<uint8_t> page = good;
    d.apply(page);
    EXPECT_THROW(ParseIndexPage(page, 9), JetError) << d.name;
  }
  std::vector<uint8_t> truncated(100);
  EXPECT_THROW(ParseIndexPage(truncated, 9), JetError);
}

TEST(IndexPage, TooManyEntriesAreRefusedOnWrite) {
  IndexPage p;
  for (uint32_t i = 0; i < 700; ++i)
    p.entries.push_back({{0x7F, uint8_t(i >> 8), uint8_t(i)}, i << 8, 0});
  std::vector<uint8_t> out(4096, 0xAA);
  try {
    WriteIndexPage(p, out);
    ADD_FAILURE() << "written";
  } catch (const JetError& e) {
    // Never the bare "Unspecified error": it says what was refused and why.
    EXPECT_EQ(e.description(),
              "Unspecified error: an index page was not written: its 700 entries take 4201 "
              "bytes, more than the 3616 a page holds");
  }
  EXPECT_EQ(out[0], 0xAA);  // nothing written
}

}  // namespace
}  // namespace jet::index
