// The platform layer on POSIX systems (Linux).
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

#include "platform/file.h"
#include "platform/system.h"

namespace platform {
namespace {

// Turns errno into the kinds callers decide on. ENOTEMPTY joins EEXIST so that removing a folder
// with entries reads as kExists; ELOOP is kLink because O_NOFOLLOW refuses a link that way; EDQUOT
// and EFBIG count as a full disk; any number not listed is kOther.
Error::Kind KindOfErrno(int error) {
  switch (error) {
    case 0:
      return Error::Kind::kNone;
    case ENOENT:
      return Error::Kind::kNotFound;
    case EEXIST:
    case ENOTEMPTY:
      return Error::Kind::kExists;
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
      return Error::Kind::kInUse;
    case EACCES:
    case EPERM:
    case EROFS:
      return Error::Kind::kDenied;
    case ENOTDIR:
      return Error::Kind::kNotDirectory;
    case EISDIR:
      return Error::Kind::kIsDirectory;
    case ELOOP:
      return Error::Kind::kLink;
    case EINVAL:
    case ENOSYS:
    case EOPNOTSUPP:
      return Error::Kind::kNotSupported;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Error::Kind::kNoSpace;
    default:
      return Error::Kind::kOther;
  }
}

// 0 gives the empty Error, false as a bool, so a result code can be passed straight through, as
// File::Allocate does with what posix_fallocate returns.
Error FromErrno(int error) {
  if (error == 0) return {};
  return Error(KindOfErrno(error), std::strerror(error));
}

// Must run right after the failing call, before anything else can change errno.
Error LastError() { return FromErrno(errno); }

// Translates the OpenFlags bit by bit; kRead is 0, so without kReadWrite the file opens read-only.
// O_CLOEXEC is always added so that programs this process starts do not inherit the descriptor.
// Example: kReadWrite | kCreate | kExclusive gives O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC.
int OpenMode(unsigned flags) {
  int mode = (flags & kReadWrite) ? O_RDWR : O_RDONLY;
  if (flags & kCreate) mode |= O_CREAT;
  if (flags & kExclusive) mode |= O_EXCL;
  if (flags & kTruncate) mode |= O_TRUNC;
  if (flags & kNoFollow) mode |= O_NOFOLLOW;
  // A pipe would make the open wait for a writer before it can be refused.
  if (flags & kFileOnly) mode |= O_NONBLOCK | O_NOCTTY;
  return mode | O_CLOEXEC;
}

// The result of open() or openat() with OpenMode(flags): a symbolic link
// that O_NOFOLLOW refused is kLink; with kFileOnly, what is no plain file is
// closed again and refused.
Error Opened(int fd, unsigned flags, intptr_t* handle) {
  // errno is kept at once, before strerror or any other call. ELOOP under kNoFollow and EISDIR
  // under kFileOnly get the kinds those flags promise; every other error goes through KindOfErrno.
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP && (flags & kNoFollow))
      return Error(Error::Kind::kLink, std::strerror(error));
    if (error == EISDIR && (flags & kFileOnly))
      return Error(Error::Kind::kNotFile, std::strerror(error));
    return FromErrno(error);
  }
  // With kFileOnly the open returned at once thanks to O_NONBLOCK; fstat then refuses a pipe,
  // device or folder and closes the descriptor so that it is not left open. A plain file has
  // O_NONBLOCK cleared again so that later reads and writes wait as usual.
  if (flags & kFileOnly) {
    struct stat st {};
    Error error;
    if (::fstat(fd, &st) != 0) {
      error = LastError();
    } else if (!S_ISREG(st.st_mode)) {
      error = Error(Error::Kind::kNotFile, "Not a regular file");
    }
    if (error) {
      ::close(fd);
      return error;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  *handle = fd;
  return {};
}

// Pipes, sockets and devices all come out as kOther.
EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

// handle_ is an intptr_t so that it can hold a Win32 HANDLE as well; here it is narrowed back to a
// descriptor.
int Fd(intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

// File.

File::~File() { Close(); }

// The moved-from File is left closed (-1), so only one object ever closes the descriptor.
File::File(File&& other) noexcept : handle_(other.handle_), owned_(other.owned_) {
  other.handle_ = -1;
}

// Without the self-move test, Close would shut the very descriptor about to be taken over.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    owned_ = other.owned_;
    other.handle_ = -1;
  }
  return *this;
}

// The open goes into a local handle; out is closed and replaced only on success, so a failed Open
// leaves out's earlier file open. 0644 is narrowed further by the umask.
Error File::Open(const std::string& path, unsigned flags, File* out) {
  intptr_t handle = -1;
  if (Error e = Opened(::open(path.c_str(), OpenMode(flags), 0644), flags, &handle)) return e;
  out->Close();
  out->handle_ = handle;
  return {};
}

bool File::is_open() const { return handle_ >= 0; }

// owned_ goes back to true so that an object that held standard input behaves like any other once
// it is reused.
void File::Close() {
  if (handle_ >= 0 && owned_) ::close(Fd(handle_));
  handle_ = -1;
  owned_ = true;
}

// With owned_ false, Close and the destructor leave descriptor 0 open.
File File::StandardInput() {
  File in;
  in.handle_ = STDIN_FILENO;
  in.owned_ = false;
  return in;
}

// Any fstat failure, a closed File included, reads as kMissing.
EntryKind File::Kind() const {
  struct stat st {};
  if (::fstat(Fd(handle_), &st) != 0) return EntryKind::kMissing;
  return KindOfMode(st.st_mode);
}

Error File::Size(uint64_t* size) const {
  struct stat st {};
  if (::fstat(Fd(handle_), &st) != 0) return LastError();
  *size = static_cast<uint64_t>(st.st_size);
  return {};
}

Error File::Identity(FileId* id) const {
  struct stat st {};
  if (::fstat(Fd(handle_), &st) != 0) return LastError();
  *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return {};
}

// Example: 100 bytes asked at offset 4000 of a 4050-byte file give got 50, *whole false and no
// error; only a failing read is an error.
Error File::ReadAt(uint64_t offset, std::span<uint8_t> out, bool* whole) const {
  size_t got = 0;
  Error e = ReadAt(offset, out, &got);
  *whole = !e && got == out.size();
  return e;
}

// pread may return fewer bytes than asked, so it loops until out is full, retrying on EINTR and
// stopping at 0, the end of the file. Reading at offset + done leaves the descriptor's own
// position untouched.
Error File::ReadAt(uint64_t offset, std::span<uint8_t> out, size_t* got) const {
  size_t done = 0;
  *got = 0;
  while (done < out.size()) {
    const ssize_t r = ::pread(Fd(handle_), out.data() + done, out.size() - done,
                              static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return LastError();
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  *got = done;
  return {};
}

// A single read: a pipe may hand over fewer bytes than asked long before its end, so only *got 0
// means the end. Only EINTR is retried.
Error File::Read(std::span<uint8_t> out, size_t* got) {
  for (;;) {
    const ssize_t n = ::read(Fd(handle_), out.data(), out.size());
    if (n >= 0) {
      *got = static_cast<size_t>(n);
      return {};
    }
    if (errno != EINTR) return LastError();
  }
}

// Empty parts are dropped before the iovecs are built, and each pwritev is given at most IOV_MAX
// of them, the most the system takes in one call.
Error File::WriteAt(uint64_t offset, std::span<const std::span<const uint8_t>> parts) {
  std::vector<iovec> iov;
  iov.reserve(parts.size());
  for (std::span<const uint8_t> p : parts) {
    if (!p.empty()) iov.push_back({const_cast<uint8_t*>(p.data()), p.size()});
  }
  // first is the first part not yet wholly written; each pass resumes there, at an offset advanced
  // by what the earlier passes wrote.
  size_t first = 0;
  while (first < iov.size()) {
    const int count = static_cast<int>(std::min<size_t>(iov.size() - first, IOV_MAX));
    const ssize_t r = ::pwritev(Fd(handle_), &iov[first], count, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return LastError();
    if (r == 0) return FromErrno(ENOSPC);  // nothing written: no room left
    offset += static_cast<uint64_t>(r);
    // Skip what was written, possibly ending inside a part.
    auto done = static_cast<size_t>(r);
    while (first < iov.size() && done >= iov[first].iov_len) done -= iov[first++].iov_len;
    // Example: parts of 10 and 20 bytes and r = 15: the 10-byte part is skipped leaving done 5,
    // then the second part's start moves 5 bytes on and its length becomes 15.
    if (done > 0) {
      iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + done;
      iov[first].iov_len -= done;
    }
  }
  return {};
}

Error File::WriteAt(uint64_t offset, std::span<const uint8_t> data) {
  const std::span<const uint8_t> parts[] = {data};
  return WriteAt(offset, parts);
}

Error File::Truncate(uint64_t size) {
  if (::ftruncate(Fd(handle_), static_cast<off_t>(size)) != 0) return LastError();
  return {};
}

// posix_fallocate returns its error instead of setting errno, hence FromErrno(err), where 0 means
// success.
Error File::Allocate(uint64_t offset, uint64_t length) {
  const int err =
      ::posix_fallocate(Fd(handle_), static_cast<off_t>(offset), static_cast<off_t>(length));
  if (err == EOPNOTSUPP || err == EINVAL)
    return Error(Error::Kind::kNotSupported, std::strerror(err));
  return FromErrno(err);
}

// fdatasync writes the data and what is needed to read it back, such as the size, but not every
// timestamp.
Error File::SyncData() {
  if (::fdatasync(Fd(handle_)) != 0) return LastError();
  return {};
}

void (*sync_observer_for_tests)(const FileId&) = nullptr;

// The observer hears only after fsync succeeded and only when Identity succeeds; a failed Identity
// does not make Sync fail.
Error File::Sync() {
  if (::fsync(Fd(handle_)) != 0) return LastError();
  FileId id;
  if (sync_observer_for_tests && !Identity(&id)) sync_observer_for_tests(id);
  return {};
}

// LOCK_NB keeps the call from waiting; EWOULDBLOCK, another holder's conflicting lock, becomes
// kInUse and any other failure keeps its own kind.
Error File::TryLock(bool exclusive) {
  if (::flock(Fd(handle_), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? Error(Error::Kind::kInUse, std::strerror(errno)) : LastError();
  }
  return {};
}

// The result is not looked at.
void File::Unlock() { ::flock(Fd(handle_), LOCK_UN); }

namespace {

// Sets (F_WRLCK) or clears (F_UNLCK) an OFD lock on `length` bytes from
// `start` (0: to the end of the file, however far it grows).
Error SetOfdLock(int fd, short type, uint64_t start, uint64_t length) {
  // The zeroed struct leaves l_pid 0, which F_OFD_SETLK requires; l_len 0 reaches to the end of
  // the file however far it grows.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(start);
  lock.l_len = static_cast<off_t>(length);
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return {};
  // Systems report a conflicting lock as EACCES or EAGAIN; both become kInUse with EAGAIN's text,
  // so the message is the same either way.
  if (errno == EACCES || errno == EAGAIN) return Error(Error::Kind::kInUse, std::strerror(EAGAIN));
  return LastError();
}

}  // namespace

// An exclusive lock on the whole file through an open file description
// (F_OFD_SETLK): it belongs to this descriptor, is independent of the engine's
// flock locks, and ends when the descriptor is closed or the process dies.
Error File::TryHoldLock() { return SetOfdLock(Fd(handle_), F_WRLCK, 0, 0); }

// One byte of the file, F_OFD_SETLK as above: conflicts with the byte held
// through any other open of the file, and with a whole-file lock.
Error File::TryHoldByte(uint64_t byte) { return SetOfdLock(Fd(handle_), F_WRLCK, byte, 1); }

// Clears the one byte; the result is discarded.
void File::ReleaseByte(uint64_t byte) { (void)SetOfdLock(Fd(handle_), F_UNLCK, byte, 1); }

namespace {

// The effective user id, the one permissions are checked against, is compared; only when it
// differs is the owner's number written to *owner.
bool OwnedByAnotherThan(const struct stat& info, std::string* owner) {
  if (info.st_uid == ::geteuid()) return false;
  *owner = std::to_string(info.st_uid);
  return true;
}

}  // namespace

// Only the file's owner may chmod it, hence the uid test. The folder's read and write bits,
// without execute, are copied, and 0600 keeps the owner's own. Example: a 0775 folder gives 0775 &
// 0666 = 0664, | 0600 = 0664. Any failure leaves the mode as it was.
void File::ShareWritePermissionOf(const Dir& folder) {
  struct stat lock_info {};
  struct stat folder_info {};
  if (::fstat(Fd(handle_), &lock_info) == 0 && lock_info.st_uid == ::geteuid() &&
      ::fstat(Fd(folder.handle_), &folder_info) == 0) {
    ::fchmod(Fd(handle_), (folder_info.st_mode & 0666) | 0600);
  }
}

// A `besides` with the same owner makes the answer false whoever this process is; when its fstat
// fails the process's user alone decides.
bool File::OwnedByAnother(std::string* owner, const File* besides) const {
  struct stat info {};
  struct stat other {};
  if (::fstat(Fd(handle_), &info) != 0) return false;
  if (besides != nullptr && ::fstat(Fd(besides->handle_), &other) == 0 &&
      info.st_uid == other.st_uid)
    return false;
  return OwnedByAnotherThan(info, owner);
}

// Mapping.

Mapping::~Mapping() { Unmap(); }

// Resetting length_ makes the next Cover map afresh.
void Mapping::Unmap() {
  if (base_) ::munmap(base_, length_);
  base_ = nullptr;
  length_ = 0;
}

// An end already covered returns the current mapping. After one failed mmap, failed_ makes every
// longer request give nullptr at once so callers fall back to WriteAt without retrying; the old
// mapping stays for the ends it covers. The new mapping is made before the old one is removed.
uint8_t* Mapping::Cover(const File& file, uint64_t end) {
  if (end <= length_) return base_;
  if (failed_ || sizeof(void*) < 8) return nullptr;
  // Address space in steps of 64 MB, at least doubling: few remappings.
  constexpr uint64_t kStep = uint64_t{64} << 20;
  // Example: with nothing mapped and end 10 MB, max(10 MB, 0) rounds up to 64 MB; a later end of
  // 70 MB gives max(70, 128) = 128 MB.
  const uint64_t length = (std::max(end, 2 * length_) + kStep - 1) / kStep * kStep;
  void* map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, Fd(file.handle_), 0);
  if (map == MAP_FAILED) {
    failed_ = true;
    return nullptr;
  }
  Unmap();
  base_ = static_cast<uint8_t*>(map);
  length_ = length;
  return base_;
}

// Dir.

Error (*rename_failure_for_tests)(const std::string&, const std::string&, RenameMode) = nullptr;

Dir::~Dir() { Close(); }

// Like File's move, the source is left closed so the descriptor is closed once.
Dir::Dir(Dir&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = -1;
}

Dir& Dir::operator=(Dir&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

// O_DIRECTORY refuses anything but a folder (ENOTDIR); path_ keeps the path as given for path()
// and PathThrough.
Error Dir::Open(const std::string& path, Dir* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  out->Close();
  out->handle_ = fd;
  out->path_ = path;
  return {};
}

// openat resolves the name against this folder's descriptor, so it reaches the folder that was
// opened even after a rename.
Error Dir::OpenDir(const std::string& name, Dir* out) const {
  const int fd =
      ::openat(Fd(handle_), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A link there gives ELOOP, or with O_DIRECTORY ENOTDIR: told apart here.
    const int error = errno;
    // The refusal of a link is told apart by looking at the entry itself without following it;
    // errno was saved before, since KindOf's own call may change it.
    if (KindOf(name) == EntryKind::kLink) return Error(Error::Kind::kLink, std::strerror(ELOOP));
    return FromErrno(error);
  }
  out->Close();
  out->handle_ = fd;
  // Joins without a doubled slash: "/a/" + "b" and "/a" + "b" both give "/a/b".
  out->path_ = path_.empty() || path_.back() == '/' ? path_ + name : path_ + "/" + name;
  return {};
}

bool Dir::is_open() const { return handle_ >= 0; }

void Dir::Close() {
  if (handle_ >= 0) ::close(Fd(handle_));
  handle_ = -1;
}

// New files made here get 0666 narrowed by the umask, not the 0644 of File::Open.
Error Dir::OpenFile(const std::string& name, unsigned flags, File* out) const {
  intptr_t handle = -1;
  if (Error e = Opened(::openat(Fd(handle_), name.c_str(), OpenMode(flags), 0666), flags, &handle))
    return e;
  out->Close();
  out->handle_ = handle;
  return {};
}

// Any failure of fstatat, not only a missing name, reads as kMissing.
EntryKind Dir::KindOf(const std::string& name) const {
  struct stat info {};
  if (::fstatat(Fd(handle_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return EntryKind::kMissing;
  return KindOfMode(info.st_mode);
}

bool Dir::OwnedByAnother(const std::string& name, std::string* owner) const {
  struct stat info {};
  return ::fstatat(Fd(handle_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         OwnedByAnotherThan(info, owner);
}

bool Dir::OwnedByAnother(std::string* owner) const {
  struct stat info {};
  return ::fstat(Fd(handle_), &info) == 0 && OwnedByAnotherThan(info, owner);
}

// Flags 0 follow a link: a link to a folder is kDirectory, a link to nothing kMissing.
EntryKind Dir::KindFollowing(const std::string& name) const {
  struct stat info {};
  if (::fstatat(Fd(handle_), name.c_str(), &info, 0) != 0) return EntryKind::kMissing;
  return KindOfMode(info.st_mode);
}

// mkdirat narrows the mode by the umask; owner_only asks for 0700.
Error Dir::MakeDir(const std::string& name, bool owner_only) const {
  if (::mkdirat(Fd(handle_), name.c_str(), owner_only ? 0700 : 0777) != 0) return LastError();
  return {};
}

namespace {

// The process's umask, read without changing it (umask() would, for a moment,
// for every thread): the "Umask:" line of /proc/self/status; 022 where there
// is none.
mode_t CurrentUmask() {
  // Read with the system's calls: a stream would make the process's first
  // locale, which costs more than the read.
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  // Without a readable status file the usual 022 is assumed.
  if (fd < 0) return 022;
  char buffer[4096];
  std::size_t size = 0;
  // Reads until the 4096-byte buffer is full or read returns 0 or an error.
  for (ssize_t n = 0; size < sizeof buffer; size += static_cast<std::size_t>(n)) {
    n = ::read(fd, buffer + size, sizeof buffer - size);
    if (n <= 0) break;
  }
  ::close(fd);
  const std::string_view status(buffer, size);
  // Searching with the leading newline matches "Umask:" only at the start of a line.
  const std::size_t at = status.find("\nUmask:");
  if (at == std::string_view::npos) return 022;
  mode_t mask = 0;
  // at + 7 skips "\nUmask:"; every octal digit after it is taken, the tab skipped. Example:
  // "Umask:\t0027" gives 027.
  for (std::size_t i = at + 7; i < status.size() && status[i] != '\n'; ++i) {
    if (status[i] >= '0' && status[i] <= '7')
      mask = static_cast<mode_t>(mask * 8 + (status[i] - '0'));
  }
  return mask & 0777;
}

}  // namespace

// fchmod is not narrowed by the umask, so it is applied here: 0777 & ~022 = 0755.
Error Dir::GiveUsualMode() const {
  if (::fchmod(Fd(handle_), 0777 & ~CurrentUmask()) != 0) return LastError();
  return {};
}

Error Dir::RemoveFile(const std::string& name) const {
  if (::unlinkat(Fd(handle_), name.c_str(), 0) != 0) return LastError();
  return {};
}

// AT_REMOVEDIR removes only an empty folder; a folder with entries fails with ENOTEMPTY or EEXIST,
// both kExists.
Error Dir::RemoveDir(const std::string& name) const {
  if (::unlinkat(Fd(handle_), name.c_str(), AT_REMOVEDIR) != 0) return LastError();
  return {};
}

Error Dir::IdentityOf(const std::string& name, FileId* id) const {
  struct stat st {};
  if (::fstatat(Fd(handle_), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return {};
}

// An error from the test hook stands in for the system's and the rename is not tried.
Error Dir::Rename(const std::string& from, const std::string& to, RenameMode mode) const {
  if (rename_failure_for_tests) {
    if (Error e = rename_failure_for_tests(from, to, mode)) return e;
  }
  const int dir = Fd(handle_);
  int result = -1;
  switch (mode) {
    case RenameMode::kReplace:
      result = ::renameat(dir, from.c_str(), dir, to.c_str());
      break;
    case RenameMode::kNoReplace:
      result = ::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE);
      break;
    case RenameMode::kExchange:
      result = ::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_EXCHANGE);
      break;
  }
  if (result != 0) {
    // A file system without the flag says EINVAL; a kernel without renameat2 ENOSYS.
    if (mode != RenameMode::kReplace && (errno == EINVAL || errno == ENOSYS))
      return Error(Error::Kind::kNotSupported, std::strerror(errno));
    return LastError();
  }
  return {};
}

// "." is opened again because fdopendir takes over the descriptor it gets and closedir closes it;
// this Dir's own descriptor stays open with its position untouched. Names are appended to *names,
// which is not cleared first.
Error Dir::List(std::vector<std::string>* names) const {
  const int fd = ::openat(Fd(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    Error error = LastError();
    ::close(fd);
    return error;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  ::closedir(dir);
  return {};
}

// fsync on a folder writes its entries, so creations and renames in it survive a crash.
Error Dir::Sync() const {
  if (::fsync(Fd(handle_)) != 0) return LastError();
  FileId id;
  if (sync_observer_for_tests && !Identity(&id)) sync_observer_for_tests(id);
  return {};
}

Error Dir::Identity(FileId* id) const {
  struct stat st {};
  if (::fstat(Fd(handle_), &st) != 0) return LastError();
  *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return {};
}

// The /proc path is given only when /proc/self/fd exists as a folder; otherwise the path the
// folder was opened by.
std::string Dir::PathThrough() const {
  struct stat st {};
  if (handle_ >= 0 && ::stat("/proc/self/fd", &st) == 0 && S_ISDIR(st.st_mode))
    return "/proc/self/fd/" + std::to_string(handle_);
  return path_;
}

// Paths.

bool PathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

Error RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return LastError();
  return {};
}

Error RenameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
  return {};
}

// stat follows links, so a link to nothing is kMissing.
EntryKind KindOfPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return EntryKind::kMissing;
  return KindOfMode(st.st_mode);
}

Error IdentityOfPath(const std::string& path, FileId* id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return LastError();
  *id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return {};
}

Error SyncPath(const std::string& path, bool folder) {
  // A folder is opened with O_DIRECTORY so that a file at that path is refused.
  const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return LastError();
  Error error = ::fsync(fd) != 0 ? LastError() : Error();
  ::close(fd);
  return error;
}

namespace {

// Makes the new name durable: the folder entry is synced too.
void SyncFolderOf(const std::string& path) {
  // The folder is everything up to and including the last '/', "." for a bare name; "/data/x.db"
  // gives "/data/". Failures are ignored.
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;  // the file is complete; only the name may not be synced yet
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// mkstemp replaces the six X's with a unique suffix and creates the file exclusively; *creating is
// true while making and naming the file and false only while writing it.
Error WriteNewFile(const std::string& path, std::span<const uint8_t> bytes, bool* creating) {
  *creating = true;
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return LastError();
  *creating = false;
  File file;
  file.handle_ = fd;
  Error error = file.WriteAt(0, bytes);
  // fchmod sets 0644 exactly, since it ignores the umask, and fsync puts the bytes on the disk
  // before any name points at them.
  if (!error && (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)) error = LastError();
  // handle_ is reset before close so that File's destructor does not close the descriptor a second
  // time and close's own error can be reported.
  file.handle_ = -1;
  if (::close(fd) != 0 && !error) error = LastError();
  if (error) {
    ::unlink(temp.c_str());
    return error;
  }
  *creating = true;
  // link() refuses an existing target, so a file made meanwhile is never replaced.
  if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());
    SyncFolderOf(path);
    return {};
  }
  // Any failure but EEXIST while the name is still free falls back to rename, which would replace
  // a file, hence the access check first.
  int err = errno;
  if (err != EEXIST && ::access(path.c_str(), F_OK) != 0) {
    // File systems without hard links: rename, after the check above.
    if (::rename(temp.c_str(), path.c_str()) == 0) {
      SyncFolderOf(path);
      return {};
    }
    err = errno;
  }
  ::unlink(temp.c_str());
  // Whatever went wrong, a name that now exists is reported as kExists.
  if (err == EEXIST || ::access(path.c_str(), F_OK) == 0) return FromErrno(EEXIST);
  return FromErrno(err);
}

// System.

std::tm LocalTime(std::time_t t) {
  // localtime_r fills the caller's struct instead of a shared static one.
  std::tm local{};
  ::localtime_r(&t, &local);
  return local;
}

// Milliseconds times 1000 give the microseconds usleep takes.
void SleepMillis(int milliseconds) { ::usleep(static_cast<useconds_t>(milliseconds) * 1000); }

// The id is the text read up to the first newline, or all of it when there is none.
std::string BootId() {
  // Read with the system's calls: each database opened asks, and a stream
  // costs more than the read.
  const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[64];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n <= 0) return {};
  const std::string_view text(buffer, static_cast<std::size_t>(n));
  return std::string(text.substr(0, text.find('\n')));
}

uint64_t ProcessId() { return static_cast<uint64_t>(::getpid()); }

// When getrandom does not return all 8 bytes, two 32-bit draws of std::random_device are combined,
// the first shifted into the high half.
uint64_t RandomNumber() {
  // getrandom directly: std::random_device asks the processor what it can do
  // first, which costs tens of microseconds in a virtual machine.
  uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) return value;
  std::random_device device;
  return (uint64_t{device()} << 32) ^ device();
}

// /proc/self/exe is a link to the program; any error gives the empty path.
std::filesystem::path ProgramFile() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self;
}

// POSIX arguments are already bytes and are copied as they are.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// Nothing to prepare: POSIX streams do no line-end translation.
void PrepareStandardStreams() {}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

// Only buffers of at least four 2 MB pages are advised; the start is rounded up and the end down
// to 2 MB boundaries. Example: data at 0x10000100 with 10 MB gives 0x10200000 to 0x10A00000, 8 MB
// advised.
void AdviseHugePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  if (size < 4 * kHuge) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const auto begin = (start + kHuge - 1) & ~(kHuge - 1);
  const auto end = (start + size) & ~(kHuge - 1);
  // The aligned start as an offset into `data`, so that no integer becomes a pointer.
  if (end > begin)
    ::madvise(static_cast<char*>(data) + (begin - start), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace platform
