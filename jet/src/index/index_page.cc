/*
 * Reads and writes the byte form of one Jet 4 index page: a header, a bitmap whose set bits mark
 * where each entry ends, and entries stored back to back. Every entry after the first leaves out a
 * shared prefix, which is a copy of the first entry's opening stored bytes. ParseIndexPage
 * rebuilds the full entries and checks their order. WriteIndexPage does the reverse, using the
 * prefix from DefaultPrefixLength and the byte count that EncodedEntriesSize gives to callers
 * deciding whether entries fit. CompareEntries fixes the order both keep: key bytes, then key
 * length, then row pointer.
 */
#include "index_page.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "../errors.h"
#include "../le.h"

namespace jet::index {
namespace {

constexpr size_t kPageSize = format::kJet4.page_size;
// Each bitmap bit stands for one byte offset in the entry area, which begins where the bitmap
// ends.
constexpr size_t kBitmapBytes = format::kIndexFirstEntry - format::kIndexBitmap;

[[noreturn]] void Damaged(uint32_t page_number, const std::string& what) {
  ThrowDamaged("page " + std::to_string(page_number) + ": damaged index page: " + what);
}

// WriteIndexPage's callers hand it entries that fit; anything else is a fault
// of the engine, and the statement is refused with it.
[[noreturn]] void NotWritten(const std::string& why) {
  throw errors::Unspecified("an index page was not written: " + why);
}

}  // namespace

// Example: key {1,2} sorts before {1,2,3}, because the shared bytes are equal and the shorter key
// comes first. Equal keys are ordered by row pointer. The n == 0 guard keeps memcmp away from
// empty spans.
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
  if (page.size() != kPageSize) Damaged(page_number, "wrong page size");
  IndexPage out;
  if (page[0] == format::kPageIndexLeaf) {
    out.leaf = true;
  } else if (page[0] == format::kPageIndexNode) {
    out.leaf = false;
  } else {
    Damaged(page_number, "page type " + std::to_string(page[0]) + " is no index page");
  }
  out.tdef_page = le::Get32(&page[format::kIndexOwner]);
  out.unknown8 = le::Get32(&page[format::kIndexUnknown8]);
  out.prev = le::Get32(&page[format::kIndexPrev]);
  out.next = le::Get32(&page[format::kIndexNext]);
  out.tail = le::Get32(&page[format::kIndexTail]);
  out.prefix_length = le::Get16(&page[format::kIndexPrefixLength]);
  out.unknown26 = page[format::kIndexUnknown26];

