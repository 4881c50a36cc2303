// ado: an ADO-like automation layer. Owns the connection, record-set and catalog
// objects that the database component library creates by ProgID, the routing of a
// connection string to a provider, and the one provider error type.
// Depends on the standard library, unixODBC and (when built) the jet engine.
//
// Texts are std::string holding Windows-1252 bytes, as everywhere in travoxa
// (the Jet provider converts them to and from its engine's Unicode); file names
// in connection strings are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ado {

// Status codes (HRESULTs) the layer itself raises.
inline constexpr int32_t kHrFail = static_cast<int32_t>(0x80004005);  // E_FAIL
// A provider's failed write of a file: the disk is full, or writing is refused.
inline constexpr int32_t kHrDiskFull = static_cast<int32_t>(0x80070070);      // ERROR_DISK_FULL
inline constexpr int32_t kHrAccessDenied = static_cast<int32_t>(0x80070005);  // E_ACCESSDENIED
inline constexpr int32_t kHrNoInterface = static_cast<int32_t>(0x80004002);   // E_NOINTERFACE
inline constexpr int32_t kHrInvalidClassString = static_cast<int32_t>(0x800401F3);
inline constexpr int32_t kHrProviderNotFound = static_cast<int32_t>(0x800A0E7A);  // 3706
inline constexpr int32_t kHrObjectClosed = static_cast<int32_t>(0x800A0E78);      // 3704
inline constexpr int32_t kHrObjectOpen = static_cast<int32_t>(0x800A0E79);        // 3705
inline constexpr int32_t kHrNotCapable = static_cast<int32_t>(0x800A0CB3);        // 3251

// Values of the connection's properties and of Execute's options.
inline constexpr int kUseServer = 2;  // CursorLocation adUseServer (ADO's default)
inline constexpr int kUseClient = 3;  // CursorLocation adUseClient
inline constexpr int kModeUnknown = 0;
inline constexpr int kModeRead = 1;
inline constexpr int kModeShareExclusive = 12;
inline constexpr int kStateClosed = 0;
inline constexpr int kStateOpen = 1;
inline constexpr int32_t kOptionUnspecified = -1;
inline constexpr int32_t kExecuteNoRecords = 128;

inline constexpr std::string_view kJetSource = "Microsoft JET Database Engine";
inline constexpr std::string_view kOdbcSource = "Microsoft OLE DB Provider for ODBC Drivers";

// A provider error: what an automation call reports through its exception record.
// Only these are "provider errors"; everything else the layer throws is not.
class ProviderError : public std::runtime_error {
 public:
  ProviderError(std::string description, std::string source, int32_t hresult,
                std::string sql_state = {})
      : std::runtime_error(description),
        description_(std::move(description)),
        source_(std::move(source)),
        hresult_(hresult),
        sql_state_(std::move(sql_state)) {}
  const std::string& description() const { return description_; }
  const std::string& source() const { return source_; }
  int32_t hresult() const { return hresult_; }
  // The ODBC SQLSTATE of a driver diagnostic; empty for other providers.
  const std::string& sql_state() const { return sql_state_; }

 private:
  std::string description_;
  std::string source_;
  int32_t hresult_;
  std::string sql_state_;
};

// A failure of the automation runtime itself (an unknown ProgID, an object that
// lacks the asked-for interface). Deliberately not a ProviderError.
class OleSysError : public std::runtime_error {
 public:
  OleSysError(const std::string& message, int32_t hresult)
      : std::runtime_error(message), hresult_(hresult) {}
  int32_t hresult() const { return hresult_; }

 private:
  int32_t hresult_;
};

// The rows a statement returned, as texts (NULL is nullopt).
struct Rows {
  std::vector<std::string> fields;
  std::vector<std::vector<std::optional<std::string>>> values;
};

// One value of a row given to a prepared insert, as an INSERT statement
// writes it: a text (quoted there) or a number (written bare).
struct InsertValue {
  bool number = false;
  std::string_view text;  // Windows-1252, as a statement's text
};

