// appcore: the main window's logic without any widget: folder operations on the
// address book, KEYTAB.INI, the file-list filter and the state the handlers share.
// No Qt: app/ draws it, cli/ drives it; the converter core adds the engine (convert/, edb/).
//
// Status: the result of an operation that can fail, with a category and a message
// that names what failed. Messages are UTF-8, because they name file-system paths.
#pragma once

#include <string>
#include <utility>

namespace appcore {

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

  // Why an operation was refused, where a caller words it itself or acts on
  // it.
  enum class Reason {
    kNone,
    kBookBusy,      // another conversion is writing the book
    kBookHeldOpen,  // the old book's files are held open (the route planner on Windows)
  };

  Status() = default;
  static Status Ok() { return Status(); }
  static Status Refused(std::string message, Reason reason = Reason::kNone) {
    Status s(Code::kRefused, std::move(message));
    s.reason_ = reason;
    return s;
  }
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

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  Reason reason() const { return reason_; }
  const std::string& message() const { return message_; }

 private:
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  Code code_ = Code::kOk;
  Reason reason_ = Reason::kNone;
  std::string message_;
};

}  // namespace appcore
