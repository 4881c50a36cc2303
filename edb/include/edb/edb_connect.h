// TEDBConnect: the connection behind every TEDB. Builds the connection string for a
// data-source kind, opens it through the ado layer, runs statements, creates Access
// files, changes their passwords and records the last provider error.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "ado/ado.h"
#include "edb/edb_const.h"
#include "edb/edb_recordsets.h"

namespace edb {

// The last provider error of a connection. Empty: two empty texts and 0.
struct TEDBConError {
  std::string Message;  // the provider's description, trailing full stops and blanks removed
  std::string Source;   // the component that raised it
  int32_t Code = 0;     // the status code (HRESULT), signed
  bool operator==(const TEDBConError&) const = default;
};

// The silent abort: an operation stopped on purpose, to be discarded without a message
// by whoever runs the event loop.
class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
};

// Where provider errors are shown when a connection is asked to show them. The window
// plugs in a message box owned by the active window; tests record the calls.
class MessageReporter {
 public:
  virtual ~MessageReporter() = default;
  // Shows text in a box with caption and an OK button only.
  virtual void Show(const std::string& caption, const std::string& text) = 0;
};

// Sets the reporter every connection uses (not owned; null shows nothing) and
// returns the previous one.
MessageReporter* SetMessageReporter(MessageReporter* reporter);

// The pieces ConnectDB hands to OpenConnection.
struct ConnectionPieces {
  std::string ConnectionString;
  std::string UserID;
  std::string Password;
  bool operator==(const ConnectionPieces&) const = default;
};

// The connection string of a data-source kind. Throws EAbort for db_DSN and any kind
// above db_Paradox_ODBC.
ConnectionPieces BuildConnectionString(TEDBTyp db_type, const std::string& data_source,
                                       const std::string& initial_db, const std::string& username,
                                       const std::string& password, const std::string& access_db_pw,
                                       bool windows_security);

// The folder part of a Windows file name: up to the last backslash or colon, the
// backslash left off unless it follows another backslash or a colon.
std::string ExtractFileDir(const std::string& file_name);

// A text without the blanks and control characters (code 32 and below) at both ends.
std::string TrimText(const std::string& text);

class TEDBConnect {
 public:
  TEDBConnect() = default;
  TEDBConnect(const TEDBConnect&) = delete;
  TEDBConnect& operator=(const TEDBConnect&) = delete;

  // For db_MSAccess: open the file as this connection's private file
  // ("Jet OLEDB:Private File=True": no rollback journal, written at Close). Only
  // for a file nobody else reads until Close succeeded, such as a new copy that
  // replaces another one afterwards.
  void SetPrivateFile(bool value) { private_file_ = value; }
  bool PrivateFile() const { return private_file_; }
  // With a private file: Close writes it without syncing it ("Jet
  // OLEDB:Private File Synced By Owner=True"), for an owner that syncs the
  // file itself before anything relies on it.
  void SetPrivateFileSyncedByOwner(bool value) { private_file_synced_by_owner_ = value; }
  bool PrivateFileSyncedByOwner() const { return private_file_synced_by_owner_; }

  // Stores data_source, builds the connection string and opens it. Throws EAbort for
  // db_DSN and kinds above 11 (nothing else changes then).
  bool ConnectDB(TEDBTyp db_type, const std::string& data_source, const std::string& initial_db,
                 const std::string& username, const std::string& password, bool can_show_msg,
                 const std::string& access_db_pw, bool windows_security);
  // Replaces the connection object by a new one opened on connection_string. Provider
  // errors are recorded (and shown when show_msg) and give false.
  bool OpenConnection(const std::string& connection_string, bool show_msg,
                      const std::string& user_id, const std::string& password);
  // Runs one statement on the open connection; false without a provider call when
  // none is open. RecordsAffected() holds the affected rows after success.
  bool ExecuteSQL(const std::string& sql);
  // An INSERT whose rows are given as values (ExecuteInsert) instead of as
  // statements, where the open provider takes them so; nothing when none is
  // open or the provider takes statements only (ExecuteSQL then). Provider
  // errors are recorded and give nothing.
  std::optional<size_t> PrepareInsert(const std::string& table,
                                      const std::vector<std::string>& columns);
  // One row of a prepared insert: true, or false with the provider's error
  // recorded (and shown), exactly as ExecuteSQL with the statement holding
  // these values.
  bool ExecuteInsert(size_t prepared, std::span<const ado::InsertValue> values);
  // Creates an empty Access file, then gives it password (when not empty).
  bool CreateAccessDB(const std::string& file_name, const std::string& password);
  // Sets, changes or removes an Access database password (exclusive open).
  bool ChangeAccessPassword(const std::string& file_name, const std::string& new_password,
                            const std::string& old_password);
  bool IsConnected() const;
  void ClearError() { last_error_ = {}; }
  void ReportError(const ado::ProviderError& error, bool show);
  // Closes and releases the connection object so that its file is free; a close that
  // the provider rejects is recorded like any provider error and gives false.
  bool Close();

  const TEDBConError& LastError() const { return last_error_; }
  int32_t RecordsAffected() const { return records_affected_; }
  const std::string& LastConnectionString() const { return last_connection_string_; }
  const std::string& DataSource() const { return data_source_; }
  bool ShowMessages() const { return show_messages_; }
  const std::shared_ptr<ado::Connection>& ADOConnection() const { return ado_connection_; }
  const TEDBRec* Rec() const { return rec_.get(); }

 private:
  std::shared_ptr<ado::Connection> ado_connection_;
  std::unique_ptr<TEDBRec> rec_;
  std::string data_source_;
  bool show_messages_ = false;
  TEDBConError last_error_;
  int32_t records_affected_ = 0;
  std::string last_connection_string_;
  bool private_file_ = false;
  bool private_file_synced_by_owner_ = false;
};

}  // namespace edb
