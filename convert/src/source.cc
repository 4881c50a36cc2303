#include "convert/source.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "byte_scan.h"
#include "convert/text_ops.h"
#include "platform/file.h"
#include "platform/system.h"
#include "text/case.h"
#include "text/path.h"
#include "text/utf16.h"
#include "textsearch/js_text_search.h"

namespace travoxa {

namespace {

[[noreturn]] void CannotOpen(const std::filesystem::path& path, int error) {
  throw FileError(path, std::strerror(error));
}

[[noreturn]] void CannotOpen(const std::filesystem::path& path, const platform::Error& error) {
  throw FileError(path, error.text());
}

// Nothing but blanks and line ends.
bool IsBlank(std::string_view bytes) {
  return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// First occurrence at or after `from` of `marker` (lower-case ASCII letters
// and signs, its first byte a sign) in text[..size), letters compared without
// regard to case. The code page gives no byte but a letter's two ASCII forms
// the upper case of an ASCII letter, so setting the 0x20 bit compares them.
bool MatchesIgnoringCase(const char* p, const char* end, std::string_view marker) {
  if (static_cast<std::size_t>(end - p) < marker.size()) return false;
  for (std::size_t k = 0; k < marker.size(); ++k) {
    const char m = marker[k];
    if ((m >= 'a' && m <= 'z' ? static_cast<char>(p[k] | 0x20) : p[k]) != m) return false;
  }
  return true;
}

std::size_t FindIgnoringCase(const char* text, std::size_t size, std::string_view marker,
                             std::size_t from) {
  const char* const end = text + size;
  const char second = marker[1];
  for (const char* p = text + (from < size ? from : size);;) {
    p = detail::FindPair(p, end, marker[0], second, text::ToUpper(second));
    if (p == nullptr || static_cast<std::size_t>(end - p) < marker.size())
      return std::string_view::npos;
    if (MatchesIgnoringCase(p, end, marker)) return static_cast<std::size_t>(p - text);
    ++p;
  }
}

constexpr std::string_view kCdataOpen = "<![cdata[";
constexpr std::string_view kCdataClose = "]]>";
constexpr std::string_view kGeocacheType = "<type>geocache</type>";

// Moves kept bytes to the front while removing ranges in increasing order, so
// a whole-file cleaning costs one pass and no copy.
class Compactor {
 public:
  // Cleans s[from..size); the bytes in front of `from` stay as they are.
  Compactor(char* s, std::size_t size, std::size_t from)
      : s_(s), size_(size), read_(from), write_(from) {}
  void Drop(std::size_t from, std::size_t to) {  // [from, to), from >= read_
    Keep(from);
    read_ = to;
  }
  void Insert(std::string_view bytes) {  // only where at least as much was dropped
    std::memcpy(s_ + write_, bytes.data(), bytes.size());
    write_ += bytes.size();
  }
  // The cleaned text's new end.
  std::size_t Finish() {
    Keep(size_);
    return write_;
  }
  std::size_t read() const { return read_; }
  std::size_t write() const { return write_; }

 private:
  void Keep(std::size_t to) {
    if (write_ != read_ && to > read_) std::memmove(s_ + write_, s_ + read_, to - read_);
    write_ += to - read_;
    read_ = to;
  }
  char* s_;
  std::size_t size_;
  std::size_t read_;
  std::size_t write_;
};

}  // namespace

FileError::FileError(const std::filesystem::path& file, const std::string& reason)
    : SourceError(file, "Cannot open file \"" + text::PathText(file) + "\". " + reason),
      reason_(reason) {}

EmptySourceError::EmptySourceError(const std::filesystem::path& file)
    : SourceError(file, "Die Datei \"" + text::PathText(file) + "\" ist leer.") {}

NoWaypointsError::NoWaypointsError(const std::filesystem::path& file)
    : SourceError(file, "Die Datei \"" + text::PathText(file) +
                            "\" enth\xC3\xA4lt keine Wegpunkte.") {}  // UTF-8

std::string BaseNameOf(std::string_view file_name) {
  const auto dot = file_name.find('.');
  return dot == std::string_view::npos ? std::string() : std::string(file_name.substr(0, dot));
}

std::string WholeFileBuffer(std::size_t size) {
  std::string bytes;
  bytes.reserve(size);
  // Large sources fill hundreds of megabytes; huge pages asked for before
  // the first touch save most of the page faults.
  platform::AdviseHugePages(bytes.data(), size);
  bytes.resize(size);
  return bytes;
}

FileTooLargeError::FileTooLargeError(const std::filesystem::path& file, std::uint64_t limit)
    : SourceError(file, "Die Datei \"" + text::PathText(file) +
                            "\" ist gr\xC3\xB6\xC3\x9F"  // UTF-8
                            "er als " +
                            ByteLimitText(limit) +
                            ", die Grenze f\xC3\xBCr eine Datei, die travoxa liest; sie wird "
                            "nicht gelesen."),
      limit_(limit) {}

std::string ByteLimitText(std::uint64_t limit) {
  std::string bytes = std::to_string(limit) + " Bytes";
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  if (limit >= kMiB && limit % kMiB == 0) {
    const bool gib = limit % (kMiB << 10) == 0;
    return std::to_string(gib ? limit / (kMiB << 10) : limit / kMiB) + (gib ? " GiB (" : " MiB (") +
           bytes + ")";
  }
  return bytes;
}

// The bytes of an open file (or pipe, or device) to its end.
std::string ReadOpenFileBytes(platform::File& file, const std::filesystem::path& path,
                              std::uint64_t limit) {
  const platform::EntryKind kind = file.Kind();
  if (kind == platform::EntryKind::kDirectory) CannotOpen(path, EISDIR);
  std::uint64_t file_size = 0;
  if (kind == platform::EntryKind::kFile) {
    if (const platform::Error e = file.Size(&file_size)) CannotOpen(path, e);
    if (file_size > limit) throw FileTooLargeError(path, limit);
  }
  // Regular files are read straight into place (no growth, no second copy);
  // pipes, devices and files that grew meanwhile are appended in pieces, up
  // to one byte past the limit.
  std::string bytes = WholeFileBuffer(static_cast<std::size_t>(file_size));
  std::size_t done = 0;
  const auto read_some = [&](char* into, std::size_t room) -> std::size_t {
    std::size_t got = 0;
    if (const platform::Error e = file.Read({reinterpret_cast<std::uint8_t*>(into), room}, &got))
      CannotOpen(path, e);
    return got;
  };
  while (done < bytes.size()) {
    const std::size_t n = read_some(bytes.data() + done, bytes.size() - done);
    if (n == 0) break;
    done += n;
  }
  bytes.resize(done);
  char piece[1 << 16];
  for (;;) {
    const std::uint64_t room = limit + 1 - bytes.size();  // bytes.size() <= limit here
    const std::size_t n =
        read_some(piece, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof piece, room)));
    if (n == 0) break;
    bytes.append(piece, n);
    if (bytes.size() > limit) throw FileTooLargeError(path, limit);
  }
  return bytes;
}

