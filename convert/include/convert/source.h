// Loading a source file, as a click on it in the file list does: base name,
// the file's text, for GPX the cleaning, the waypoint count and the dialect
// letter, and the template folder name. No window, no database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>

#include "convert/dialect.h"
#include "convert/slots.h"
#include "convert/source_stream.h"

namespace platform {
class File;
}  // namespace platform

namespace travoxa {

// Why a source file is refused when it is loaded, before anything else
// happens. what() is UTF-8, unlike the engine's other texts: it names the
// file, whose path may hold any character.
class SourceError : public std::runtime_error {
 public:
  SourceError(std::filesystem::path file, const std::string& message)
      : std::runtime_error(message), file_(std::move(file)) {}
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

// A file that cannot be opened or read: "Cannot open file "<path>". <reason>".
class FileError : public SourceError {
 public:
  FileError(const std::filesystem::path& file, const std::string& reason);
  // The system's words for why the file cannot be read.
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// A file of nothing but blanks and line ends: "Die Datei "<path>" ist leer."
class EmptySourceError : public SourceError {
 public:
  explicit EmptySourceError(const std::filesystem::path& file);
};

// A GPX file without "<wpt ": "Die Datei "<path>" enthält keine Wegpunkte."
class NoWaypointsError : public SourceError {
 public:
  explicit NoWaypointsError(const std::filesystem::path& file);
};

// The most bytes of a source that is held whole in memory: a text
// database, a GPX file in UTF-16, standard input, a ZIP member. A GPX file
// is read in blocks (LoadGpxStreamed) and has no limit. 2 GiB: a larger file
// held whole, often one picked by mistake (a disk image, a video), is
// refused before it fills memory.
inline constexpr std::uint64_t kMaxSourceBytes = std::uint64_t{1} << 31;

// A file (or stream) longer than the limit of its reader: "Die Datei "<path>"
// ist größer als 2 GiB (2147483648 Bytes), die Grenze ...". Nothing beyond
// the limit is read.
class FileTooLargeError : public SourceError {
 public:
  FileTooLargeError(const std::filesystem::path& file, std::uint64_t limit);
  std::uint64_t limit() const { return limit_; }

