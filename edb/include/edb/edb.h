// TEDB: the database component, one per database. Holds the connection settings,
// owns its TEDBConnect and its TDBRecordsets, connects in one call and runs statements.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "edb/edb_connect.h"
#include "edb/edb_const.h"

namespace edb {

// Kind of an SQL text (the SQLTyp of TEDBSQLStrings).
enum tsqltyp : uint8_t { st_SELECT = 0, st_INSERT_UPDATE = 1, st_COMMAND = 2 };

// The rows of a result as texts. Nothing fills them yet, so RecordCount is 0.
class TDBRecordsets {
 public:
  std::vector<std::vector<std::string>> Rows;
  int32_t RecordCount() const { return static_cast<int32_t>(Rows.size()); }
};

// A published setting: its name, in the order a stored configuration lists them, and
// its declared default (the value a stored configuration leaves out), if it has one.
struct PublishedProperty {
  std::string_view name;
  std::optional<std::string_view> declared_default;
};

class TEDB {
 public:
  // Declared default of DBType; the constructor leaves DBType at db_MSSQL.
  static constexpr TEDBTyp kDBTypeDeclaredDefault = db_MSAccess;
  static constexpr std::array<PublishedProperty, 9> kPublished = {{
      {"DBWindowsSecurity", std::nullopt},
      {"DBCanCreateAccessDB", std::nullopt},
      {"DBCanShowMSG", std::nullopt},
      {"DBAccessDBPW", ""},
      {"DBType", "db_MSAccess"},
      {"DBDataSource", ""},
      {"DBInitialDB", ""},
      {"DBUsername", ""},
      {"DBPassword", ""},
  }};

  TEDB() = default;
  ~TEDB();
  TEDB(const TEDB&) = delete;
  TEDB& operator=(const TEDB&) = delete;

  // Sets all nine settings and opens the data source. For db_MSAccess with
  // can_create_access_db, a missing file is created first (with access_db_pw as its
  // password); the open is tried whether or not that worked. Provider errors give
  // false (details in Connection().LastError()); other failures propagate, among them
  // EAbort for db_DSN.
  bool Connect(TEDBTyp db_type, const std::string& data_source, const std::string& initial_db,
               const std::string& username, const std::string& password, bool can_show_msg,
               bool can_create_access_db, const std::string& access_db_pw, bool windows_security);
  // Runs one statement; false when no connection is open or the provider rejects it.
  bool ExecuteSQL(const std::string& sql);
  // An INSERT whose rows are given as values, where the provider takes them
  // so (see TEDBConnect::PrepareInsert); nothing otherwise.
  std::optional<size_t> PrepareInsert(const std::string& table,
                                      const std::vector<std::string>& columns) {
    return connection_.PrepareInsert(table, columns);
  }
  // One row of a prepared insert; false as ExecuteSQL gives it.
  bool ExecuteInsert(size_t prepared, std::span<const ado::InsertValue> values) {
    return connection_.ExecuteInsert(prepared, values);
  }
  // Closes the connection and releases its file; true when nothing was open.
  bool Close();

  TEDBConnect& Connection() { return connection_; }
  const TEDBConnect& Connection() const { return connection_; }
  TDBRecordsets& Recordsets() { return recordsets_; }

  TEDBTyp DBType() const { return db_type_; }
  void SetDBType(TEDBTyp value) { db_type_ = value; }
  const std::string& DBDataSource() const { return data_source_; }
  void SetDBDataSource(const std::string& value) { data_source_ = value; }
  const std::string& DBInitialDB() const { return initial_db_; }
  void SetDBInitialDB(const std::string& value) { initial_db_ = value; }
  const std::string& DBUsername() const { return username_; }
  void SetDBUsername(const std::string& value) { username_ = value; }
  const std::string& DBPassword() const { return password_; }
  void SetDBPassword(const std::string& value) { password_ = value; }
  bool DBWindowsSecurity() const { return windows_security_; }
  void SetDBWindowsSecurity(bool value) { windows_security_ = value; }
  const std::string& DBAccessDBPW() const { return access_db_pw_; }
  void SetDBAccessDBPW(const std::string& value) { access_db_pw_ = value; }
  bool DBCanCreateAccessDB() const { return can_create_access_db_; }
  void SetDBCanCreateAccessDB(bool value) { can_create_access_db_ = value; }
  bool DBCanShowMSG() const { return can_show_msg_; }
  void SetDBCanShowMSG(bool value) { can_show_msg_ = value; }
  // Not a stored setting: an Access file opened by the next Connect is this
  // component's private file until Close (see TEDBConnect::SetPrivateFile).
  bool DBPrivateFile() const { return connection_.PrivateFile(); }
  void SetDBPrivateFile(bool value) { connection_.SetPrivateFile(value); }
  // See TEDBConnect::SetPrivateFileSyncedByOwner.
  bool DBPrivateFileSyncedByOwner() const { return connection_.PrivateFileSyncedByOwner(); }
  void SetDBPrivateFileSyncedByOwner(bool value) { connection_.SetPrivateFileSyncedByOwner(value); }

 private:
  TEDBConnect connection_;
  TEDBTyp db_type_ = db_MSSQL;
  std::string data_source_;
  std::string initial_db_;
  std::string username_;
  std::string password_;
  bool windows_security_ = false;
  std::string access_db_pw_;
  bool can_create_access_db_ = false;
  bool can_show_msg_ = false;
  TDBRecordsets recordsets_;
};

}  // namespace edb
