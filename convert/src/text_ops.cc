/*
 * Text operations on 1-based positions whose ranges are clamped to the string: Pos gives 0 when
 * the needle is absent, CopyView returns a view into its argument, and Delete and DeleteFront cut
 * in place.
 */
#include "convert/text_ops.h"

#include "byte_scan.h"

namespace travoxa::textops {

std::int64_t Pos(std::string_view needle, std::string_view s) {
  if (needle.empty() || needle.size() > s.size()) return 0;
  // Texts of 4096 bytes or more, searched for a needle of at least two bytes, go through FindText;
  // the result is the same 1-based position.
  if (needle.size() >= 2 && s.size() >= 4096) {
    const std::size_t at = detail::FindText(s, needle, 0);
    return at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at) + 1;
  }
  const std::size_t at = s.find(needle);
  return at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}

std::string_view CopyView(std::string_view s, std::int64_t start, std::int64_t count) {
  const auto size = static_cast<std::int64_t>(s.size());
  if (start < 1) start = 1;
  if (start > size || count <= 0) return {};
  // Clamps to the end: with size 10, start 8 and count 5, count becomes 3 and bytes 8 to 10 are
  // kept.
  if (count > size - start + 1) count = size - start + 1;
  return s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

void Delete(std::string& s, std::int64_t start, std::int64_t count) {
  const auto size = static_cast<std::int64_t>(s.size());
  if (start < 1 || start > size || count <= 0) return;
  if (count > size - start + 1) count = size - start + 1;
  s.erase(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

void DeleteFront(std::string_view& s, std::int64_t count) {
  if (count <= 0) return;
  s.remove_prefix(count > static_cast<std::int64_t>(s.size()) ? s.size()
                                                              : static_cast<std::size_t>(count));
}

}  // namespace travoxa::textops