std::string ReadFileBytes(const std::filesystem::path& path, std::uint64_t limit) {
  platform::File file;
  if (const platform::Error e = platform::File::Open(text::PathText(path), platform::kRead, &file))
    CannotOpen(path, e);
  return ReadOpenFileBytes(file, path, limit);
}

std::string ReadStandardInputBytes(const std::filesystem::path& name, std::uint64_t limit) {
  platform::File in = platform::File::StandardInput();
  return ReadOpenFileBytes(in, name, limit);
}

void RemoveFirstDescription(std::string& text) {
  const std::int64_t d = textops::Pos("<description", text);
  if (d == 0) return;
  const std::int64_t e = textops::Pos("</description>", text);
  textops::Delete(text, d, e - d);
}

void RemoveCdataMarkers(std::string& text) {
  bool inside = false;
  RemoveCdataMarkers(text, 0, inside);
}

void RemoveCdataMarkers(std::string& text, std::size_t from, bool& inside) {
  text.resize(RemoveCdataMarkers(text.data(), text.size(), from, inside));
}

std::size_t RemoveCdataMarkers(char* text, std::size_t size, std::size_t from, bool& inside) {
  constexpr std::string_view kOpen = kCdataOpen;
  constexpr std::string_view kClose = kCdataClose;
  const std::string_view view(text, size);
  Compactor c(text, size, from);
  for (;;) {
    if (!inside) {
      const std::size_t open = FindIgnoringCase(text, size, kOpen, c.read());
      if (open == std::string_view::npos) break;
      c.Drop(open, open + kOpen.size());
      inside = true;
    }
    const std::size_t close = view.find(kClose, c.read());
    const std::size_t end = close == std::string_view::npos ? view.size() : close;
    // Openers inside the section are removed as well.
    for (std::size_t inner = FindIgnoringCase(text, size, kOpen, c.read());
         inner != std::string_view::npos && inner + kOpen.size() <= end;
         inner = FindIgnoringCase(text, size, kOpen, c.read()))
      c.Drop(inner, inner + kOpen.size());
    if (close == std::string_view::npos) break;  // the section goes on behind the text
    c.Drop(close, close + kClose.size());
    inside = false;
  }
  return c.Finish();
}

