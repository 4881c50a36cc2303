// Stream text search: reports every occurrence of a byte string in a stream.
// Owns nothing but its skip table and one block buffer; depends only on the
// standard library.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

namespace travoxa {

class TJsTextSearch;

// Called once per occurrence. Position is the 0-based stream offset of the
// occurrence's first byte; setting Cancel to true ends the search after the
// handler returns.
using TJsTextSearchFoundEvent =
    std::function<void(TJsTextSearch& Sender, std::int32_t Position, bool& Cancel)>;

// Finds every occurrence of Text in Stream, reading it in blocks of
// kBlockSize bytes and searching each sixteen bytes at a time (byte_scan.h).
// Overlapping occurrences are all reported, each exactly once, in increasing
// order.
class TJsTextSearch {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 16;

  TJsTextSearch() = default;
  virtual ~TJsTextSearch() = default;

  // The searched bytes. REQUIRES: at most 255 bytes (longer texts make Search
  // throw std::invalid_argument); an empty text reports nothing.
  std::string Text;
  TJsTextSearchFoundEvent OnFound;
  // The stream to search; not owned. REQUIRES: set before Search.
  std::istream* Stream = nullptr;

  // Searches Stream from its first byte. Stream errors (a failed read or
  // seek) are thrown as std::ios_base::failure; nothing is caught here.
  void Search();
  // Searches bytes in memory as Search searches a stream holding them (the
  // same reports), without reading them through a stream.
  void SearchBytes(std::string_view Bytes);

 protected:
  // Calls OnFound when a handler is assigned. Descendants may replace it.
  virtual void DoFound(std::int32_t Position, bool& Cancel);

 private:
  class Finder;
  // Reports every occurrence in [begin, end), whose first byte is at stream
  // offset `start`; false when a handler cancelled.
  bool Report(const Finder& finder, const unsigned char* begin, const unsigned char* end,
              std::streamoff start);
};

}  // namespace travoxa
