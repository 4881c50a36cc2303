// jet: an embedded engine for Microsoft Access (Jet 4, ".mdb") database files.
// Owns everything about the file format: pages, catalog, rows, indexes, the SQL
// subset the address book needs. Depends on the C++ standard library only.
//
// This header is the engine's public face, used by the ADO-like layer above it.
// Texts are Unicode: std::string holding UTF-8 (statements, names, values,
// passwords, messages), as Jet 4 stores every text in UCS-2. Statements must be
// well-formed UTF-8; a statement that is not is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace jet {

// The HRESULTs of a full disk and of a refused write (HRESULT_FROM_WIN32 of
// ERROR_DISK_FULL and ERROR_ACCESS_DENIED), as a provider reports them for a
// failed write of a database file.
inline constexpr int32_t kDiskFullResult = static_cast<int32_t>(0x80070070u);
inline constexpr int32_t kAccessDeniedResult = static_cast<int32_t>(0x80070005u);
// The HRESULTs of a journal beside a database file that the engine refuses
// to play back or replace (HRESULT_FROM_WIN32 of ERROR_CANT_ACCESS_FILE and
// ERROR_INVALID_OWNER): a link or no plain file, or a file of another user.
// The error's file() names the journal.
inline constexpr int32_t kJournalNotAFileResult = static_cast<int32_t>(0x80070780u);
inline constexpr int32_t kJournalOwnerResult = static_cast<int32_t>(0x8007051Bu);

// A provider error as Jet reports it: description (Jet's own wording where one
// exists), source ("Microsoft JET Database Engine") and an HRESULT.
class JetError : public std::runtime_error {
 public:
  JetError(std::string description, int32_t hresult,
           std::string source = "Microsoft JET Database Engine")
      : std::runtime_error(description),
        description_(std::move(description)),
        source_(std::move(source)),
        hresult_(hresult) {}
  const std::string& description() const { return description_; }
  const std::string& source() const { return source_; }
  int32_t hresult() const { return hresult_; }
  // The file the user has to act on where the error is about one beside the
  // database (a refused journal); empty otherwise.
  const std::string& file() const { return file_; }
  JetError&& About(std::string file) && {
    file_ = std::move(file);
    return std::move(*this);
  }

 private:
  std::string description_;
  std::string source_;
  int32_t hresult_;
  std::string file_;
};

// A date/time value as Access stores it: days since 30.12.1899, fraction = time.
struct DateTime {
  double days = 0;
  bool operator==(const DateTime&) const = default;
};

struct Guid {
  uint8_t bytes[16] = {};
  bool operator==(const Guid&) const = default;
};

// One field value of a row. Text is UTF-8; Bytes holds OLE/binary data;
// Decimal and Currency are given as their exact decimal text ("12,3400" style is
// NOT used here: the text uses "." and no grouping, e.g. "-12.3400").
struct Decimal {
  std::string text;
  bool operator==(const Decimal&) const = default;
};
using Bytes = std::vector<uint8_t>;
using Value = std::variant<std::monostate,  // NULL
                           bool, int64_t, double, std::string, Bytes, DateTime, Guid, Decimal>;

struct ColumnInfo {
  std::string name;
  uint8_t type = 0;   // Jet column type code (1 Boolean ... 16 Decimal)
  uint16_t size = 0;  // declared size in bytes (text: 2 per character)
};

// The rows of a SELECT, in order.
struct RecordSet {
  std::vector<ColumnInfo> columns;
  std::vector<std::vector<Value>> rows;
  // Empty, or the damage that ended the read (OpenOptions::rows_before_damage):
  // the error the read would have given. `rows` are then only those before it.
  std::string damage;
};

struct ExecResult {
  int32_t records_affected = 0;
  std::optional<RecordSet> records;  // present for SELECT
};

// One value of a row given to a prepared insert, as an INSERT statement
// writes it: a text (quoted there) or a number (written bare). The column's
// type decides what is stored, exactly as for the statement's value.
struct Cell {
  enum class Kind : uint8_t { kText, kNumber };
  Kind kind = Kind::kText;
  std::string_view text;  // UTF-8; a number as written ("22491609", "-1.5")
  // The caller made or checked the text as UTF-8 already (a layer that
  // converts from a code page), so the engine does not check it again;
  // otherwise a text that is no UTF-8 is refused as in a statement.
  bool known_utf8 = false;
};

struct OpenOptions {
  std::string password;    // database password; empty for none
  bool exclusive = false;  // share mode 12 (needed to change the password)
  bool read_only = false;
  // The file belongs to this connection alone until Close (a copy that nobody
  // else looks at yet, such as a new address book being built): no rollback
  // journal, and changed pages stay in memory and are written once, in page
  // order, at Close (older ones earlier when the cache grows past its cap). A
  // process that dies before Close leaves a file that must be thrown away.
  bool private_file = false;
  // With private_file: Close writes the pages but does not sync the file.
  // For an owner that syncs the file itself before anyone relies on it (the
  // new address book, synced with its folder before the swap), so that its
  // bytes go to the disk once, not twice.
  bool owner_syncs = false;
  // A SELECT that meets a damaged page or row returns the rows read before
  // it, with RecordSet::damage saying what was met, instead of failing. For
  // saving what can be saved; a reader that wants the table whole leaves it off.
  bool rows_before_damage = false;
};

struct CreateOptions {
  std::string password;  // empty for none
};

class Database {
 public:
  virtual ~Database() = default;

  // Opens an existing file. Throws JetError (file not found, file already in use,
  // not a valid password, unrecognised database format, ...).
  static std::unique_ptr<Database> Open(const std::string& path, const OpenOptions& options = {});

  // Creates a new, empty Jet 4 database and opens it. Throws JetError
  // ("Database already exists.") when a file is at path.
  static std::unique_ptr<Database> Create(const std::string& path,
                                          const CreateOptions& options = {});

  // Executes one statement of the engine's SQL subset. Throws JetError; a failed
  // statement changes nothing.
  virtual ExecResult Execute(std::string_view sql) = 0;

  // Prepares "INSERT INTO table (columns) VALUES (...)" for rows given as
  // cells (ExecuteInsert): the table and its columns are looked up once, at
  // the first row, and again after a statement failed. Returns the number
  // ExecuteInsert takes, valid until Close. Throws nothing itself; what the
  // statement would have refused (no such table or column) each row refuses.
  virtual size_t PrepareInsert(std::string_view table, const std::vector<std::string>& columns);

  // Inserts one row of a prepared insert, one cell per column: the same row
  // the INSERT statement with these values writes, refused with the same
  // JetError where the statement is refused. A failed row changes nothing.
  virtual ExecResult ExecuteInsert(size_t prepared, std::span<const Cell> values);

  // Table names of the user tables (no system tables), in catalog order.
  virtual std::vector<std::string> TableNames() = 0;

  // Flushes everything to disk, syncs and releases the file. Further calls throw.
  virtual void Close() = 0;

  // What the open had to tell beyond success, for the user: a journal that
  // did not belong to the file and was moved aside, for example.
  virtual std::vector<std::string> Notices() const { return {}; }
};

}  // namespace jet
