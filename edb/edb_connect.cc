/*
 * Turns a database type and its settings into a provider connection string, opens it through ado
 * objects, and runs SQL, prepared inserts, file creation and password changes over it. ConnectDB
 * builds the string and hands it to OpenConnection, which makes fresh connection and recordset
 * objects; the later calls need IsConnected to hold. Each public call clears the last error first.
 * ReportError turns each caught ado::ProviderError into last_error_, and shows it only when
 * messages were asked for and a reporter is set.
 */
#include "edb/edb_connect.h"

namespace edb {
namespace {

// Shared by the whole process and unset at first: with none set, errors are still recorded in
// last_error_ but shown to no one.
MessageReporter* g_reporter = nullptr;

constexpr const char* kJetHead = "Provider=Microsoft.Jet.OLEDB.4.0";

bool IsBlank(const std::string& text) { return TrimText(text).empty(); }

}  // namespace

// Returns the reporter it replaces, so a caller can put it back afterwards.
MessageReporter* SetMessageReporter(MessageReporter* reporter) {
  MessageReporter* previous = g_reporter;
  g_reporter = reporter;
  return previous;
}

// Trims every byte up to and including the space character from both ends, so tabs, line breaks
// and other control bytes go too; an all-blank text gives an empty string.
std::string TrimText(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

// Splits at the last backslash or colon: "C:\data\a.csv" gives "C:\data", "C:\a.csv" keeps the
// backslash after the drive as "C:\", "C:a.csv" gives "C:", and a bare name gives an empty string.
std::string ExtractFileDir(const std::string& file_name) {
  size_t i = file_name.find_last_of("\\:");
  if (i == std::string::npos) return {};
  if (i > 0 && file_name[i] == '\\' && file_name[i - 1] != '\\' && file_name[i - 1] != ':') {
    return file_name.substr(0, i);
  }
  return file_name.substr(0, i + 1);
}

// takes_user decides whether the user and password go into the pieces and the string; integrated
// security on db_MSSQL and several file types leave them out. db_DSN and unknown types throw
// EAbort.
ConnectionPieces BuildConnectionString(TEDBTyp db_type, const std::string& data_source,
                                       const std::string& initial_db, const std::string& username,
                                       const std::string& password, const std::string& access_db_pw,
                                       bool windows_security) {
  std::string head, location, catalog;
  bool takes_user = true;
  const std::string quoted_catalog = ";Initial Catalog='" + initial_db + "'";
  switch (db_type) {
    case db_MSSQL:
      head = windows_security
                 ? "Provider=sqloledb;Integrated Security=SSPI;Persist Security Info=True"
                 : "Provider=sqloledb;Persist Security Info=True";
      location = ";Data Source=" + data_source;
      catalog = quoted_catalog;
      takes_user = !windows_security;
      break;
    case db_MYSQL:
      head = "DRIVER={EDB MySQL Driver}";
      location = ";SERVER=" + data_source;
      catalog = ";DATABASE=" + initial_db;
      break;
    case db_MSAccess:
      head = kJetHead;
      location = ";Data Source=" + data_source;
      break;
    case db_dBase_OLEDB:
      head = kJetHead;
      location = ";Data Source=" + data_source + ";Extended Properties=dBASE IV";
      break;
    case db_dBase_ODBC:
      head = "Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277";
      location = ";Dbq=" + data_source;
      break;
    case db_MSExcel97:
      head = "Driver={Microsoft Excel Driver (*.xls)};DriverID=790;READONLY=FALSE";
      location = ";CREATE_DB=" + data_source + ";DBQ=" + data_source;
      takes_user = false;
      break;
    case db_Oracle:
      head = "Provider=MSDAORA.1";
      location = ";Data Source=" + data_source;
      catalog = quoted_catalog;
      break;
    case db_OLEConnectionString:
      // The data source is taken as the whole connection string, and nothing is appended to it.
      head = data_source;
      takes_user = false;
      break;
    case db_Text:
      head = "Driver={Microsoft Text Driver (*.txt; *.csv)}";
      // This driver is given the folder, not the file, hence ExtractFileDir.
      location = ";Dbq=" + ExtractFileDir(data_source) + ";Extensions=asc,csv,tab,txt;format=(',')";
      takes_user = false;
      break;
    case db_Paradox_OLEDB:
      head = std::string(kJetHead) + ";Extended Properties=Paradox 7.X";
      location = ";Data Source=" + data_source;
      takes_user = false;
      break;
    case db_Paradox_ODBC:
      head = "Driver={Microsoft Paradox Driver (*.db)}";
      location = ";DBQ=" + data_source + ";DriverID=26";
      takes_user = false;
      break;
    case db_DSN:
    default:
      throw EAbort();
  }
  ConnectionPieces pieces;
  if (takes_user) {
    pieces.UserID = username;
    pieces.Password = password;
  }
  std::string& cs = pieces.ConnectionString;
  cs = head + location;
  // catalog stays empty only for types that never set it; for db_MSSQL, db_Oracle and db_MYSQL the
  // clause is added even when initial_db is empty.
  if (!IsBlank(catalog)) cs += catalog;
  if (!IsBlank(pieces.UserID)) cs += ";User ID=" + pieces.UserID;
  if (!IsBlank(pieces.Password)) cs += ";Password=" + pieces.Password;
  if (db_type == db_MSAccess && !IsBlank(access_db_pw)) {
    cs += ";Jet OLEDB:Database Password=" + access_db_pw;
  }
  return pieces;
}

bool TEDBConnect::ConnectDB(TEDBTyp db_type, const std::string& data_source,
                            const std::string& initial_db, const std::string& username,
                            const std::string& password, bool can_show_msg,
                            const std::string& access_db_pw, bool windows_security) {
  data_source_ = data_source;
  ClearError();
  ConnectionPieces pieces = BuildConnectionString(db_type, data_source, initial_db, username,
                                                  password, access_db_pw, windows_security);
  // The Private File options are added for db_MSAccess only, and the synced-by-owner option only
  // together with the first, so last_connection_string_ records exactly what is opened.
  if (db_type == db_MSAccess && private_file_) {
    pieces.ConnectionString += ";Jet OLEDB:Private File=True";
    if (private_file_synced_by_owner_) {
      pieces.ConnectionString += ";Jet OLEDB:Private File Synced By Owner=True";
    }
  }
  last_connection_string_ = pieces.ConnectionString;
  return OpenConnection(pieces.ConnectionString, can_show_msg, pieces.UserID, pieces.Password);
}

bool TEDBConnect::OpenConnection(const std::string& connection_string, bool show_msg,
                                 const std::string& user_id, const std::string& password) {
  ClearError();
  // Each call makes new connection and recordset objects, replacing any earlier ones; on a
  // provider error the connection is dropped again, so IsConnected turns false.
  ado_connection_ = ado::CreateOleObjectAs<ado::Connection>("ADODB.Connection");
  rec_ = std::make_unique<TEDBRec>(ado::CreateOleObjectAs<ado::Recordset>("ADODB.Recordset"));
  show_messages_ = show_msg;
  try {
    ado_connection_->SetCursorLocation(kEDBCursorLocation);
    ado_connection_->SetConnectionString(TrimText(connection_string));
    ado_connection_->Open(connection_string, user_id, password);
    return true;
  } catch (const ado::ProviderError& error) {
    ReportError(error, show_msg);
    ado_connection_.reset();
    return false;
  }
}

bool TEDBConnect::ExecuteSQL(const std::string& sql) {
  ClearError();
  // Reset first, so it stays 0 when not connected or when the statement fails.
  records_affected_ = 0;
  if (!IsConnected()) return false;
  try {
    int32_t affected = 0;
    ado_connection_->Execute(sql, &affected, ado::kExecuteNoRecords);
    records_affected_ = affected;
    return true;
  } catch (const ado::ProviderError& error) {
    ReportError(error, show_messages_);
    return false;
  }
}

// nullopt when not connected or on a provider error; otherwise the connection's handle, to be
// passed to ExecuteInsert as prepared.
std::optional<size_t> TEDBConnect::PrepareInsert(const std::string& table,
                                                 const std::vector<std::string>& columns) {
  ClearError();
  if (!IsConnected()) return std::nullopt;
  try {
    return ado_connection_->PrepareInsert(table, columns);
  } catch (const ado::ProviderError& error) {
    ReportError(error, show_messages_);
    return std::nullopt;
  }
}

bool TEDBConnect::ExecuteInsert(size_t prepared, std::span<const ado::InsertValue> values) {
  ClearError();
  records_affected_ = 0;
  if (!IsConnected()) return false;
  try {
    int32_t affected = 0;
    ado_connection_->ExecuteInsert(prepared, values, &affected);
    records_affected_ = affected;
    return true;
  } catch (const ado::ProviderError& error) {
    ReportError(error, show_messages_);
    return false;
  }
}

bool TEDBConnect::IsConnected() const {
  return ado_connection_ && (ado_connection_->State() & ado::kStateOpen) != 0;
}

// After the file is made, the password is set through ChangeAccessPassword, whose result is not
// used; with an empty password that call returns false at once and leaves the file without one,
// yet the creation still counts as success.
bool TEDBConnect::CreateAccessDB(const std::string& file_name, const std::string& password) {
  ClearError();
  auto catalog = ado::CreateOleObjectAs<ado::Catalog>("ADOX.Catalog");
  try {
    auto connection = catalog->Create(std::string(kJetHead) + ";Data Source=" + file_name);
    connection->Close();
  } catch (const ado::ProviderError& error) {
    ReportError(error, show_messages_);
    return false;
  }
  ChangeAccessPassword(file_name, password, "");
  return true;
}

// "NULL" stands for a missing password in the statement; when both are empty, nothing is opened
// and false is returned. The old password goes into the connection string so a protected file
// opens; the connection is opened exclusively before the statement runs.
bool TEDBConnect::ChangeAccessPassword(const std::string& file_name,
                                       const std::string& new_password,
                                       const std::string& old_password) {
  ClearError();
  std::string new_text = "NULL", old_text = "NULL";
  std::string cs =
      std::string(kJetHead) + ";Data Source=" + file_name + ";Persist Security Info=True";
  if (!old_password.empty()) {
    cs += ";Jet OLEDB:Database Password=" + old_password;
    old_text = old_password;
  }
  if (!new_password.empty()) new_text = new_password;
  if (old_text == "NULL" && new_text == "NULL") return false;
  auto connection = ado::CreateOleObjectAs<ado::Connection>("ADODB.Connection");
  try {
    connection->SetCursorLocation(kEDBCursorLocation);
    connection->SetConnectionString(TrimText(cs));
    connection->SetMode(kEDBShareExclusive);
    connection->Open();
    connection->Execute("ALTER DATABASE PASSWORD " + new_text + " " + old_text);
    connection->Close();
    return true;
  } catch (const ado::ProviderError& error) {
    ReportError(error, show_messages_);
    return false;
  }
}

// Trailing dots and blanks are cut from the description, so "File not found. " becomes "File not
// found"; the message is shown only if show is set and a reporter exists.
void TEDBConnect::ReportError(const ado::ProviderError& error, bool show) {
  last_error_.Code = error.hresult();
  std::string message = error.description();
  while (!message.empty() &&
         (message.back() == '.' || static_cast<unsigned char>(message.back()) <= ' ')) {
    message.pop_back();
  }
  last_error_.Message = std::move(message);
  last_error_.Source = error.source();
  if (show && g_reporter) {
    g_reporter->Show(last_error_.Source, last_error_.Message + "\r\n (ERROR CODE: " +
                                             std::to_string(last_error_.Code) + ")");
  }
}

// The connection is moved out first, so IsConnected is false afterwards even if closing fails.
// Closing nothing, or a connection whose state is not exactly open, returns true.
bool TEDBConnect::Close() {
  ClearError();
  records_affected_ = 0;
  std::shared_ptr<ado::Connection> connection = std::move(ado_connection_);
  rec_.reset();
  if (!connection || connection->State() != ado::kStateOpen) return true;
  try {
    connection->Close();
    return true;
  } catch (const ado::ProviderError& error) {
    ReportError(error, show_messages_);
    return false;
  }
}

}  // namespace edb
