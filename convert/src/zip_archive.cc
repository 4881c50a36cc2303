// The record layouts follow PKWARE's APPNOTE.TXT: the local file header
// (4.3.7), the central directory file header (4.3.12), the end of central
// directory record (4.3.16) and the ZIP64 end of central directory locator
// (4.3.15); the general purpose bit flag (4.4.4); Appendix D for the names'
// code page.
#include "convert/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <istream>
#include <mutex>
#include <optional>
#include <thread>

#include "le.h"
#include "text/case.h"
#include "text/cp437.h"
#include "text/path.h"

namespace travoxa {

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;    // "PK\3\4"
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;  // "PK\1\2"
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;      // "PK\5\6"
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;   // "PK\6\7"
// Sizes of the fixed parts of each record, before any name, extra field or comment. kMaxComment,
// the largest length 16 bits can give, bounds how far from the end the end record can sit.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kMaxComment = 0xFFFF;

// General purpose bits: 0 encrypted, 6 strong encryption, 11 UTF-8 names;
// bit 13 hides the local headers' values (central directory encryption).
constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagStrongEncryption = 1u << 6;
constexpr std::uint16_t kFlagUtf8 = 1u << 11;
constexpr std::uint16_t kFlagMaskedHeader = 1u << 13;

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kMethodAes = 99;  // WinZip AES, marked as encrypted too

// Compressed bytes are read in pieces of this size while inflating; the
// bytes of a member are handed on in pieces of the other size.
constexpr std::size_t kReadPiece = 1 << 18;
// kOutPiece also caps avail_out in Inflate and each step of Unpack, so a single Read hands out at
// most 1 MiB.
constexpr std::size_t kOutPiece = 1 << 20;

std::uint16_t U16(const char* p) { return jet::le::Get16(reinterpret_cast<const uint8_t*>(p)); }
std::uint32_t U32(const char* p) { return jet::le::Get32(reinterpret_cast<const uint8_t*>(p)); }

// The part of a member's name after its last folder.
std::string_view LastPart(std::string_view name) {
  // Only '/' separates folders here: "maps/a/b.gpx" gives "b.gpx", "b.gpx" gives the whole name,
  // and a name ending in '/' gives an empty part.
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool EndsWithIgnoringAsciiCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() &&
         text::EqualIgnoringAsciiCase(s.substr(s.size() - tail.size()), tail);
}

// Extends a running CRC-32 by more bytes, so a checksum can be built piece by piece; each running
// CRC here starts from Crc32(0, {}).
std::uint32_t Crc32(std::uint32_t crc, std::string_view bytes) {
  // Members are at most kMaxSourceBytes (2 GiB): one call takes any of them.
  return static_cast<std::uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string Quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  out += s;
  out += '"';
  return out;
}

}  // namespace

// Builds the message in two parts: an opening that names either the archive alone or the member
// inside it, and then the sentence for the problem.
std::string ZipProblemMessage(ZipProblem problem, const std::filesystem::path& file,
                              std::string_view member, std::string_view detail) {
  // Messages are UTF-8: they name files, whose names may hold any character.
  std::string out;
  // These four problems concern the archive as a whole, so the member name is left out; the others
  // name the member inside the archive.
  if (problem == ZipProblem::kDamaged || problem == ZipProblem::kZip64 ||
      problem == ZipProblem::kNoGpxMember || problem == ZipProblem::kOnlyAdditionalWaypoints) {
    out += "Die ZIP-Datei ";
    out += text::QuotedPathText(file);
  } else {
    out += "Die Datei ";
    out += Quoted(member);
    out += " in der ZIP-Datei ";
    out += text::QuotedPathText(file);
  }
  // Only three cases use detail: kDamaged puts it in parentheses when it is not empty,
  // kUnsupportedMethod always puts it in parentheses, and kNoGpxMember puts it after a space.
  switch (problem) {
    case ZipProblem::kDamaged:
      out += " ist beschädigt";
      if (!detail.empty()) {
        out += " (";
        out += detail;
        out += ')';
      }
      out += ". Bitte die Datei noch einmal herunterladen.";
      break;
    case ZipProblem::kEncrypted:
      out +=
          " ist verschlüsselt; travoxa liest keine verschlüsselten Dateien. Bitte die ZIP-Datei "
          "ohne Passwort herunterladen oder selbst entpacken und die GPX-Datei wählen.";
      break;
    case ZipProblem::kMemberTooLarge:
      out += " ist größer als " + ByteLimitText(kMaxSourceBytes) +
             ", die Grenze für eine Datei, die travoxa liest; sie wird nicht gelesen.";
      break;
    case ZipProblem::kZip64:
      out +=
          " hat das Format ZIP64 (für Archive über 4 GB oder mit mehr als 65.535 Dateien), das "
          "travoxa nicht liest. Bitte die GPX-Datei entpacken und sie wählen.";
      break;
    case ZipProblem::kUnsupportedMethod:
      out += " ist mit einem Verfahren gepackt, das travoxa nicht liest (";
      out += detail;
      out +=
          "); travoxa liest ungepackte und mit Deflate gepackte Dateien. Bitte die GPX-Datei "
          "entpacken und sie wählen.";
      break;
    case ZipProblem::kOnlyAdditionalWaypoints:
      out += " enthält keine GPX-Datei mit Caches, nur Zusatzwegpunkte";
      break;
    case ZipProblem::kNoGpxMember:
      out += " enthält keine GPX-Datei";
      if (!detail.empty()) {
        out += ' ';
        out += detail;
      }
      out += '.';
      break;
  }
  return out;
}

