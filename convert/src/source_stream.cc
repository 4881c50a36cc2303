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

class FileReader : public ByteReader {
 public:
  FileReader(platform::File file, std::filesystem::path path)
      : file_(std::move(file)), path_(std::move(path)) {}
  std::size_t Read(std::span<char> into) override {
    std::size_t got = 0;
    if (const platform::Error e =
            file_.Read({reinterpret_cast<std::uint8_t*>(into.data()), into.size()}, &got))
      throw FileError(path_, e.text());
    return got;
  }

 private:
  platform::File file_;
  std::filesystem::path path_;
};

class FileSource : public ByteSource {
 public:
  FileSource(std::filesystem::path path, std::uint64_t size)
      : path_(std::move(path)), size_(size) {}
  std::unique_ptr<ByteReader> Open() const override {
    platform::File file;
    if (const platform::Error e =
            platform::File::Open(text::PathText(path_), platform::kRead, &file))
      throw FileError(path_, e.text());
    return std::make_unique<FileReader>(std::move(file), path_);
  }
  std::uint64_t size() const override { return size_; }

 private:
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
  return std::make_shared<FileSource>(path, size);
}

std::shared_ptr<const ByteSource> MemoryByteSource(std::string bytes) {
  return std::make_shared<MemorySource>(std::move(bytes));
}

std::string OversizeProblem(std::size_t limit) {
  return "der Wegpunkt ist gr\xF6\xDF"
         "er als " +
         ByteLimitText(limit);
}

CleanedReader::CleanedReader(const ByteSource& source, const GpxPlan& plan, std::size_t block)
    : reader_(source.OpenAgain()), plan_(plan), block_(ReadBlockFor(source, block)) {}

CleanedReader::~CleanedReader() = default;

bool CleanedReader::Next(std::string& out, std::string* removed_only) {
  if (end_ && raw_.empty()) return false;
  std::size_t cut = 0;
  for (;;) {
    if (!end_) {
      const std::size_t old = raw_.size();
      raw_.resize(old + block_);
      const std::size_t got = reader_->Read({raw_.data() + old, block_});
      raw_.resize(old + got);
      read_ += got;
      end_ = got == 0;
    }
    if (end_) {
      cut = raw_.size();
      break;
    }
    cut = SafeCut(raw_);
    if (cut > 0) break;
    // No byte outside the markers for a whole waypoint's worth: no cleaning
    // marker is that long, the piece ends here.
    if (raw_.size() > kMaxWaypointBytes) {
      cut = raw_.size();
      break;
    }
  }
  // The description's bytes are left out, then the piece is cleaned.
  const std::size_t from = out.size();
  const std::uint64_t begin = raw_at_;
  const std::uint64_t end = raw_at_ + cut;
  const std::uint64_t drop_from = std::clamp(plan_.description_from, begin, end);
  const std::uint64_t drop_to = std::clamp(plan_.description_to, drop_from, end);
  out.append(raw_, 0, static_cast<std::size_t>(drop_from - begin));
  out.append(raw_, static_cast<std::size_t>(drop_to - begin),
             static_cast<std::size_t>(end - drop_to));
  if (removed_only != nullptr) removed_only->append(out, from);
  RemoveCdataMarkers(out, from, in_cdata_);
  ReplaceGeocacheType(out, from);
  raw_.erase(0, cut);
  raw_at_ = end;
  return true;
}

SourceWindow::SourceWindow(const GpxStream& stream)
    : plan_(stream.plan),
      reader_(*stream.source, stream.plan, stream.options.block),
      max_waypoint_(stream.options.max_waypoint) {}

bool SourceWindow::Fill() {
  if (end_) return false;
  buffer_.erase(0, start_);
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

// The count of "<wpt" in a text given in pieces.
class WptCounter {
 public:
  void Feed(std::string_view piece) {
    std::string joint = tail_;
    joint.append(piece.substr(0, 3));
    for (std::size_t at = detail::FindText(joint, "<wpt", 0);
         at != std::string_view::npos && at < tail_.size();
         at = detail::FindText(joint, "<wpt", at + 1))
      ++count_;
    count_ += CountTextInBytes(piece, "<wpt");
    joint.assign(tail_);
    joint.append(piece.substr(piece.size() - std::min<std::size_t>(piece.size(), 3)));
    tail_.assign(joint, joint.size() - std::min<std::size_t>(joint.size(), 3));
  }
  WaypointCount count() const { return static_cast<WaypointCount>(count_); }

 private:
  std::string tail_;
  std::int64_t count_ = 0;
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

StoredScan ScanStored(const ByteSource& source, std::size_t block,
                      const std::function<void(std::uint64_t, std::uint64_t)>& read) {
  StoredScan scan;
  FirstMarker wpt_space("<wpt ", 0), description("<description", 0),
      description_end("</description>", 0);
  WptCounter counter;
  const std::unique_ptr<ByteReader> reader = source.Open();
  std::string buffer(ReadBlockFor(source, block), '\0');
  std::uint64_t done = 0;
  for (;;) {
    const std::size_t n = reader->Read(buffer);
    if (n == 0) break;
    const std::string_view piece(buffer.data(), n);
    if (scan.blank) scan.blank = piece.find_first_not_of(" \t\r\n") == std::string_view::npos;
    wpt_space.Feed(piece);
    description.Feed(piece);
    description_end.Feed(piece);
    counter.Feed(piece);
    done += n;
    if (read) read(done, std::max(done, source.size()));
  }
  scan.has_waypoint = wpt_space.found();
  scan.count = counter.count();
  if (description.found() && description_end.found() && description_end.at() > description.at()) {
    scan.plan.description_from = description.at();
    scan.plan.description_to = description_end.at();
  }
  return scan;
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
    std::string cleaned, removed_only;
    for (;;) {
      const bool need_letter = !letter.has_value();
      if (letter && GpxDialectOfLetter(*letter)) evidence.reset();
      const bool need_more = need_letter || (evidence && !evidence->mixed()) || !xml.done() ||
                             !wpt.done() || !time_end.done() || out.text.size() < kPaneHeadBytes;
      if (!need_more) break;
      cleaned.clear();
      removed_only.clear();
      if (!reader.Next(cleaned, need_letter ? &removed_only : nullptr)) break;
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
