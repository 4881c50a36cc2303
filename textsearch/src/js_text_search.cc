#include "textsearch/js_text_search.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace travoxa {

void TJsTextSearch::DoFound(std::int32_t Position, bool& Cancel) {
  if (OnFound) OnFound(*this, Position, Cancel);
}

void TJsTextSearch::Search() {
  if (Stream == nullptr) throw std::invalid_argument("TJsTextSearch: Stream is not set");
  const std::size_t L = Text.size();
  if (L > 255) throw std::invalid_argument("TJsTextSearch: Text is longer than 255 bytes");
  if (L == 0) return;

  const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
  skip_.fill(static_cast<std::uint8_t>(L));
  for (std::size_t k = 1; k <= L; ++k) skip_[P[k - 1]] = static_cast<std::uint8_t>(L - k);

  std::istream& in = *Stream;
  in.clear();
  if (!in.seekg(0, std::ios::end)) throw std::ios_base::failure("TJsTextSearch: cannot seek");
  const std::streamoff size = in.tellg();
  if (!in.seekg(0, std::ios::beg)) throw std::ios_base::failure("TJsTextSearch: cannot seek");

  std::vector<unsigned char> block(kBlockSize);
  std::uint8_t skip[256];  // a local copy the compiler can keep close
  std::copy(skip_.begin(), skip_.end(), skip);
  bool cancel = false;
  std::streamoff block_start = 0;
  bool first_block = true;
  while (block_start < size) {
    const auto want = static_cast<std::streamsize>(
        std::min<std::streamoff>(static_cast<std::streamoff>(kBlockSize), size - block_start));
    in.read(reinterpret_cast<char*>(block.data()), want);
    const std::size_t n = static_cast<std::size_t>(in.gcount());
    if (n == 0) throw std::ios_base::failure("TJsTextSearch: cannot read");
    // 1-based block positions as in the skip-table algorithm: i is under the
    // last byte of Text, j the position in Text being compared.
    std::size_t i = L, j = L;
    const unsigned char* B = block.data() - 1;  // B[1..n]
    while (i <= n) {
      // While the last byte of Text is not under i, the skip-table entry
      // (never 0 there) is the larger shift: jump without comparing.
      if (j == L) {
        std::size_t shift;
        while ((shift = skip[B[i]]) != 0) {
          i += shift;
          if (i > n) break;
        }
        if (i > n) break;
      }
      if (B[i] == P[j - 1]) {
        --i;
        --j;
        if (j == 0) {
          // Occurrences wholly inside the overlap were reported from the block before.
          if (first_block || i >= 1) {
            DoFound(static_cast<std::int32_t>(block_start + static_cast<std::streamoff>(i)),
                    cancel);
            if (cancel) return;
          }
          i = i + L + 1;
          j = L;
        }
      } else {
        i += std::max<std::size_t>(L - j + 1, skip[B[i]]);
        j = L;
      }
    }
    const std::streamoff end = block_start + static_cast<std::streamoff>(n);
    first_block = false;
    if (end >= size) break;
    block_start = end - static_cast<std::streamoff>(L);
    if (!in.seekg(block_start, std::ios::beg))
      throw std::ios_base::failure("TJsTextSearch: cannot seek");
  }
}

}  // namespace travoxa