// The base is built before member_, so the message reads the name before std::move takes it;
// problem_ and member_ let callers tell the cases apart without parsing text.
ZipError::ZipError(const std::filesystem::path& file, ZipProblem problem, std::string member,
                   const std::string& detail)
    : SourceError(file, ZipProblemMessage(problem, file, member, detail)),
      problem_(problem),
      member_(std::move(member)) {}

// A local header signature or an end record signature in the first four bytes counts as a ZIP
// start, the latter being how an archive with no members begins; shorter heads are refused.
bool StartsLikeZip(std::string_view head) {
  if (head.size() < 4) return false;
  const std::uint32_t signature = U32(head.data());
  return signature == kLocalHeaderSignature || signature == kEndRecordSignature;
}

// A failure to open the file or to read four bytes answers false instead of throwing.
bool FileStartsLikeZip(const std::filesystem::path& file) {
  platform::File f;
  if (platform::File::Open(text::PathText(file), platform::kRead, &f)) return false;
  std::uint8_t head[4];
  bool whole = false;
  if (f.ReadAt(0, head, &whole) || !whole) return false;
  return StartsLikeZip(std::string_view(reinterpret_cast<const char*>(head), sizeof head));
}

// The file stays open in file_on_disk_ for later member reads. The central directory is read here,
// so a damaged or ZIP64 archive throws before Open returns.
std::unique_ptr<ZipArchive> ZipArchive::Open(const std::filesystem::path& file) {
  std::unique_ptr<ZipArchive> zip(new ZipArchive());
  zip->file_ = file;
  if (const platform::Error e =
          platform::File::Open(text::PathText(file), platform::kRead, &zip->file_on_disk_))
    throw FileError(file, e.text());
  if (zip->file_on_disk_.Kind() == platform::EntryKind::kDirectory)
    throw FileError(file, std::strerror(EISDIR));
  if (const platform::Error e = zip->file_on_disk_.Size(&zip->size_))
    throw FileError(file, e.text());
  zip->ReadDirectory();
  return zip;
}

// file_on_disk_ stays closed, which makes ReadAt copy from bytes_; file only names the source in
// messages.
std::unique_ptr<ZipArchive> ZipArchive::FromBytes(std::string bytes, std::filesystem::path file) {
  std::unique_ptr<ZipArchive> zip(new ZipArchive());
  zip->file_ = std::move(file);
  zip->bytes_ = std::move(bytes);
  zip->size_ = zip->bytes_.size();
  zip->ReadDirectory();
  return zip;
}

ZipArchive::~ZipArchive() = default;

// Always throws; the member's name goes into the error when one is given.
void ZipArchive::Damaged(const ZipMember* member, const std::string& detail) const {
  throw ZipError(file_, ZipProblem::kDamaged, member ? member->name : std::string(), detail);
}

