// The address book "<base name>.adr" in the route planner's "prog.mov" folder
// is replaced whole or not at all. A click builds the new book beside the old
// one, in a hidden staging folder inside prog.mov (so on the same file
// system): the template's files are copied into it, its databases opened and
// KEYTAB.INI given the names there. After the conversion the staging folder
// is put in the old book's place in one step (renameat2 RENAME_EXCHANGE),
// and the old book is removed. Until then the old book is not touched, so a
// failure, a kill or a second conversion at the same time leaves it as it was.
//
// prog.mov may be writable by other users (a shared Wine prefix, a planner
// folder with mode 0777): everything inside it is reached through folder
// handles, never by following a link that stands where one of travoxa's
// folders or files should be. The staging folder is opened once, only its
// owner may enter it while it is filled, and the databases are opened
// through that open folder; a link or another user's folder found in its
// place, or in the book's, is refused with a message naming it.
//
// One lock file in prog.mov, ".travoxa.lock", holds an advisory lock on one
// byte per book (derived from the book's name) from the preparation to the
// swap: a second conversion into the same book is refused at once, others
// run side by side. Staging folders and old books that a killed run left
// behind are removed (or put back) by the next preparation in that planner
// folder, once no live process holds their book's byte.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "appcore/status.h"
#include "platform/file.h"

namespace appcore {

// File names inside an address-book folder.
inline constexpr char kGeoDatabase[] = "GEO00001.mdb";
inline constexpr char kKeyDatabase[] = "KEY00001.mdb";
inline constexpr char kKeytab[] = "KEYTAB.INI";

// Template folder names; the G-dialect sources use the first.
inline constexpr char kTemplateG[] = "travoxa.adr";
inline constexpr char kTemplateOther[] = "travoxa1.adr";

// The two database components of the window.
enum class Database { kEdb1, kEdb2 };

// The address-book folder for a base name: planner / (base name + ".adr").
std::filesystem::path AddressBookFolder(const std::filesystem::path& planner_folder,
                                        const std::string& base_name);

// Ok when `planner_folder` names an existing folder; a refusal saying what is
// wrong otherwise (no folder chosen, a folder that does not exist, a file).
Status CheckPlannerFolder(const std::filesystem::path& planner_folder);

// Ok when `base_name` (UTF-8, from the file `source`) gives a usable folder
// name: not empty (".gpx" would give the hidden ".adr"), no "/" or "\" (a path
// on the route planner's side), no control characters (they would break the
// lines of KEYTAB.INI), a name the route planner, a Windows program, can open
// (none of * ? : " < > |, no blank or dot at its end, no device name such as
// CON or LPT1), and short enough for "<base name>.adr" to be a file name.
// The refusal names the file.
Status CheckBookName(const std::string& base_name, const std::filesystem::path& source);
// The same checks for a name the user chose for the book (the command line's
// --name), which must also hold no "." (a book's name ends before its first
// dot, as a file's base name does). The refusal names the name.
Status CheckChosenBookName(const std::string& name);

// What CheckBookName and CheckChosenBookName find wrong with a name, for a
// caller that words the refusal itself (the command line's own languages).
enum class BookNameProblem {
  kNone,
  kEmpty,
  kDot,
  kSlash,
  kControlCharacter,
  kWindowsCharacter,    // one of * ? : " < > |, which Windows allows in no name
  kTrailingBlankOrDot,  // Windows drops a last blank or dot from a name
  kDeviceName,          // CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 (Windows's devices)
  kTooLong,
};
// `chosen`: a chosen name, which may hold no dot.
BookNameProblem BookNameProblemOf(std::string_view name, bool chosen);
// The longest base name in bytes ("<name>.adr" must be a file name).
std::size_t MaxBookNameBytes();

// Refuses a source file that lies inside `book`, the folder that the
// conversion would replace (the file would be lost with the old book).
Status CheckSourceOutsideBook(const std::filesystem::path& source,
                              const std::filesystem::path& book);

inline constexpr char kBookUnchanged[] = "Das bisherige Adressbuch bleibt unverändert.";

struct StagingRequest {
  std::filesystem::path planner_folder;   // the route planner's "prog.mov"
  std::string base_name;                  // REQUIRES: CheckBookName accepted it
  std::filesystem::path template_folder;  // e.g. program folder / "travoxa.adr"
};

// A new address book being built in its staging folder, holding the book's
// lock. Destroying it without Commit removes the staging folder and releases
// the lock; the old book stays as it was.
class StagedBook {
 public:
  // Refuses, touching nothing, when the planner folder is missing, the
  // template folder is missing, something other than a folder has the book's
  // name (a symbolic link: Reason::kForeignEntry), or the planner folder
  // cannot be written. Refuses with BookBusyMessage when another conversion
  // holds the book's lock. Otherwise mends the leftovers of killed runs,
  // makes the staging folder (only its owner may enter it), opens it without
  // following a link (a link or another user's folder in its place:
  // Reason::kForeignEntry), marks it with the book's name and copies the
  // template's files into it; on a failure there it removes the staging
  // folder again.
  static Status Begin(const StagingRequest& request, std::unique_ptr<StagedBook>* staged);