// One open provider connection. REQUIRES: used from one thread.
class Session {
 public:
  struct Result {
    int32_t records_affected = -1;  // -1 when the provider does not know
    std::optional<Rows> rows;       // present when the statement returned rows
  };
  virtual ~Session() = default;
  // Throws ProviderError; want_rows false lets the provider skip building rows.
  virtual Result Execute(std::string_view sql, bool want_rows) = 0;
  // Providers that take an INSERT's rows as values instead of statement text:
  // the number ExecuteInsert takes for "INSERT INTO table (columns) VALUES
  // (...)"; nothing when the provider takes statements only.
  virtual std::optional<size_t> PrepareInsert(std::string_view /*table*/,
                                              const std::vector<std::string>& /*columns*/) {
    return std::nullopt;
  }
  // One row of a prepared insert: what Execute does with the statement
  // holding these values. Throws ProviderError.
  virtual Result ExecuteInsert(size_t prepared, std::span<const InsertValue> values);
  virtual void Close() = 0;
};

// Base of every automation object.
class Dispatch {
 public:
  virtual ~Dispatch() = default;
};

class Recordset : public Dispatch {
 public:
  Recordset() = default;
  explicit Recordset(Rows rows) : rows_(std::move(rows)), open_(true) {}
  int State() const { return open_ ? kStateOpen : kStateClosed; }
  int32_t RecordCount() const { return open_ ? static_cast<int32_t>(rows_.values.size()) : -1; }
  const Rows& rows() const { return rows_; }
  void Close();

 private:
  Rows rows_;
  bool open_ = false;
};

class Connection : public Dispatch {
 public:
  ~Connection() override;

  int CursorLocation() const { return cursor_location_; }
  void SetCursorLocation(int value) { cursor_location_ = value; }
  const std::string& ConnectionString() const { return connection_string_; }
  // Throws ProviderError when the connection is open.
  void SetConnectionString(std::string value);
  int Mode() const { return mode_; }
  void SetMode(int value);  // throws ProviderError when open

  // Opens the provider the connection string names. A non-empty connection_string
  // replaces the ConnectionString property; a non-empty user or password replaces the
  // string's "User ID" or "Password". Throws ProviderError.
  void Open(std::string_view connection_string = {}, std::string_view user = {},
            std::string_view password = {});
  // Runs one statement; records_affected (may be null) receives the affected rows.
  // Returns the rows unless options holds kExecuteNoRecords or the statement has none.
  std::shared_ptr<Recordset> Execute(std::string_view sql, int32_t* records_affected = nullptr,
                                     int32_t options = kOptionUnspecified);
  // A prepared insert on the open provider (Session::PrepareInsert): nothing
  // when the provider takes statements only. Throws ProviderError when closed.
  std::optional<size_t> PrepareInsert(std::string_view table,
                                      const std::vector<std::string>& columns);
  // One row of a prepared insert, as Execute with kExecuteNoRecords runs the
  // statement holding these values. Throws ProviderError.
  void ExecuteInsert(size_t prepared, std::span<const InsertValue> values,
                     int32_t* records_affected = nullptr);
  int State() const { return session_ ? kStateOpen : kStateClosed; }
  void Close();  // throws ProviderError when not open

  // For Catalog::Create: a connection already open on a session.
  void Adopt(std::string connection_string, std::unique_ptr<Session> session);

 private:
  int cursor_location_ = kUseServer;
  int mode_ = kModeUnknown;
  std::string connection_string_;
  std::unique_ptr<Session> session_;
};

class Catalog : public Dispatch {
 public:
  // Creates a new, empty database as the connection string says and returns the
  // open connection to it. Only the Jet provider can create. Throws ProviderError.
  std::shared_ptr<Connection> Create(std::string_view connection_string);
  const std::shared_ptr<Connection>& ActiveConnection() const { return active_; }

 private:
  std::shared_ptr<Connection> active_;
};

// Creates an automation object by its ProgID ("ADODB.Connection", "ADODB.Recordset",
// "ADOX.Catalog" are registered from the start; case-insensitive). Throws OleSysError
// "Invalid class string" for any other.
std::shared_ptr<Dispatch> CreateOleObject(std::string_view prog_id);

// The class registry behind CreateOleObject: registering replaces a ProgID's factory,
// unregistering makes the ProgID unknown (as on a machine without that component).
using ClassFactory = std::function<std::shared_ptr<Dispatch>()>;
void RegisterClass(std::string_view prog_id, ClassFactory factory);
void UnregisterClass(std::string_view prog_id);

// CreateOleObject, asking for the interface T; OleSysError "No such interface
// supported" when the object has none.
template <class T>
std::shared_ptr<T> CreateOleObjectAs(std::string_view prog_id) {
  auto object = std::dynamic_pointer_cast<T>(CreateOleObject(prog_id));
  if (!object) throw OleSysError("No such interface supported", kHrNoInterface);
  return object;
}

}  // namespace ado
