#include "appcore/address_book.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "appcore/folder_ops.h"
#include "platform/system.h"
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

std::string RandomHex() {
  static thread_local std::mt19937_64 random{std::random_device{}() ^
                                             (platform::ProcessId() << 32)};
  return Hex64(random());
}

using platform::Dir;
using platform::EntryKind;
using platform::Error;
using platform::RenameMode;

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
                           " konnte nicht auf den Datenträger geschrieben werden: " + e.text());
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
                           "\" konnte nicht gelesen werden: " + ec.message());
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
        "Routenplanerverzeichnis einstellen.");
  }
  std::error_code ec;
  const fs::file_status status = fs::status(planner_folder, ec);
  if (fs::exists(status) && !fs::is_directory(status)) {
    return Status::Refused("Der Routenplaner-Ordner \"" + PathText(planner_folder) +
                           "\" ist kein Ordner.");
  }
  if (!fs::is_directory(status)) {
    return Status::Refused("Der Routenplaner-Ordner \"" + PathText(planner_folder) +
                           "\" existiert nicht.");
  }
  return Status::Ok();
}

BookNameProblem BookNameProblemOf(std::string_view name, bool chosen) {
  if (name.empty()) return BookNameProblem::kEmpty;
  if (chosen && name.find('.') != std::string_view::npos) return BookNameProblem::kDot;
  if (name.find_first_of("/\\") != std::string_view::npos) return BookNameProblem::kSlash;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return BookNameProblem::kControlCharacter;
  }
  if (name.size() > MaxBookNameBytes()) return BookNameProblem::kTooLong;
  return BookNameProblem::kNone;
}

std::size_t MaxBookNameBytes() { return kMaxFileName - kBookSuffix.size(); }

namespace {

// The refusal of a book's name; `subject` begins it ("Der Name der Datei
// "x.gpx""), `fix` ends it.
Status CheckName(const std::string& base_name, bool chosen, const std::string& subject,
                 std::string_view fix) {
  const auto refuse = [&](const std::string& what) {
    return Status::Refused(subject + " " + what + " " + std::string(fix));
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
                   "Bitte die Datei umbenennen.");
}

Status CheckChosenBookName(const std::string& name) {
  return CheckName(name, true, "Der Name \"" + name + "\" für das Adressbuch",
                   "Bitte einen anderen Namen wählen.");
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
                         "Bitte die Datei zuerst an einen anderen Ort verschieben.");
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
                           "\" fehlt; das Adressbuch kann nicht angelegt werden.");
  }

  std::unique_ptr<StagedBook> book(new StagedBook());
  book->book_ = AddressBookFolder(request.planner_folder, request.base_name);
  book->book_name_ = PathText(book->book_.filename());
  const std::string key = BookKey(book->book_name_);
  const auto cannot_write = [&](const Error& error) {
    return Status::IoError("Im Routenplaner-Ordner \"" + PathText(request.planner_folder) +
                           "\" kann nicht geschrieben werden: " + error.text() + ".");
  };

  if (const Error e = Dir::Open(PathText(request.planner_folder), &book->planner_))
    return cannot_write(e);
  const Dir& dir = book->planner_;

  if (const EntryKind kind = dir.KindFollowing(book->book_name_);
      kind != EntryKind::kMissing && kind != EntryKind::kDirectory) {
    return Status::Refused(QuotedPathText(book->book_) +
                           " ist kein Ordner; dort kann kein Adressbuch entstehen.");
  }

  if (const Error e = TakeLock(dir, book->book_name_, &book->lock_)) {
    if (e.kind() == Error::Kind::kInUse)
      return Status::Refused(BookBusyMessage(book->book_), Status::Reason::kBookBusy);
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
                           "\" konnte nicht kopiert werden: " + ec.message() + ".");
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
  const auto fail = [this](const std::string& what) {
    Discard();
    return Status::IoError(what);
  };
  if (!dir.is_open() || staging_name_.empty()) return fail("Es ist kein Adressbuch vorbereitet.");
  if (Status s = SyncTree(folder_); !s.ok()) return fail(s.message());
  const auto cannot_swap = [&](const Error& error) {
    if (error.kind() == Error::Kind::kInUse) {
      // Windows cannot move a folder while the route planner holds its files.
      Discard();
      return Status::Refused(BookHeldOpenMessage(book_), Status::Reason::kBookHeldOpen);
    }
    return fail("Das neue Adressbuch konnte nicht an die Stelle von \"" + PathText(book_) +
                "\" gesetzt werden: " + error.text() + ".");
  };

  std::string old_name;  // where the old book is after the swap, to be removed
  if (!exchange) {
    // As on a file system without RENAME_NOREPLACE and RENAME_EXCHANGE.
  } else if (const Error e = dir.Rename(staging_name_, book_name_, RenameMode::kNoReplace); !e) {
    // There was no old book.
  } else if (e.kind() == Error::Kind::kExists) {
    if (const Error x = dir.Rename(staging_name_, book_name_, RenameMode::kExchange); !x) {
      old_name = staging_name_;
    } else if (x.kind() != Error::Kind::kNotSupported) {
      return cannot_swap(x);
    }
  } else if (e.kind() != Error::Kind::kNotSupported) {
    return cannot_swap(e);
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
