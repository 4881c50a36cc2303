#include "appcore/address_book.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <system_error>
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

// Hidden names in the planner folder: ".travoxa-<key>.lock" and
// ".travoxa-<key>-<random>.staging" (a book being built, or the old book
// being removed) or ".travoxa-<key>-<random>.old" (an old book moved aside
// where the file system cannot exchange two folders). The key is a hash of
// the book's folder name, so that every book name fits.
constexpr std::string_view kPrefix = ".travoxa-";
constexpr std::string_view kLockSuffix = ".lock";
constexpr std::string_view kStagingSuffix = ".staging";
constexpr std::string_view kOldSuffix = ".old";
constexpr std::size_t kKeyLength = 16;

std::string Hex64(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return out;
}

// FNV-1a, 64 bits.
std::string BookKey(std::string_view book_name) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : book_name) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return Hex64(h);
}

bool IsHex(std::string_view s) {
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

struct Leftover {
  std::string name;
  std::string key;
  bool old = false;  // an old book moved aside, not a staging folder
};

std::optional<Leftover> ParseLeftover(const std::string& name) {
  const std::string_view n = name;
  if (!n.starts_with(kPrefix) || n.size() < kPrefix.size() + kKeyLength + 2) return std::nullopt;
  const std::string_view key = n.substr(kPrefix.size(), kKeyLength);
  if (!IsHex(key) || n[kPrefix.size() + kKeyLength] != '-') return std::nullopt;
  if (n.ends_with(kStagingSuffix)) return Leftover{name, std::string(key), false};
  if (n.ends_with(kOldSuffix)) return Leftover{name, std::string(key), true};
  return std::nullopt;
}

// Drawn afresh on each call (a few per conversion), so that no generator
// outlives its use; the process id keeps two processes apart even where the
// device's numbers were weak.
std::string RandomHex() {
  std::random_device device;
  const std::uint64_t drawn = (std::uint64_t{device()} << 32) ^ device();
  return Hex64(drawn ^ (platform::ProcessId() << 20));
}

using platform::Dir;
using platform::EntryKind;
using platform::Error;
using platform::RenameMode;

std::string Errno(int error) { return std::strerror(error); }

// The reason for a failed file-system call: disk full, no permission, or
// kFileSystem.
Reason ReasonOf(const Error& error) {
  switch (error.kind()) {
    case Error::Kind::kNoSpace:
      return Reason::kDiskFull;
    case Error::Kind::kDenied:
      return Reason::kNoPermission;
    default:
      return Reason::kFileSystem;
  }
}

bool ExistsAt(const Dir& dir, const std::string& name) {
  return dir.KindOf(name) != EntryKind::kMissing;
}

// The book's folder name kept in its lock file (written by the holder).
std::string BookNameInLockFile(const platform::File& lock) {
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
  if (name.empty() || name.find('/') != std::string::npos || !name.ends_with(kBookSuffix))
    return {};
  return name;
}

// Removes the leftovers of one book (key) whose lock nobody holds: staging
// folders, and old books moved aside, which are put back when the book itself
// is missing (a run killed between the two renames of the fallback swap).
void RemoveLeftovers(const Dir& dir, const fs::path& planner,
                     const std::vector<Leftover>& leftovers, const std::string& book_name) {
  for (const Leftover& l : leftovers) {
    if (l.old && !book_name.empty() && !ExistsAt(dir, book_name)) {
      const Error e = dir.Rename(l.name, book_name, RenameMode::kNoReplace);
      if (!e || (e.kind() == Error::Kind::kNotSupported &&
                 !dir.Rename(l.name, book_name, RenameMode::kReplace)))
        continue;
    }
    // A leftover that cannot be removed now is tried again by the next
    // preparation; it never stands in the way of this one.
    std::error_code ignored;
    fs::remove_all(planner / l.name, ignored);
  }
}

// Every leftover in the planner folder, by key.
std::vector<Leftover> ListLeftovers(const Dir& dir) {
  std::vector<Leftover> found;
  std::vector<std::string> names;
  if (dir.List(&names)) return found;
  for (const std::string& name : names) {
    if (auto l = ParseLeftover(name)) found.push_back(std::move(*l));
  }
  return found;
}

// Opens (creating it when missing) and locks the lock file of the book
// `book_name` in the planner folder `dir`. Returns no error, kInUse when
// another conversion holds the lock, or the error that stopped it. The lock
// file names the book, so that a later preparation can put back an old book
// that a killed run had moved aside.
Error TakeLock(const Dir& dir, const std::string& book_name, platform::File* lock) {
  if (Error e = dir.OpenFile(LockFileName(book_name),
                             platform::kReadWrite | platform::kCreate | platform::kNoFollow, lock))
    return e;
  // Whoever may write the planner folder must be able to lock its books too.
  lock->ShareWritePermissionOf(dir);
  if (Error e = lock->TryHoldLock()) return e;
  const std::string content = book_name + "\n";
  if (BookNameInLockFile(*lock) != book_name) {
    if (Error e = lock->Truncate(0)) return e;
    if (Error e = lock->WriteAt(
            0, {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}))
      return e;
  }
  return {};
}

// Removes the leftovers of killed runs in the planner folder `dir`: those of
// the book `book_name` (key `key`, whose lock the caller holds) and those of
// other books whose lock nobody holds.
void RemoveLeftoversOfKilledRuns(const Dir& dir, const fs::path& planner, const std::string& key,
                                 const std::string& book_name) {
  std::vector<Leftover> own;
  std::vector<std::pair<std::string, std::vector<Leftover>>> others;
  for (Leftover& l : ListLeftovers(dir)) {
    if (l.key == key) {
      own.push_back(std::move(l));
      continue;
    }
    auto it = others.begin();
    while (it != others.end() && it->first != l.key) ++it;
    if (it == others.end()) it = others.insert(others.end(), {l.key, {}});
    it->second.push_back(std::move(l));
  }
  RemoveLeftovers(dir, planner, own, book_name);
  for (const auto& [other_key, leftovers] : others) {
    platform::File lock;
    const bool opened = !dir.OpenFile(std::string(kPrefix) + other_key + std::string(kLockSuffix),
                                      platform::kRead | platform::kNoFollow, &lock);
    if (opened && lock.HoldLockTaken()) continue;  // a live conversion's
    RemoveLeftovers(dir, planner, leftovers, opened ? BookNameInLockFile(lock) : std::string());
  }
}

// Copies the template's files into the (existing, empty) staging folder and
// makes the copies writable: files of an installed template may be read-only.
std::error_code CopyTemplate(const fs::path& template_folder, const fs::path& staging) {
  // Entry by entry rather than fs::copy: the Windows run-time's fs::copy
  // refuses to copy into an existing folder.
  std::error_code ec;
  for (fs::recursive_directory_iterator it(template_folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const fs::path target = staging / fs::relative(it->path(), template_folder, ec);
    if (ec) break;
    if (it->is_directory(ec)) {
      fs::create_directory(target, ec);
    } else if (!ec) {
      fs::copy_file(it->path(), target, ec);
      if (!ec) {
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add, ec);
      }
    }
    if (ec) break;
  }
  return ec;
}

// Writes the file or folder at `path` to disk.
Status SyncPath(const fs::path& path, bool folder) {
  if (const Error e = platform::SyncPath(PathText(path), folder)) {
    return Status::IoError(QuotedPathText(path) +
                           " konnte nicht auf den Datenträger geschrieben werden: " + e.text())
        .WithReason(ReasonOf(e), {}, e.text());
  }
  return Status::Ok();
}

Status SyncTree(const fs::path& root) {
  std::error_code ec;
  std::vector<fs::path> folders;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) {
      folders.push_back(it->path());
    } else if (Status s = SyncPath(it->path(), false); !s.ok()) {
      return s;
    }
  }
  if (ec) {
    return Status::IoError("Der Ordner \"" + PathText(root) +
                           "\" konnte nicht gelesen werden: " + ec.message())
        .WithReason(ReasonOfErrno(ec.value()), {}, ec.message());
  }
  // Inner folders first, the staging folder itself last.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    if (Status s = SyncPath(*it, true); !s.ok()) return s;
  return SyncPath(root, true);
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

