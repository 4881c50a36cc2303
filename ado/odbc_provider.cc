// The provider for ODBC drivers: a connection string goes to unixODBC's
// SQLDriverConnect; diagnostics become provider errors with the text the driver
// manager or the driver gives.
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "ado/provider.h"

namespace ado {
namespace {

// The first diagnostic record of handle; a generic text when there is none.
ProviderError Diagnostic(SQLSMALLINT type, SQLHANDLE handle, const char* call) {
  // Six bytes hold the five-character SQLSTATE and its terminator. The buffers start zeroed so
  // they read as empty strings if the call writes nothing.
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR text[SQL_MAX_MESSAGE_LENGTH + 1] = {};
  SQLSMALLINT length = 0;
  // Only the first record is read. A longer message is truncated to the buffer, and that
  // success-with-info result is still accepted.
  SQLRETURN rc = SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    // The text names the failing call, as in "SQLFetch failed without a diagnostic record". The
    // native error code is discarded, and the HRESULT is always kHrFail.
    return ProviderError(std::string(call) + " failed without a diagnostic record",
                         std::string(kOdbcSource), kHrFail);
  }
  return ProviderError(reinterpret_cast<const char*>(text), std::string(kOdbcSource), kHrFail,
                       reinterpret_cast<const char*>(state));
}

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

class Handle {
 public:
  Handle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    // On failure the diagnostic is read from the parent: the connection for a statement, the
    // environment for a connection. An environment has no parent, so its failure gets the generic
    // text. Because the constructor throws, the destructor never frees a handle that was not
    // allocated.
    if (!Ok(SQLAllocHandle(type, parent, &handle_))) {
      if (parent != SQL_NULL_HANDLE) {
        throw Diagnostic(type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV, parent,
                         "SQLAllocHandle");
      }
      throw ProviderError("SQLAllocHandle failed", std::string(kOdbcSource), kHrFail);
    }
  }
  ~Handle() { SQLFreeHandle(type_, handle_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  SQLHANDLE get() const { return handle_; }
  SQLSMALLINT type() const { return type_; }

 private:
  SQLSMALLINT type_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

void Check(SQLRETURN rc, const Handle& handle, const char* call) {
  if (!Ok(rc)) throw Diagnostic(handle.type(), handle.get(), call);
}

Rows FetchRows(const Handle& statement, SQLSMALLINT columns) {
  Rows rows;
  for (SQLSMALLINT c = 1; c <= columns; ++c) {
    // Column names longer than 255 bytes are truncated; Check accepts the success-with-info result
    // that truncation returns.
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    Check(SQLColAttribute(statement.get(), c, SQL_DESC_NAME, name, sizeof name, &length, nullptr),
          statement, "SQLColAttribute");
    rows.fields.emplace_back(reinterpret_cast<const char*>(name));
  }
  for (;;) {
    SQLRETURN rc = SQLFetch(statement.get());
    if (rc == SQL_NO_DATA) break;
    Check(rc, statement, "SQLFetch");
    auto& row = rows.values.emplace_back();
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
      std::string value;
      char chunk[1024];
      SQLLEN indicator = 0;
      for (;;) {
        // Each partial call fills chunk with 1023 bytes plus a terminator and returns
        // success-with-info; the last call returns SQL_SUCCESS with the remaining length in
        // indicator. For example, a 2500-byte value arrives as 1023, 1023 and 454 bytes.
        rc = SQLGetData(statement.get(), c, SQL_C_CHAR, chunk, sizeof chunk, &indicator);
        if (rc == SQL_NO_DATA) break;
        Check(rc, statement, "SQLGetData");
        if (indicator == SQL_NULL_DATA) break;
        bool whole = rc == SQL_SUCCESS;
        value.append(chunk, whole ? static_cast<size_t>(indicator) : sizeof chunk - 1);
        if (whole) break;
      }
      // indicator still holds the value from the last SQLGetData call, so a NULL seen on the first
      // call is recorded here as nullopt.
      if (indicator == SQL_NULL_DATA) {
        row.emplace_back(std::nullopt);
      } else {
        row.emplace_back(std::move(value));
      }
    }
  }
  return rows;
}

class OdbcSession : public Session {
 public:
  explicit OdbcSession(const std::string& connection_string)
      : env_(SQL_HANDLE_ENV, SQL_NULL_HANDLE), dbc_((Init(env_), SQL_HANDLE_DBC), env_.get()) {
    // The string is copied because SQLDriverConnect takes a non-const buffer.
    std::string text = connection_string;
    Check(SQLDriverConnect(dbc_.get(), nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                           static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT),
          dbc_, "SQLDriverConnect");
    // This is set only after a successful connect, so the destructor disconnects only a live
    // connection.
    connected_ = true;
  }
  ~OdbcSession() override {
    if (connected_) SQLDisconnect(dbc_.get());
  }

  Result Execute(std::string_view sql, bool want_rows) override {
    // Each Execute allocates its own statement handle, which is freed on return or throw. That is
    // why all rows are fetched before returning.
    Handle statement(SQL_HANDLE_STMT, dbc_.get());
    std::string text(sql);
    SQLRETURN rc = SQLExecDirect(statement.get(), reinterpret_cast<SQLCHAR*>(text.data()),
                                 static_cast<SQLINTEGER>(text.size()));
    Result result;
    // This is tested before Check, because Ok does not accept SQL_NO_DATA.
    if (rc == SQL_NO_DATA) {  // a searched UPDATE or DELETE that matched no row
      result.records_affected = 0;
      return result;
    }
    Check(rc, statement, "SQLExecDirect");
    SQLLEN count = -1;
    Check(SQLRowCount(statement.get(), &count), statement, "SQLRowCount");
    result.records_affected = static_cast<int32_t>(count);
    SQLSMALLINT columns = 0;
    Check(SQLNumResultCols(statement.get(), &columns), statement, "SQLNumResultCols");
    // A statement without a result set, such as an INSERT, has zero columns and leaves rows empty,
    // so Connection::Execute returns null.
    if (columns > 0 && want_rows) result.rows = FetchRows(statement, columns);
    return result;
  }

  void Close() override {
    if (!connected_) return;
    // The flag is cleared first, so the destructor does not disconnect again after a failed
    // SQLDisconnect.
    connected_ = false;
    Check(SQLDisconnect(dbc_.get()), dbc_, "SQLDisconnect");
  }

 private:
  static void Init(const Handle& env) {
    Check(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION,
                        reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          env, "SQLSetEnvAttr");
  }

  // Declared in this order, dbc_ is destroyed before env_, so the connection handle is freed
  // before its environment.
  Handle env_;
  Handle dbc_;
  bool connected_ = false;
};

}  // namespace

std::unique_ptr<Session> OpenOdbc(const std::string& connection_string) {
  return std::make_unique<OdbcSession>(connection_string);
}

}  // namespace ado
