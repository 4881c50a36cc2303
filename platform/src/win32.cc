// The platform layer on Windows. Paths arrive as UTF-8 and go to the system
// as UTF-16 in their long form ("\\?\C:\...", "\\?\UNC\server\share\..."), so
// that paths past 260 characters work. Files are opened so that other
// programs may read, write and rename them meanwhile, as on POSIX systems.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

#include "platform/file.h"
#include "platform/system.h"

// MinGW-w64's C++ run-time runs the destructors of a thread's thread_local
// objects from a thread-exit key of its own, and the emulated TLS frees those
// objects from another key; winpthreads calls the keys' destructors in the
// order the keys were made. The emulated TLS makes its key at the first use of
// a thread_local, so the objects would be freed before their destructors run
// (a heap corrupted at the exit of every statement lane). Registering one
// thread-exit destructor before any thread_local is used makes the run-time's
// key first.
extern "C" int __cxa_thread_atexit(void (*destructor)(void*), void* object, void* dso);

namespace {

int thread_exit_key_first = [] {
  static int anchor = 0;
  return __cxa_thread_atexit([](void*) {}, &anchor, nullptr);
}();

}  // namespace

namespace platform {
namespace {

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }
constexpr intptr_t kClosed = -1;  // INVALID_HANDLE_VALUE

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                        nullptr, nullptr);
  return utf8;
}

// The long form of a path: absolute, backslashes, "\\?\" in front.
std::wstring LongPath(const std::string& utf8) {
  std::wstring path = Widen(utf8);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  if (path.starts_with(L"\\\\?\\")) return path;
  const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD got = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return path;
  full.resize(got);
  if (full.starts_with(L"\\\\.\\")) return full;  // a device
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '\\' || last == '/' ? folder + name : folder + "\\" + name;
}

std::string SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n != 0 && buffer != nullptr) text = Narrow(std::wstring_view(buffer, n));
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "Windows error " + std::to_string(code);
  return text;
}

Error::Kind KindOfCode(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS:
      return Error::Kind::kNone;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return Error::Kind::kNotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return Error::Kind::kExists;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
      return Error::Kind::kInUse;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return Error::Kind::kDenied;
    case ERROR_DIRECTORY:
      return Error::Kind::kNotDirectory;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_CALL_NOT_IMPLEMENTED:
      return Error::Kind::kNotSupported;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Error::Kind::kNoSpace;
    default:
      return Error::Kind::kOther;
  }
}

Error FromCode(DWORD code) {
  if (code == ERROR_SUCCESS) return {};
  return Error(KindOfCode(code), SystemText(code));
}

Error LastError() { return FromCode(::GetLastError()); }

bool IsDirectoryAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

EntryKind KindOfAttributes(DWORD attributes, bool follow) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::kMissing;
  if (!follow && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return EntryKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kDirectory;
  return EntryKind::kFile;
}