std::string LockFileName(const std::string& book_name) {
  return std::string(kPrefix) + BookKey(book_name) + std::string(kLockSuffix);
}

bool IsStagingLeftover(const std::string& entry_name) {
  return ParseLeftover(entry_name).has_value();
}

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

  if (const Error e = Dir::Open(PathText(request.planner_folder), &book->planner_))
    return cannot_write(e);
  const Dir& dir = book->planner_;

  if (const EntryKind kind = dir.KindFollowing(book->book_name_);
      kind != EntryKind::kMissing && kind != EntryKind::kDirectory) {
    return Status::Refused(QuotedPathText(book->book_) +
                           " ist kein Ordner; dort kann kein Adressbuch entstehen.")
        .WithReason(Reason::kFileSystem, PathText(book->book_), Errno(ENOTDIR));
  }

  if (const Error e = TakeLock(dir, book->book_name_, &book->lock_)) {
    if (e.kind() == Error::Kind::kInUse) {
      return Status::Refused(BookBusyMessage(book->book_))
          .WithReason(Reason::kBookInUse, PathText(book->book_));
    }
    const fs::path lock = request.planner_folder / LockFileName(book->book_name_);
    Reason reason = Reason::kNone;
    std::string owner;
    if (const std::string what =
            ForeignLockFile(dir, LockFileName(book->book_name_), &reason, &owner);
        !what.empty()) {
      return Status::Refused(ForeignLockFileMessage(lock, book->book_, what))
          .WithReason(reason, PathText(lock), owner.empty() ? owner : "uid " + owner);
    }
    return cannot_write(e);
  }

  RemoveLeftoversOfKilledRuns(dir, request.planner_folder, key, book->book_name_);
  // Looked at only now: a killed run's old book may have been put back just now.
  book->had_old_book_ = ExistsAt(dir, book->book_name_);

  book->staging_name_ =
      std::string(kPrefix) + key + "-" + RandomHex() + std::string(kStagingSuffix);
  book->folder_ = request.planner_folder / book->staging_name_;
  if (const Error e = dir.MakeDir(book->staging_name_)) return cannot_write(e);

  if (const std::error_code ec = CopyTemplate(template_folder, book->folder_)) {
    book->Discard();
    return Status::IoError("Die Vorlage \"" + PathText(template_folder) +
                           "\" konnte nicht kopiert werden: " + ec.message() + ".")
        // The staging folder was just made: what fails now is reading the
        // template, or the disk running full.
        .WithReason(ReasonOfErrno(ec.value()) == Reason::kDiskFull ? Reason::kDiskFull
                                                                   : Reason::kTemplateMissing,
                    PathText(template_folder), ec.message());
  }
  *staged = std::move(book);
  return Status::Ok();
}

