#include "index_page.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "index_errors.h"

namespace jet::index {
namespace {

constexpr size_t kBitmapBytes = kIndexEntriesOffset - kIndexBitmapOffset;

uint32_t GetLe32(std::span<const uint8_t> p, size_t at) {
  return uint32_t{p[at]} | uint32_t{p[at + 1]} << 8 | uint32_t{p[at + 2]} << 16 |
         uint32_t{p[at + 3]} << 24;
}

void PutLe32(std::span<uint8_t> p, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutLe16(std::span<uint8_t> p, size_t at, uint32_t v) {
  p[at] = static_cast<uint8_t>(v);
  p[at + 1] = static_cast<uint8_t>(v >> 8);
}

[[noreturn]] void Damaged(uint32_t page_number, const std::string& what) {
  ThrowIndexError("page " + std::to_string(page_number) + ": damaged index page: " + what);
}

}  // namespace

int CompareEntries(std::span<const uint8_t> key_a, uint32_t row_a, std::span<const uint8_t> key_b,
                   uint32_t row_b) {
  size_t n = std::min(key_a.size(), key_b.size());
  int c = n == 0 ? 0 : std::memcmp(key_a.data(), key_b.data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  if (key_a.size() != key_b.size()) return key_a.size() < key_b.size() ? -1 : 1;
  if (row_a != row_b) return row_a < row_b ? -1 : 1;
  return 0;
}

IndexPage ParseIndexPage(std::span<const uint8_t> page, uint32_t page_number) {
  if (page.size() != kIndexPageSize) Damaged(page_number, "wrong page size");
  IndexPage out;
  if (page[0] == kIndexLeafPage) {
    out.leaf = true;
  } else if (page[0] == kIndexNodePage) {
    out.leaf = false;
  } else {
    Damaged(page_number, "page type " + std::to_string(page[0]) + " is no index page");
  }
  out.tdef_page = GetLe32(page, 4);
  out.unknown8 = GetLe32(page, 8);
  out.prev = GetLe32(page, 12);
  out.next = GetLe32(page, 16);
  out.tail = GetLe32(page, 20);
  out.prefix_length = static_cast<uint16_t>(page[24] | page[25] << 8);
  out.unknown26 = page[26];

  const size_t min_size = out.leaf ? 4 : 8;
  std::vector<uint8_t> prefix;
  std::vector<uint8_t> full;
  size_t last_end = 0;  // relative to kIndexEntriesOffset
  for (size_t bit = 0; bit < kBitmapBytes * 8; ++bit) {
    if ((page[kIndexBitmapOffset + bit / 8] & (1u << (bit % 8))) == 0) continue;
    if (bit > kMaxIndexEntryBytes || bit <= last_end) {
      Damaged(page_number, "entry bitmap points outside the entry area");
    }
    const uint8_t* stored = page.data() + kIndexEntriesOffset + last_end;
    size_t stored_len = bit - last_end;
    full.assign(prefix.begin(), prefix.end());
    full.insert(full.end(), stored, stored + stored_len);
    if (out.entries.empty()) {
      if (out.prefix_length > stored_len) Damaged(page_number, "shared prefix longer than entry");
      prefix.assign(stored, stored + out.prefix_length);
    }
    if (full.size() < min_size) Damaged(page_number, "entry too short");
    IndexEntry e;
    size_t key_len = full.size() - min_size;
    e.key.assign(full.begin(), full.begin() + key_len);
    const uint8_t* p = full.data() + key_len;
    e.row_pointer = (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8) | p[3];
    if (!out.leaf) {
      e.child = uint32_t{p[4]} << 24 | uint32_t{p[5]} << 16 | uint32_t{p[6]} << 8 | p[7];
    }
    if (!out.entries.empty() && CompareEntries(out.entries.back(), e) >= 0) {
      Damaged(page_number, "entries out of order");
    }
    out.entries.push_back(std::move(e));
    last_end = bit;
  }
  if (out.entries.empty() && out.prefix_length != 0) {
    Damaged(page_number, "shared prefix on an empty page");
  }
  return out;
}

size_t DefaultPrefixLength(const IndexPage& page) {
  if (page.entries.empty()) return 0;
  const auto& a = page.entries.front().key;
  const auto& b = page.entries.back().key;
  size_t n = std::min(a.size(), b.size());
  size_t len = 0;
  while (len < n && a[len] == b[len]) ++len;
  return len;
}

size_t EncodedEntriesSize(const IndexPage& page, size_t prefix_length) {
  size_t total = 0;
  for (const IndexEntry& e : page.entries) total += e.StoredSize(page.leaf) - prefix_length;
  return page.entries.empty() ? 0 : total + prefix_length;
}

void WriteIndexPage(const IndexPage& page, std::span<uint8_t> out,
                    std::optional<size_t> prefix_length) {
  if (out.size() != kIndexPageSize) ThrowIndexError("index page buffer has the wrong size");
  const size_t prefix = prefix_length.value_or(DefaultPrefixLength(page));
  if (page.entries.empty() && prefix != 0) ThrowIndexError("shared prefix on an empty index page");
  const size_t size = EncodedEntriesSize(page, prefix);
  if (size > kMaxIndexEntryBytes) {
    ThrowIndexError("index page entries take " + std::to_string(size) + " bytes, at most " +
                    std::to_string(kMaxIndexEntryBytes));
  }
  std::fill(out.begin(), out.end(), uint8_t{0});
  out[0] = page.leaf ? kIndexLeafPage : kIndexNodePage;
  out[1] = 0x01;
  PutLe16(out, 2, static_cast<uint32_t>(kIndexPageSize - kIndexEntriesOffset - size));
  PutLe32(out, 4, page.tdef_page);
  PutLe32(out, 8, page.unknown8);
  PutLe32(out, 12, page.prev);
  PutLe32(out, 16, page.next);
  PutLe32(out, 20, page.leaf ? 0 : page.tail);
  PutLe16(out, 24, static_cast<uint32_t>(prefix));
  out[26] = page.unknown26;

  uint8_t* entries = out.data() + kIndexEntriesOffset;
  size_t at = 0;
  for (size_t i = 0; i < page.entries.size(); ++i) {
    const IndexEntry& e = page.entries[i];
    // Stored bytes: the key, then the row pointer and child (big-endian).
    uint8_t tail[8];
    const uint32_t row_page = e.row_pointer >> 8;
    tail[0] = static_cast<uint8_t>(row_page >> 16);
    tail[1] = static_cast<uint8_t>(row_page >> 8);
    tail[2] = static_cast<uint8_t>(row_page);
    tail[3] = static_cast<uint8_t>(e.row_pointer);
    for (int k = 0; k < 4; ++k) tail[4 + k] = static_cast<uint8_t>(e.child >> (8 * (3 - k)));
    const size_t tail_len = page.leaf ? 4 : 8;
    const size_t stored_len = e.key.size() + tail_len;
    const size_t skip = i == 0 ? 0 : prefix;
    if (stored_len <= skip) ThrowIndexError("index entry is not longer than the shared prefix");
    if (i > 0) {
      for (size_t k = 0; k < skip; ++k) {
        uint8_t b = k < e.key.size() ? e.key[k] : tail[k - e.key.size()];
        if (b != entries[k]) ThrowIndexError("index entry does not start with the shared prefix");
      }
    }
    if (skip < e.key.size()) {
      std::memcpy(entries + at, e.key.data() + skip, e.key.size() - skip);
      at += e.key.size() - skip;
      std::memcpy(entries + at, tail, tail_len);
      at += tail_len;
    } else {
      const size_t from = skip - e.key.size();
      std::memcpy(entries + at, tail + from, tail_len - from);
      at += tail_len - from;
    }
    out[kIndexBitmapOffset + at / 8] |= static_cast<uint8_t>(1u << (at % 8));
  }
}

}  // namespace jet::index