  // A leaf entry ends in a 4-byte row pointer, and a node entry also has a 4-byte child page, so
  // these are the smallest valid sizes.
  const size_t min_size = out.leaf ? 4 : 8;
  std::vector<uint8_t> prefix;
  std::vector<uint8_t> full;
  size_t last_end = 0;  // relative to format::kIndexFirstEntry
  // A set bit b means an entry ends at byte b of the entry area, so the entry runs from the
  // previous end to b. Example: bits 10 and 16 give stored entries of 10 and 6 bytes.
  for (size_t bit = 0; bit < kBitmapBytes * 8; ++bit) {
    if ((page[format::kIndexBitmap + bit / 8] & (1u << (bit % 8))) == 0) continue;
    // Bits come in ascending order, so bit <= last_end can only be bit 0 on the first pass, which
    // would be an empty first entry.
    if (bit > format::kIndexMaxEntryBytes || bit <= last_end) {
      Damaged(page_number, "entry bitmap points outside the entry area");
    }
    const uint8_t* stored = page.data() + format::kIndexFirstEntry + last_end;
    size_t stored_len = bit - last_end;
    // prefix is still empty when the first entry is read, so that entry is taken whole; each later
    // one gets the prefix put back in front.
    full.assign(prefix.begin(), prefix.end());
    full.insert(full.end(), stored, stored + stored_len);
    if (out.entries.empty()) {
      if (out.prefix_length > stored_len) Damaged(page_number, "shared prefix longer than entry");
      // The prefix is cut from the first entry's stored bytes, so it may reach into its row
      // pointer or child.
      prefix.assign(stored, stored + out.prefix_length);
    }
    if (full.size() < min_size) Damaged(page_number, "entry too short");
    IndexEntry e;
    size_t key_len = full.size() - min_size;
    e.key.assign(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(key_len));
    const uint8_t* p = full.data() + key_len;
    e.row_pointer = le::GetIndexRowPointer(p);
    if (!out.leaf) e.child = le::GetBig32(p + 4);
    // Entries must rise strictly, so two identical entries on one page are also treated as damage.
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

// The entries are sorted, so every key between the first and the last shares their common start.
// Only key bytes count here. Example: keys 41 42 43 and 41 42 50 give 2.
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
  // Each entry is charged its stored size less the prefix, and the prefix is added back once for
  // the first entry. Example: three 10-byte entries with prefix 4 take 3 × 6 + 4 = 22 bytes.
  for (const IndexEntry& e : page.entries) total += e.StoredSize(page.leaf) - prefix_length;
  return page.entries.empty() ? 0 : total + prefix_length;
}

void WriteIndexPage(const IndexPage& page, std::span<uint8_t> out,
                    std::optional<size_t> prefix_length) {
  if (out.size() != kPageSize) {
    NotWritten("the page buffer holds " + std::to_string(out.size()) + " bytes, not one page");
  }
  const size_t prefix = prefix_length.value_or(DefaultPrefixLength(page));
  if (page.entries.empty() && prefix != 0) NotWritten("a shared prefix on a page without entries");
  const size_t size = EncodedEntriesSize(page, prefix);
  if (size > format::kIndexMaxEntryBytes) {
    NotWritten("its " + std::to_string(page.entries.size()) + " entries take " +
               std::to_string(size) + " bytes, more than the " +
               std::to_string(format::kIndexMaxEntryBytes) + " a page holds");
  }
  // Zeroing first leaves the bitmap and the unused entry area clear, because only end bits are set
  // below.
  std::fill(out.begin(), out.end(), uint8_t{0});
  out[0] = page.leaf ? format::kPageIndexLeaf : format::kPageIndexNode;
  out[1] = 0x01;
  le::Put16(&out[format::kIndexFreeSpace],
            static_cast<uint16_t>(kPageSize - format::kIndexFirstEntry - size));
  le::Put32(&out[format::kIndexOwner], page.tdef_page);
  le::Put32(&out[format::kIndexUnknown8], page.unknown8);
  le::Put32(&out[format::kIndexPrev], page.prev);
  le::Put32(&out[format::kIndexNext], page.next);
  // Leaves are always written with a zero tail, whatever page.tail holds.
  le::Put32(&out[format::kIndexTail], page.leaf ? 0 : page.tail);
  le::Put16(&out[format::kIndexPrefixLength], static_cast<uint16_t>(prefix));
  out[format::kIndexUnknown26] = page.unknown26;

  uint8_t* entries = out.data() + format::kIndexFirstEntry;
  size_t at = 0;
  for (size_t i = 0; i < page.entries.size(); ++i) {
    const IndexEntry& e = page.entries[i];
    // Stored bytes: the key, then the row pointer and child (big-endian).
    uint8_t tail[8];
    le::PutIndexRowPointer(tail, e.row_pointer);
    le::PutBig32(tail + 4, e.child);
    const size_t tail_len = page.leaf ? 4 : 8;
    const size_t stored_len = e.key.size() + tail_len;
    // The first entry is stored whole at the start of the area. entries[k] below reads its bytes,
    // and every later entry is checked against them.
    const size_t skip = i == 0 ? 0 : prefix;
    // An entry no longer than the prefix would store no bytes, and its end bit would repeat the
    // previous one.
    if (stored_len <= skip) {
      NotWritten("entry " + std::to_string(i + 1) + " is not longer than the shared prefix");
    }
    if (i > 0) {
      for (size_t k = 0; k < skip; ++k) {
        // When the key is shorter than the prefix, the prefix carries on into the row pointer and
        // child bytes.
        uint8_t b = k < e.key.size() ? e.key[k] : tail[k - e.key.size()];
        if (b != entries[k]) {
          NotWritten("entry " + std::to_string(i + 1) + " does not begin with the shared prefix");
        }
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
    // Setting the end bit mirrors what ParseIndexPage reads to find where this entry ends.
    out[format::kIndexBitmap + at / 8] |= static_cast<uint8_t>(1u << (at % 8));
  }
}

}  // namespace jet::index