StagedBook::~StagedBook() { Discard(); }

void StagedBook::Discard() {
  if (!staging_name_.empty()) {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);  // what stays is removed by the next preparation
    staging_name_.clear();
  }
  lock_.Close();
  planner_.Close();
}

Status StagedBook::Commit(bool exchange) {
  const Dir& dir = planner_;
  const auto fail = [this](Status status) {
    Discard();
    return status;
  };
  if (!dir.is_open() || staging_name_.empty()) {
    return fail(Status::IoError("Es ist kein Adressbuch vorbereitet.")
                    .WithReason(Reason::kNotPrepared, PathText(book_)));
  }
  // The staging folder is ours: the message names the book it was to become.
  if (Status s = SyncTree(folder_); !s.ok()) {
    const Reason reason = s.reason();
    std::string detail = s.detail();
    return fail(std::move(s).WithReason(reason, PathText(book_.parent_path()), std::move(detail)));
  }
  const auto cannot_swap = [&](const Error& error) {
    if (error.kind() == Error::Kind::kInUse) {
      // Windows cannot move a folder while the route planner holds its files.
      return fail(Status::Refused(BookHeldOpenMessage(book_))
                      .WithReason(Reason::kBookHeldOpen, PathText(book_), error.text()));
    }
    return fail(Status::IoError("Das neue Adressbuch konnte nicht an die Stelle von \"" +
                                PathText(book_) + "\" gesetzt werden: " + error.text() + ".")
                    .WithReason(ReasonOf(error), PathText(book_.parent_path()), error.text()));
  };

  std::string old_name;  // where the old book is after the swap, to be removed
  // Without `exchange`, as on a file system without RENAME_NOREPLACE and
  // RENAME_EXCHANGE. A rename that refuses to replace succeeds when there was
  // no old book.
  if (exchange) {
    const Error e = dir.Rename(staging_name_, book_name_, RenameMode::kNoReplace);
    if (e.kind() == Error::Kind::kExists) {
      if (const Error x = dir.Rename(staging_name_, book_name_, RenameMode::kExchange); !x) {
        old_name = staging_name_;
      } else if (x.kind() != Error::Kind::kNotSupported) {
        return cannot_swap(x);
      }
    } else if (e && e.kind() != Error::Kind::kNotSupported) {
      return cannot_swap(e);
    }
  }

  if (old_name.empty() && ExistsAt(dir, staging_name_)) {
    // The file system can neither exchange nor refuse to replace (nor can
    // Windows exchange): move the old book aside under a name the next
    // preparation recognises (and puts back, should this run die before the
    // second rename), then rename.
    if (ExistsAt(dir, book_name_)) {
      const std::string aside =
          staging_name_.substr(0, staging_name_.size() - kStagingSuffix.size()) +
          std::string(kOldSuffix);
      if (const Error e = dir.Rename(book_name_, aside, RenameMode::kReplace))
        return cannot_swap(e);
      (void)dir.Sync();
      old_name = aside;
    }
    if (const Error e = dir.Rename(staging_name_, book_name_, RenameMode::kReplace)) {
      if (!old_name.empty()) (void)dir.Rename(old_name, book_name_, RenameMode::kReplace);
      return cannot_swap(e);
    }
  }
  // The swap is done: from here on the new book is the book.
  staging_name_.clear();
  (void)dir.Sync();
  if (!old_name.empty()) {
    std::error_code ignored;  // a rest is removed by the next preparation
    fs::remove_all(book_.parent_path() / old_name, ignored);
  }
  Discard();
  return Status::Ok();
}

}  // namespace appcore