Error IdentityOfHandle(HANDLE handle, FileId* id) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return LastError();
  *id = {info.dwVolumeSerialNumber,
         (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return {};
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows locks byte ranges, and a lock keeps other handles from reading or
// writing its range; the locks stand on bytes far past any file's end, one
// byte for the engine's lock and one for the address book's.
constexpr uint64_t kEngineLockByte = uint64_t{1} << 62;
constexpr uint64_t kHoldLockByte = kEngineLockByte + 1;

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

Error LockByte(HANDLE handle, uint64_t byte, bool exclusive) {
  OVERLAPPED o = At(byte);
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (::LockFileEx(handle, flags, 0, 1, 0, &o)) return {};
  const DWORD code = ::GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
    return Error(Error::Kind::kInUse, SystemText(ERROR_LOCK_VIOLATION));
  return FromCode(code);
}

void UnlockByte(HANDLE handle, uint64_t byte) {
  OVERLAPPED o = At(byte);
  ::UnlockFileEx(handle, 0, 1, 0, &o);
}

// Writes of many small parts are gathered into one buffer up to this size:
// one system call instead of one per part.
constexpr size_t kGatherBytes = size_t{1} << 20;

Error WriteWhole(HANDLE handle, uint64_t offset, const uint8_t* data, size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    OVERLAPPED o = At(offset);
    DWORD written = 0;
    if (!::WriteFile(handle, data, chunk, &written, &o)) return LastError();
    if (written == 0) return FromCode(ERROR_DISK_FULL);  // nothing written: no room left
    data += written;
    size -= written;
    offset += written;
  }
  return {};
}

// Whether the open file's own name is the last part of `path`. Wine follows
// the host's symbolic links without showing a reparse point; the file it
// reached then has the name of the link's target. True where it cannot be
// told.
bool ReachedByItsName(HANDLE handle, const std::wstring& path) {
  std::wstring final(MAX_PATH, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                        FILE_NAME_NORMALIZED);
  if (n >= final.size()) {
    final.resize(n);
    n = ::GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                    FILE_NAME_NORMALIZED);
  }
  if (n == 0 || n >= final.size()) return true;
  final.resize(n);
  const auto last = [](std::wstring_view p) { return p.substr(p.find_last_of(L"\\/") + 1); };
  const std::wstring_view a = last(final);
  const std::wstring_view b = last(path);
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

// File.

File::~File() { Close(); }

File::File(File&& other) noexcept : handle_(other.handle_), owned_(other.owned_) {
  other.handle_ = kClosed;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    owned_ = other.owned_;
    other.handle_ = kClosed;
  }
  return *this;
}

Error File::Open(const std::string& path, unsigned flags, File* out) {
  const DWORD access = (flags & kReadWrite) ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  if ((flags & kCreate) && (flags & kExclusive)) {
    disposition = CREATE_NEW;
  } else if (flags & kCreate) {
    disposition = (flags & kTruncate) ? CREATE_ALWAYS : OPEN_ALWAYS;
  } else if (flags & kTruncate) {
    disposition = TRUNCATE_EXISTING;
  }
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (flags & kNoFollow) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  const std::wstring wide = LongPath(path);
  HANDLE h =
      ::CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition, attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // Windows refuses to open a folder as a file with "access denied".
    if (code == ERROR_ACCESS_DENIED && IsDirectoryAttributes(::GetFileAttributesW(wide.c_str()))) {
      return Error((flags & kFileOnly) ? Error::Kind::kNotFile : Error::Kind::kIsDirectory,
                   SystemText(code));
    }
    return FromCode(code);
  }
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of what it
  // points to; it is refused here, before anything is read or written.
  if (flags & (kNoFollow | kFileOnly)) {
    Error refused;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK) {
      if (flags & kFileOnly)
        refused = Error(Error::Kind::kNotFile, SystemText(ERROR_BAD_FILE_TYPE));
    } else if (!::GetFileInformationByHandle(h, &info)) {
      refused = LastError();
    } else if ((flags & kNoFollow) && ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                                       !ReachedByItsName(h, wide))) {
      refused = Error(Error::Kind::kLink, SystemText(ERROR_CANT_ACCESS_FILE));
    } else if ((flags & kFileOnly) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      refused = Error(Error::Kind::kNotFile, SystemText(ERROR_DIRECTORY));
    }
    if (refused) {
      ::CloseHandle(h);
      return refused;
    }
  }
  out->Close();
  out->handle_ = FromHandle(h);
  return {};
}

bool File::is_open() const { return handle_ != kClosed; }

void File::Close() {
  if (handle_ != kClosed && owned_) ::CloseHandle(Handle(handle_));
  handle_ = kClosed;
  owned_ = true;
}

File File::StandardInput() {
  File in;
  in.handle_ = FromHandle(::GetStdHandle(STD_INPUT_HANDLE));
  in.owned_ = false;
  return in;
}

EntryKind File::Kind() const {
  const DWORD type = ::GetFileType(Handle(handle_));
  if (type != FILE_TYPE_DISK) return EntryKind::kOther;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(Handle(handle_), &info)) return EntryKind::kMissing;
  return KindOfAttributes(info.dwFileAttributes, true);
}

