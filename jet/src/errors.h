// Jet's error texts and HRESULTs, and the helpers that throw them. Every
// error the engine reports is a JetError (include/jet/database.h).
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "jet/database.h"
#include "platform/file.h"

namespace jet {

// HRESULTs as the Jet OLE DB provider reports them.
inline constexpr int32_t kEFail = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t kErrorsInCommand = static_cast<int32_t>(0x80040E14u);
inline constexpr int32_t kNoTable = static_cast<int32_t>(0x80040E37u);
inline constexpr int32_t kCantConvertValue = static_cast<int32_t>(0x80040E07u);
inline constexpr int32_t kParamNotOptional = static_cast<int32_t>(0x80040E10u);
inline constexpr int32_t kAuthFailed = static_cast<int32_t>(0x80040E4Du);
inline constexpr int32_t kDataOverflow = static_cast<int32_t>(0x80040E57u);
inline constexpr int32_t kIntegrityViolation = static_cast<int32_t>(0x80040E2Fu);

// A damaged file: thrown by the parsers with a precise detail ("page 7: ...");
// the database turns it into Jet's "Unrecognized database format" error
// naming the file.
class DamagedFile : public JetError {
 public:
  explicit DamagedFile(std::string detail)
      : JetError("The database file is damaged: " + detail, kEFail), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

[[noreturn]] inline void ThrowDamaged(std::string detail) { throw DamagedFile(std::move(detail)); }

namespace errors {

inline JetError UnrecognizedFormat(std::string_view path, std::string_view detail) {
  std::string text = "Unrecognized database format '" + std::string(path) + "'.";
  if (!detail.empty()) text += "  (" + std::string(detail) + ")";
  return JetError(text, kEFail);
}
inline JetError FileNotFound(std::string_view path) {
  return JetError("Could not find file '" + std::string(path) + "'.", kEFail);
}
inline JetError FileInUse(std::string_view path) {
  return JetError("The Microsoft Jet database engine cannot open the file '" + std::string(path) +
                      "'.  It is already opened exclusively by another user, or you need "
                      "permission to view its data.",
                  kEFail);
}
inline JetError NotValidPassword() { return JetError("Not a valid password.", kAuthFailed); }
inline JetError NoTable(std::string_view name) {
  return JetError("The Microsoft Jet database engine cannot find the input table or query '" +
                      std::string(name) +
                      "'.  Make sure it exists and that its name is spelled correctly.",
                  kNoTable);
}
inline JetError InsertUnknownField(std::string_view name) {
  return JetError("The INSERT INTO statement contains the following unknown field name: '" +
                      std::string(name) +
                      "'.  Make sure you have typed the name correctly, and try the operation "
                      "again.",
                  kErrorsInCommand);
}
inline JetError NoValueForParameters() {
  return JetError("No value given for one or more required parameters.", kParamNotOptional);
}
inline JetError Syntax(std::string_view what) {
  return JetError("Syntax error in " + std::string(what) + ".", kErrorsInCommand);
}
// Statements are Unicode (UTF-8); Jet itself never sees other bytes, so this
// text is the engine's own.
inline JetError NotUtf8(size_t offset, uint8_t byte) {
  static const char* kHex = "0123456789ABCDEF";
  return JetError("The statement is not UTF-8 text: byte 0x" + std::string{kHex[byte >> 4]} +
                      kHex[byte & 15] + " at position " + std::to_string(offset + 1) +
                      " is not part of a UTF-8 character.",
                  kErrorsInCommand);
}
inline JetError InvalidStatement() {
  return JetError(
      "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.",
      kErrorsInCommand);
}
inline JetError ValueCountMismatch() {
  return JetError("Number of query values and destination fields are not the same.", kEFail);
}
inline JetError DuplicateOutputDestination(std::string_view name) {
  return JetError("Duplicate output destination '" + std::string(name) + "'.", kErrorsInCommand);
}
inline JetError TypeMismatch() {
  return JetError("Data type mismatch in criteria expression.", kCantConvertValue);
}
inline JetError FieldTooSmall() {
  return JetError(
      "The field is too small to accept the amount of data you attempted to add.  Try "
      "inserting or pasting less data.",
      kEFail);
}
inline JetError NumericOverflow() { return JetError("Numeric field overflow.", kDataOverflow); }
inline JetError RequiredNull(std::string_view table, std::string_view column) {
  return JetError("The field '" + std::string(table) + "." + std::string(column) +
                      "' cannot contain a Null value because the Required property for this "
                      "field is set to True.  Enter a value in this field.",
                  kEFail);
}
inline JetError ZeroLength(std::string_view table, std::string_view column) {
  return JetError("Field '" + std::string(table) + "." + std::string(column) +
                      "' cannot be a zero-length string.",
                  kEFail);
}
inline JetError DuplicateKey() {
  return JetError(
      "The changes you requested to the table were not successful because they would create "
      "duplicate values in the index, primary key, or relationship.  Change the data in the "
      "field or fields that contain duplicate data, remove the index, or redefine the index to "
      "permit duplicate entries and try again.",
      kEFail);
}
inline JetError NullInIndex() {
  return JetError("Index or primary key cannot contain a Null value.", kEFail);
}
// An index whose text sort order, or a character whose place in it, the
// engine does not know.
inline JetError UnsupportedCollation() {
  return JetError("Selected collating sequence not supported by the operating system.", kEFail);
}
inline JetError RelatedRecordRequired(std::string_view parent_table) {
  return JetError(
      "You cannot add or change a record because a related record is required in "
      "table '" +
          std::string(parent_table) + "'.",
      kEFail);
}
inline JetError ReadOnly() {
  return JetError("Cannot update.  Database or object is read-only.", kEFail);
}
inline JetError NotUpdateable() {
  return JetError("Operation must use an updateable query.", kEFail);
}
inline JetError DatabaseClosed() {
  return JetError("Operation is not allowed when the object is closed.", kEFail);
}
// Memory ran out inside a statement (Jet's error 3035).
inline JetError OutOfResources() { return JetError("System resource exceeded.", kEFail); }
// A failure that has no Jet message of its own: the provider's text for
// E_FAIL, followed by what was refused and why (never the bare text, which
// tells a user nothing).
inline JetError Unspecified(std::string_view reason) {
  return JetError("Unspecified error: " + std::string(reason), kEFail);
}
// A failed call of the platform layer on a database file. A full disk and a
// refused write have results of their own, so that callers tell them apart
// without reading the text.
inline JetError DiskIo(std::string_view path, const platform::Error& error) {
  int32_t hresult = kEFail;
  if (error.kind() == platform::Error::Kind::kNoSpace) hresult = kDiskFullResult;
  if (error.kind() == platform::Error::Kind::kDenied) hresult = kAccessDeniedResult;
  return JetError("Disk or network error. (" + error.text() + " '" + std::string(path) + "')",
                  hresult);
}
// A journal beside the database that the engine neither reads nor replaces:
// a link could send its writes to any file its planter chose, and a file of
// another user could put that user's pages into the database. Nothing was
// written.
inline JetError JournalNotAFile(std::string_view path, std::string_view what) {
  return JetError("The journal '" + std::string(path) + "' is " + std::string(what) +
                      ", not a journal file of this database; it was neither played back nor "
                      "replaced, and nothing was written. Remove it when no program has the "
                      "database open.",
                  kJournalNotAFileResult)
      .About(std::string(path));
}
inline JetError JournalOwner(std::string_view path, std::string_view owner) {
  return JetError("The journal '" + std::string(path) + "' belongs to another user (" +
                      std::string(owner) +
                      ") than the database's owner and this one; it was neither played back "
                      "nor replaced, and nothing was written. Have the database's owner remove "
                      "it when no program has the database open.",
                  kJournalOwnerResult)
      .About(std::string(path));
}
inline JetError DiskIo(std::string_view path, std::string_view what) {
  return JetError("Disk or network error. (" + std::string(what) + " '" + std::string(path) + "')",
                  kEFail);
}

}  // namespace errors

// Rethrows the exception being handled, a JetError as it is and any other as
// a JetError: callers of the engine expect provider errors, and no text of an
// internal exception reaches a user; the message names what stopped (`what`,
// "the statement"). REQUIRES: called inside a catch block.
[[noreturn]] inline void RethrowAsJetError(std::string_view what = "the operation") {
  try {
    throw;
  } catch (const JetError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw errors::OutOfResources();
  } catch (const std::exception&) {
    throw errors::Unspecified(std::string(what) +
                              " stopped on a fault inside the engine; nothing was changed");
  }
}

}  // namespace jet
