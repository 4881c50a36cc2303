// A GPX source read in blocks instead of whole: memory stays a constant plus
// the largest single waypoint, whatever the file's size.
//
// Loading makes two passes: one over the bytes as stored (the blank test,
// the "<wpt " test, the waypoint count, where the first "<description"
// element lies), and one over the cleaned text for as long as the dialect
// letter, the header trimming, the pane's beginning and, for a file whose
// letter names no dialect, the waypoints' evidence need it. The conversion
// then reads the cleaned text once more through a SourceWindow. A file is
// opened once, at the load: every pass reads through that open. The cleaning
// (RemoveFirstDescription, RemoveCdataMarkers, ReplaceGeocacheType) is done
// block by block, in the buffer the block is read into, with the very
// results it gives on the whole text: a block is cut only in front of a byte
// that no cleaning marker holds, so no marker is ever split.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace travoxa {

// Bytes read one piece after another.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Up to into.size() bytes; 0 at the end. Throws FileError.
  virtual std::size_t Read(std::span<char> into) = 0;
};

// Where a source's bytes come from; each pass over them opens a reader of its own.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // A reader from the first byte. Throws FileError.
  virtual std::unique_ptr<ByteReader> Open() const = 0;
  // A reader for a later pass over bytes a reader from Open has read to
  // their end: it may leave out the checks that one made (a ZIP member's CRC).
  virtual std::unique_ptr<ByteReader> OpenAgain() const { return Open(); }
  // The bytes in all as far as known before reading them (for progress).
  virtual std::uint64_t size() const = 0;
};

// A file on disk; the one file reader besides ReadFileBytes. Throws
// FileError when it cannot be opened or is a folder. The file is opened
// once: every pass reads through that open, so a file put in its place by
// name meanwhile is never read. A pipe or a device cannot be read twice, nor
// opened again once its writer is done: nothing, and its bytes, read whole
// from the one open (up to kMaxSourceBytes), in *held.
std::shared_ptr<const ByteSource> FileByteSource(const std::filesystem::path& path,
                                                 std::string* held);
// Bytes in memory, owned by the source.
std::shared_ptr<const ByteSource> MemoryByteSource(std::string bytes);

// The most bytes of one waypoint the conversion holds: a larger waypoint is
// skipped, counted as not written, and named with kOversizeProblem.
inline constexpr std::size_t kMaxWaypointBytes = std::size_t{16} << 20;
// How many bytes are read at a time: little enough that a block is still in
// the processor's cache when it is searched and cleaned after the read.
inline constexpr std::size_t kReadBlockBytes = std::size_t{256} << 10;
// The pane's beginning kept of a streamed source before it is converted (as
// much as the window shows of a loaded source).
inline constexpr std::size_t kPaneHeadBytes = std::size_t{2} << 20;

// How a streamed source is read: tests make the blocks tiny to put block
// borders everywhere.
struct StreamOptions {
  std::size_t block = kReadBlockBytes;
  std::size_t max_waypoint = kMaxWaypointBytes;
};

// What the load found that the conversion's reading needs.
struct GpxPlan {
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};
  // The bytes as stored that RemoveFirstDescription removes: [from, to).
  std::uint64_t description_from = 0;
  std::uint64_t description_to = 0;
  // First positions (0-based) in the cleaned text; kNone when absent.
  std::uint64_t xml = kNone;       // "<?xml"
  std::uint64_t wpt = kNone;       // "<wpt"
  std::uint64_t time_end = kNone;  // "</time>"
  // Bit g: the bytes as stored from g * kCleaningGranule on, for that many,
  // hold (a part of) a cleaning marker ("<![CDATA[", "<type>Geocache</type>",
  // any case). Null: unknown, every piece is cleaned.
  static constexpr std::uint64_t kCleaningGranule = std::uint64_t{1} << 16;
  std::shared_ptr<const std::vector<bool>> marked;
  // Whether the bytes as stored [from, to) may hold a cleaning marker.
  bool MayHoldCleaningMarker(std::uint64_t from, std::uint64_t to) const;
};

// A streamed GPX source: where its bytes are, and how they are cleaned.
struct GpxStream {
  std::shared_ptr<const ByteSource> source;
  GpxPlan plan;
  StreamOptions options;
};

// Why a waypoint larger than `limit` bytes was skipped (Windows-1252, as the
// driver's other reasons).
std::string OversizeProblem(std::size_t limit);

// Bytes that grow at their end without being set first (they are read or
// copied in at once) and lose bytes at their front.
class ReadBuffer {
 public:
  std::string_view view() const { return {bytes_.get(), size_}; }
  char* data() { return bytes_.get(); }
  std::size_t size() const { return size_; }
  // Room for `n` more bytes: size() grows by n, and the new bytes (not set)
  // begin at the pointer returned.
  char* Extend(std::size_t n);
  // REQUIRES: size <= size().
  void Shrink(std::size_t size) { size_ = size; }
  // Drops the first `n` bytes (n <= size()).
  void DropFront(std::size_t n);

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The cleaned text of a GPX source, read in blocks straight into the buffer
// it is cleaned in.
class CleanedReader {
 public:
  CleanedReader(const ByteSource& source, const GpxPlan& plan, std::size_t block);
  ~CleanedReader();
  // Appends the next piece of cleaned text (maybe empty) to `out`; false
  // when the source is at its end and nothing was appended. `removed_only`
  // (may be null) receives the same piece with only the description removed.
  bool Next(ReadBuffer& out, std::string* removed_only = nullptr);
  // Bytes read from the source so far.
  std::uint64_t bytes_read() const { return read_; }

 private:
  std::unique_ptr<ByteReader> reader_;
  GpxPlan plan_;
  std::size_t block_;
  std::string carry_;         // bytes read behind the last piece, not yet cleaned
  std::uint64_t raw_at_ = 0;  // position of carry_[0] in the source
  std::uint64_t read_ = 0;
  bool end_ = false;
  bool in_cdata_ = false;
};

// The cleaned text of a conversion: a window over it that holds the text from
// the current waypoint on and grows block by block.
class SourceWindow {
 public:
  explicit SourceWindow(const GpxStream& stream);
  const GpxPlan& plan() const { return plan_; }
  // The text held, from the current position on.
  std::string_view text() const { return buffer_.view().substr(start_); }
  // Whether the text held reaches the end of the source.
  bool at_end() const { return end_; }
  // Reads at least one more piece; false at the end.
  bool Fill();
  // Drops `n` bytes from the front of the text held (n <= text().size()).
  void Drop(std::size_t n) { start_ += n; }
  std::size_t max_waypoint() const { return max_waypoint_; }

 private:
  GpxPlan plan_;
  CleanedReader reader_;
  std::size_t max_waypoint_;
  ReadBuffer buffer_;
  std::size_t start_ = 0;
  bool end_ = false;
};

}  // namespace travoxa