// The bounds test is written as n > size_ - offset so it cannot overflow: with size_ 100, offset
// 90 and n 20 it finds 20 > 10 and reports an early end, as it does for a short read from disk.
void ZipArchive::ReadAt(std::uint64_t offset, std::size_t n, char* into) const {
  if (offset > size_ || n > size_ - offset) Damaged(nullptr, "sie endet zu früh");
  if (!file_on_disk_.is_open()) {
    std::memcpy(into, bytes_.data() + offset, n);
    return;
  }
  bool whole = false;
  if (const platform::Error e =
          file_on_disk_.ReadAt(offset, {reinterpret_cast<std::uint8_t*>(into), n}, &whole))
    throw FileError(file_, e.text());
  if (!whole) Damaged(nullptr, "sie endet zu früh");
}

// Finds the end record, refuses ZIP64 and spanned archives, then parses the counted central
// directory headers into members_ in directory order.
void ZipArchive::ReadDirectory() {
  // The end record is the last thing in the file, behind at most a comment
  // of 65,535 bytes; its signature is searched from the end.
  const std::size_t tail_size = static_cast<std::size_t>(
      std::min<std::uint64_t>(size_, kEndRecordSize + kMaxComment + kZip64LocatorSize));
  // The window also takes in a ZIP64 locator just before the end record; a smaller file is read
  // whole.
  std::string tail(tail_size, '\0');
  ReadAt(size_ - tail_size, tail_size, tail.data());
  std::size_t end = std::string::npos;
  // The backward scan starts at tail_size - 22, the last place a whole record fits. A match counts
  // only if the comment length it claims fits inside the tail. With fewer than 22 bytes, the loop
  // does not run.
  for (std::size_t p = tail_size >= kEndRecordSize ? tail_size - kEndRecordSize + 1 : 0; p-- > 0;) {
    if (U32(tail.data() + p) == kEndRecordSignature &&
        p + kEndRecordSize + U16(tail.data() + p + 20) <= tail_size) {
      end = p;
      break;
    }
  }
  if (end == std::string::npos) Damaged(nullptr, "das Inhaltsverzeichnis fehlt");
  // A locator right before the end record marks ZIP64 even when the end record's own fields look
  // ordinary.
  if (end >= kZip64LocatorSize &&
      U32(tail.data() + end - kZip64LocatorSize) == kZip64LocatorSignature)
    throw ZipError(file_, ZipProblem::kZip64);
  const char* record = tail.data() + end;
  const std::uint16_t disk = U16(record + 4);
  const std::uint16_t directory_disk = U16(record + 6);
  const std::uint16_t entries_here = U16(record + 8);
  const std::uint16_t entries = U16(record + 10);
  const std::uint32_t directory_size = U32(record + 12);
  const std::uint32_t directory_offset = U32(record + 16);
  if (entries == 0xFFFF || entries_here == 0xFFFF || directory_size == 0xFFFFFFFF ||
      directory_offset == 0xFFFFFFFF)
    throw ZipError(file_, ZipProblem::kZip64);
  if (disk != 0 || directory_disk != 0 || entries_here != entries)
    Damaged(nullptr, "sie ist auf mehrere Teile verteilt");
  // This is the absolute offset of the end record; the sum below is done in 64 bits so that two
  // large 32-bit values cannot wrap.
  const std::uint64_t end_offset = size_ - tail_size + end;
  if (std::uint64_t{directory_offset} + directory_size > end_offset)
    Damaged(nullptr, "das Inhaltsverzeichnis liegt außerhalb der Datei");
  directory_offset_ = directory_offset;

  std::string directory(directory_size, '\0');
  ReadAt(directory_offset, directory_size, directory.data());
  members_.reserve(entries);
  std::size_t at = 0;
  // at never passes directory_size, because each step adds a length already checked against the
  // rest; bytes after the counted entries are ignored.
  for (std::uint32_t i = 0; i < entries; ++i) {
    if (directory_size - at < kCentralHeaderSize ||
        U32(directory.data() + at) != kCentralHeaderSignature)
      Damaged(nullptr, "das Inhaltsverzeichnis ist unvollständig");
    const char* h = directory.data() + at;
    ZipMember m;
    m.flags = U16(h + 8);
    m.method = U16(h + 10);
    m.crc32 = U32(h + 16);
    m.compressed_size = U32(h + 20);
    m.size = U32(h + 24);
    const std::size_t name_length = U16(h + 28);
    const std::size_t extra_length = U16(h + 30);
    const std::size_t comment_length = U16(h + 32);
    const std::uint16_t start_disk = U16(h + 34);
    m.local_header_offset = U32(h + 42);
    const std::size_t length = kCentralHeaderSize + name_length + extra_length + comment_length;
    if (directory_size - at < length) Damaged(nullptr, "das Inhaltsverzeichnis ist unvollständig");
    const std::string_view raw(h + kCentralHeaderSize, name_length);
    // With bit 11 the name bytes are kept as they are; otherwise they are read as code page 437
    // and converted.
    m.name = (m.flags & kFlagUtf8) ? std::string(raw) : text::Cp437ToUtf8(raw);
    if (m.compressed_size == 0xFFFFFFFF || m.size == 0xFFFFFFFF ||
        m.local_header_offset == 0xFFFFFFFF || start_disk == 0xFFFF)
      throw ZipError(file_, ZipProblem::kZip64, m.name);
    if (start_disk != 0) Damaged(&m, "sie ist auf mehrere Teile verteilt");
    members_.push_back(std::move(m));
    at += length;
  }
}