Error File::Size(uint64_t* size) const {
  LARGE_INTEGER n{};
  if (!::GetFileSizeEx(Handle(handle_), &n)) return LastError();
  *size = static_cast<uint64_t>(n.QuadPart);
  return {};
}

Error File::Identity(FileId* id) const { return IdentityOfHandle(Handle(handle_), id); }

Error File::ReadAt(uint64_t offset, std::span<uint8_t> out, bool* whole) const {
  size_t got = 0;
  Error e = ReadAt(offset, out, &got);
  *whole = !e && got == out.size();
  return e;
}

Error File::ReadAt(uint64_t offset, std::span<uint8_t> out, size_t* got) const {
  size_t done = 0;
  *got = 0;
  while (done < out.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 30));
    OVERLAPPED o = At(offset + done);
    DWORD n = 0;
    if (!::ReadFile(Handle(handle_), out.data() + done, chunk, &n, &o)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return LastError();
    }
    if (n == 0) break;
    done += n;
  }
  *got = done;
  return {};
}

Error File::Read(std::span<uint8_t> out, size_t* got) {
  DWORD n = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<size_t>(out.size(), 1u << 30));
  if (!::ReadFile(Handle(handle_), out.data(), chunk, &n, nullptr)) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) {
      *got = 0;
      return {};
    }
    return FromCode(code);
  }
  *got = n;
  return {};
}

Error File::WriteAt(uint64_t offset, std::span<const std::span<const uint8_t>> parts) {
  size_t total = 0;
  size_t nonempty = 0;
  for (std::span<const uint8_t> p : parts) {
    total += p.size();
    nonempty += p.empty() ? 0 : 1;
  }
  if (nonempty > 1 && total <= kGatherBytes) {
    std::vector<uint8_t> gathered;
    gathered.reserve(total);
    for (std::span<const uint8_t> p : parts) gathered.insert(gathered.end(), p.begin(), p.end());
    return WriteWhole(Handle(handle_), offset, gathered.data(), gathered.size());
  }
  for (std::span<const uint8_t> p : parts) {
    if (Error e = WriteWhole(Handle(handle_), offset, p.data(), p.size())) return e;
    offset += p.size();
  }
  return {};
}

Error File::WriteAt(uint64_t offset, std::span<const uint8_t> data) {
  return WriteWhole(Handle(handle_), offset, data.data(), data.size());
}

Error File::Truncate(uint64_t size) {
  FILE_END_OF_FILE_INFO info{};
  info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFileInformationByHandle(Handle(handle_), FileEndOfFileInfo, &info, sizeof info))
    return LastError();
  return {};
}

Error File::Allocate(uint64_t, uint64_t) {
  return Error(Error::Kind::kNotSupported, SystemText(ERROR_NOT_SUPPORTED));
}

Error File::SyncData() {
  if (!::FlushFileBuffers(Handle(handle_))) return LastError();
  return {};
}

void (*sync_observer_for_tests)(const FileId&) = nullptr;

Error File::Sync() {
  if (Error e = SyncData()) return e;
  FileId id;
  if (sync_observer_for_tests && !Identity(&id)) sync_observer_for_tests(id);
  return {};
}

Error File::TryLock(bool exclusive) {
  return LockByte(Handle(handle_), kEngineLockByte, exclusive);
}

void File::Unlock() { UnlockByte(Handle(handle_), kEngineLockByte); }

Error File::TryHoldLock() { return LockByte(Handle(handle_), kHoldLockByte, true); }

Error File::TryHoldByte(uint64_t byte) { return LockByte(Handle(handle_), byte, true); }

void File::ReleaseByte(uint64_t byte) { UnlockByte(Handle(handle_), byte); }

void File::ShareWritePermissionOf(const Dir&) {}  // the folder's access list is inherited

