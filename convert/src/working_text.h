// The working text of a GPX conversion without copying or rescanning it:
// a short head (the bytes in front of the first "<wpt " that the removals
// leave behind) followed by the suffix of the cleaned source from `off`.
// The fields of a waypoint are searched in its own text only: from its
// "<wpt " up to the next "<wpt " (or the end of the working text). One pass
// over that text finds every tag marker; the suffix only ever loses bytes at
// its front, so all the searches of a conversion together read the text a
// bounded number of times.
//
// Over a SourceWindow (a source read in blocks) the working text is the
// window's text: it holds at least the first waypoint's own text and 16
// bytes behind it (or reaches the end of the source), and reads on as the
// waypoints are removed. A waypoint whose own text is longer than the
// window's max_waypoint() is held only that far (IsOversize) and skipped
// whole when it is removed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_scan.h"
#include "convert/source_stream.h"

namespace travoxa::detail {

// First occurrence of one marker at or after a moving offset.
class MarkerFinder {
 public:
  // REQUIRES: `marker` has at least 2 bytes.
  explicit MarkerFinder(std::string_view marker) : marker_(marker) {}
  // Absolute index in `text` of the first occurrence at or after `from`, or npos.
  // REQUIRES: `from` never decreases between calls on the same text; a text
  // that changed has a new `epoch`.
  std::size_t Find(std::string_view text, std::size_t from, std::uint64_t epoch = 0);
  std::string_view marker() const { return marker_; }
  // What the scan of the current waypoint found: the first occurrence in its
  // own text is `at`, or there is none there.
  void SetFound(std::size_t at, std::uint64_t epoch = 0) {
    next_ = at;
    epoch_ = epoch;
    known_ = true;
  }
  void SetAbsent(std::uint64_t epoch = 0) { SetFound(std::string_view::npos, epoch); }

 private:
  std::string_view marker_;
  std::size_t next_ = 0;
  std::uint64_t epoch_ = 0;
  bool known_ = false;
};

class WorkingText {
 public:
  // The working text is text[start..]; its front up to the first "<wpt "
  // becomes the head.
  WorkingText(std::string_view text, std::size_t start);
  // The same over the cleaned text of a source read in blocks, from its
  // byte `start` on. REQUIRES: the window outlives this object.
  WorkingText(SourceWindow& window, std::uint64_t start);

  std::string_view head() const { return head_; }
  std::string_view body() const { return text_.substr(off_); }
  // True when a "<wpt " remains (the body then begins with it).
  bool HasWaypoint() const { return has_waypoint_; }
  bool IsSingleBlank() const;

  // Registers tag markers (beginning with "<") that the waypoint scan finds
  // in one pass over each waypoint. REQUIRES: the finders outlive this object.
  void AddTagMarker(MarkerFinder& finder);

  // The first waypoint's own text: from its "<wpt " up to the next "<wpt "
  // or the end of the working text.
  std::string_view Own();
  // True when the first waypoint's own text holds its "</wpt>".
  bool IsComplete();
  // True when the first waypoint is longer than the window holds: its own
  // text is only its beginning, and RemoveWaypoint skips it whole.
  bool IsOversize();
  std::size_t max_waypoint() const { return window_ ? window_->max_waypoint() : 0; }

  // Position (1-based in the body) of a marker in the first waypoint's own
  // text; 0 when its own text does not hold it.
  std::int64_t Pos(MarkerFinder& finder);
  // Copy of the body, with the copy rules of the text operations.
  std::string_view Copy(std::int64_t start, std::int64_t count) const;
  // The extraction rule: copy from Pos(a) + k, count Pos(b) - Pos(a) - m;
  // empty when the start marker is absent.
  std::string_view Field(MarkerFinder& a, MarkerFinder& b, int k, int m);
  // The values of the attributes `first` and `second` in the first
  // waypoint's start tag (from "<wpt " to its first ">"), each up to its
  // closing quote; nothing for a name the start tag has no attribute of (the
  // first attribute of a name counts).
  std::array<std::optional<std::string_view>, 2> StartTagAttributes(std::string_view first,
                                                                    std::string_view second);
  // The run of digits from body position `start`.
  std::string_view Digits(std::int64_t start) const;

  // Removes the first waypoint: from its "<wpt ", position("</wpt>") minus
  // position("<wpt>") bytes of the whole working text, stopping at the next
  // "<wpt ". An incomplete waypoint, or one whose count is not positive, is
  // removed up to the next "<wpt ", so that every removal moves on.
  void RemoveWaypoint();

 private:
  std::int64_t PosInWhole(MarkerFinder& finder, std::string_view marker);
  void Settle();
  void ScanWaypoint();
  void ScanOnce();
  // Reads the window on, keeping the text from off_ on; false at the end.
  bool Grow();
  void SkipOversize();

  SourceWindow* window_ = nullptr;
  std::uint64_t epoch_ = 0;  // counts the window's moves: positions found before are void
  bool oversize_ = false;
  std::string_view text_;
  std::size_t off_;
  std::string head_;
  bool has_waypoint_ = false;
  MarkerFinder wpt_{"<wpt "};  // the first waypoint, from the body start on
  MarkerFinder end_{"</wpt>"};
  MarkerFinder bare_{"<wpt>"};
  std::vector<MarkerFinder*> tag_markers_;
  // Each tag marker's first (up to) 8 bytes, and the mask of those bytes.
  std::vector<std::uint64_t> prefix_, prefix_mask_;
  // The tag markers that begin "<wp" or "</wp": once the others are found,
  // the scan looks only at those and at the next "<wpt ".
  std::uint64_t wpt_markers_ = 0;
  std::size_t scanned_at_ = std::string_view::npos;
  std::size_t own_end_ = 0;  // absolute end of the scanned waypoint's own text
  // Tag markers by their second byte (bit k: marker k), so the scan looks
  // only at candidates it has not found yet.
  std::uint64_t by_second_[256] = {};
};

}  // namespace travoxa::detail
