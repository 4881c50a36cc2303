// ZIP files as the listing sites send them (pocket queries, Opencaching
// exports): a reader of the archive's central directory and of one member at
// a time, and the choice and order of the GPX members a conversion reads.
//
// The archive stays where it is: the central directory is read once, each
// member's bytes are read and inflated (zlib) when asked for, whole (Read) or
// block by block as a conversion reads them (MemberBytes), so memory never
// holds the archive. Members stored or
// deflated; names in code page 437 unless the member carries the UTF-8 flag.
// Refused with a ZipError: a damaged archive (signatures, sizes, a CRC that
// does not match), an encrypted member, a member of more than 2 GiB (the
// limit of every source, kMaxSourceBytes), a ZIP64
// archive, a compression method other than stored and deflated, an archive
// without a GPX member.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/source.h"
#include "platform/file.h"

namespace travoxa {

// Why a ZIP file is refused.
enum class ZipProblem {
  kDamaged,            // no central directory, a bad signature or size, a CRC that does not match
  kEncrypted,          // a GPX member is encrypted
  kMemberTooLarge,     // a GPX member of more than kMaxSourceBytes (2 GiB)
  kZip64,              // the archive needs ZIP64 (over 4 GB, over 65,535 members)
  kUnsupportedMethod,  // a GPX member packed other than stored or deflated
  kNoGpxMember,        // no member ends in ".gpx"
  kOnlyAdditionalWaypoints,  // caches only chosen, but every GPX member is a "-wpts" file
};

// A refused ZIP file. what() is the German message (UTF-8) chosen by the
// problem; it names the archive and, where one is concerned, the member.
class ZipError : public SourceError {
 public:
  ZipError(const std::filesystem::path& file, ZipProblem problem, std::string member = {},
           const std::string& detail = {});
  ZipProblem problem() const { return problem_; }
  // The member's name (UTF-8, with its folders); empty when none is concerned.
  const std::string& member() const { return member_; }

 private:
  ZipProblem problem_;
  std::string member_;
};

// The message of a problem: `file` names the archive, `member` the member
// concerned (may be empty), `detail` what was found damaged (may be empty).
std::string ZipProblemMessage(ZipProblem problem, const std::filesystem::path& file,
                              std::string_view member, std::string_view detail);

// One entry of the central directory.
struct ZipMember {
  std::string name;  // UTF-8, folders separated by "/"
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t size = 0;  // uncompressed
  std::uint32_t local_header_offset = 0;
  bool is_folder() const { return !name.empty() && name.back() == '/'; }
};

// Whether bytes (the first four of a file suffice) begin as a ZIP file does:
// a local file header, or the end record of an empty archive.
bool StartsLikeZip(std::string_view head);
// The same for the first bytes of a file; false when it cannot be read (the
// ordinary read then says why).
bool FileStartsLikeZip(const std::filesystem::path& file);

class ZipArchive {
 public:
  // Opens the archive and reads its central directory. Throws FileError when
  // it cannot be read, ZipError (kDamaged, kZip64) when it is no archive we read.
  static std::unique_ptr<ZipArchive> Open(const std::filesystem::path& file);
  // The same over bytes already in memory (standard input); `file` names them.
  static std::unique_ptr<ZipArchive> FromBytes(std::string bytes, std::filesystem::path file);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const std::filesystem::path& file() const { return file_; }
  const std::vector<ZipMember>& members() const { return members_; }

  // Throws ZipError when the member cannot be read: encrypted, over 2 GiB,
  // packed by another method than stored or deflated.
  void CheckReadable(const ZipMember& member) const;
  // The member's bytes, inflated, with its CRC checked. Throws ZipError
  // (CheckReadable's, kDamaged) or FileError.
  std::string Read(const ZipMember& member) const;
  // The same, inflated on a thread of its own while `follow` reads the bytes
  // on the caller's thread as they come, through an istream whose reads wait
  // for them (seekable; its end is the member's size). The CRC is checked
  // along. An error of the unpacking is thrown rather than what it made
  // `follow` throw.
  std::string Read(const ZipMember& member, const std::function<void(std::istream&)>& follow) const;
  // The member's bytes read in pieces, inflated only as they are asked
  // for, the CRC checked when a reader from Open reaches the end (ZipError
  // kDamaged from its Read; readers from OpenAgain check the sizes only). Throws what CheckReadable
  // throws. REQUIRES: the archive and `member` outlive the source.
  std::shared_ptr<const ByteSource> MemberBytes(const ZipMember& member) const;

 private:
  ZipArchive() = default;
  void ReadDirectory();
  // Exactly `n` bytes at `offset`; a short read is a damaged archive.
  void ReadAt(std::uint64_t offset, std::size_t n, char* into) const;
  [[noreturn]] void Damaged(const ZipMember* member, const std::string& detail) const;
  // Where the member's packed bytes begin; refuses what CheckReadable refuses
  // and a damaged local header.
  std::uint64_t DataOffset(const ZipMember& member) const;
  class MemberReader;
  // Unpacks the member's bytes into `out` (room for its size), calling
  // `published` with the count of final bytes after each piece; returns early
  // once `stop` is set.
  void Unpack(const ZipMember& member, char* out, const std::function<void(std::size_t)>& published,
              const std::atomic<bool>& stop) const;
  void CheckCrc(const ZipMember& member, std::uint32_t crc) const;

  std::filesystem::path file_;
  platform::File file_on_disk_;  // the archive on disk, or
  std::string bytes_;            // the archive in memory
  std::uint64_t size_ = 0;
  std::uint64_t directory_offset_ = 0;
  std::vector<ZipMember> members_;
};

// Whether a member's name (its last part) ends in ".gpx", and whether it is
// an additional-waypoints file, "<name>-wpts.gpx" (or "_wpts"), letters in any case.
bool IsGpxMemberName(std::string_view name);
bool IsWaypointsMemberName(std::string_view name);

// The GPX members a conversion reads, as indexes into `members`: the cache
// files first, then the additional-waypoints files, each group in the
// archive's order; folders and other files are passed over. `caches_only`
// leaves the additional-waypoints files out.
std::vector<std::size_t> GpxMembersInOrder(const std::vector<ZipMember>& members, bool caches_only);

}  // namespace travoxa
