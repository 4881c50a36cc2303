#include "working_text.h"

#include <cstring>
#include <stdexcept>

#include "byte_scan.h"
#include "convert/text_ops.h"

namespace travoxa::detail {

namespace {}  // namespace

std::size_t MarkerFinder::Find(std::string_view text, std::size_t from) {
  if (!known_ || (next_ != std::string_view::npos && next_ < from)) {
    next_ = FindText(text, marker_, from > min_from_ ? from : min_from_);
    known_ = true;
  }
  return next_;
}

void MarkerFinder::SetAbsentBefore(std::size_t end) {
  if (known_ && (next_ == std::string_view::npos || next_ >= end)) return;
  known_ = false;
  min_from_ = end;
}

WorkingText::WorkingText(std::string_view text, std::size_t start)
    : text_(text), off_(start < text.size() ? start : text.size()) {
  AddTagMarker(bare_);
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

void WorkingText::AddTagMarker(MarkerFinder& finder) {
  // The scan keeps one bit per marker.
  if (tag_markers_.size() >= 64) throw std::logic_error("WorkingText: more than 64 tag markers");
  by_second_[static_cast<unsigned char>(finder.marker()[1])].push_back(tag_markers_.size());
  tag_markers_.push_back(&finder);
}

// One pass over the current waypoint (up to the end of its "</wpt>") finds
// the first occurrence of every tag marker in it; the finders then search
// beyond it only for markers the waypoint lacks.
void WorkingText::ScanWaypoint() {
  if (scanned_at_ == off_ || !has_waypoint_) return;
  scanned_at_ = off_;
  std::uint64_t seen = 0;  // bit k: marker k found in this waypoint
  bool next_seen = false;
  std::size_t end = text_.size();
  const char* const base = text_.data();
  const std::size_t size = text_.size();
  const auto at = [&](std::size_t p, std::string_view m) {
    // Third byte first: most candidates with the right second byte differ there.
    return size - p >= m.size() && (m.size() < 3 || base[p + 2] == m[2]) &&
           std::memcmp(base + p, m.data(), m.size()) == 0;
  };
  for (std::size_t p = off_; p + 1 < size;) {
    const char* hit = FindByte(base + p, base + size - 1, '<');
    if (hit == nullptr) break;
    p = static_cast<std::size_t>(hit - base);
    const char second = base[p + 1];
    for (std::size_t k : by_second_[static_cast<unsigned char>(second)]) {
      const std::uint64_t bit = std::uint64_t{1} << k;
      if (!(seen & bit) && at(p, tag_markers_[k]->marker())) {
        tag_markers_[k]->SetFound(p);
        seen |= bit;
      }
    }
    if (second == 'w' && !next_seen && p > off_ && at(p, "<wpt ")) {
      next_wpt_.SetFound(p);
      next_seen = true;
    }
    if (second == '/' && at(p, "</wpt>")) {
      end_.SetFound(p);
      end = p + 6;
      break;
    }
    ++p;
  }
  if (end == text_.size()) end_.SetAbsentBefore(end);
  for (std::size_t k = 0; k < tag_markers_.size(); ++k)
    if (!(seen & (std::uint64_t{1} << k))) tag_markers_[k]->SetAbsentBefore(end);
  if (!next_seen) next_wpt_.SetAbsentBefore(end);
}

std::int64_t WorkingText::Pos(MarkerFinder& finder) {
  ScanWaypoint();
  const std::size_t at = finder.Find(text_, off_);
  return at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at - off_) + 1;
}

std::string_view WorkingText::Copy(std::int64_t start, std::int64_t count) const {
  return textops::CopyView(body(), start, count);
}

std::string_view WorkingText::Field(MarkerFinder& a, MarkerFinder& b, int k, int m) {
  const std::int64_t pa = Pos(a);
  const std::int64_t pb = Pos(b);
  return Copy(pa + k, pb - pa - m);
}

std::string_view WorkingText::Attribute(MarkerFinder& marker) {
  const std::int64_t start = Pos(marker) + 5;
  const std::size_t from = off_ + static_cast<std::size_t>(start) - 1;
  if (from >= text_.size()) return {};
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
  ScanWaypoint();
  const std::int64_t count = PosInWhole(end_, "</wpt>") - PosInWhole(bare_, "<wpt>");
  if (count <= 0) return;
  std::size_t n = static_cast<std::size_t>(count);
  const std::size_t next = next_wpt_.Find(text_, off_ + 1);
  if (next != std::string_view::npos && off_ + n > next) n = next - off_;
  if (n > text_.size() - off_) n = text_.size() - off_;
  off_ += n;
  Settle();
}

}  // namespace travoxa::detail