// The order of tests decides the message: a kMethodAes member is reported as encrypted even
// without flag bits, before the method test could call it unsupported.
void ZipArchive::CheckReadable(const ZipMember& m) const {
  if ((m.flags & (kFlagEncrypted | kFlagStrongEncryption | kFlagMaskedHeader)) != 0 ||
      m.method == kMethodAes)
    throw ZipError(file_, ZipProblem::kEncrypted, m.name);
  // A member is held in memory whole: the limit of every source file.
  if (m.size > kMaxSourceBytes || m.compressed_size > kMaxSourceBytes)
    throw ZipError(file_, ZipProblem::kMemberTooLarge, m.name);
  if (m.method != kMethodStored && m.method != kMethodDeflated)
    throw ZipError(file_, ZipProblem::kUnsupportedMethod, m.name,
                   "Methode " + std::to_string(m.method));
}

// The local header carries its own name and extra lengths, which may differ from the central
// directory's, so the data start comes from it. A header at 1000 with a 9-byte name and a 28-byte
// extra field gives data at 1000 + 30 + 9 + 28 = 1067.
std::uint64_t ZipArchive::DataOffset(const ZipMember& m) const {
  CheckReadable(m);
  char header[kLocalHeaderSize];
  ReadAt(m.local_header_offset, sizeof header, header);
  if (U32(header) != kLocalHeaderSignature)
    Damaged(&m, "der Kopf von " + Quoted(m.name) + " fehlt");
  if ((U16(header + 6) & kFlagEncrypted) != 0)
    throw ZipError(file_, ZipProblem::kEncrypted, m.name);
  const std::uint64_t data =
      std::uint64_t{m.local_header_offset} + kLocalHeaderSize + U16(header + 26) + U16(header + 28);
  // Members lie before the central directory.
  if (data + m.compressed_size > directory_offset_)
    Damaged(&m, Quoted(m.name) + " reicht über das Ende der Daten hinaus");
  // Copy reads size bytes straight from the data, so the packed and unpacked sizes of a stored
  // member must match.
  if (m.method == kMethodStored && m.compressed_size != m.size)
    Damaged(&m, "die Größe von " + Quoted(m.name) + " stimmt nicht");
  return data;
}

// A member's bytes as they are inflated, piece by piece into the caller's
// room; its size is checked as it goes, and its CRC at its end when asked.
class ZipArchive::MemberReader : public ByteReader {
 public:
  // DataOffset runs first, so an unreadable member throws before any zlib state exists. -MAX_WBITS
  // selects raw deflate with no zlib header. The piece holds 1000 bytes for 1000 packed bytes, and
  // 262144 bytes for 10 MB.
  MemberReader(const ZipArchive& zip, const ZipMember& m, bool check_crc)
      : zip_(zip), m_(m), data_(zip.DataOffset(m)), check_crc_(check_crc) {
    if (m.method == kMethodStored) return;
    if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    inflating_ = true;
    piece_.resize(std::min<std::size_t>(kReadPiece, std::max<std::uint32_t>(m.compressed_size, 1)));
  }
  ~MemberReader() override {
    if (inflating_) inflateEnd(&z_);
  }
  MemberReader(const MemberReader&) = delete;
  MemberReader& operator=(const MemberReader&) = delete;

