/*
 * Keeps a WorkingText over one whole text: the head gathers the bytes in front of each "<wpt ",
 * the body is text_ from off_, and each search runs forward from off_ through a MarkerFinder's
 * cached next occurrence. Settle follows each move of off_, so the body then begins at a "<wpt "
 * or has_waypoint_ is false.
 */
#include "working_text.h"

#include <cstring>

#include "convert/text_ops.h"

namespace travoxa::detail {

namespace {

std::size_t FindBytes(std::string_view text, std::string_view marker, std::size_t from) {
  if (from >= text.size()) return std::string_view::npos;
  const void* hit = memmem(text.data() + from, text.size() - from, marker.data(), marker.size());
  return hit == nullptr ? std::string_view::npos
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

}  // namespace

std::size_t MarkerFinder::Find(std::string_view text, std::size_t from) {
  // The cached result is reused unless it lies behind `from`; an npos result stays cached, so a
  // marker absent once is absent for every later call on the same text.
  if (!known_ || (next_ != std::string_view::npos && next_ < from)) {
    next_ = FindBytes(text, marker_, from);
    known_ = true;
  }
  return next_;
}

WorkingText::WorkingText(std::string_view text, std::size_t start)
    : text_(text), off_(start < text.size() ? start : text.size()) {
  Settle();
}

void WorkingText::Settle() {
  const std::size_t p = wpt_.Find(text_, off_);
  has_waypoint_ = p != std::string_view::npos;
  if (has_waypoint_ && p > off_) {
    head_.append(text_.substr(off_, p - off_));
    off_ = p;
  }
}

bool WorkingText::IsSingleBlank() const {
  const std::string_view b = body();
  if (head_.size() + b.size() != 1) return false;
  return (head_.empty() ? b : std::string_view(head_)) == " ";
}

std::int64_t WorkingText::Pos(MarkerFinder& finder) {
  const std::size_t at = finder.Find(text_, off_);
  return at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at - off_) + 1;
}

std::string_view WorkingText::Copy(std::int64_t start, std::int64_t count) const {
  return text::CopyView(body(), start, count);
}

std::string_view WorkingText::Field(MarkerFinder& a, MarkerFinder& b, int k, int m) {
  const std::int64_t pa = Pos(a);
  const std::int64_t pb = Pos(b);
  return Copy(pa + k, pb - pa - m);
}

std::string_view WorkingText::Attribute(MarkerFinder& marker) {
  // Pos gives 0 for an absent marker, so start is then 5; the value runs from the fifth byte
  // behind the marker's start up to the next '"'.
  const std::int64_t start = Pos(marker) + 5;
  const std::size_t from = off_ + static_cast<std::size_t>(start) - 1;
  if (from >= text_.size()) return {};
  // quote_absent_from_ is the lowest offset from which no '"' was found, so no search reads past
  // it again.
  const std::size_t limit = quote_absent_from_ < text_.size() ? quote_absent_from_ : text_.size();
  const void* quote = from < limit ? std::memchr(text_.data() + from, '"', limit - from) : nullptr;
  if (quote == nullptr) {
    if (from < quote_absent_from_) quote_absent_from_ = from;
    return {};
  }
  return text_.substr(
      from, static_cast<std::size_t>(static_cast<const char*>(quote) - (text_.data() + from)));
}

std::string_view WorkingText::Digits(std::int64_t start) const {
  const std::string_view rest = Copy(start, static_cast<std::int64_t>(body().size()));
  std::size_t n = 0;
  while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
  return rest.substr(0, n);
}

std::int64_t WorkingText::PosInWhole(MarkerFinder& finder, std::string_view marker) {
  const auto in_head = head_.find(marker);
  if (in_head != std::string::npos) return static_cast<std::int64_t>(in_head) + 1;
  const std::int64_t in_body = Pos(finder);
  return in_body == 0 ? 0 : static_cast<std::int64_t>(head_.size()) + in_body;
}

void WorkingText::RemoveWaypoint() {
  if (!has_waypoint_) return;
  // Positions in head plus body: "<wpt>" at 3 and "</wpt>" at 50 remove 47 bytes.
  const std::int64_t count = PosInWhole(end_, "</wpt>") - PosInWhole(bare_, "<wpt>");
  // A count of zero or less removes nothing.
  if (count <= 0) return;
  std::size_t n = static_cast<std::size_t>(count);
  // Searched from off_ + 1 so the current "<wpt " is not found.
  const std::size_t next = next_wpt_.Find(text_, off_ + 1);
  if (next != std::string_view::npos && off_ + n > next) n = next - off_;
  if (n > text_.size() - off_) n = text_.size() - off_;
  off_ += n;
  Settle();
}

}  // namespace travoxa::detail
