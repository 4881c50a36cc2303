#include "working_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "byte_scan.h"
#include "convert/text_ops.h"

namespace travoxa::detail {

std::size_t MarkerFinder::Find(std::string_view text, std::size_t from, std::uint64_t epoch) {
  if (!known_ || epoch != epoch_ || (next_ != std::string_view::npos && next_ < from)) {
    next_ = FindText(text, marker_, from);
    epoch_ = epoch;
    known_ = true;
  }
  return next_;
}

WorkingText::WorkingText(std::string_view text, std::size_t start)
    : text_(text), off_(start < text.size() ? start : text.size()) {
  AddTagMarker(end_);
  AddTagMarker(bare_);
  Settle();
}

WorkingText::WorkingText(SourceWindow& window, std::uint64_t start)
    : window_(&window), text_(window.text()), off_(0) {
  AddTagMarker(end_);
  AddTagMarker(bare_);
  // The text in front of `start` is passed over as it is read.
  while (start > text_.size() && !window.at_end()) {
    start -= text_.size();
    window.Drop(text_.size());
    window.Fill();
    text_ = window.text();
  }
  off_ = static_cast<std::size_t>(std::min<std::uint64_t>(start, text_.size()));
  Settle();
}

bool WorkingText::Grow() {
  if (window_ == nullptr || window_->at_end()) return false;
  window_->Drop(off_);
  off_ = 0;
  // At least doubled: a waypoint longer than a block is rescanned a bounded
  // number of times in all.
  const std::size_t wanted =
      std::min(2 * window_->text().size() + 16, window_->max_waypoint() + 17);
  while (window_->Fill() && window_->text().size() < wanted) {
  }
  text_ = window_->text();
  ++epoch_;
  scanned_at_ = std::string_view::npos;
  return true;
}

void WorkingText::Settle() {
  std::size_t p = wpt_.Find(text_, off_, epoch_);
  while (p == std::string_view::npos && Grow()) p = wpt_.Find(text_, off_, epoch_);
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

namespace {

// Eight bytes from p as one number, in the order of the bytes.
std::uint64_t Load8(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

}  // namespace

void WorkingText::AddTagMarker(MarkerFinder& finder) {
  // The scan keeps one bit per marker.
  if (tag_markers_.size() >= 64) throw std::logic_error("WorkingText: more than 64 tag markers");
  const std::string_view m = finder.marker();
  const std::size_t k = tag_markers_.size();
  by_second_[static_cast<unsigned char>(m[1])] |= std::uint64_t{1} << k;
  if (m.starts_with("<wp") || m.starts_with("</wp")) wpt_markers_ |= std::uint64_t{1} << k;
  char bytes[8] = {};
  std::memcpy(bytes, m.data(), std::min<std::size_t>(m.size(), 8));
  prefix_.push_back(Load8(bytes));
  std::memset(bytes, 0, sizeof bytes);
  std::memset(bytes, 0xFF, std::min<std::size_t>(m.size(), 8));
  prefix_mask_.push_back(Load8(bytes));
  tag_markers_.push_back(&finder);
}

// The first waypoint's own text is scanned; over a window, once it holds
// that text and 16 bytes behind it (the field copies read up to 16 bytes
// behind a tag), or the rest of the source, or max_waypoint() bytes of it.
void WorkingText::ScanWaypoint() {
  if (scanned_at_ == off_ || !has_waypoint_) return;
  for (;;) {
    ScanOnce();
    if (window_ == nullptr || window_->at_end() || own_end_ + 16 <= text_.size()) return;
    if (own_end_ == text_.size() && own_end_ - off_ > window_->max_waypoint()) {
      oversize_ = true;
      return;
    }
    Grow();
  }
}

// One pass over the first waypoint's own text (up to the next "<wpt ")
// finds the first occurrence of every tag marker in it. Once only markers
// that begin "<wp" or "</wp" are left, the pass looks at the candidates of
// those (and of the next "<wpt ") only.
void WorkingText::ScanOnce() {
  scanned_at_ = off_;
  std::uint64_t seen = 0;  // bit k: marker k found in this waypoint
  const std::uint64_t all =
      tag_markers_.size() == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << tag_markers_.size()) - 1;
  const char* const base = text_.data();
  const std::size_t size = text_.size();
  own_end_ = size;
  const auto at = [&](std::size_t p, std::size_t k) {
    const std::string_view m = tag_markers_[k]->marker();
    if (size - p < m.size()) return false;
    if (size - p < 8) return std::memcmp(base + p, m.data(), m.size()) == 0;
    return ((Load8(base + p) ^ prefix_[k]) & prefix_mask_[k]) == 0 &&
           (m.size() <= 8 || std::memcmp(base + p + 8, m.data() + 8, m.size() - 8) == 0);
  };
  static constexpr std::string_view kStart = "<wpt ";
  // Looks at the "<" at p; true at the next waypoint's "<wpt ".
  const auto visit = [&](std::size_t p) {
    const char second = base[p + 1];
    if (second == 'w' && p > off_ && size - p >= kStart.size() &&
        std::memcmp(base + p, kStart.data(), kStart.size()) == 0) {
      own_end_ = p;
      return true;
    }
    for (std::uint64_t left = by_second_[static_cast<unsigned char>(second)] & ~seen; left != 0;
         left &= left - 1) {
      const auto k = static_cast<std::size_t>(__builtin_ctzll(left));
      if (at(p, k)) {
        tag_markers_[k]->SetFound(p, epoch_);
        seen |= std::uint64_t{1} << k;
      }
    }
    return false;
  };
  // Every "<" with a byte behind it, until the markers but the "<w" ones are found.
  std::size_t p = off_;
  bool done = false;
  const auto tags_left = [&] { return (seen | wpt_markers_) != all; };
#if defined(__SSE2__)
  // Sixty-four bytes at a time while each "<" has a byte behind it: the "<"
  // come every few dozen bytes.
  while (!done && tags_left() && p + 65 <= size) {
    std::uint64_t mask = ByteMask64(base + p, '<');
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t lt = p + static_cast<std::size_t>(__builtin_ctzll(mask));
      done = visit(lt);
      if (done || !tags_left()) {
        p = lt;
        break;
      }
    }
    p += mask != 0 ? 1 : 64;
  }
#endif
  while (!done && tags_left() && p + 1 < size) {
    const char* hit = FindByte(base + p, base + size - 1, '<');
    if (hit == nullptr) {
      p = size;
      break;
    }
    p = static_cast<std::size_t>(hit - base);
    done = visit(p);
    ++p;
  }
  // Then only "<w" and "</w", found by their "wp".
  const auto visit_wp = [&](std::size_t w) {
    if (base[w - 1] == '<' && w - 1 >= off_) return visit(w - 1);
    if (base[w - 1] == '/' && w - 1 > off_ && base[w - 2] == '<') return visit(w - 2);
    return false;
  };
#if defined(__SSE2__)
  // The "w" of sixty-four bytes at a time, while each has a byte behind it.
  while (!done && p + 66 <= size) {
    for (std::uint64_t mask = ByteMask64(base + p + 1, 'w'); mask != 0 && !done; mask &= mask - 1) {
      const std::size_t w = p + 1 + static_cast<std::size_t>(__builtin_ctzll(mask));
      if (base[w + 1] == 'p') done = visit_wp(w);
    }
    p += 64;
  }
#endif
  while (!done && p + 1 < size) {
    const char* hit = FindPair(base + p + 1, base + size, 'w', 'p', 'p');
    if (hit == nullptr) break;
    const auto w = static_cast<std::size_t>(hit - base);
    done = visit_wp(w);
    p = w;
  }
  for (std::size_t k = 0; k < tag_markers_.size(); ++k)
    if (!(seen & (std::uint64_t{1} << k))) tag_markers_[k]->SetAbsent(epoch_);
}

std::string_view WorkingText::Own() {
  if (!has_waypoint_) return {};
  ScanWaypoint();
  return text_.substr(off_, own_end_ - off_);
}

bool WorkingText::IsComplete() { return Pos(end_) > 0; }

bool WorkingText::IsOversize() {
  ScanWaypoint();
  return oversize_;
}

std::int64_t WorkingText::Pos(MarkerFinder& finder) {
  if (!has_waypoint_) return 0;
  ScanWaypoint();
  const std::size_t at = finder.Find(text_, off_, epoch_);
  if (at == std::string_view::npos || at >= own_end_) return 0;
  return static_cast<std::int64_t>(at - off_) + 1;
}

std::string_view WorkingText::Copy(std::int64_t start, std::int64_t count) const {
  return textops::CopyView(body(), start, count);
}

std::string_view WorkingText::Field(MarkerFinder& a, MarkerFinder& b, int k, int m) {
  const std::int64_t pa = Pos(a);
  if (pa == 0) return {};
  const std::int64_t pb = Pos(b);
  return Copy(pa + k, pb - pa - m);
}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::array<std::optional<std::string_view>, 2> WorkingText::StartTagAttributes(
    std::string_view first, std::string_view second) {
  std::array<std::optional<std::string_view>, 2> values;
  std::string_view tag = Own();
  tag = tag.substr(0, tag.find('>'));
  std::size_t p = 4;  // behind "<wpt"
  const auto skip_blanks = [&] {
    while (p < tag.size() && IsSpace(tag[p])) ++p;
  };
  while (!values[0] || !values[1]) {
    skip_blanks();
    if (p >= tag.size()) break;
    const std::size_t name_start = p;
    while (p < tag.size() && !IsSpace(tag[p]) && tag[p] != '=') ++p;
    const std::string_view attribute = tag.substr(name_start, p - name_start);
    skip_blanks();
    if (p >= tag.size() || tag[p] != '=') continue;  // a name without a value
    ++p;
    skip_blanks();
    std::string_view value;
    if (p < tag.size() && (tag[p] == '"' || tag[p] == '\'')) {
      const char quote = tag[p++];
      const std::size_t close = tag.find(quote, p);
      value = tag.substr(p, close == std::string_view::npos ? std::string_view::npos : close - p);
      p = close == std::string_view::npos ? tag.size() : close + 1;
    } else {
      const std::size_t value_start = p;
      while (p < tag.size() && !IsSpace(tag[p])) ++p;
      value = tag.substr(value_start, p - value_start);
    }
    // The first attribute of each name counts.
    if (!values[0] && attribute == first) values[0] = value;
    if (!values[1] && attribute == second) values[1] = value;
  }
  return values;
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

void WorkingText::SkipOversize() {
  oversize_ = false;
  std::size_t from = off_ + 1;  // behind the waypoint's "<"
  for (;;) {
    const std::size_t p = FindText(text_, "<wpt ", from);
    if (p != std::string_view::npos) {
      off_ = p;
      break;
    }
    // Only the bytes that may begin the next "<wpt " are kept.
    off_ = std::min(text_.size(),
                    std::max(from, text_.size() - std::min<std::size_t>(text_.size(), 4)));
    if (!Grow()) {
      off_ = text_.size();
      break;
    }
    from = 0;
  }
  ++epoch_;
  scanned_at_ = std::string_view::npos;
}

void WorkingText::RemoveWaypoint() {
  if (!has_waypoint_) return;
  ScanWaypoint();
  if (oversize_) {
    SkipOversize();
    Settle();
    return;
  }
  std::size_t n = own_end_ - off_;
  if (IsComplete()) {
    const std::int64_t count = PosInWhole(end_, "</wpt>") - PosInWhole(bare_, "<wpt>");
    if (count > 0 && static_cast<std::uint64_t>(count) < n) n = static_cast<std::size_t>(count);
  }
  off_ += n;
  Settle();
}

}  // namespace travoxa::detail