void ReplaceGeocacheType(std::string& text) { ReplaceGeocacheType(text, 0); }

void ReplaceGeocacheType(std::string& text, std::size_t from) {
  text.resize(ReplaceGeocacheType(text.data(), text.size(), from));
}

std::size_t ReplaceGeocacheType(char* text, std::size_t size, std::size_t from) {
  constexpr std::string_view kType = kGeocacheType;
  Compactor c(text, size, from);
  for (std::size_t at = FindIgnoringCase(text, size, kType, from); at != std::string_view::npos;
       at = FindIgnoringCase(text, size, kType, c.read())) {
    c.Drop(at, at + kType.size());
    c.Insert(" ");
  }
  return c.Finish();
}

std::size_t CleaningMarkerAt(std::string_view text) {
  // The count pass asks at every "<" it stops at: the second byte tells
  // which marker, if any, can begin there.
  if (text.size() < 2) return 0;
  const char* const end = text.data() + text.size();
  const std::string_view marker = text[1] == '!'                         ? kCdataOpen
                                  : (text[1] | 0x20) == kGeocacheType[1] ? kGeocacheType
                                                                         : std::string_view();
  // Both markers end in a byte that is no letter: it is compared first, as it
  // tells most texts that begin like a marker ("<type>Geocache|...") apart.
  static_assert(kCdataOpen.back() == '[' && kGeocacheType.back() == '>');
  return !marker.empty() && text.size() >= marker.size() &&
                 text[marker.size() - 1] == marker.back() &&
                 MatchesIgnoringCase(text.data(), end, marker)
             ? marker.size()
             : 0;
}

std::size_t CleanGpxPiece(char* text, std::size_t size, std::size_t from, bool& inside) {
  if (inside) return ReplaceGeocacheType(text, RemoveCdataMarkers(text, size, from, inside), from);
  // One search finds the candidates of both markers until a section begins.
  Compactor c(text, size, from);
  const char* const end = text + size;
  for (const char* p = text + from; (p = detail::FindPairFolded(p, end, '<', '!', 't'));) {
    const auto at = static_cast<std::size_t>(p - text);
    if (p[1] != '!') {
      if (MatchesIgnoringCase(p, end, kGeocacheType)) {
        c.Drop(at, at + kGeocacheType.size());
        c.Insert(" ");
        p += kGeocacheType.size();
        continue;
      }
    } else if (MatchesIgnoringCase(p, end, kCdataOpen)) {
      // No type marker found so far overlaps the opener; one that its
      // removal completes begins at most its length before it. From there
      // on the two cleanings run one after the other.
      const std::size_t restart =
          std::max(c.read(), at - std::min(at - from, kGeocacheType.size() - 1));
      c.Drop(restart, restart);
      const std::size_t rest = c.write();
      const std::size_t n = c.Finish();
      return ReplaceGeocacheType(text, RemoveCdataMarkers(text, n, rest, inside), rest);
    }
    ++p;
  }
  return c.Finish();
}