  // Returns 0 only at the member's end. The first such call sets ended_ and checks the CRC once,
  // so a checking caller must read until a 0 comes back.
  std::size_t Read(std::span<char> into) override {
    if (ended_ || into.empty()) return 0;
    const std::size_t n = inflating_ ? Inflate(into) : Copy(into);
    if (n == 0) {
      ended_ = true;
      if (check_crc_) zip_.CheckCrc(m_, crc_);
      return 0;
    }
    if (check_crc_) crc_ = Crc32(crc_, std::string_view(into.data(), n));
    return n;
  }

 private:
  // Never hands out more than the declared size; returns 0 once produced_ reaches it.
  std::size_t Copy(std::span<char> into) {
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(into.size(), std::uint64_t{m_.size} - produced_));
    if (n > 0) zip_.ReadAt(data_ + produced_, n, into.data());
    produced_ += n;
    return n;
  }
  // Calls inflate until it yields output or reaches the stream end; steps that only take input
  // loop again. status_ keeps Z_STREAM_END between calls.
  std::size_t Inflate(std::span<char> into) {
    char beyond = 0;  // room for one byte more than the directory says: found, it is damage
    while (status_ != Z_STREAM_END) {
      // If the packed bytes run out while the stream has not ended, the member is cut short.
      if (z_.avail_in == 0) {
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>(piece_.size(), m_.compressed_size - read_));
        if (n == 0) zip_.Damaged(&m_, Quoted(m_.name) + " ist unvollständig");
        zip_.ReadAt(data_ + read_, n, piece_.data());
        read_ += n;
        z_.next_in = reinterpret_cast<Bytef*>(piece_.data());
        z_.avail_in = static_cast<uInt>(n);
      }
      const std::size_t done = z_.total_out;
      // Output goes to the caller until the declared size is reached, and after that only to the
      // one spare byte, so inflate can still reach its end marker.
      if (done < m_.size) {
        z_.next_out = reinterpret_cast<Bytef*>(into.data());
        z_.avail_out = static_cast<uInt>(
            std::min<std::size_t>({into.size(), kOutPiece, std::size_t{m_.size} - done}));
      } else {
        z_.next_out = reinterpret_cast<Bytef*>(&beyond);
        z_.avail_out = 1;
      }
      status_ = inflate(&z_, Z_NO_FLUSH);
      if (status_ == Z_MEM_ERROR) throw std::bad_alloc();
      // Bytes that are no deflate stream.
      if (status_ != Z_OK && status_ != Z_STREAM_END)
        zip_.Damaged(&m_, Quoted(m_.name) + " lässt sich nicht entpacken");
      // With size 500, a 501st byte and a stream ending at 480 both throw.
      if (z_.total_out > m_.size || (status_ == Z_STREAM_END && z_.total_out != m_.size))
        zip_.Damaged(&m_, "die Größe von " + Quoted(m_.name) + " stimmt nicht");
      if (z_.total_out != done) return z_.total_out - done;
    }
    return 0;
  }

  const ZipArchive& zip_;
  const ZipMember& m_;
  std::uint64_t data_;
  bool check_crc_;
  bool inflating_ = false;
  bool ended_ = false;
  z_stream z_{};
  int status_ = Z_OK;
  std::string piece_;
  std::uint64_t read_ = 0;      // packed bytes read
  std::uint64_t produced_ = 0;  // stored bytes copied
  std::uint32_t crc_ = Crc32(0, {});
};

// Writes the member into out, which needs room for m.size bytes, in steps of at most 1 MiB,
// calling published with the running total after each step. stop is checked before each step and
// ends the work quietly, leaving the rest unwritten. The CRC is left to the caller.
void ZipArchive::Unpack(const ZipMember& m, char* out,
                        const std::function<void(std::size_t)>& published,
                        const std::atomic<bool>& stop) const {
  MemberReader reader(*this, m, false);
  for (std::size_t done = 0; done < m.size;) {
    if (stop.load(std::memory_order_relaxed)) return;
    const std::size_t n =
        reader.Read({out + done, std::min<std::size_t>(kOutPiece, m.size - done)});
    if (n == 0) break;
    done += n;
    published(done);
  }
  // The stream's end (and nothing beyond the size the directory says).
  char beyond = 0;
  // One more Read drives inflate to its end marker and exposes any extra data; a stored member
  // returns 0 here. A stopped run skips this test.
  if (!stop.load(std::memory_order_relaxed) && reader.Read({&beyond, 1}) != 0)
    Damaged(&m, "die Größe von " + Quoted(m.name) + " stimmt nicht");
}

