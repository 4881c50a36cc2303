#include "convert/source_stream.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "byte_scan.h"
#include "convert/dialect.h"
#include "convert/source.h"
#include "platform/file.h"
#include "text/path.h"
#include "text/utf16.h"

namespace travoxa {

namespace {

// One pass over a file, through the open that all passes share.
class FileReader : public ByteReader {
 public:
  FileReader(std::shared_ptr<const platform::File> file, const std::filesystem::path& path)
      : file_(std::move(file)), path_(path) {}
  std::size_t Read(std::span<char> into) override {
    std::size_t got = 0;
    if (const platform::Error e =
            file_->ReadAt(at_, {reinterpret_cast<std::uint8_t*>(into.data()), into.size()}, &got))
      throw FileError(path_, e.text());
    at_ += got;
    return got;
  }

 private:
  std::shared_ptr<const platform::File> file_;
  const std::filesystem::path& path_;  // the source's, which outlives its readers
  std::uint64_t at_ = 0;
};

class FileSource : public ByteSource {
 public:
  FileSource(platform::File file, std::filesystem::path path, std::uint64_t size)
      : file_(std::make_shared<const platform::File>(std::move(file))),
        path_(std::move(path)),
        size_(size) {}
  std::unique_ptr<ByteReader> Open() const override {
    return std::make_unique<FileReader>(file_, path_);
  }
  std::uint64_t size() const override { return size_; }

