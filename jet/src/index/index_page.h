// Index pages of Jet 4 files (leaf 0x04, node 0x03): parsing into entries and
// writing them back with the entry-end bitmap and shared-prefix compression.
// The byte layout is format.h's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "../format.h"

namespace jet::index {

// Longest key the engine writes: any page holding such entries can still be
// split into two halves that fit.
inline constexpr size_t kMaxIndexKeyBytes = format::kIndexMaxEntryBytes / 3 - 8;

// The bytes of one entry's key: inside the entry up to kInline bytes (the
// keys of numbers, dates and short texts, so that parsing a page and adding
// an entry allocate nothing per key), on the heap beyond.
class KeyBytes {
 public:
  static constexpr size_t kInline = 40;
  using value_type = uint8_t;
  using iterator = uint8_t*;
  using const_iterator = const uint8_t*;

  KeyBytes() = default;
  explicit KeyBytes(std::span<const uint8_t> bytes) { assign(bytes.begin(), bytes.end()); }
  KeyBytes(std::initializer_list<uint8_t> bytes) { assign(bytes.begin(), bytes.end()); }
  KeyBytes(const std::vector<uint8_t>& bytes) { assign(bytes.begin(), bytes.end()); }  // NOLINT
  KeyBytes(const KeyBytes& other) { assign(other.begin(), other.end()); }
  KeyBytes(KeyBytes&& other) noexcept { TakeOver(other); }
  KeyBytes& operator=(const KeyBytes& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  KeyBytes& operator=(KeyBytes&& other) noexcept {
    if (this == &other) return *this;
    if (!heap_ && !other.heap_) {
      // Both inline (nearly every key): the room moves as it is. Entries are
      // moved along one by one whenever an entry is inserted before them.
      size_ = other.size_;
      std::memcpy(inline_, other.inline_, kInline);
      other.size_ = 0;
    } else {
      Take(other);
    }
    return *this;
  }
  ~KeyBytes() { delete[] heap_; }

  // Takes other's bytes and heap room, leaving it empty, as a move does but
  // in a few plain copies (entries are moved up one by one whenever an entry
  // is inserted before them). REQUIRES: this key holds no heap room (a new
  // key, or one taken over).
  void TakeOver(KeyBytes& other) noexcept {
    size_ = other.size_;
    capacity_ = other.capacity_;
    heap_ = other.heap_;
    std::memcpy(inline_, other.inline_, kInline);
    other.size_ = 0;
    other.capacity_ = 0;
    other.heap_ = nullptr;
  }

  // REQUIRES: [first, last) are bytes outside this key.
  template <typename It>
  void assign(It first, It last) {
    Resize(static_cast<size_t>(std::distance(first, last)));
    std::copy(first, last, data());
  }
  uint8_t* data() { return heap_ ? heap_ : inline_; }
  const uint8_t* data() const { return heap_ ? heap_ : inline_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + size_; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }
  uint8_t& operator[](size_t i) { return data()[i]; }
  uint8_t operator[](size_t i) const { return data()[i]; }
  operator std::vector<uint8_t>() const { return {begin(), end()}; }  // NOLINT: for callers' sets

  friend bool operator==(const KeyBytes& a, const KeyBytes& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const KeyBytes& a, const std::vector<uint8_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // Room for n bytes (their values unspecified) and size n.
  void Resize(size_t n) {
    if (n > kInline && n > capacity_) {
      delete[] heap_;
      heap_ = nullptr;  // no room, should the allocation throw
      capacity_ = 0;
      heap_ = new uint8_t[n];
      capacity_ = static_cast<uint32_t>(n);
    }
    size_ = static_cast<uint32_t>(n);
  }
  void Take(KeyBytes& other) {
    size_ = other.size_;
    delete[] heap_;
    heap_ = std::exchange(other.heap_, nullptr);
    if (heap_) {
      capacity_ = other.capacity_;
    } else {
      capacity_ = 0;
      // The whole room, a fixed size: a few moves, no call (entries are
      // moved along whenever one is inserted before them).
      std::memcpy(inline_, other.inline_, kInline);
    }
    other.size_ = 0;
    other.capacity_ = 0;
  }

  uint32_t size_ = 0;
  uint32_t capacity_ = 0;    // of heap_
  uint8_t* heap_ = nullptr;  // owned; a plain pointer, so that TakeOver copies it
  uint8_t inline_[kInline] = {};
};

// One entry. Leaf: key bytes, then the row it points to. Node: a copy of the
// last entry of the child page, plus the child page.
struct IndexEntry {
  KeyBytes key;
  uint32_t row_pointer = 0;  // page << 8 | row, as everywhere in the engine
  uint32_t child = 0;        // node entries only

  // Bytes on the page: key, 3-byte page and row (big-endian), node: child.
  size_t StoredSize(bool leaf) const { return key.size() + (leaf ? 4 : 8); }
};

// Makes room for an entry at pos: the entries from pos on move up one place,
// each taken over whole, and entries[pos] is left empty. REQUIRES: pos <=
// entries.size().
inline void OpenEntryAt(std::vector<IndexEntry>& entries, size_t pos) {
  entries.emplace_back();
  IndexEntry* const gap = entries.data() + pos;
  for (IndexEntry* e = entries.data() + entries.size() - 1; e != gap; --e) {
    e->key.TakeOver(e[-1].key);
    e->row_pointer = e[-1].row_pointer;
    e->child = e[-1].child;
  }
}

// Orders entries by unsigned key bytes, then by row pointer (page, then row).
int CompareEntries(std::span<const uint8_t> key_a, uint32_t row_a, std::span<const uint8_t> key_b,
                   uint32_t row_b);
inline int CompareEntries(const IndexEntry& a, const IndexEntry& b) {
  return CompareEntries(a.key, a.row_pointer, b.key, b.row_pointer);
}

struct IndexPage {
  bool leaf = true;
  uint32_t tdef_page = 0;  // the table the index belongs to
  uint32_t prev = 0;       // neighbours on the same level, 0 = none
  uint32_t next = 0;
  uint32_t tail = 0;      // node pages: the last child, not listed as an entry
  uint32_t unknown8 = 0;  // bytes 8-11 and 26 as read (0 on pages we create)
  uint8_t unknown26 = 0;
  uint16_t prefix_length = 0;  // shared prefix as read; informative only
  std::vector<IndexEntry> entries;
};

// Parses an index page. REQUIRES: page.size() == the Jet 4 page size.
// Throws DamagedFile naming page_number when the page is no index page, its
// bitmap points past the page, an entry is too short for its kind, or the
// entries are out of order.
IndexPage ParseIndexPage(std::span<const uint8_t> page, uint32_t page_number);

// The shared prefix our writer uses: the common prefix of the first and the
// last entry's key bytes (0 for an empty page).
size_t DefaultPrefixLength(const IndexPage& page);

// Entry bytes on the page with the given prefix length.
size_t EncodedEntriesSize(const IndexPage& page, size_t prefix_length);

// Writes page into out (one Jet 4 page; everything is overwritten,
// bytes after the last entry are zero). prefix_length defaults to
// DefaultPrefixLength(page); a given length must not exceed the common prefix
// of all entries' stored bytes. Throws JetError when the entries do not fit.
void WriteIndexPage(const IndexPage& page, std::span<uint8_t> out,
                    std::optional<size_t> prefix_length = std::nullopt);

}  // namespace jet::index