namespace {

// A member's bytes: the first pass checks the CRC, the later ones (the
// conversion) only the sizes.
class MemberSource : public ByteSource {
 public:
  MemberSource(std::uint64_t size, std::function<std::unique_ptr<ByteReader>(bool)> open)
      : size_(size), open_(std::move(open)) {}
  std::unique_ptr<ByteReader> Open() const override { return open_(true); }
  std::unique_ptr<ByteReader> OpenAgain() const override { return open_(false); }
  std::uint64_t size() const override { return size_; }

 private:
  std::uint64_t size_;
  std::function<std::unique_ptr<ByteReader>(bool check_crc)> open_;
};

}  // namespace

// Readability is checked now, so a refused member fails here rather than at the first Open. The
// lambda keeps this and a reference to member, so both must outlive the source and its readers.
std::shared_ptr<const ByteSource> ZipArchive::MemberBytes(const ZipMember& member) const {
  CheckReadable(member);
  return std::make_shared<MemberSource>(member.size, [this, &member](bool check_crc) {
    return std::unique_ptr<ByteReader>(std::make_unique<MemberReader>(*this, member, check_crc));
  });
}

void ZipArchive::CheckCrc(const ZipMember& m, std::uint32_t crc) const {
  if (crc != m.crc32) Damaged(&m, "die Prüfsumme von " + Quoted(m.name) + " stimmt nicht");
}

// CheckReadable runs before the buffer is made, so an oversized member is refused before its
// buffer exists; the CRC is then taken over the whole result.
std::string ZipArchive::Read(const ZipMember& m) const {
  CheckReadable(m);
  std::string out = WholeFileBuffer(m.size);
  const std::atomic<bool> never{false};
  Unpack(
      m, out.data(), [](std::size_t) {}, never);
  CheckCrc(m, Crc32(0, out));
  return out;
}

namespace {

// The bytes of a member as one thread unpacks them and another reads them:
// the first `published` bytes are final.
class Arrivals {
 public:
  void Publish(std::size_t published) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      published_ = published;
    }
    changed_.notify_all();
  }
  void Finish(std::exception_ptr error) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
      error_ = std::move(error);
    }
    changed_.notify_all();
  }
  // Waits until more than `have` bytes are final or the unpacking ended;
  // returns how many are final.
  std::size_t WaitBeyond(std::size_t have) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return published_ > have || done_; });
    return published_;
  }
  std::size_t WaitDone() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return done_; });
    return published_;
  }
  std::exception_ptr error() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return error_;
  }
  std::atomic<bool> stop{false};  // the reader gave up: the unpacking ends early

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t published_ = 0;
  bool done_ = false;
  std::exception_ptr error_;
};

// An istream's buffer over the arriving bytes: reading waits for them, a seek
// may go anywhere up to the member's size (its end), and the CRC follows the
// bytes as they become readable.
class ArrivingStreamBuf : public std::streambuf {
 public:
  // The get area starts empty, so the first read goes to underflow. It always spans data_ to data_
  // + readable_, so the stream sees only bytes that have been published.
  ArrivingStreamBuf(char* data, std::size_t size, Arrivals& arrivals)
      : data_(data), size_(size), arrivals_(arrivals) {
    setg(data_, data_, data_);
  }
  // The CRC of the first `crc_end()` bytes.
  std::uint32_t crc() const { return crc_; }
  // readable_ grows only through Take, which adds each new range to crc_ once.
  std::size_t crc_end() const { return readable_; }