  ~StagedBook();
  StagedBook(const StagedBook&) = delete;
  StagedBook& operator=(const StagedBook&) = delete;

  // The staging folder by its name in the planner folder (for messages).
  const std::filesystem::path& folder() const { return folder_; }
  // A path that reaches the open staging folder whatever happens to its name
  // (on Linux through /proc/self/fd; on Windows the open folder cannot be
  // moved): where its databases and KEYTAB.INI are opened.
  std::filesystem::path reach() const;
  // Where the book will be: planner / "<base name>.adr".
  const std::filesystem::path& book() const { return book_; }
  // Whether a book of that name was there when the staging began.
  bool had_old_book() const { return had_old_book_; }

  // Puts the new book in place. REQUIRES: every file in the staging folder
  // is closed. Writes every file and the folder to disk, gives the folder the
  // usual permissions, marks the old book as ours, exchanges the staging
  // folder with the old book (a plain rename where there was none), checks
  // that the book's name now stands for the staging folder, writes the
  // planner folder to disk, removes the old book and releases the lock. On a
  // failure before the exchange the staging folder is removed and the old
  // book is as it was; where the old book's files are held open by another
  // program (Windows), the refusal says so (Reason::kBookHeldOpen); where
  // someone else renamed or replaced the staging folder, whatever came into
  // the book's place is undone and the refusal says so
  // (Reason::kStagingReplaced). `exchange` false takes the way of file
  // systems that can neither exchange two folders nor rename without
  // replacing (for tests): the old book is moved aside, then the new one
  // renamed.
  Status Commit(bool exchange = true);

  // Removes the staging folder and releases the lock (also done by the
  // destructor). REQUIRES: every file in the staging folder is closed.
  void Discard();

 private:
  StagedBook() = default;

  platform::Dir planner_;  // the planner folder: names inside it, and its sync
  platform::Dir staging_;  // the staging folder, open while it is filled
  platform::FileId staging_id_;
  platform::File lock_;
  std::string staging_name_;
  std::string book_name_;
  std::filesystem::path folder_;
  std::filesystem::path book_;
  bool had_old_book_ = false;
};

// The refusal when another conversion is writing the book.
std::string BookBusyMessage(const std::filesystem::path& book);

// The refusal when the old book cannot be moved because a program (the route
// planner, on Windows) holds its files open; the old book stays as it was.
std::string BookHeldOpenMessage(const std::filesystem::path& book);

// The refusal when the lock file `lock` of the book `book` is not a regular
// file of ours (`what`: "ist ein symbolischer Verweis", ...): someone else
// put it there, and only its removal lets the book be written again.
std::string ForeignLockFileMessage(const std::filesystem::path& lock,
                                   const std::filesystem::path& book, const std::string& what);

// The sentence telling what happened to the book `book` after a conversion
// that was not put in place: kept as it was, or none was made.
std::string BookKeptSentence(bool had_old_book);

// The refusal when a symbolic link, or a folder of another user, stands
// where travoxa makes or expects a folder of its own (`what`: the staging
// folder, the address book); nothing behind it is touched.
std::string ForeignEntryMessage(const std::filesystem::path& entry, const std::string& what);

// The refusal when the staging folder of the book `book` was renamed or
// replaced by someone else while it was filled; the old book is kept.
std::string StagingReplacedMessage(const std::filesystem::path& book);

// The lock file in the planner folder, the hash part of a book's leftovers'
// names (hidden; a hash of the book's folder name, so that any book name
// fits), and the marker file that the staging folders and old books moved
// aside carry (it names the book). Exposed for tests.
inline constexpr char kLockFileName[] = ".travoxa.lock";
inline constexpr char kBookMarker[] = ".travoxa-book";
std::string BookKeyOf(const std::string& book_name);
bool IsStagingLeftover(const std::string& entry_name);

}  // namespace appcore