 private:
  std::shared_ptr<const platform::File> file_;
  std::filesystem::path path_;
  std::uint64_t size_;
};

class MemoryReader : public ByteReader {
 public:
  explicit MemoryReader(std::string_view bytes) : rest_(bytes) {}
  std::size_t Read(std::span<char> into) override {
    const std::size_t n = std::min(into.size(), rest_.size());
    std::memcpy(into.data(), rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view rest_;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::unique_ptr<ByteReader> Open() const override {
    return std::make_unique<MemoryReader>(bytes_);
  }
  std::uint64_t size() const override { return bytes_.size(); }

 private:
  std::string bytes_;
};

// The bytes that occur in a cleaning marker ("<![CDATA[", "]]>",
// "<type>Geocache</type>", letters in either case): a piece may end in front
// of any other byte without splitting a marker, also in the text that the
// removals join.
constexpr std::array<bool, 256> kMarkerBytes = [] {
  std::array<bool, 256> in{};
  for (const char c : std::string_view("<![cdata[]]><type>geocache</type>")) {
    in[static_cast<unsigned char>(c)] = true;
    if (c >= 'a' && c <= 'z') in[static_cast<unsigned char>(c - 'a' + 'A')] = true;
  }
  return in;
}();

// Where a piece of `raw` may end: in front of its last byte that no marker
// holds; 0 when there is none behind the first byte.
std::size_t SafeCut(std::string_view raw) {
  for (std::size_t i = raw.size(); i-- > 1;)
    if (!kMarkerBytes[static_cast<unsigned char>(raw[i])]) return i;
  return 0;
}

// The bytes a pass over `source` reads at a time: `block`, but not much more
// than the source holds (at least 64 KiB, should it grow meanwhile), so that
// a small file does not fault in a megabyte of fresh memory per pass.
std::size_t ReadBlockFor(const ByteSource& source, std::size_t block) {
  constexpr std::uint64_t kSmallest = std::uint64_t{1} << 16;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max<std::size_t>(block, 1), std::max(source.size(), kSmallest)));
}

}  // namespace

std::shared_ptr<const ByteSource> FileByteSource(const std::filesystem::path& path,
                                                 std::string* held) {
  platform::File file;
  if (const platform::Error e = platform::File::Open(text::PathText(path), platform::kRead, &file))
    throw FileError(path, e.text());
  const platform::EntryKind kind = file.Kind();
  if (kind == platform::EntryKind::kDirectory) throw FileError(path, std::strerror(EISDIR));
  // A pipe or device gives its bytes once: they are held whole.
  if (kind != platform::EntryKind::kFile) {
    *held = ReadOpenFileBytes(file, path);
    return nullptr;
  }
  std::uint64_t size = 0;
  if (const platform::Error e = file.Size(&size)) throw FileError(path, e.text());
  return std::make_shared<FileSource>(std::move(file), path, size);
}

std::shared_ptr<const ByteSource> MemoryByteSource(std::string bytes) {
  return std::make_shared<MemorySource>(std::move(bytes));
}

std::string OversizeProblem(std::size_t limit) {
  return "der Wegpunkt ist gr\xF6\xDF"
         "er als " +
         ByteLimitText(limit);
}

bool GpxPlan::MayHoldCleaningMarker(std::uint64_t from, std::uint64_t to) const {
  if (!marked) return true;
  for (std::uint64_t g = from / kCleaningGranule; g * kCleaningGranule < to; ++g)
    if (g < marked->size() && (*marked)[static_cast<std::size_t>(g)]) return true;
  return false;
}

char* ReadBuffer::Extend(std::size_t n) {
  if (n > capacity_ - size_) {
    const std::size_t capacity = std::max(size_ + n, 2 * capacity_);
    std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }
  size_ += n;
  return bytes_.get() + size_ - n;
}

void ReadBuffer::DropFront(std::size_t n) {
  if (n == 0) return;
  std::memmove(bytes_.get(), bytes_.get() + n, size_ - n);
  size_ -= n;
}

CleanedReader::CleanedReader(const ByteSource& source, const GpxPlan& plan, std::size_t block)
    : reader_(source.OpenAgain()), plan_(plan), block_(ReadBlockFor(source, block)) {}

CleanedReader::~CleanedReader() = default;

bool CleanedReader::Next(ReadBuffer& out, std::string* removed_only) {
  if (end_ && carry_.empty()) return false;
  // The piece is read behind the bytes carried over and cleaned where it lies.
  const std::size_t from = out.size();
  if (!carry_.empty()) std::memcpy(out.Extend(carry_.size()), carry_.data(), carry_.size());
  std::size_t cut = 0;
  for (;;) {
    if (!end_) {
      const std::size_t old = out.size();
      const std::size_t got = reader_->Read({out.Extend(block_), block_});
      out.Shrink(old + got);
      read_ += got;
      end_ = got == 0;
    }
    const std::string_view raw = out.view().substr(from);
    if (end_) {
      cut = raw.size();
      break;
    }
    cut = SafeCut(raw);
    if (cut > 0) break;
    // No byte outside the markers for a whole waypoint's worth: no cleaning
    // marker is that long, the piece ends here.
    if (raw.size() > kMaxWaypointBytes) {
      cut = raw.size();
      break;
    }
  }
  carry_.assign(out.view().substr(from + cut));
  out.Shrink(from + cut);
  // The description's bytes are left out, then the piece is cleaned.
  const std::uint64_t begin = raw_at_;
  const std::uint64_t end = raw_at_ + cut;
  const std::uint64_t drop_from = std::clamp(plan_.description_from, begin, end);
  const std::uint64_t drop_to = std::clamp(plan_.description_to, drop_from, end);
  if (drop_to > drop_from) {
    char* const piece = out.data() + from;
    std::memmove(piece + (drop_from - begin), piece + (drop_to - begin),
                 static_cast<std::size_t>(end - drop_to));
    out.Shrink(out.size() - static_cast<std::size_t>(drop_to - drop_from));
  }
  if (removed_only != nullptr) removed_only->append(out.view().substr(from));
  // A piece whose bytes as stored hold no cleaning marker (the count pass
  // found where they lie) and that neither lies in a section nor loses the
  // description's bytes is clean as it is.
  if (in_cdata_ || drop_to > drop_from || plan_.MayHoldCleaningMarker(begin, end))
    out.Shrink(CleanGpxPiece(out.data(), out.size(), from, in_cdata_));
  raw_at_ = end;
  return true;
}

SourceWindow::SourceWindow(const GpxStream& stream)
    : plan_(stream.plan),
      reader_(*stream.source, stream.plan, stream.options.block),
      max_waypoint_(stream.options.max_waypoint) {}

bool SourceWindow::Fill() {
  if (end_) return false;
  buffer_.DropFront(start_);
  start_ = 0;
  if (!reader_.Next(buffer_)) end_ = true;
  return !end_;
}

namespace {

// The first occurrence of a marker (at least 2 bytes) in a text given in
// pieces, and up to `keep` bytes from its start.
class FirstMarker {
 public:
  FirstMarker(std::string_view marker, std::size_t keep)
      : marker_(marker), keep_(std::max(keep, marker.size())) {}
  void Feed(std::string_view piece) {
    if (done_) return;
    const std::uint64_t at_piece = fed_;
    fed_ += piece.size();
    if (found_) {
      Take(piece);
      return;
    }
    const std::size_t m = marker_.size();
    // Across the border: the last bytes of the pieces before and the first of this one.
    std::string joint = tail_;
    joint.append(piece.substr(0, m - 1));
    if (const std::size_t at = detail::FindText(joint, marker_, 0); at != std::string_view::npos) {
      found_ = true;
      at_ = at_piece - tail_.size() + at;
      Take(std::string_view(joint).substr(at));
      Take(piece.substr(std::min(piece.size(), m - 1)));
      return;
    }
    if (const std::size_t at = detail::FindText(piece, marker_, 0); at != std::string_view::npos) {
      found_ = true;
      at_ = at_piece + at;
      Take(piece.substr(at));
      return;
    }
    joint.assign(tail_);
    joint.append(piece.substr(piece.size() - std::min(piece.size(), m - 1)));
    tail_.assign(joint, joint.size() - std::min(joint.size(), m - 1));
  }
  // The text ended.
  void Finish() { done_ = true; }
  // Found with all the bytes kept, or the text ended.
  bool done() const { return done_; }
  bool found() const { return found_; }
  std::uint64_t at() const { return at_; }
  std::string_view bytes() const { return bytes_; }