 protected:
  // The position is a pending seek target if there is one, else the get pointer. Take then adds
  // the newly published bytes to the CRC: with 4096 bytes readable, a read at 4096 waits, and once
  // 8192 are published, bytes 4096 to 8191 are added and byte 4096 is returned.
  int_type underflow() override {
    const std::size_t at = pending_ ? *pending_ : static_cast<std::size_t>(gptr() - eback());
    if (at >= readable_) {
      if (at >= size_) return traits_type::eof();
      Take(arrivals_.WaitBeyond(at));
      if (at >= readable_) return traits_type::eof();  // the unpacking ended early
    }
    pending_.reset();
    setg(data_, data_ + at, data_ + readable_);
    return traits_type::to_int_type(*gptr());
  }
  // Only the input side moves, to any place from 0 up to the size. A target that is not yet
  // readable is kept in pending_ with an empty get area, so the next read waits in underflow.
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    off_type base = 0;
    if (dir == std::ios_base::cur)
      base = pending_ ? static_cast<off_type>(*pending_) : gptr() - eback();
    if (dir == std::ios_base::end) base = static_cast<off_type>(size_);
    const off_type target = base + off;
    if (target < 0 || target > static_cast<off_type>(size_)) return pos_type(off_type(-1));
    const auto at = static_cast<std::size_t>(target);
    if (at <= readable_) {
      pending_.reset();
      setg(data_, data_ + at, data_ + readable_);
    } else {
      pending_ = at;  // reached when the bytes before it have come
      setg(data_, data_ + readable_, data_ + readable_);
    }
    return pos_type(target);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }

 private:
  void Take(std::size_t published) {
    if (published <= readable_) return;
    crc_ = Crc32(crc_, std::string_view(data_ + readable_, published - readable_));
    readable_ = published;
  }
  char* data_;
  std::size_t size_;
  Arrivals& arrivals_;
  std::size_t readable_ = 0;
  std::optional<std::size_t> pending_;
  std::uint32_t crc_ = Crc32(0, {});
};

}  // namespace

// A worker thread unpacks into out while follow reads the same bytes through an istream on this
// thread; if follow throws, stop ends the unpacking early. The worker calls Finish even after an
// exception, so the wait below returns, and the join comes before out, arrivals or buffer go away.
std::string ZipArchive::Read(const ZipMember& m,
                             const std::function<void(std::istream&)>& follow) const {
  CheckReadable(m);
  std::string out = WholeFileBuffer(m.size);
  Arrivals arrivals;
  std::thread worker([&] {
    std::exception_ptr error;
    try {
      Unpack(
          m, out.data(), [&](std::size_t n) { arrivals.Publish(n); }, arrivals.stop);
    } catch (...) {
      error = std::current_exception();
    }
    arrivals.Finish(std::move(error));
  });
  ArrivingStreamBuf buffer(out.data(), out.size(), arrivals);
  std::exception_ptr follow_error;
  try {
    std::istream in(&buffer);
    follow(in);
  } catch (...) {
    follow_error = std::current_exception();
    arrivals.stop.store(true, std::memory_order_relaxed);
  }
  const std::size_t published = arrivals.WaitDone();
  worker.join();
  // The unpacking's own error says why a reading failed.
  if (const std::exception_ptr error = arrivals.error()) std::rethrow_exception(error);
  if (follow_error) std::rethrow_exception(follow_error);
  // The buffer's CRC covers the bytes follow made readable, and the rest up to published is added
  // here. Each byte is counted once; with no error, published is the whole size.
  const std::size_t from = buffer.crc_end();
  CheckCrc(m, Crc32(buffer.crc(), std::string_view(out.data() + from, published - from)));
  return out;
}

// Matches a .gpx ending in any case with at least one character before it: "Caches/12345.GPX"
// matches, while ".gpx" and "maps.gpx/" do not.
bool IsGpxMemberName(std::string_view name) {
  const std::string_view last = LastPart(name);
  return last.size() > 4 && EndsWithIgnoringAsciiCase(last, ".gpx");
}

// The stem is the last part without its four-character extension; "abc-wpts.gpx" and
// "abc_WPTS.gpx" are waypoint files.
bool IsWaypointsMemberName(std::string_view name) {
  if (!IsGpxMemberName(name)) return false;
  std::string_view stem = LastPart(name);
  stem.remove_suffix(4);
  return EndsWithIgnoringAsciiCase(stem, "-wpts") || EndsWithIgnoringAsciiCase(stem, "_wpts");
}

// Returns indexes into members: the cache GPX files in archive order, then, unless caches_only is
// set, the waypoint files in archive order. Folders are left out.
std::vector<std::size_t> GpxMembersInOrder(const std::vector<ZipMember>& members,
                                           bool caches_only) {
  std::vector<std::size_t> caches, waypoints;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const ZipMember& m = members[i];
    if (m.is_folder() || !IsGpxMemberName(m.name)) continue;
    (IsWaypointsMemberName(m.name) ? waypoints : caches).push_back(i);
  }
  if (!caches_only) caches.insert(caches.end(), waypoints.begin(), waypoints.end());
  return caches;
}

}  // namespace travoxa