WaypointCount CountTextInStream(std::istream& in, const std::string& text) {
  WaypointCount count = 0;
  TJsTextSearch search;
  search.Text = text;
  search.Stream = &in;
  search.OnFound = [&count](TJsTextSearch&, std::int32_t, bool&) { ++count; };
  search.Search();
  return count;
}

WaypointCount CountTextInBytes(std::string_view bytes, const std::string& text) {
  WaypointCount count = 0;
  TJsTextSearch search;
  search.Text = text;
  search.OnFound = [&count](TJsTextSearch&, std::int32_t, bool&) { ++count; };
  search.SearchBytes(bytes);
  return count;
}

WaypointCount CountTextInFile(const std::filesystem::path& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) CannotOpen(path, errno);
  try {
    return CountTextInStream(in, text);
  } catch (const std::ios_base::failure& e) {
    throw FileError(path, e.what());
  }
}

MemoryStreamBuf::MemoryStreamBuf(std::string_view bytes) {
  char* begin = const_cast<char*>(bytes.data());  // read only: no put area is set
  setg(begin, begin, begin + bytes.size());
}

MemoryStreamBuf::pos_type MemoryStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                   std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  const off_type size = egptr() - eback();
  off_type base = 0;
  if (dir == std::ios_base::cur) base = gptr() - eback();
  if (dir == std::ios_base::end) base = size;
  const off_type target = base + off;
  if (target < 0 || target > size) return pos_type(off_type(-1));
  setg(eback(), eback() + target, egptr());
  return pos_type(target);
}

MemoryStreamBuf::pos_type MemoryStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

namespace {

// Bytes that begin with a UTF-16 byte order mark become their UTF-8 text; a
// count made in the UTF-16 bytes is void.
void FromUtf16(std::string& bytes, std::optional<WaypointCount>& counted) {
  if (text::ByteOrder order; text::HasUtf16ByteOrderMark(bytes, &order)) {
    bytes = text::Utf16ToUtf8(std::string_view(bytes).substr(2), order);
    counted.reset();
  }
}

}  // namespace

std::optional<WaypointCount> GpxWaypointCount(std::string bytes,
                                              std::optional<WaypointCount> counted) {
  FromUtf16(bytes, counted);
  if (IsBlank(bytes) || textops::Pos("<wpt ", bytes) == 0) return std::nullopt;
  return counted ? *counted : CountTextInBytes(bytes, "<wpt");
}

LoadedSource PrepareSource(std::string bytes, const std::filesystem::path& file, SourceType type,
                           const std::function<void(int)>& progress,
                           std::optional<WaypointCount> counted) {
  const auto step = [&](int position) {
    if (progress) progress(position);
  };
  FromUtf16(bytes, counted);
  if (IsBlank(bytes)) throw EmptySourceError(file);
  if (type == SourceType::kGpx && textops::Pos("<wpt ", bytes) == 0) throw NoWaypointsError(file);
  LoadedSource out;
  out.base_name = BaseNameOf(text::PathText(file.filename()));
  out.text = std::move(bytes);
  if (type == SourceType::kTextDatabase) {
    step(0);
    step(1);
    out.dialect_letter = TextDatabaseDialectLetter(out.base_name);
  } else {
    // Counted in the bytes as stored, before the cleaning changes them.
    const WaypointCount count = counted ? *counted : CountTextInBytes(out.text, "<wpt");
    step(1);
    RemoveFirstDescription(out.text);
    step(2);
    out.dialect_letter = GpxDialectLetter(out.text);
    step(3);
    step(4);
    RemoveCdataMarkers(out.text);
    step(5);
    ReplaceGeocacheType(out.text);
    out.gpx_dialect = DecideGpxDialect(out.dialect_letter, out.text);
    step(6);
    out.waypoint_count = count;
    step(7);
  }
  out.template_name = TemplateName(type, ConversionLetter(out));
  return out;
}

std::string ConversionLetter(const LoadedSource& source) {
  return ConversionLetter(source.dialect_letter, source.gpx_dialect);
}

LoadedSource LoadSourceFile(const std::filesystem::path& file, SourceType type,
                            const std::function<void(int)>& progress) {
  return PrepareSource(ReadFileBytes(file), file, type, progress);
}

}  // namespace travoxa
