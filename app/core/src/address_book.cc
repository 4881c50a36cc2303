#include "appcore/address_book.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "appcore/folder_ops.h"
#include "platform/system.h"
#include "text/case.h"
#include "text/path.h"

namespace appcore {

namespace fs = std::filesystem;

namespace {

// Longest file name of the usual Linux file systems (NAME_MAX).
constexpr std::size_t kMaxFileName = 255;
constexpr std::string_view kBookSuffix = ".adr";

// Hidden names in the planner folder: ".travoxa-<key>-<random>.staging" (a
// book being built, or the old book being removed after the exchange) and
// ".travoxa-<key>-<number>.old" (an old book moved aside where the file
// system cannot exchange two folders; the number grows with each one, so
// that the newest is known). The key is a hash of the book's folder name, so
// that every book name fits. Earlier versions kept one lock file per book,
// ".travoxa-<key>.lock".
constexpr std::string_view kPrefix = ".travoxa-";
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kStagingSuffix = ".staging";
constexpr std::string_view kOldSuffix = ".old";
constexpr std::size_t kKeyLength = 16;

// Inside a staging folder or an old book moved aside: kBookMarker
// ("<book name>\n") says that the folder is ours and, for an old book, that
// it is complete. Before a folder of ours is removed, its marker is renamed
// to kRemovingMarker: a folder that carries it may be partial.
constexpr char kRemovingMarker[] = ".travoxa-removing";

using platform::Dir;
using platform::EntryKind;
using platform::Error;
using platform::FileId;
using platform::RenameMode;

std::string Hex64(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return out;
}

// FNV-1a, 64 bits.
std::uint64_t BookHash(std::string_view book_name) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : book_name) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string BookKey(std::string_view book_name) { return Hex64(BookHash(book_name)); }

// The byte of the lock file that a book's conversion holds: below 2^62, far
// past the file's end, so that both systems' locks take it.
std::uint64_t LockByte(std::uint64_t key) { return key & ((std::uint64_t{1} << 62) - 1); }

bool IsHex(std::string_view s) {
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool IsDecimal(std::string_view s) {
  if (s.empty() || s.size() > 19) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

struct Leftover {
  std::string name;
  std::string key;
  bool old = false;       // an old book moved aside, not a staging folder
  std::uint64_t seq = 0;  // of an old book: the larger, the newer
  bool earlier = false;   // an old book moved aside by an earlier version (unmarked)
};

std::optional<Leftover> ParseLeftover(const std::string& name) {
  const std::string_view n = name;
  if (!n.starts_with(kPrefix) || n.size() < kPrefix.size() + kKeyLength + 2) return std::nullopt;
  const std::string_view key = n.substr(kPrefix.size(), kKeyLength);
  if (!IsHex(key) || n[kPrefix.size() + kKeyLength] != '-') return std::nullopt;
  const std::string_view rest = n.substr(kPrefix.size() + kKeyLength + 1);
  if (rest.ends_with(kStagingSuffix)) return Leftover{name, std::string(key), false, 0, false};
  if (rest.ends_with(kOldSuffix)) {
    const std::string_view number = rest.substr(0, rest.size() - kOldSuffix.size());
    // An old book of an earlier version (a random hex name) counts as oldest.
    if (!IsDecimal(number)) return Leftover{name, std::string(key), true, 0, true};
    return Leftover{name, std::string(key), true, std::stoull(std::string(number)), false};
  }
  return std::nullopt;
}

// A lock file of an earlier version: ".travoxa-<key>.lock".
bool IsEarlierLockFile(std::string_view name) {
  return name.size() == kPrefix.size() + kKeyLength + kLockSuffix.size() &&
         name.starts_with(kPrefix) && name.ends_with(kLockSuffix) &&
         IsHex(name.substr(kPrefix.size(), kKeyLength));
}

// Drawn afresh on each call (a few per conversion); the process id keeps two
// processes apart even where the system's numbers were weak.
std::string RandomHex() { return Hex64(platform::RandomNumber() ^ (platform::ProcessId() << 20)); }

bool ExistsAt(const Dir& dir, const std::string& name) {
  return dir.KindOf(name) != EntryKind::kMissing;
}

bool IsAt(const Dir& dir, const std::string& name, const FileId& id) {
  FileId found;
  return !dir.IdentityOf(name, &found) && found == id;
}

// The name that the entry `id` of `dir` has now (someone else may have
// renamed it); empty when it is not in `dir`.
std::string NameOf(const Dir& dir, const std::string& name, const FileId& id) {
  if (IsAt(dir, name, id)) return name;
  std::vector<std::string> names;
  if (dir.List(&names)) return {};
  for (const std::string& other : names)
    if (IsAt(dir, other, id)) return other;
  return {};
}

// Renames without replacing what has the name `to`; where the file system
// cannot refuse in one step, after looking.
Error RenameNoReplace(const Dir& dir, const std::string& from, const std::string& to) {
  Error e = dir.Rename(from, to, RenameMode::kNoReplace);
  if (e.kind() != Error::Kind::kNotSupported) return e;
  if (ExistsAt(dir, to)) return Error(Error::Kind::kExists, std::strerror(EEXIST));
  return dir.Rename(from, to, RenameMode::kReplace);
}

Error WriteAll(platform::File& file, std::string_view bytes) {
  return file.WriteAt(0, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The book's folder name in a marker, or in an earlier version's lock file
// ("<name>\n"); empty when it names none.
std::string BookNameIn(const platform::File& lock) {
  char buffer[kMaxFileName + 2];
  uint64_t size = 0;
  bool whole = false;
  if (lock.Size(&size) || size == 0) return {};
  const std::size_t n = std::min<std::size_t>(sizeof buffer, size);
  if (lock.ReadAt(0, {reinterpret_cast<std::uint8_t*>(buffer), n}, &whole) || !whole) return {};
  std::string name(buffer, n);
  const auto end = name.find('\n');
  if (end == std::string::npos) return {};
  name.resize(end);
  if (name.empty() || name.find_first_of("/\\") != std::string::npos ||
      !name.ends_with(kBookSuffix))
    return {};
  return name;
}

// Writes the marker naming the book `book_name` into the folder `folder`,
// created anew (a link there is removed as a link). It is not synced here:
// where its content must reach the disk (an old book moved aside), the caller
// syncs it with what must precede the next step; `*marker` keeps it open.
Error WriteBookMarker(const Dir& folder, const std::string& book_name, platform::File* marker) {
  if (ExistsAt(folder, kBookMarker)) {
    if (Error e = folder.RemoveFile(kBookMarker)) return e;
  }
  if (Error e = folder.OpenFile(
          kBookMarker,
          platform::kReadWrite | platform::kCreate | platform::kExclusive | platform::kNoFollow,
          marker))
    return e;
  return WriteAll(*marker, book_name + "\n");
}

// Writes the marker of the folder `name` in `dir`, whose identity is `id`,
// to the disk.
Error SyncMarkerOf(const Dir& dir, const std::string& name, const FileId& id) {
  Dir folder;
  platform::File marker;
  FileId found;
  if (Error e = dir.OpenDir(name, &folder)) return e;
  if (Error e = folder.Identity(&found)) return e;
  if (found != id) return Error(Error::Kind::kExists, std::strerror(EEXIST));  // replaced meanwhile
  // Only a handle that may write can flush a file's buffers on Windows.
  if (Error e = folder.OpenFile(kBookMarker, platform::kReadWrite | platform::kNoFollow, &marker))
    return e;
  return marker.Sync();
}

// What a folder of ours says about itself.
enum class Mark { kNone, kBook, kRemoving };

// The folder's mark; with kBook, *book_name the book its marker names (empty
// when the marker cannot be read or names no book).
Mark MarkOf(const Dir& folder, std::string* book_name) {
  if (folder.KindOf(kRemovingMarker) == EntryKind::kFile) return Mark::kRemoving;
  if (folder.KindOf(kBookMarker) != EntryKind::kFile) return Mark::kNone;
  platform::File marker;
  if (!folder.OpenFile(kBookMarker, platform::kRead | platform::kNoFollow, &marker))
    *book_name = BookNameIn(marker);
  return Mark::kBook;
}

bool IsEmpty(const Dir& folder) {
  std::vector<std::string> names;
  return !folder.List(&names) && names.empty();
}

// Removes everything inside `folder` through handles, never following a
// link (a link is removed as a link); the removal marker goes last, so that
// a removal cut short leaves a folder still marked as ours.
Error RemoveContents(const Dir& folder) {
  std::vector<std::string> names;
  if (Error e = folder.List(&names)) return e;
  Error first;
  for (const std::string& name : names) {
    if (name == kRemovingMarker) continue;
    Error e;
    if (folder.KindOf(name) == EntryKind::kDirectory) {
      Dir child;
      e = folder.OpenDir(name, &child);
      if (!e) e = RemoveContents(child);
      child.Close();  // Windows removes no folder that is open
      if (!e) e = folder.RemoveDir(name);
    } else {
      e = folder.RemoveFile(name);
    }
    if (e && !first) first = e;
  }
  if (first) return first;
  if (ExistsAt(folder, kRemovingMarker)) return folder.RemoveFile(kRemovingMarker);
  return {};
}

// Removes the folder `name` of ours in `parent` with everything in it.
// `expected`: its identity, when known: the folder is found by it even after
// someone else renamed it, and nothing else of that name is removed. A link
// at `name` is removed as a link.
//
// The removal marker of an old book moved aside is on the disk before any of
// its files goes: after a power cut the next preparation must not take a
// partly removed old book for a complete one and put it back. A staging
// folder needs no such sync: the next preparation removes a staging folder
// of ours whether it carries the book marker or the removal marker (or is
// empty), so the order in which the removals reach the disk does not matter.
Error RemoveOurFolder(const Dir& parent, const std::string& name, const FileId* expected) {
  const std::string now = expected ? NameOf(parent, name, *expected) : name;
  if (now.empty()) return Error(Error::Kind::kNotFound, std::strerror(ENOENT));
  Dir folder;
  if (Error e = parent.OpenDir(now, &folder)) {
    if (e.kind() == Error::Kind::kLink && !expected) return parent.RemoveFile(now);
    return e;
  }
  FileId id;
  if (expected && (folder.Identity(&id) || id != *expected))
    return Error(Error::Kind::kExists, std::strerror(EEXIST));  // replaced meanwhile
  if (folder.KindOf(kBookMarker) == EntryKind::kFile) {
    if (Error e = folder.Rename(kBookMarker, kRemovingMarker, RenameMode::kReplace)) return e;
    if (const std::optional<Leftover> l = ParseLeftover(now); l && l->old) (void)folder.Sync();
  }
  if (Error e = RemoveContents(folder)) return e;
  folder.Close();
  return parent.RemoveDir(now);
}

// Removes the marker that a staging folder brought into the book `book_name`,
// or that a run killed before its swap left in the old book. Not synced: a
// marker inside the book means nothing to the route planner, and should it
// come back after a power cut, the next preparation removes it again.
void RemoveMarkerFromBook(const Dir& dir, const std::string& book_name, const FileId* expected) {
  Dir book;
  FileId id;
  if (dir.OpenDir(book_name, &book)) return;
  if (expected && (book.Identity(&id) || id != *expected)) return;
  if (book.KindOf(kBookMarker) == EntryKind::kFile) (void)book.RemoveFile(kBookMarker);
}

// Mends what killed runs left of one book (`key`), whose byte of the lock
// file the caller holds. `book_name`: the book's folder name when known (else
// the one the old books' markers name).
//  - Staging folders of ours (marked, or empty) are removed; a link in their
//    place is removed as a link; a folder we cannot tell for ours is left.
//  - Old books moved aside: a partial one (being removed) is removed. When
//    the book is missing (a run killed between the two renames of the
//    fallback swap), the newest complete one is put back; other complete
//    ones are never removed then, but left for the next run. When the book
//    is there, the complete ones are earlier versions that a finished run
//    meant to remove, and are removed.
//  - An old book that an earlier version moved aside (it carries no marker)
//    is put back when the book is missing and no marked one is there, under
//    the name the earlier version's lock file of that book kept
//    (`earlier_name`); it is never removed.
void MendLeftovers(const Dir& dir, std::vector<Leftover> leftovers, std::string book_name,
                   const std::string& earlier_name) {
  std::sort(leftovers.begin(), leftovers.end(),
            [](const Leftover& a, const Leftover& b) { return a.seq > b.seq; });
  std::vector<std::string> complete;  // newest first
  std::string earlier;                // an earlier version's old book
  for (const Leftover& l : leftovers) {
    Dir folder;
    if (const Error e = dir.OpenDir(l.name, &folder)) {
      if (e.kind() == Error::Kind::kLink) (void)dir.RemoveFile(l.name);
      continue;
    }
    std::string named;
    const Mark mark = MarkOf(folder, &named);
    const bool empty = mark == Mark::kNone && IsEmpty(folder);
    folder.Close();
    if (l.earlier && mark == Mark::kNone && !empty) earlier = l.name;
    if (mark == Mark::kNone && !empty) continue;  // not ours to judge
    if (l.old && mark == Mark::kBook) {
      if (!named.empty() && BookKey(named) != l.key) continue;
      if (book_name.empty()) book_name = named;
      complete.push_back(l.name);
      continue;
    }
    // A leftover that cannot be removed now is tried again by the next
    // preparation; it never stands in the way of this one.
    (void)RemoveOurFolder(dir, l.name, nullptr);
  }
  if (complete.empty() && !earlier.empty() && !earlier_name.empty() &&
      BookKey(earlier_name) == leftovers.front().key && !ExistsAt(dir, earlier_name)) {
    if (!RenameNoReplace(dir, earlier, earlier_name)) (void)dir.Sync();
    return;
  }
  if (complete.empty() || book_name.empty() || BookKey(book_name) != leftovers.front().key) return;
  if (!ExistsAt(dir, book_name)) {
    if (!RenameNoReplace(dir, complete.front(), book_name)) {
      (void)dir.Sync();
      RemoveMarkerFromBook(dir, book_name, nullptr);
    }
    return;  // the others stay for the next run, which finds the book there
  }
  if (dir.KindOf(book_name) != EntryKind::kDirectory) return;
  for (const std::string& name : complete) (void)RemoveOurFolder(dir, name, nullptr);
}

// Opens the lock file `name` of an earlier version (one per book) and takes
// its lock: only a regular file of ours that nobody holds. False otherwise.
bool OpenEarlierLockFile(const Dir& dir, const std::string& name, platform::File* lock) {
  std::string owner;
  FileId opened;
  return !dir.OpenFile(name, platform::kReadWrite | platform::kNoFollow, lock) &&
         lock->Kind() == EntryKind::kFile && !lock->OwnedByAnother(&owner) &&
         !lock->Identity(&opened) && IsAt(dir, name, opened) && !lock->TryHoldLock();
}

// Removes the lock files of earlier versions that are regular files of ours
// and whose lock nobody holds.
void RemoveEarlierLockFiles(const Dir& dir, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    platform::File lock;
    if (IsEarlierLockFile(name) && OpenEarlierLockFile(dir, name, &lock))
      (void)dir.RemoveFile(name);
  }
}

// Opens (creating it when missing) the planner folder's lock file and takes
// the byte of the book `key`. Returns no error, kInUse when another
// conversion holds the byte, or the error that stopped it.
Error TakeLock(const Dir& dir, std::uint64_t key, platform::File* lock) {
  if (Error e = dir.OpenFile(kLockFileName,
                             platform::kReadWrite | platform::kCreate | platform::kNoFollow, lock))
    return e;
  if (lock->Kind() != EntryKind::kFile) return Error(Error::Kind::kIsDirectory, "not a file");
  // Whoever may write the planner folder must be able to lock its books too.
  lock->ShareWritePermissionOf(dir);
  return lock->TryHoldByte(LockByte(key));
}

// Mends the leftovers of killed runs in the planner folder `dir`: those of
// the book `book_name` (whose byte `lock` holds) and those of other books
// whose byte nobody holds (taken for the while, so that no conversion of
// that book begins meanwhile). Removes earlier versions' lock files.
void MendLeftoversOfKilledRuns(const Dir& dir, platform::File& lock, const std::string& book_name) {
  std::vector<std::string> names;
  if (dir.List(&names)) return;
  const std::string own_key = BookKey(book_name);
  std::vector<std::pair<std::string, std::vector<Leftover>>> by_key;
  for (const std::string& name : names) {
    std::optional<Leftover> l = ParseLeftover(name);
    if (!l) continue;
    auto it = by_key.begin();
    while (it != by_key.end() && it->first != l->key) ++it;
    if (it == by_key.end()) it = by_key.insert(by_key.end(), {l->key, {}});
    it->second.push_back(std::move(*l));
  }
  for (auto& [key, leftovers] : by_key) {
    const std::uint64_t byte = LockByte(std::stoull(key, nullptr, 16));
    if (key != own_key && lock.TryHoldByte(byte)) continue;  // a live conversion's
    // An earlier version's lock file of the book, held meanwhile: it names
    // the book, and no earlier version's conversion of it is running.
    platform::File earlier_lock;
    std::string earlier_name;
    if (OpenEarlierLockFile(dir, std::string(kPrefix) + key + std::string(kLockSuffix),
                            &earlier_lock))
      earlier_name = BookNameIn(earlier_lock);
    MendLeftovers(dir, std::move(leftovers), key == own_key ? book_name : std::string(),
                  earlier_name);
    if (key != own_key) lock.ReleaseByte(byte);
  }
  RemoveEarlierLockFiles(dir, names);
}

// The number for the next old book of `key` moved aside: past every one there.
std::uint64_t NextOldNumber(const Dir& dir, const std::string& key) {
  std::vector<std::string> names;
  std::uint64_t next = 1;
  if (dir.List(&names)) return next;
  for (const std::string& name : names) {
    const std::optional<Leftover> l = ParseLeftover(name);
    if (l && l->old && l->key == key) next = std::max(next, l->seq + 1);
  }
  return next;
}

// What failed while copying the template: reading it or writing the copy.
struct CopyFailure {
  Error error;
  bool reading = false;
};

// Copies the template's files into the (new, empty) staging folder through
// its handle: new files only (never one that is there, never through a
// link); the copies are writable by their owner whatever the template's
// files are.
CopyFailure CopyTemplate(const fs::path& template_folder, const Dir& staging) {
  // Entry by entry rather than fs::copy: the Windows run-time's fs::copy
  // refuses to copy into an existing folder.
  std::error_code ec;
  std::vector<std::uint8_t> buffer;
  for (fs::directory_iterator it(template_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = PathText(it->path().filename());
    if (it->is_directory(ec)) {
      Dir child;
      if (Error e = staging.MakeDir(name, true)) return {e, false};
      if (Error e = staging.OpenDir(name, &child)) return {e, false};
      if (CopyFailure f = CopyTemplate(it->path(), child); f.error) return f;
      if (Error e = child.GiveUsualMode()) return {e, false};
      continue;
    }
    if (ec) break;
    platform::File from;
    platform::File to;
    uint64_t size = 0;
    if (Error e = platform::File::Open(PathText(it->path()), platform::kRead, &from))
      return {e, true};
    if (Error e = from.Size(&size)) return {e, true};
    if (Error e = staging.OpenFile(
            name,
            platform::kReadWrite | platform::kCreate | platform::kExclusive | platform::kNoFollow,
            &to))
      return {e, false};
    constexpr uint64_t kChunk = uint64_t{1} << 20;
    for (uint64_t at = 0; at < size; at += kChunk) {
      buffer.resize(static_cast<std::size_t>(std::min(kChunk, size - at)));
      bool whole = false;
      if (Error e = from.ReadAt(at, buffer, &whole)) return {e, true};
      if (!whole) return {Error(Error::Kind::kOther, "file shrank while being read"), true};
      if (Error e = to.WriteAt(at, buffer)) return {e, false};
    }
  }
  if (ec) return {Error(Error::Kind::kOther, ec.message()), true};
  return {};
}

// What one step of the swap waits for on the disk: files and folders, kept
// open until they are synced.
struct ToSync {
  std::vector<platform::File> files;
  std::vector<Dir> folders;
};

// Opens every file below `folder` (through handles, never following a link)
// and the folders themselves for SyncTogether. The marker is left out: it
// matters by its name alone, which reaches the disk with the folder's sync
// (its content, the book's name, is read only from an old book moved aside,
// whose marker Commit syncs).
Error CollectTree(const Dir& folder, ToSync* out) {
  std::vector<std::string> names;
  if (Error e = folder.List(&names)) return e;
  for (const std::string& name : names) {
    if (folder.KindOf(name) == EntryKind::kDirectory) {
      Dir child;
      if (Error e = folder.OpenDir(name, &child)) return e;
      if (Error e = CollectTree(child, out)) return e;
      out->folders.push_back(std::move(child));
      continue;
    }
    if (name == kBookMarker) continue;
    // Only a handle that may write can flush a file's buffers on Windows.
    platform::File file;
    if (Error e = folder.OpenFile(name, platform::kReadWrite | platform::kNoFollow, &file))
      return e;
    out->files.push_back(std::move(file));
  }
  return {};
}

// Writes everything in `what` to the disk at the same time, each sync on a
// thread of its own (the caller's thread takes one): syncs that wait together
// are written together (a journaling file system commits them in one
// transaction; without a journal their writes and the disk's cache flushes
// overlap), where one after another each would wait for its own. Returns the
// first failure.
Error SyncTogether(ToSync& what) {
  std::vector<std::function<Error()>> syncs;
  for (platform::File& file : what.files) syncs.emplace_back([&file] { return file.Sync(); });
  for (const Dir& folder : what.folders) syncs.emplace_back([&folder] { return folder.Sync(); });
  if (syncs.empty()) return {};
  std::vector<Error> errors(syncs.size());
  std::vector<std::thread> threads;
  threads.reserve(syncs.size() - 1);
  std::size_t i = 0;
  for (; i + 1 < syncs.size(); ++i) {
    try {
      threads.emplace_back([&syncs, &errors, i] { errors[i] = syncs[i](); });
    } catch (const std::system_error&) {
      break;  // no thread to be had: the rest one after another
    }
  }
  for (; i < syncs.size(); ++i) errors[i] = syncs[i]();
  for (std::thread& thread : threads) thread.join();
  for (const Error& e : errors)
    if (e) return e;
  return {};
}

}  // namespace

fs::path AddressBookFolder(const fs::path& planner_folder, const std::string& base_name) {
  return planner_folder / text::PathFromText(base_name + ".adr");
}

Status CheckPlannerFolder(const fs::path& planner_folder) {
  if (planner_folder.empty()) {
    return Status::Refused(
               "Es ist kein Routenplaner-Ordner gewählt. Bitte links den Ordner prog.mov im "
               "Routenplanerverzeichnis einstellen.")
        .WithReason(Reason::kNoPlannerFolder, {});
  }
  std::error_code ec;
  const fs::file_status status = fs::status(planner_folder, ec);
  if (fs::exists(status) && !fs::is_directory(status)) {
    return Status::Refused("Der Routenplaner-Ordner \"" + PathText(planner_folder) +
                           "\" ist kein Ordner.")
        .WithReason(Reason::kPlannerFolderMissing, PathText(planner_folder));
  }
  if (!fs::is_directory(status)) {
    return Status::Refused("Der Routenplaner-Ordner \"" + PathText(planner_folder) +
                           "\" existiert nicht.")
        .WithReason(Reason::kPlannerFolderMissing, PathText(planner_folder));
  }
  return Status::Ok();
}

namespace {

// Whether Windows takes `name` (UTF-8) for a device, also with an extension
// ("NUL.adr"): CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 (also with a
// superscript 1, 2 or 3), CONIN$, CONOUT$, in any letter case.
bool IsWindowsDeviceName(std::string_view name) {
  const std::string_view stem = name.substr(0, name.find('.'));
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (text::EqualIgnoringAsciiCase(stem, device)) return true;
  if (stem.size() < 4 || (!text::EqualIgnoringAsciiCase(stem.substr(0, 3), "COM") &&
                          !text::EqualIgnoringAsciiCase(stem.substr(0, 3), "LPT")))
    return false;
  const std::string_view number = stem.substr(3);
  if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

BookNameProblem BookNameProblemOf(std::string_view name, bool chosen) {
  if (name.empty()) return BookNameProblem::kEmpty;
  if (chosen && name.find('.') != std::string_view::npos) return BookNameProblem::kDot;
  if (name.find_first_of("/\\") != std::string_view::npos) return BookNameProblem::kSlash;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return BookNameProblem::kControlCharacter;
  }
  // The route planner is a Windows program: it cannot open a folder whose
  // name Windows does not allow.
  if (name.find_first_of("*?:\"<>|") != std::string_view::npos)
    return BookNameProblem::kWindowsCharacter;
  if (name.back() == ' ' || name.back() == '.') return BookNameProblem::kTrailingBlankOrDot;
  if (IsWindowsDeviceName(name)) return BookNameProblem::kDeviceName;
  if (name.size() > MaxBookNameBytes()) return BookNameProblem::kTooLong;
  return BookNameProblem::kNone;
}

std::size_t MaxBookNameBytes() { return kMaxFileName - kBookSuffix.size(); }

namespace {

// The refusal of a book's name; `subject` begins it ("Der Name der Datei
// "x.gpx""), `fix` ends it.
Status CheckName(const std::string& base_name, bool chosen, const std::string& subject,
                 std::string_view fix, const std::string& named) {
  const auto refuse = [&](const std::string& what) {
    return Status::Refused(subject + " " + what + " " + std::string(fix))
        .WithReason(Reason::kBadBookName, named);
  };
  const std::string_view no_book = " daraus lässt sich kein Adressbuch benennen.";
  switch (BookNameProblemOf(base_name, chosen)) {
    case BookNameProblem::kNone:
      return Status::Ok();
    case BookNameProblem::kEmpty:
      return refuse("hat nichts vor dem ersten Punkt;" + std::string(no_book));
    case BookNameProblem::kDot:
      return refuse("enthält einen Punkt; der Name eines Adressbuchs endet vor dem ersten Punkt.");
    case BookNameProblem::kSlash:
      return refuse("enthält \"\\\" oder \"/\";" + std::string(no_book));
    case BookNameProblem::kControlCharacter:
      return refuse("enthält Steuerzeichen;" + std::string(no_book));
    case BookNameProblem::kWindowsCharacter:
      return refuse(
          "enthält eines der Zeichen * ? : \" < > |, die Windows in Namen nicht "
          "erlaubt; der Routenplaner könnte das Adressbuch nicht öffnen.");
    case BookNameProblem::kTrailingBlankOrDot:
      return refuse(
          "endet mit einem Leerzeichen oder Punkt, was Windows in Namen nicht erlaubt; "
          "der Routenplaner könnte das Adressbuch nicht öffnen.");
    case BookNameProblem::kDeviceName:
      return refuse(
          "ist unter Windows der Name eines Geräts (CON, PRN, AUX, NUL, COM1 bis COM9, "
          "LPT1 bis LPT9); der Routenplaner könnte das Adressbuch nicht öffnen.");
    case BookNameProblem::kTooLong:
      break;
  }
  return refuse("ist zu lang für ein Adressbuch (" + std::to_string(base_name.size()) +
                " Bytes vor dem ersten Punkt, höchstens " + std::to_string(MaxBookNameBytes()) +
                ").");
}

}  // namespace

Status CheckBookName(const std::string& base_name, const fs::path& source) {
  return CheckName(base_name, false, "Der Name der Datei " + QuotedPathText(source.filename()),
                   "Bitte die Datei umbenennen.", PathText(source.filename()));
}

Status CheckChosenBookName(const std::string& name) {
  return CheckName(name, true, "Der Name \"" + name + "\" für das Adressbuch",
                   "Bitte einen anderen Namen wählen.", name);
}

Status CheckSourceOutsideBook(const fs::path& source, const fs::path& book) {
  std::error_code ec;
  const fs::path book_path = fs::canonical(book, ec);
  if (ec) return Status::Ok();  // no book yet: nothing to lose
  const fs::path source_path = fs::weakly_canonical(source, ec);
  if (ec) return Status::Ok();
  auto b = book_path.begin();
  auto s = source_path.begin();
  for (; b != book_path.end(); ++b, ++s) {
    if (s == source_path.end() || *s != *b) return Status::Ok();
  }
  return Status::Refused("Die Datei \"" + PathText(source) + "\" liegt im Adressbuch \"" +
                         PathText(book) +
                         "\", das beim Umwandeln ersetzt wird, und ginge mit ihm verloren. "
                         "Bitte die Datei zuerst an einen anderen Ort verschieben.")
      .WithReason(Reason::kSourceInsideBook, PathText(source));
}

std::string BookBusyMessage(const fs::path& book) {
  return "Das Adressbuch \"" + PathText(book) +
         "\" wird gerade von einem anderen Umwandeln geschrieben. Bitte warten, bis es "
         "fertig ist.";
}

std::string BookHeldOpenMessage(const fs::path& book) {
  return "Das Adressbuch \"" + PathText(book) +
         "\" ist im Routenplaner geöffnet und kann nicht ersetzt werden. Bitte den "
         "Routenplaner schließen und erneut umwandeln.";
}

namespace {

// What makes the entry `name` in the planner folder `dir` unusable as our
// lock file: a symbolic link, no regular file, a file of another user; empty
// when it is none of these (or missing).
// `*owner`: the owner's user number, when that is what is wrong.
std::string ForeignLockFile(const Dir& dir, const std::string& name, Reason* reason,
                            std::string* owner) {
  const EntryKind kind = dir.KindOf(name);
  if (kind == EntryKind::kMissing) return {};
  *reason = Reason::kForeignLockFile;
  if (kind == EntryKind::kLink) return "ist ein symbolischer Verweis";
  if (kind != EntryKind::kFile) return "ist keine gewöhnliche Datei";
  if (dir.OwnedByAnother(name, owner)) {
    *reason = Reason::kForeignLockOwner;
    return "gehört einem anderen Benutzer (Nummer " + *owner + ") und kann nicht gesperrt werden";
  }
  return {};
}

}  // namespace

std::string ForeignLockFileMessage(const fs::path& lock, const fs::path& book,
                                   const std::string& what) {
  return "Die Sperrdatei " + QuotedPathText(lock) + " des Adressbuchs " + QuotedPathText(book) +
         " " + what +
         "; travoxa schreibt das Adressbuch nur mit einer eigenen Sperrdatei. Wenn gerade keine "
         "Umwandlung läuft, bitte die Sperrdatei löschen (oder vom Besitzer des Ordners "
         "prog.mov löschen lassen); travoxa legt sie dann neu an.";
}

std::string BookKeptSentence(bool had_old_book) {
  return had_old_book ? kBookUnchanged : "Es wurde kein Adressbuch angelegt.";
}

std::string ForeignEntryMessage(const fs::path& entry, const std::string& what) {
  return "Im Routenplaner-Ordner steht " + QuotedPathText(entry) + ", wo travoxa " + what +
         " anlegt, ein symbolischer Verweis oder ein Ordner eines anderen Benutzers; travoxa "
         "folgt ihm nicht und schreibt nichts hinein. Bitte " +
         QuotedPathText(entry.filename()) +
         " löschen (oder vom Besitzer des Ordners prog.mov löschen lassen) und erneut umwandeln.";
}

std::string StagingReplacedMessage(const fs::path& book) {
  return "Der Arbeitsordner für das Adressbuch " + QuotedPathText(book) +
         " wurde während des Umwandelns von jemand anderem umbenannt oder ersetzt; das neue "
         "Adressbuch wurde nicht eingesetzt. Wer außer Ihnen in den Ordner prog.mov schreiben "
         "darf, sollte das nicht mehr dürfen.";
}

std::string BookKeyOf(const std::string& book_name) { return BookKey(book_name); }

bool IsStagingLeftover(const std::string& entry_name) {
  return ParseLeftover(entry_name).has_value();
}

fs::path StagedBook::reach() const { return text::PathFromText(staging_.PathThrough()); }

Status StagedBook::Begin(const StagingRequest& request, std::unique_ptr<StagedBook>* staged) {
  if (Status s = CheckPlannerFolder(request.planner_folder); !s.ok()) return s;
  fs::path template_folder = request.template_folder;
  if (!template_folder.has_filename()) template_folder = template_folder.parent_path();
  if (!FolderExists(template_folder)) {
    return Status::Refused("Der Vorlagen-Ordner \"" + PathText(template_folder) +
                           "\" fehlt; das Adressbuch kann nicht angelegt werden.")
        .WithReason(Reason::kTemplateMissing, PathText(template_folder));
  }

  std::unique_ptr<StagedBook> book(new StagedBook());
  book->book_ = AddressBookFolder(request.planner_folder, request.base_name);
  book->book_name_ = PathText(book->book_.filename());
  const std::string key = BookKey(book->book_name_);
  const auto cannot_write = [&](const Error& error) {
    return Status::IoError("Im Routenplaner-Ordner \"" + PathText(request.planner_folder) +
                           "\" kann nicht geschrieben werden: " + error.text() + ".")
        .WithReason(ReasonOf(error), PathText(request.planner_folder), error.text());
  };
  const auto foreign = [](const fs::path& entry, const std::string& what) {
    return Status::Refused(ForeignEntryMessage(entry, what))
        .WithReason(Reason::kForeignEntry, PathText(entry));
  };

  if (const Error e = Dir::Open(PathText(request.planner_folder), &book->planner_))
    return cannot_write(e);
  const Dir& dir = book->planner_;

  // A link in the book's place is never followed, nor replaced: who put it
  // there decides what it should be.
  if (const EntryKind kind = dir.KindOf(book->book_name_); kind == EntryKind::kLink) {
    return foreign(book->book_, "das Adressbuch");
  } else if (kind != EntryKind::kMissing && kind != EntryKind::kDirectory) {
    return Status::Refused(QuotedPathText(book->book_) +
                           " ist kein Ordner; dort kann kein Adressbuch entstehen.")
        .WithReason(Reason::kFileSystem, PathText(book->book_), std::strerror(ENOTDIR));
  }

  if (const Error e = TakeLock(dir, BookHash(book->book_name_), &book->lock_)) {
    if (e.kind() == Error::Kind::kInUse) {
      return Status::Refused(BookBusyMessage(book->book_))
          .WithReason(Reason::kBookInUse, PathText(book->book_));
    }
    const fs::path lock = request.planner_folder / kLockFileName;
    Reason reason = Reason::kNone;
    std::string owner;
    if (const std::string what = ForeignLockFile(dir, kLockFileName, &reason, &owner);
        !what.empty()) {
      return Status::Refused(ForeignLockFileMessage(lock, book->book_, what))
          .WithReason(reason, PathText(lock), owner.empty() ? owner : "uid " + owner);
    }
    return cannot_write(e);
  }

  MendLeftoversOfKilledRuns(dir, book->lock_, book->book_name_);
  // Looked at only now: a killed run's old book may have been put back just now.
  book->had_old_book_ = dir.KindOf(book->book_name_) == EntryKind::kDirectory;
  if (book->had_old_book_) RemoveMarkerFromBook(dir, book->book_name_, nullptr);

  book->staging_name_ =
      std::string(kPrefix) + key + "-" + RandomHex() + std::string(kStagingSuffix);
  book->folder_ = request.planner_folder / book->staging_name_;
  if (const Error e = dir.MakeDir(book->staging_name_, /*owner_only=*/true)) {
    book->staging_name_.clear();
    return cannot_write(e);
  }
  // Someone else may have put a link or a folder of theirs in its place
  // meanwhile; the folder made here is then theirs to find.
  std::string owner;
  if (const Error e = dir.OpenDir(book->staging_name_, &book->staging_)) {
    book->staging_name_.clear();
    if (e.kind() == Error::Kind::kLink || e.kind() == Error::Kind::kNotDirectory)
      return foreign(book->folder_, "seinen Arbeitsordner");
    // Gone just after it was made: someone else moved it.
    if (e.kind() == Error::Kind::kNotFound) {
      return Status::Refused(StagingReplacedMessage(book->book_))
          .WithReason(Reason::kStagingReplaced, PathText(book->book_));
    }
    return cannot_write(e);
  }
  if (book->staging_.OwnedByAnother(&owner) || !IsEmpty(book->staging_)) {
    book->staging_.Close();
    book->staging_name_.clear();
    return foreign(book->folder_, "seinen Arbeitsordner");
  }
  if (const Error e = book->staging_.Identity(&book->staging_id_)) {
    book->Discard();
    return cannot_write(e);
  }
  // The marker is not synced now: until the swap nothing of the user's
  // depends on the staging folder, and its name reaches the disk with the
  // folder's sync before the swap. A power cut before that leaves a staging
  // folder that is missing, empty, or (on a file system that keeps the order
  // of changes to a folder, as the journaling ones do) marked, each of which
  // the next preparation removes; without a journal it may also hold
  // template files without the marker, and is then left alone as not ours: a
  // hidden folder, never the user's book.
  platform::File marker;
  if (const Error e = WriteBookMarker(book->staging_, book->book_name_, &marker)) {
    book->Discard();
    return cannot_write(e);
  }
  marker.Close();
  if (const CopyFailure f = CopyTemplate(template_folder, book->staging_); f.error) {
    book->Discard();
    // The staging folder was just made: what fails now is reading the
    // template, or the disk running full.
    const Reason reason = f.reading || ReasonOf(f.error) != Reason::kDiskFull
                              ? Reason::kTemplateMissing
                              : Reason::kDiskFull;
    return Status::IoError("Die Vorlage \"" + PathText(template_folder) +
                           "\" konnte nicht kopiert werden: " + f.error.text() + ".")
        .WithReason(reason, PathText(template_folder), f.error.text());
  }
  *staged = std::move(book);
  return Status::Ok();
}

StagedBook::~StagedBook() { Discard(); }

void StagedBook::Discard() {
  if (!staging_name_.empty()) {
    staging_.Close();  // Windows removes no folder that is open
    // What stays is removed by the next preparation.
    (void)RemoveOurFolder(planner_, staging_name_, &staging_id_);
    staging_name_.clear();
  }
  staging_.Close();
  lock_.Close();
  planner_.Close();
}

Status StagedBook::Commit(bool exchange) {
  const Dir& dir = planner_;
  // What must be on the disk before the swap (see below), open until then.
  ToSync to_sync;
  const auto fail = [this, &to_sync](Status status) {
    to_sync = {};  // Windows removes no folder, and no file, that is open
    Discard();
    return status;
  };
  if (!dir.is_open() || !staging_.is_open() || staging_name_.empty()) {
    return fail(Status::IoError("Es ist kein Adressbuch vorbereitet.")
                    .WithReason(Reason::kNotPrepared, PathText(book_)));
  }
  const fs::path planner = book_.parent_path();
  const auto io_failure = [&](const std::string& what, const Error& error) {
    return fail(Status::IoError(what + ": " + error.text() + ".")
                    .WithReason(ReasonOf(error), PathText(planner), error.text()));
  };
  // The staging folder is ours: the message names the book it was to become.
  const auto cannot_sync = [&](const Error& e) {
    return io_failure("Das neue Adressbuch " + QuotedPathText(book_) +
                          " konnte nicht auf den Datenträger geschrieben werden",
                      e);
  };
  // Its usual mode before the sync, which then writes the mode too.
  if (const Error e = staging_.GiveUsualMode())
    return io_failure("Das neue Adressbuch " + QuotedPathText(book_) + " ist nicht lesbar", e);
  // What must be on the disk before the swap, synced in one step:
  //  - every file of the staging folder and the folder itself: the name of
  //    the book must never stand for a folder whose files a power cut may
  //    still empty or lose. This is the one sync of the staged databases:
  //    the engine closes them unsynced (a private file synced by its owner).
  //  - the old book's folder, with the name of the marker written into it:
  //    the marker says that the old book is ours and complete. After the
  //    exchange the old book stands under the staging folder's name, where
  //    the marker (by its name alone) makes the next preparation remove it
  //    should this run end before it does.
  //  - the marker's content only where the old book is moved aside (without
  //    the exchange): a run that dies between the two renames is mended by
  //    putting the old book back, which takes the marker's content for the
  //    book's name and the old book for complete.
  if (const Error e = CollectTree(staging_, &to_sync)) return cannot_sync(e);
  // Windows renames no folder that is open: the staging folder's handle goes
  // with the syncs and is closed after them. From there on the staging folder
  // is reached by its name, and each step checks that the name still stands
  // for it.
  to_sync.folders.push_back(std::move(staging_));

  const auto replaced = [&] {
    return fail(Status::Refused(StagingReplacedMessage(book_))
                    .WithReason(Reason::kStagingReplaced, PathText(book_)));
  };
  const auto cannot_swap = [&](const Error& error) {
    // The staging folder renamed away by someone else is what stopped it.
    if (!staging_name_.empty() && !IsAt(dir, staging_name_, staging_id_)) return replaced();
    if (error.kind() == Error::Kind::kInUse) {
      // Windows cannot move a folder while the route planner holds its files.
      return fail(Status::Refused(BookHeldOpenMessage(book_))
                      .WithReason(Reason::kBookHeldOpen, PathText(book_), error.text()));
    }
    return io_failure("Das neue Adressbuch konnte nicht an die Stelle von " +
                          QuotedPathText(book_) + " gesetzt werden",
                      error);
  };

  // The old book is marked as ours and complete before it leaves its place,
  // so that a run killed after that knows it for the book to put back.
  FileId old_id;
  bool had_old = false;
  if (const EntryKind kind = dir.KindOf(book_name_); kind == EntryKind::kDirectory) {
    Dir old;
    if (const Error e = dir.OpenDir(book_name_, &old)) {
      if (e.kind() == Error::Kind::kLink) {
        return fail(Status::Refused(ForeignEntryMessage(book_, "das Adressbuch"))
                        .WithReason(Reason::kForeignEntry, PathText(book_)));
      }
      return cannot_swap(e);
    }
    if (const Error e = old.Identity(&old_id)) return cannot_swap(e);
    platform::File marker;
    if (const Error e = WriteBookMarker(old, book_name_, &marker)) return cannot_swap(e);
    had_old = true;
    if (exchange)
      marker.Close();
    else
      to_sync.files.push_back(std::move(marker));
    to_sync.folders.push_back(std::move(old));  // closed before the swap, as Windows needs
  } else if (kind == EntryKind::kLink) {
    return fail(Status::Refused(ForeignEntryMessage(book_, "das Adressbuch"))
                    .WithReason(Reason::kForeignEntry, PathText(book_)));
  } else if (kind != EntryKind::kMissing) {
    return cannot_swap(Error(Error::Kind::kNotDirectory, std::strerror(ENOTDIR)));
  }
  const auto unmark_old = [&] {
    if (had_old) RemoveMarkerFromBook(dir, book_name_, &old_id);
  };
  const Error synced = SyncTogether(to_sync);
  to_sync = {};
  if (synced) {
    unmark_old();
    return cannot_sync(synced);
  }
  if (!IsAt(dir, staging_name_, staging_id_)) {
    unmark_old();
    return replaced();
  }

  std::string old_name;  // where the old book is after the swap, to be removed
  bool swapped = false;
  // Without `exchange`, as on a file system without RENAME_NOREPLACE and
  // RENAME_EXCHANGE.
  if (exchange) {
    const Error e = had_old ? dir.Rename(staging_name_, book_name_, RenameMode::kExchange)
                            : dir.Rename(staging_name_, book_name_, RenameMode::kNoReplace);
    if (!e) {
      swapped = true;
      if (had_old) old_name = staging_name_;
    } else if (e.kind() != Error::Kind::kNotSupported) {
      unmark_old();
      return cannot_swap(e);
    }
  }
  if (!swapped) {
    // The file system can neither exchange nor refuse to replace (nor can
    // Windows exchange): move the old book aside under a name the next
    // preparation recognises, numbered past every one there (and puts back,
    // should this run die before the second rename), then rename.
    if (had_old && exchange) {
      // The exchange was tried and the file system cannot do it: the
      // marker's content was not synced with the rest.
      if (const Error e = SyncMarkerOf(dir, book_name_, old_id)) {
        unmark_old();
        return cannot_swap(e);
      }
    }
    if (had_old) {
      const std::string aside = std::string(kPrefix) + BookKey(book_name_) + "-" +
                                std::to_string(NextOldNumber(dir, BookKey(book_name_))) +
                                std::string(kOldSuffix);
      if (const Error e = RenameNoReplace(dir, book_name_, aside)) {
        unmark_old();
        return cannot_swap(e);
      }
      (void)dir.Sync();
      old_name = aside;
    }
    if (const Error e = dir.Rename(staging_name_, book_name_, RenameMode::kReplace)) {
      if (had_old && !RenameNoReplace(dir, old_name, book_name_)) unmark_old();
      return cannot_swap(e);
    }
  }
  (void)dir.Sync();

  if (!IsAt(dir, book_name_, staging_id_)) {
    // Someone put something in the staging folder's place between the look
    // and the swap, and it came into the book's place: a link there is
    // removed as a link, and the old book (wherever it went) put back.
    if (dir.KindOf(book_name_) == EntryKind::kLink) (void)dir.RemoveFile(book_name_);
    if (had_old) {
      const std::string now = NameOf(dir, old_name, old_id);
      if (!now.empty() && !RenameNoReplace(dir, now, book_name_)) unmark_old();
    }
    (void)dir.Sync();
    return replaced();  // Discard finds the staging folder by its identity
  }
  // The swap is done: from here on the new book is the book.
  staging_name_.clear();
  RemoveMarkerFromBook(dir, book_name_, &staging_id_);
  // A rest is removed by the next preparation.
  if (had_old) (void)RemoveOurFolder(dir, old_name, &old_id);
  Discard();
  return Status::Ok();
}

}  // namespace appcore