namespace {

using Sid = std::vector<uint8_t>;

Sid CopySid(PSID sid) {
  if (sid == nullptr || !::IsValidSid(sid)) return {};
  const auto* bytes = static_cast<const uint8_t*>(sid);
  return Sid(bytes, bytes + ::GetLengthSid(sid));
}

// The account that owns the open file (its security descriptor's owner);
// empty where it cannot be told.
Sid OwnerOf(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  Sid sid = CopySid(owner);
  ::LocalFree(descriptor);
  return sid;
}

// The accounts that files this process makes belong to: its user, and the
// owner its token gives new objects (the Administrators group for some
// elevated processes).
std::vector<Sid> OwnAccounts() {
  std::vector<Sid> accounts;
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return accounts;
  for (const TOKEN_INFORMATION_CLASS what : {TokenUser, TokenOwner}) {
    DWORD size = 0;
    ::GetTokenInformation(token, what, nullptr, 0, &size);
    std::vector<uint8_t> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, what, buffer.data(), size, &size)) continue;
    accounts.push_back(CopySid(what == TokenUser
                                   ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                   : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner));
  }
  ::CloseHandle(token);
  return accounts;
}

std::string SidText(const Sid& sid) {
  char* text = nullptr;
  std::string out;
  if (::ConvertSidToStringSidA(const_cast<uint8_t*>(sid.data()), &text) && text != nullptr) {
    out = text;
    ::LocalFree(text);
  }
  return out;
}

}  // namespace

// A file's owner on Windows is an account in its security descriptor. Where
// it cannot be told (a file system without access lists), the folder's
// access list alone decides who may make files there.
bool File::OwnedByAnother(std::string* owner, const File* besides) const {
  if (besides == nullptr) return false;  // whoever may write the folder may lock a book there
  const Sid sid = OwnerOf(Handle(handle_));
  if (sid.empty()) return false;
  const Sid other = OwnerOf(Handle(besides->handle_));
  if (other.empty() || sid == other) return false;
  for (const Sid& own : OwnAccounts())
    if (sid == own) return false;
  *owner = SidText(sid);
  return true;
}

// Mapping. A view of a file on Windows grows the file to the view's size, so
// no address space can be reserved past its end: callers write with WriteAt.

Mapping::~Mapping() { Unmap(); }

void Mapping::Unmap() {
  base_ = nullptr;
  length_ = 0;
}

uint8_t* Mapping::Cover(const File&, uint64_t) {
  failed_ = true;
  return nullptr;
}

// Dir.

Error (*rename_failure_for_tests)(const std::string&, const std::string&, RenameMode) = nullptr;

Dir::~Dir() { Close(); }

Dir::Dir(Dir&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = kClosed;
}

Dir& Dir::operator=(Dir&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = kClosed;
  }
  return *this;
}

Error Dir::Open(const std::string& path, Dir* out) {
  const std::wstring wide = LongPath(path);
  HANDLE h = ::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::CloseHandle(h);
    return FromCode(ERROR_DIRECTORY);
  }
  out->Close();
  out->handle_ = FromHandle(h);
  out->path_ = path;
  return {};
}

