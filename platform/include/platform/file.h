// The operating system's files and folders, for the engine and the core: one
// POSIX implementation (src/posix.cc) and one Win32 implementation
// (src/win32.cc); nothing else in travoxa calls the system for them. Paths are
// UTF-8 everywhere; the Win32 side hands them to the system as UTF-16, long
// paths included. Every call reports failure as an Error whose kind callers
// decide on and whose text (the system's own words) they may show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

class Error {
 public:
  enum class Kind {
    kNone,
    kNotFound,      // no such file or folder
    kExists,        // the name is taken
    kInUse,         // another holder stands in the way (a lock, a file held open)
    kDenied,        // no permission, or a read-only file system
    kNotDirectory,  // a part of the path is no folder
    kIsDirectory,   // a folder where a file is wanted
    kNotSupported,  // the file system cannot do this
    kNoSpace,       // the disk is full
    kOther,
    kLink,     // a symbolic link (a reparse point) where none is followed
    kNotFile,  // no plain file (a folder, a pipe, a device) where kFileOnly wants one
  };
  Error() = default;
  Error(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  explicit operator bool() const { return kind_ != Kind::kNone; }
  Kind kind() const { return kind_; }
  // The system's description, e.g. "No such file or directory".
  const std::string& text() const { return text_; }

 private:
  Kind kind_ = Kind::kNone;
  std::string text_;
};

// What a name stands for.
enum class EntryKind { kMissing, kFile, kDirectory, kLink, kOther };

// Tells files apart that have the same name at different times (device and
// inode; volume and file index).
struct FileId {
  uint64_t device = 0;
  uint64_t file = 0;
  bool operator==(const FileId&) const = default;
};

// How File::Open and Dir::OpenFile open a file.
enum OpenFlags : unsigned {
  kRead = 0,
  kReadWrite = 1u << 0,
  kCreate = 1u << 1,     // make the file when it is missing
  kExclusive = 1u << 2,  // with kCreate: refuse (kExists) when it is there
  kTruncate = 1u << 3,
  kNoFollow = 1u << 4,  // refuse (kLink) a symbolic link or reparse point in the last place
  kFileOnly = 1u << 5,  // refuse (kNotFile) anything but a plain file, never waiting on a pipe
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens `path`; files that new files are made with are readable by all
  // and writable by their owner (0644 under the umask).
  static Error Open(const std::string& path, unsigned flags, File* out);
  // The process's standard input, which Close leaves open.
  static File StandardInput();

  bool is_open() const;
  void Close();

  EntryKind Kind() const;
  Error Size(uint64_t* size) const;
  Error Identity(FileId* id) const;
  // Reads exactly out.size() bytes at offset; *whole false when the file
  // ends before.
  Error ReadAt(uint64_t offset, std::span<uint8_t> out, bool* whole) const;
  // Reads up to out.size() bytes at offset, fewer only where the file ends;
  // *got how many (0 at or past the end).
  Error ReadAt(uint64_t offset, std::span<uint8_t> out, size_t* got) const;
  // Reads what comes next (pipes and devices too); *got 0 at the end.
  Error Read(std::span<uint8_t> out, size_t* got);
  // Writes the parts one after another from offset, wholly.
  Error WriteAt(uint64_t offset, std::span<const std::span<const uint8_t>> parts);
  Error WriteAt(uint64_t offset, std::span<const uint8_t> data);
  Error Truncate(uint64_t size);
  // Allocates the file's blocks for [offset, offset + length) so that a full
  // disk shows here; kNotSupported where the file system cannot.
  Error Allocate(uint64_t offset, uint64_t length);
  // The file's data (and size) on the disk, including bytes written through a
  // Mapping.
  Error SyncData();
  // Data and metadata on the disk.
  Error Sync();

  // The engine's lock on a database file, held for as long as the file is
  // open: an exclusive one by the writer; shared ones test for a writer.
  // Returns kInUse when another holder's lock stands in the way.
  Error TryLock(bool exclusive);
  void Unlock();
  // A lock of a lock file of its own kind, independent of the engine's (the
  // address book's): held until Close or the process ends. kInUse when
  // another holder has it. The whole file, as earlier versions of travoxa
  // locked one lock file per address book.
  Error TryHoldLock();
  // The same kind of lock on the one byte at `byte` of the file, so that one
  // lock file serves many holders of different bytes; another open of the
  // file (in this process or another) that holds the byte, or the whole file,
  // stands in the way (kInUse). Held until ReleaseByte or Close.
  Error TryHoldByte(uint64_t byte);
  void ReleaseByte(uint64_t byte);
  // Gives a lock file made in `folder` the folder's write permission, so that
  // whoever may write the folder can lock it too (only the file's owner can).
  void ShareWritePermissionOf(const class Dir& folder);
  // Whether the file belongs to another user than the one this process runs
  // as and, when given, than the owner of `besides` (*owner: that user's
  // number, or SID on Windows); false where that cannot be told. On Windows
  // only a comparison with `besides` tells: without it, whoever may write
  // the folder counts as the file's owner (the folder's access list decides).
  bool OwnedByAnother(std::string* owner, const File* besides = nullptr) const;

  friend class Mapping;
  friend class Dir;
  friend Error WriteNewFile(const std::string& path, std::span<const uint8_t> bytes,
                            bool* creating);

