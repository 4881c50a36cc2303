#include "textsearch/js_text_search.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "textsearch/byte_scan.h"

namespace travoxa {

// First occurrence of `needle` in [p, end), or nullptr: candidates by their
// first two bytes, sixteen positions at a time, which in markup skips far
// more than a search for the first byte (or the C library's memmem) does.
class TJsTextSearch::Finder {
 public:
  explicit Finder(std::string_view needle) : needle_(needle) {}
  const unsigned char* Next(const unsigned char* p, const unsigned char* end) const {
    const auto* begin = reinterpret_cast<const char*>(p);
    const auto* stop = reinterpret_cast<const char*>(end);
    if (needle_.size() == 1)
      return reinterpret_cast<const unsigned char*>(detail::FindByte(begin, stop, needle_[0]));
    const std::size_t at = detail::FindText(
        std::string_view(begin, static_cast<std::size_t>(stop - begin)), needle_, 0);
    return at == std::string_view::npos ? nullptr : p + at;
  }

 private:
  std::string_view needle_;
};

void TJsTextSearch::DoFound(std::int32_t Position, bool& Cancel) {
  if (OnFound) OnFound(*this, Position, Cancel);
}

bool TJsTextSearch::Report(const Finder& finder, const unsigned char* begin,
                           const unsigned char* end, std::streamoff start) {
  bool cancel = false;
  for (const unsigned char* hit = finder.Next(begin, end); hit != nullptr;
       hit = finder.Next(hit + 1, end)) {
    DoFound(static_cast<std::int32_t>(start + (hit - begin)), cancel);
    if (cancel) return false;
  }
  return true;
}

void TJsTextSearch::SearchBytes(std::string_view Bytes) {
  const std::size_t L = Text.size();
  if (L > 255) throw std::invalid_argument("TJsTextSearch: Text is longer than 255 bytes");
  if (L == 0) return;
  const auto* begin = reinterpret_cast<const unsigned char*>(Bytes.data());
  Report(Finder(Text), begin, begin + Bytes.size(), 0);
}

void TJsTextSearch::Search() {
  if (Stream == nullptr) throw std::invalid_argument("TJsTextSearch: Stream is not set");
  const std::size_t L = Text.size();
  if (L > 255) throw std::invalid_argument("TJsTextSearch: Text is longer than 255 bytes");
  if (L == 0) return;

  std::istream& in = *Stream;
  in.clear();
  if (!in.seekg(0, std::ios::end)) throw std::ios_base::failure("TJsTextSearch: cannot seek");
  const std::streamoff size = in.tellg();
  if (!in.seekg(0, std::ios::beg)) throw std::ios_base::failure("TJsTextSearch: cannot seek");

  const Finder finder(Text);
  // The last L - 1 bytes of each block stay in front of the next one: an
  // occurrence that begins there ends in the new bytes, so none is missed
  // and none is reported twice.
  std::vector<unsigned char> block(L - 1 + kBlockSize);
  std::size_t kept = 0;
  std::streamoff read_so_far = 0;
  while (read_so_far < size) {
    const auto want = static_cast<std::streamsize>(
        std::min<std::streamoff>(static_cast<std::streamoff>(kBlockSize), size - read_so_far));
    in.read(reinterpret_cast<char*>(block.data() + kept), want);
    const std::size_t n = static_cast<std::size_t>(in.gcount());
    if (n == 0) throw std::ios_base::failure("TJsTextSearch: cannot read");
    const std::size_t filled = kept + n;
    const std::streamoff block_start = read_so_far - static_cast<std::streamoff>(kept);
    const unsigned char* const begin = block.data();
    const unsigned char* const end = begin + filled;
    if (!Report(finder, begin, end, block_start)) return;
    read_so_far += static_cast<std::streamoff>(n);
    kept = std::min(filled, L - 1);
    std::memmove(block.data(), end - kept, kept);
  }
}

}  // namespace travoxa