 private:
  std::uint64_t limit_;
};

// The limit as messages name it: "2 GiB (2147483648 Bytes)", "4096 Bytes".
std::string ByteLimitText(std::uint64_t limit);

// The name's bytes before its first "."; empty when it has none.
// "Tour.Nord.gpx" -> "Tour", "README" -> "".
std::string BaseNameOf(std::string_view file_name);

// A string of `size` bytes to be filled with a whole file (or ZIP member):
// a large one is asked to live on huge pages, which saves most of the page
// faults of filling it.
std::string WholeFileBuffer(std::size_t size);

// The whole file as bytes; the file reader of what is held whole (a GPX
// file is read in blocks through FileByteSource). Throws
// FileError, and FileTooLargeError for a file of more than `limit` bytes (a
// regular file before anything is read, a pipe or device once it gave more).
std::string ReadFileBytes(const std::filesystem::path& path, std::uint64_t limit = kMaxSourceBytes);
// The same for a file opened already (a pipe gives its bytes to one open
// only); `path` names it in messages.
std::string ReadOpenFileBytes(platform::File& file, const std::filesystem::path& path,
                              std::uint64_t limit = kMaxSourceBytes);
// The same for the standard input, read to its end; `name` names it in
// messages.
std::string ReadStandardInputBytes(const std::filesystem::path& name,
                                   std::uint64_t limit = kMaxSourceBytes);

// Removes the first "<description" element's start tag and content (keeps
// its end tag), in place.
void RemoveFirstDescription(std::string& text);

// Removes every "<![CDATA[" (any letter case) and the "]]>" that closes each
// such section, in place.
void RemoveCdataMarkers(std::string& text);
// The same for text[from..], a piece of a longer text: `inside` tells
// whether the piece begins inside a section, and is left telling whether the
// next piece does.
void RemoveCdataMarkers(std::string& text, std::size_t from, bool& inside);
// The same on text[from..size) in place; returns the text's new size.
std::size_t RemoveCdataMarkers(char* text, std::size_t size, std::size_t from, bool& inside);

// Replaces every "<type>Geocache</type>" (any letter case) by one blank, in place.
void ReplaceGeocacheType(std::string& text);
// The same for text[from..] only.
void ReplaceGeocacheType(std::string& text, std::size_t from);
// The same on text[from..size) in place; returns the text's new size.
std::size_t ReplaceGeocacheType(char* text, std::size_t size, std::size_t from);

// The length of the cleaning marker that `text` begins with: "<![CDATA[" or
// "<type>Geocache</type>" (any letter case); 0 when it begins with neither.
std::size_t CleaningMarkerAt(std::string_view text);

// RemoveCdataMarkers, then ReplaceGeocacheType, on text[from..size) in place
// (a piece of a GPX text); returns the text's new size.
std::size_t CleanGpxPiece(char* text, std::size_t size, std::size_t from, bool& inside);

// Number of occurrences of `text` in the stream / in the file, found with
// TJsTextSearch. CountTextInFile throws FileError when the file cannot be opened.
WaypointCount CountTextInStream(std::istream& in, const std::string& text);
WaypointCount CountTextInFile(const std::filesystem::path& path, const std::string& text);
// The same count over bytes in memory, without a stream.
WaypointCount CountTextInBytes(std::string_view bytes, const std::string& text);

struct LoadedSource {
  std::string base_name;
  std::string text;  // the pane's text: cleaned for GPX, as loaded for text databases
  std::string dialect_letter;
  // GPX: the dialect by its letter or, when the letter names none, by the
  // evidence of its waypoints (DecideGpxDialect).
  DialectDecision gpx_dialect;
  std::string template_name;  // of the decided dialect
  // Counted for GPX only; a text-database click leaves the previous count.
  std::optional<WaypointCount> waypoint_count;
  // A GPX file read in blocks: how to read its cleaned text again; `text`
  // then holds only its beginning (kPaneHeadBytes). Empty when `text` is the
  // whole text.
  std::shared_ptr<const GpxStream> stream;
};

// The dialect letter a conversion of the source follows: the letter found,
// unless it names no dialect and the file's evidence decided one (then "g" or
// "o"). A letter that names no dialect otherwise stays as found.
std::string ConversionLetter(const LoadedSource& source);

// A readable, seekable stream over bytes in memory (no copy), e.g. for
// counting with TJsTextSearch. REQUIRES: the bytes outlive the stream.
class MemoryStreamBuf : public std::streambuf {
 public:
  explicit MemoryStreamBuf(std::string_view bytes);

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
};

// The first half of a source-file click on the bytes of `file` already read:
// its name gives the base name. Bytes that begin with a UTF-16 byte order
// mark (either order) are taken as their UTF-8 text. Refuses, before
// anything else, a text of nothing but blanks and line ends
// (EmptySourceError) and a GPX text without "<wpt " (NoWaypointsError). GPX
// texts are then counted (as read) and cleaned.
// `counted`: the count of "<wpt" in the bytes, when it was made while they
// were read (a ZIP member's); not used for bytes in UTF-16.
LoadedSource PrepareSource(std::string bytes, const std::filesystem::path& file, SourceType type,
                           const std::function<void(int)>& progress = {},
                           std::optional<WaypointCount> counted = std::nullopt);

// The waypoint count PrepareSource would give GPX bytes, without preparing
// them; nothing where it would refuse them (empty, no "<wpt ").
std::optional<WaypointCount> GpxWaypointCount(std::string bytes,
                                              std::optional<WaypointCount> counted = std::nullopt);

// The first half of a source-file click: reads the file and prepares it.
// `progress` (may be empty) receives the positions 0..7 of a bar whose range
// is 0 to 7. Throws a SourceError (FileError, EmptySourceError,
// NoWaypointsError): a caller that loads first refuses a bad source before
// anything on disk changes.
LoadedSource LoadSourceFile(const std::filesystem::path& file, SourceType type,
                            const std::function<void(int)>& progress = {});

// The first half of a click on a GPX file, read in blocks (see
// convert/source_stream.h): the same refusals, count, dialect and template
// name as LoadSourceFile, with `text` the cleaned text's beginning and
// `stream` the way to read it all. A file that begins with a UTF-16 byte
// order mark, a pipe and a device are read whole (LoadSourceFile). `read` (may be empty) receives
// the bytes read and the file's size while the waypoints are counted.
LoadedSource LoadGpxStreamed(const std::filesystem::path& file,
                             const std::function<void(int)>& progress = {},
                             const std::function<void(std::uint64_t, std::uint64_t)>& read = {},
                             StreamOptions options = {});
// The same over bytes from elsewhere (a ZIP member); `file` names them in messages.
LoadedSource LoadGpxStreamed(std::shared_ptr<const ByteSource> source,
                             const std::filesystem::path& file,
                             const std::function<void(int)>& progress = {},
                             const std::function<void(std::uint64_t, std::uint64_t)>& read = {},
                             StreamOptions options = {});

// GpxWaypointCount over bytes read in blocks of `block`.
std::optional<WaypointCount> GpxWaypointCount(const ByteSource& source,
                                              std::size_t block = kReadBlockBytes);

}  // namespace travoxa