 private:
  void Take(std::string_view more) {
    bytes_.append(more.substr(0, keep_ - std::min(keep_, bytes_.size())));
    if (bytes_.size() >= keep_) done_ = true;
  }
  std::string_view marker_;
  std::size_t keep_;
  std::string tail_;
  std::string bytes_;
  std::uint64_t fed_ = 0;
  std::uint64_t at_ = 0;
  bool found_ = false;
  bool done_ = false;
};

// The waypoints' evidence for the dialect (DecideGpxDialect), from a cleaned
// text given in pieces: each waypoint from its "<wpt " to the next.
class EvidenceWalker {
 public:
  explicit EvidenceWalker(std::size_t max_waypoint) : max_(max_waypoint) {}
  void Feed(std::string_view piece) {
    window_.erase(0, at_);
    searched_ -= std::min(searched_, at_);
    at_ = 0;
    window_.append(piece);
    while (!mixed()) {
      if (!inside_) {
        const std::size_t start = detail::FindText(window_, kStart, at_);
        if (start == std::string_view::npos) {
          at_ = window_.size() - std::min<std::size_t>(window_.size(), kStart.size() - 1);
          return;
        }
        at_ = start;
        searched_ = start + kStart.size();
        inside_ = true;
      }
      const std::size_t next = detail::FindText(window_, kStart, searched_);
      if (next == std::string_view::npos) {
        searched_ = std::max(searched_, window_.size() - std::min<std::size_t>(window_.size(), 4));
        if (window_.size() - at_ > max_) {  // a waypoint the conversion skips: its beginning counts
          Add(std::string_view(window_).substr(at_, max_));
          inside_ = false;
          at_ = window_.size() - (kStart.size() - 1);
        }
        return;
      }
      Add(std::string_view(window_).substr(at_, next - at_));
      at_ = next;
      searched_ = next + kStart.size();
    }
  }
  void Finish() {
    if (inside_ && !mixed()) Add(std::string_view(window_).substr(at_));
    inside_ = false;
  }
  bool mixed() const { return g_ && o_; }
  DialectDecision Decision() const {
    if (g_ && o_) return {std::nullopt, DialectBasis::kMixed};
    if (g_) return {GpxDialect::kG, DialectBasis::kEvidence};
    if (o_) return {GpxDialect::kO, DialectBasis::kEvidence};
    return {std::nullopt, DialectBasis::kUnknown};
  }