// Without FILE_SHARE_DELETE: nobody can rename or remove the folder while it
// is open, so the path it was opened by keeps naming it. A reparse point
// (a junction or a symbolic link) there is opened as itself and refused.
Error Dir::OpenDir(const std::string& name, Dir* out) const {
  const std::string path = Join(path_, name);
  HANDLE h = ::CreateFileW(LongPath(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info{};
  Error refused;
  if (!::GetFileInformationByHandle(h, &info)) {
    refused = LastError();
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    refused = Error(Error::Kind::kLink, SystemText(ERROR_CANT_ACCESS_FILE));
  } else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    refused = FromCode(ERROR_DIRECTORY);
  }
  if (refused) {
    ::CloseHandle(h);
    return refused;
  }
  out->Close();
  out->handle_ = FromHandle(h);
  out->path_ = path;
  return {};
}

bool Dir::is_open() const { return handle_ != kClosed; }

void Dir::Close() {
  if (handle_ != kClosed) ::CloseHandle(Handle(handle_));
  handle_ = kClosed;
}

Error Dir::OpenFile(const std::string& name, unsigned flags, File* out) const {
  return File::Open(Join(path_, name), flags, out);
}

EntryKind Dir::KindOf(const std::string& name) const {
  return KindOfAttributes(::GetFileAttributesW(LongPath(Join(path_, name)).c_str()), false);
}

// A file's owner on Windows is an account in its access list; whoever may
// write the folder may lock a book there.
bool Dir::OwnedByAnother(const std::string&, std::string*) const { return false; }
bool Dir::OwnedByAnother(std::string*) const { return false; }

EntryKind Dir::KindFollowing(const std::string& name) const {
  return KindOfPath(Join(path_, name));
}

// The new folder inherits its access list; `owner_only` has no counterpart.
Error Dir::MakeDir(const std::string& name, bool) const {
  if (!::CreateDirectoryW(LongPath(Join(path_, name)).c_str(), nullptr)) return LastError();
  return {};
}

Error Dir::GiveUsualMode() const { return {}; }

// DeleteFileW removes a file's symbolic link itself, RemoveDirectoryW a
// folder's symbolic link or junction; never what they point to.
Error Dir::RemoveFile(const std::string& name) const {
  const std::wstring path = LongPath(Join(path_, name));
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  const bool folder_link =
      IsDirectoryAttributes(attributes) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (folder_link ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str())) return {};
  const DWORD code = ::GetLastError();
  if (code == ERROR_ACCESS_DENIED && IsDirectoryAttributes(attributes) && !folder_link)
    return Error(Error::Kind::kIsDirectory, SystemText(code));
  return FromCode(code);
}

// RemoveDirectoryW removes a junction or a folder's symbolic link itself.
Error Dir::RemoveDir(const std::string& name) const {
  if (!::RemoveDirectoryW(LongPath(Join(path_, name)).c_str())) return LastError();
  return {};
}

Error Dir::IdentityOf(const std::string& name, FileId* id) const {
  HANDLE h = ::CreateFileW(LongPath(Join(path_, name)).c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                           nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  const Error e = IdentityOfHandle(h, id);
  ::CloseHandle(h);
  return e;
}

Error Dir::Rename(const std::string& from, const std::string& to, RenameMode mode) const {
  if (rename_failure_for_tests) {
    if (Error e = rename_failure_for_tests(from, to, mode)) return e;
  }
  if (mode == RenameMode::kExchange)
    return Error(Error::Kind::kNotSupported, SystemText(ERROR_NOT_SUPPORTED));
  const std::wstring source = LongPath(Join(path_, from));
  DWORD flags = MOVEFILE_WRITE_THROUGH;
  if (mode == RenameMode::kReplace) flags |= MOVEFILE_REPLACE_EXISTING;
  if (::MoveFileExW(source.c_str(), LongPath(Join(path_, to)).c_str(), flags)) return {};
  const DWORD code = ::GetLastError();
  // A folder cannot be moved while a program holds one of its files open;
  // Windows says "access denied" then (having let us make files beside it).
  if ((code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) &&
      IsDirectoryAttributes(::GetFileAttributesW(source.c_str())))
    return Error(Error::Kind::kInUse, SystemText(code));
  return FromCode(code);
}

Error Dir::List(std::vector<std::string>* names) const {
  WIN32_FIND_DATAW entry{};
  HANDLE find = ::FindFirstFileExW(LongPath(Join(path_, "*")).c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    return code == ERROR_FILE_NOT_FOUND ? Error() : FromCode(code);
  }
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") names->push_back(Narrow(name));
  } while (::FindNextFileW(find, &entry));
  const DWORD code = ::GetLastError();
  ::FindClose(find);
  return code == ERROR_NO_MORE_FILES ? Error() : FromCode(code);
}

// Nothing to write: renames are written through (MOVEFILE_WRITE_THROUGH).
Error Dir::Sync() const {
  FileId id;
  if (sync_observer_for_tests && !Identity(&id)) sync_observer_for_tests(id);
  return {};
}

Error Dir::Identity(FileId* id) const { return IdentityOfHandle(Handle(handle_), id); }

std::string Dir::PathThrough() const { return path_; }

