// appcore: the main window's logic without any widget: folder operations on the
// address book, KEYTAB.INI, the file-list filter and the state the handlers share.
// No Qt: app/ draws it, cli/ drives it; the converter core adds the engine (convert/, edb/).
//
// Status: the result of an operation that can fail, with a category, the
// reason the front ends word their message from, and a German message that
// names what failed. Messages are UTF-8, because they name file-system paths.
#pragma once

#include <string>
#include <utility>

namespace appcore {

// Why an operation failed, or how a conversion ended. The window and the
// command line choose their words from it (appcore/messages.h); the data of
// the message travel beside it (the subject and the technical detail).
enum class Reason {
  kNone,                    // done; nothing to say beyond success
  kRowsRefused,             // finished, but rows were not written
  kNoPlannerFolder,         // no route-planner folder chosen
  kPlannerFolderMissing,    // the chosen route-planner folder is not there
  kSourceUnreadable,        // the source file cannot be opened or read
  kSourceEmpty,             // the source holds nothing but blanks
  kNoWaypoints,             // a GPX file without waypoints
  kDialectUnknown,          // a GPX file of no known kind, none chosen
  kDialectMixed,            // a GPX file whose waypoints point to both kinds of site
  kNothingConverted,        // every waypoint of a GPX file was skipped
  kNotOfChosenDialect,      // no waypoint of a GPX file carries the chosen kind's markers
  kNoLineConverted,         // every line of a text database was skipped
  kNoLineInFormat,          // a text database none of whose lines is a cache list's
  kNoWaypointBehindHeader,  // a GPX file with no waypoint behind its header
  kBadBookName,             // the file's name gives no address book's name
  kSourceInsideBook,        // the source lies in the book that would be replaced
  kTemplateMissing,         // the address book's template is missing or broken
  kDiskFull,                // no space left on the disk
  kNoPermission,            // the file system refused writing
  kBookInUse,               // another conversion writes the same book
  kBookHeldOpen,            // the old book's files are held open (the route planner, on Windows)
  kForeignLockFile,         // the book's lock file is a link or not a plain file
  kForeignLockOwner,        // the book's lock file belongs to another user
  kForeignEntry,            // a link or another user's folder where travoxa's folder belongs
  kStagingReplaced,         // the staging folder was renamed or replaced by someone else
  kCancelled,               // the user stopped the conversion
  kNotPrepared,             // Start without a prepared book
  kKindChanged,             // the source kind changed after the click
  kOutOfMemory,             // not enough memory for the source
  kConversionError,         // the engine met a value it cannot read
  kFileSystem,              // another file-system failure
  kDatabase,                // a database could not be opened, written or closed
  kNotASource,              // a file chosen by path that is neither GPX nor *.db
  kZipDamaged,              // a ZIP file whose directory or a member is damaged (detail: member)
  kZipEncrypted,            // a ZIP file's GPX member is encrypted (detail: member)
  kZipMemberTooLarge,       // a ZIP file's GPX member is over the limit (detail: member)
  kZip64,                   // a ZIP file in the ZIP64 format
  kZipMethod,               // a ZIP file's GPX member is packed by another method (detail: member)
  kNoGpxMember,             // a ZIP file without a GPX file
  kNoCacheMember,           // a ZIP file with additional waypoints only, caches only chosen
  kForeignJournal,          // a database's journal is a link or not a plain file
  kForeignJournalOwner,     // a database's journal belongs to another user
  kUnexpected,              // an error nothing above names
};

// The reason for a failed file-system call's errno: disk full, no
// permission, or kFileSystem.
Reason ReasonOfErrno(int error);

class [[nodiscard]] Status {
 public:
  enum class Code {
    kOk,
    kRefused,        // the operation was not started (bad input, missing folder)
    kIoError,        // the file system refused a copy, rename, delete or write
    kCannotOpen,     // a file could not be read ("Cannot open file "..." ...")
    kOutOfBounds,    // a list index out of range ("List index out of bounds (18)")
    kConnectFailed,  // a database could not be opened; the provider's error
  };

  Status() = default;
  static Status Ok() { return Status(); }
  static Status Refused(std::string message) { return Status(Code::kRefused, std::move(message)); }
  static Status IoError(std::string message) { return Status(Code::kIoError, std::move(message)); }
  static Status CannotOpen(std::string message) {
    return Status(Code::kCannotOpen, std::move(message));
  }
  static Status OutOfBounds(std::string message) {
    return Status(Code::kOutOfBounds, std::move(message));
  }
  static Status ConnectFailed(std::string message) {
    return Status(Code::kConnectFailed, std::move(message));
  }

  // The status with its reason, the file or folder it names (UTF-8) and the
  // system's or engine's own words for it (never German; may be empty).
  Status WithReason(Reason reason, std::string subject, std::string detail = {}) && {
    reason_ = reason;
    subject_ = std::move(subject);
    detail_ = std::move(detail);
    return std::move(*this);
  }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }
  // kNone only when ok; a failure without a reason of its own is
  // kFileSystem (a write), kSourceUnreadable (a read) or kDatabase.
  Reason reason() const { return reason_; }
  const std::string& subject() const { return subject_; }
  const std::string& detail() const { return detail_; }

 private:
  Status(Code code, std::string message)
      : code_(code), message_(std::move(message)), reason_(DefaultReason(code)) {}
  static Reason DefaultReason(Code code) {
    switch (code) {
      case Code::kOk:
        return Reason::kNone;
      case Code::kCannotOpen:
        return Reason::kSourceUnreadable;
      case Code::kOutOfBounds:
        return Reason::kTemplateMissing;
      case Code::kConnectFailed:
        return Reason::kDatabase;
      case Code::kRefused:
      case Code::kIoError:
        break;
    }
    return Reason::kFileSystem;
  }

  Code code_ = Code::kOk;
  std::string message_;
  Reason reason_ = Reason::kNone;
  std::string subject_;
  std::string detail_;
};

}  // namespace appcore