 private:
  static constexpr std::string_view kStart = "<wpt ";
  void Add(std::string_view own) {
    if (const auto evidence = WaypointEvidence(own)) (*evidence == GpxDialect::kG ? g_ : o_) = true;
  }
  std::size_t max_;
  std::string window_;
  std::size_t at_ = 0;        // where the current waypoint (or the search for one) begins
  std::size_t searched_ = 0;  // where the search for its end goes on
  bool inside_ = false;
  bool g_ = false;
  bool o_ = false;
};

std::string_view Sub(std::string_view s, std::size_t at, std::size_t n) {
  return at >= s.size() ? std::string_view() : s.substr(at, n);
}

// GpxDialectLetter's result from what it reads of the text: the first "<url>"
// and the bytes behind it, the first "<name>" and the byte behind it, and the
// text's first bytes.
std::string LetterFrom(const FirstMarker& url, const FirstMarker& name, std::string_view first) {
  std::string_view letter;
  if (url.found()) {
    const std::string_view u = url.bytes();
    std::size_t at = 5;
    const std::string_view scheme = Sub(u, at, 8);
    if (scheme.starts_with("https://"))
      at += 8;
    else if (scheme.starts_with("http://"))
      at += 7;
    if (Sub(u, at, 4) == "www.") at += 4;
    letter = Sub(u, at, 1);
  } else {
    letter = Sub(first, 15, 1);
  }
  if (letter == "1") letter = name.found() ? Sub(name.bytes(), 6, 1) : Sub(first, 5, 1);
  return std::string(letter);
}

bool StartsWithUtf16ByteOrderMark(const ByteSource& source) {
  const std::unique_ptr<ByteReader> reader = source.Open();
  char head[2];
  std::size_t got = 0;
  while (got < sizeof head) {
    const std::size_t n = reader->Read({head + got, sizeof head - got});
    if (n == 0) break;
    got += n;
  }
  text::ByteOrder order;
  return text::HasUtf16ByteOrderMark(std::string_view(head, got), &order);
}

}  // namespace

namespace {

// What the pass over the bytes as stored finds.
struct StoredScan {
  bool blank = true;
  bool has_waypoint = false;  // a "<wpt "
  WaypointCount count = 0;    // of "<wpt"
  GpxPlan plan;               // the description's bytes
};

// The pass over the bytes as stored, given in pieces: the count of "<wpt",
// the first "<wpt ", "<description" and "</description>", and whether the
// bytes are blank. One search over each piece finds the candidates of all
// the markers (a "<" followed by "w" or "d", or "</d"); a marker is taken in
// the piece in which its last byte arrives.
class StoredScanner {
 public:
  void Feed(std::string_view piece) {
    if (blank_) blank_ = piece.find_first_not_of(" \t\r\n") == std::string_view::npos;
    if (!tail_.empty()) {
      // Markers that begin in the bytes before the piece and end in it.
      std::string joint = tail_;
      joint.append(piece.substr(0, kLongest - 1));
      for (std::size_t i = 0; i < tail_.size(); ++i)
        if (joint[i] == '<') Check(joint, i, fed_ - tail_.size(), tail_.size());
    }
    ScanPiece(piece);
    fed_ += piece.size();
    if (piece.size() >= kLongest - 1) {
      tail_.assign(piece.substr(piece.size() - (kLongest - 1)));
    } else {
      tail_.append(piece);
      tail_.erase(0, tail_.size() - std::min(tail_.size(), kLongest - 1));
    }
  }
  StoredScan Result() const {
    StoredScan scan;
    scan.blank = blank_;
    scan.has_waypoint = wpt_space_ != GpxPlan::kNone;
    scan.count = static_cast<WaypointCount>(count_);
    if (description_ != GpxPlan::kNone && description_end_ != GpxPlan::kNone &&
        description_end_ > description_) {
      scan.plan.description_from = description_;
      scan.plan.description_to = description_end_;
    }
    scan.plan.marked = std::make_shared<const std::vector<bool>>(marked_);
    return scan;
  }

 private:
  static constexpr std::string_view kWpt = "<wpt";
  static constexpr std::string_view kWptSpace = "<wpt ";
  static constexpr std::string_view kDescription = "<description";
  static constexpr std::string_view kDescriptionEnd = "</description>";
  static constexpr std::size_t kLongest = 21;  // "<type>geocache</type>"
  // The bytes behind a "<" that begin a marker: "<w", "<d", and the cleaning
  // markers' "<!", "<t", "<T" ("</d" is looked at on its own).
  static constexpr std::array<bool, 256> kCandidateSecond = [] {
    std::array<bool, 256> in{};
    for (const char c : std::string_view("wd!tT")) in[static_cast<unsigned char>(c)] = true;
    return in;
  }();
  static_assert(kLongest >= kDescriptionEnd.size());