 private:
  // The descriptor, or the HANDLE; -1 when closed.
  intptr_t handle_ = -1;
  bool owned_ = true;  // closed by Close
};

// A shared read-write mapping of a file from its start, so that bytes are
// written by copying them, without a system call. Copied bytes are in the
// file's page cache at once, as with a write: other processes read them and a
// process killed after the copy leaves them. The mapping reserves address
// space for the file to grow into; only bytes below the file's end may be
// touched. Where the address space has 32 bits, the file system cannot map
// the file, or a mapping would change the file's length (Windows grows a
// file to its mapping), Cover() gives nullptr and the caller writes with
// File::WriteAt.
class Mapping {
 public:
  Mapping() = default;
  ~Mapping();
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  // The mapped start of the file, with at least `end` bytes mapped, or
  // nullptr when it cannot be mapped.
  uint8_t* Cover(const File& file, uint64_t end);
  void Unmap();

 private:
  uint8_t* base_ = nullptr;
  uint64_t length_ = 0;  // bytes of address space mapped
  bool failed_ = false;
};

// How Dir::Rename treats a name that is taken.
enum class RenameMode {
  kReplace,    // a file there is replaced
  kNoReplace,  // kExists; kNotSupported where the system cannot refuse in one step
  kExchange,   // the two swap places in one step; kNotSupported where the system cannot
};

// Tests only: when set, told the identity of each file or folder that
// File::Sync or Dir::Sync wrote to the disk (from any thread).
extern void (*sync_observer_for_tests)(const FileId& synced);

// Tests only: when set, asked before each Dir::Rename; an error it returns
// stands for the system's (e.g. kInUse, as Windows says when another program
// holds a file of the folder open, which neither Linux nor Wine refuse).
extern Error (*rename_failure_for_tests)(const std::string& from, const std::string& to,
                                         RenameMode mode);

// An open folder. Names given to it are single names inside it; the calls
// reach the folder that was opened even when it is renamed meanwhile (where
// the system allows: on Windows the folder is reached by its path).
class Dir {
 public:
  Dir() = default;
  ~Dir();
  Dir(Dir&& other) noexcept;
  Dir& operator=(Dir&& other) noexcept;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;

  static Error Open(const std::string& path, Dir* out);
  // Opens the folder `name` inside this one, never following a link there
  // (kLink; kNotDirectory for a file). On Windows the folder cannot be
  // renamed or removed while it is open, so its path stays sound.
  Error OpenDir(const std::string& name, Dir* out) const;
  bool is_open() const;
  void Close();
  const std::string& path() const { return path_; }

  Error OpenFile(const std::string& name, unsigned flags, File* out) const;
  // What `name` is, without following a symbolic link there (kLink).
  EntryKind KindOf(const std::string& name) const;
  // Whether `name` belongs to another user than the one this process runs as
  // (*owner: that user's number); false where files have no such owner.
  bool OwnedByAnother(const std::string& name, std::string* owner) const;
  // The same, following one.
  EntryKind KindFollowing(const std::string& name) const;
  // Makes the folder `name`; `owner_only`: only this user may enter it
  // (0700), until GiveUsualMode.
  Error MakeDir(const std::string& name, bool owner_only = false) const;
  // Gives this folder the permissions a new folder gets (0777 less the
  // umask); nothing on Windows, where folders inherit their access list.
  Error GiveUsualMode() const;
  // Whether this folder belongs to another user than the one this process
  // runs as (*owner: that user's number); false where files have no owner.
  bool OwnedByAnother(std::string* owner) const;
  // Removes the entry `name`, a file or a symbolic link (never what it points
  // to); kIsDirectory for a folder.
  Error RemoveFile(const std::string& name) const;
  // Removes the empty folder `name` (kExists when it is not empty); a link
  // there is not followed (kNotDirectory, or on Windows the link is removed).
  Error RemoveDir(const std::string& name) const;
  // Identity of the entry `name`, without following a link there.
  Error IdentityOf(const std::string& name, FileId* id) const;
  // Renames within the folder. On Windows the move is written through to the
  // disk before it returns; a folder whose files another program holds open
  // cannot be moved there (kInUse).
  Error Rename(const std::string& from, const std::string& to, RenameMode mode) const;
  // The names in the folder, without "." and "..".
  Error List(std::vector<std::string>* names) const;
  // The folder's entries on the disk (a no-op where renames are written
  // through instead).
  Error Sync() const;
  Error Identity(FileId* id) const;
  // A path that reaches this open folder even when its name now stands for
  // another one (/proc/self/fd/N on Linux), else the path it was opened by.
  std::string PathThrough() const;

 private:
  friend class File;
  intptr_t handle_ = -1;  // the descriptor, or the HANDLE
  std::string path_;
};

// Whether anything has the name `path`.
bool PathExists(const std::string& path);
// Removes the file at `path` (a link there itself, never what it points to);
// kNotFound when it was not there.
Error RemoveFile(const std::string& path);
Error RenameFile(const std::string& from, const std::string& to);  // replaces `to`
// What `path` is, following symbolic links.
EntryKind KindOfPath(const std::string& path);
// Identity of what `path` names now.
Error IdentityOfPath(const std::string& path, FileId* id);

// Writes the file (or the folder's entries) at `path` to the disk. Folders
// need nothing on Windows, where renames are written through.
Error SyncPath(const std::string& path, bool folder);

// Writes `bytes` as a new file at `path`: complete and on the disk under a
// temporary name in the same folder first, then given its name without ever
// replacing a file of that name (kExists), and the name made durable.
// *creating tells whether the failure came while making the file (else while
// writing it).
Error WriteNewFile(const std::string& path, std::span<const uint8_t> bytes, bool* creating);

}  // namespace platform