// Paths.

bool PathExists(const std::string& path) {
  return ::GetFileAttributesW(LongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Through a handle of the file itself: a link in the last place is removed,
// not what it points to, and a file that Wine reached through a host's
// symbolic link (whose removal would remove the link's target) is refused.
Error RemoveFile(const std::string& path) {
  const std::wstring wide = LongPath(path);
  HANDLE h = ::CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  Error error;
  FILE_DISPOSITION_INFO remove{};
  remove.DeleteFile = TRUE;
  if (!ReachedByItsName(h, wide)) {
    error = Error(Error::Kind::kLink, SystemText(ERROR_CANT_ACCESS_FILE));
  } else if (!::SetFileInformationByHandle(h, FileDispositionInfo, &remove, sizeof remove)) {
    error = LastError();
  }
  ::CloseHandle(h);
  return error;
}

Error RenameFile(const std::string& from, const std::string& to) {
  if (!::MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return LastError();
  return {};
}

EntryKind KindOfPath(const std::string& path) {
  return KindOfAttributes(::GetFileAttributesW(LongPath(path).c_str()), true);
}

Error IdentityOfPath(const std::string& path, FileId* id) {
  HANDLE h = ::CreateFileW(LongPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  const Error e = IdentityOfHandle(h, id);
  ::CloseHandle(h);
  return e;
}

Error SyncPath(const std::string& path, bool folder) {
  if (folder) return {};
  // Only a handle that may write can flush the file's buffers.
  HANDLE h = ::CreateFileW(LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  const Error error = ::FlushFileBuffers(h) ? Error() : LastError();
  ::CloseHandle(h);
  return error;
}

Error WriteNewFile(const std::string& path, std::span<const uint8_t> bytes, bool* creating) {
  *creating = true;
  std::random_device random;
  const std::string temp = path + ".tmp" + std::to_string(random()) + std::to_string(random());
  File file;
  if (Error e = File::Open(temp, kReadWrite | kCreate | kExclusive | kNoFollow, &file)) return e;
  *creating = false;
  Error error = file.WriteAt(0, bytes);
  if (!error) error = file.SyncData();
  file.Close();
  if (!error) {
    *creating = true;
    // Without MOVEFILE_REPLACE_EXISTING an existing file is never replaced.
    if (::MoveFileExW(LongPath(temp).c_str(), LongPath(path).c_str(), MOVEFILE_WRITE_THROUGH))
      return {};
    error = LastError();
  }
  ::DeleteFileW(LongPath(temp).c_str());
  return error;
}

// System.

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  ::localtime_s(&local, &t);
  return local;
}

void SleepMillis(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

// The time the system started, as the kernel keeps it (ntdll's
// NtQuerySystemInformation, SystemTimeOfDayInformation). Setting the clock
// moves it; a journal then counts as written before a restart, and the file
// returns to its last sync point, which is safe.
std::string BootId() {
  struct TimeOfDay {
    LARGE_INTEGER boot_time;
    LARGE_INTEGER current_time;
    LARGE_INTEGER time_zone_bias;
    ULONG time_zone_id;
    ULONG reserved;
    ULONGLONG boot_time_bias;
    ULONGLONG sleep_time_bias;
  };
  using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return {};
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQuerySystemInformation")));
  if (query == nullptr) return {};
  TimeOfDay info{};
  ULONG got = 0;
  constexpr int kSystemTimeOfDayInformation = 3;
  if (query(kSystemTimeOfDayInformation, &info, sizeof info, &got) != 0) return {};
  return "boot-" + std::to_string(info.boot_time.QuadPart);
}

uint64_t ProcessId() { return ::GetCurrentProcessId(); }

uint64_t RandomNumber() {
  std::random_device device;
  return (uint64_t{device()} << 32) ^ device();
}

std::filesystem::path ProgramFile() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) args.push_back(Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

void PrepareStandardStreams() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::SetConsoleOutputCP(CP_UTF8);
}

bool IsTerminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

void AdviseHugePages(void*, std::size_t) {}

}  // namespace platform