  // The markers at text[i] (a "<") whose last byte lies behind text[after]
  // and within the text; `base` is the position of text[0].
  void Check(std::string_view text, std::size_t i, std::uint64_t base, std::size_t after) {
    const std::string_view rest = text.substr(i);
    const auto ends_here = [&](std::string_view marker) {
      return i + marker.size() > after && rest.starts_with(marker);
    };
    if (rest.size() > 1 && rest[1] == 'w') {
      if (ends_here(kWpt)) ++count_;
      if (wpt_space_ == GpxPlan::kNone && ends_here(kWptSpace)) wpt_space_ = base + i;
    } else if (description_ == GpxPlan::kNone && ends_here(kDescription)) {
      description_ = base + i;
    } else if (description_end_ == GpxPlan::kNone && ends_here(kDescriptionEnd)) {
      description_end_ = base + i;
    } else if (const std::size_t n = CleaningMarkerAt(rest); n > 0 && i + n > after) {
      // The granules it touches.
      for (std::uint64_t g = (base + i) / GpxPlan::kCleaningGranule;
           g * GpxPlan::kCleaningGranule < base + i + n; ++g) {
        if (g >= marked_.size()) marked_.resize(static_cast<std::size_t>(g) + 1);
        marked_[static_cast<std::size_t>(g)] = true;
      }
    }
  }

  void ScanPiece(std::string_view piece) {
    const char* const begin = piece.data();
    const char* const end = begin + piece.size();
    const char* p = begin;
    const auto check = [&](const char* at) {
      Check(piece, static_cast<std::size_t>(at - begin), fed_, 0);
    };
#if defined(__SSE2__)
    // The "<" of sixty-four bytes at a time, then the byte behind each: a "<"
    // comes every few dozen bytes of markup, so this costs less than
    // comparing the bytes behind every position.
    for (; end - p >= 66; p += 64)
      for (std::uint64_t mask = detail::ByteMask64(p, '<'); mask != 0; mask &= mask - 1) {
        const char* const at = p + __builtin_ctzll(mask);
        if (kCandidateSecond[static_cast<unsigned char>(at[1])] || (at[1] == '/' && at[2] == 'd'))
          check(at);
      }
#endif
    for (; (p = detail::FindByte(p, end, '<')) != nullptr; ++p) check(p);
  }

  std::string tail_;  // the last bytes before the piece (fewer than kLongest)
  std::uint64_t fed_ = 0;
  std::int64_t count_ = 0;
  std::uint64_t wpt_space_ = GpxPlan::kNone;
  std::uint64_t description_ = GpxPlan::kNone;
  std::uint64_t description_end_ = GpxPlan::kNone;
  std::vector<bool> marked_;  // GpxPlan::marked
  bool blank_ = true;
};

StoredScan ScanStored(const ByteSource& source, std::size_t block,
                      const std::function<void(std::uint64_t, std::uint64_t)>& read) {
  StoredScanner scanner;
  const std::unique_ptr<ByteReader> reader = source.Open();
  ReadBuffer buffer;
  const std::size_t size = ReadBlockFor(source, block);
  char* const into = buffer.Extend(size);
  std::uint64_t done = 0;
  for (;;) {
    const std::size_t n = reader->Read({into, size});
    if (n == 0) break;
    scanner.Feed(std::string_view(into, n));
    done += n;
    if (read) read(done, std::max(done, source.size()));
  }
  return scanner.Result();
}

// The whole bytes of a source held whole (UTF-16 text), up to kMaxSourceBytes.
std::string ReadWhole(const ByteSource& source, const std::filesystem::path& name) {
  if (source.size() > kMaxSourceBytes) throw FileTooLargeError(name, kMaxSourceBytes);
  const std::unique_ptr<ByteReader> reader = source.Open();
  std::string bytes(static_cast<std::size_t>(source.size()), '\0');
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      if (bytes.size() > kMaxSourceBytes) throw FileTooLargeError(name, kMaxSourceBytes);
      bytes.resize(bytes.size() + (std::size_t{1} << 16));
    }
    const std::size_t n = reader->Read({bytes.data() + done, bytes.size() - done});
    if (n == 0) break;
    done += n;
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

std::optional<WaypointCount> GpxWaypointCount(const ByteSource& source, std::size_t block) {
  if (StartsWithUtf16ByteOrderMark(source)) return GpxWaypointCount(ReadWhole(source, {}));
  const StoredScan scan = ScanStored(source, std::max<std::size_t>(block, 1), {});
  if (scan.blank || !scan.has_waypoint) return std::nullopt;
  return scan.count;
}

LoadedSource LoadGpxStreamed(const std::filesystem::path& file,
                             const std::function<void(int)>& progress,
                             const std::function<void(std::uint64_t, std::uint64_t)>& read,
                             StreamOptions options) {
  std::string held;
  std::shared_ptr<const ByteSource> source = FileByteSource(file, &held);
  if (!source) return PrepareSource(std::move(held), file, SourceType::kGpx, progress);
  return LoadGpxStreamed(std::move(source), file, progress, read, options);
}

LoadedSource LoadGpxStreamed(std::shared_ptr<const ByteSource> source,
                             const std::filesystem::path& file,
                             const std::function<void(int)>& progress,
                             const std::function<void(std::uint64_t, std::uint64_t)>& read,
                             StreamOptions options) {
  const auto step = [&](int position) {
    if (progress) progress(position);
  };
  // UTF-16 text is held whole, as its UTF-8 text.
  if (StartsWithUtf16ByteOrderMark(*source))
    return PrepareSource(ReadWhole(*source, file), file, SourceType::kGpx, progress);
  options.block = std::max<std::size_t>(options.block, 1);

  // The bytes as stored: blank or not, "<wpt " or not, the count, the description.
  const StoredScan scan = ScanStored(*source, options.block, read);
  if (scan.blank) throw EmptySourceError(file);
  if (!scan.has_waypoint) throw NoWaypointsError(file);
  GpxPlan plan = scan.plan;
  step(1);

  // The cleaned text, as far as the letter, the trimming, the pane's
  // beginning and the evidence need it.
  LoadedSource out;
  out.base_name = BaseNameOf(text::PathText(file.filename()));
  FirstMarker xml("<?xml", 0), wpt("<wpt", 0), time_end("</time>", 0);
  FirstMarker url("<url>", 18), name("<name>", 7);
  std::string first;  // the first 16 bytes with only the description removed
  std::optional<std::string> letter;
  std::optional<EvidenceWalker> evidence(std::in_place, options.max_waypoint);
  {
    CleanedReader reader(*source, plan, options.block);
    ReadBuffer buffer;
    std::string removed_only;
    for (;;) {
      const bool need_letter = !letter.has_value();
      if (letter && GpxDialectOfLetter(*letter)) evidence.reset();
      const bool need_more = need_letter || (evidence && !evidence->mixed()) || !xml.done() ||
                             !wpt.done() || !time_end.done() || out.text.size() < kPaneHeadBytes;
      if (!need_more) break;
      buffer.Shrink(0);
      removed_only.clear();
      if (!reader.Next(buffer, need_letter ? &removed_only : nullptr)) break;
      const std::string_view cleaned = buffer.view();
      if (need_letter) {
        first.append(Sub(removed_only, 0, 16 - std::min<std::size_t>(16, first.size())));
        url.Feed(removed_only);
        name.Feed(removed_only);
        if (url.found() && url.done()) {
          const std::string l = LetterFrom(url, name, first);
          if (l != "1" || name.done()) letter = l;
        }
      }
      xml.Feed(cleaned);
      wpt.Feed(cleaned);
      time_end.Feed(cleaned);
      out.text.append(Sub(cleaned, 0, kPaneHeadBytes - std::min(kPaneHeadBytes, out.text.size())));
      if (evidence) evidence->Feed(cleaned);
    }
  }
  for (FirstMarker* m : {&url, &name, &xml, &wpt, &time_end}) m->Finish();
  if (!letter) letter = LetterFrom(url, name, first);
  if (evidence) evidence->Finish();
  step(2);
  step(3);
  step(4);
  step(5);
  if (const auto dialect = GpxDialectOfLetter(*letter))
    out.gpx_dialect = {dialect, DialectBasis::kLetter};
  else
    out.gpx_dialect = evidence->Decision();
  out.dialect_letter = std::move(*letter);
  step(6);
  if (xml.found()) plan.xml = xml.at();
  if (wpt.found()) plan.wpt = wpt.at();
  if (time_end.found()) plan.time_end = time_end.at();
  out.waypoint_count = scan.count;
  out.template_name = TemplateName(SourceType::kGpx, ConversionLetter(out));
  out.stream = std::make_shared<GpxStream>(GpxStream{std::move(source), plan, options});
  step(7);
  return out;
}

}  // namespace travoxa
