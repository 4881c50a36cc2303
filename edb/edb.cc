/*
 * TEDB stores each connection setting through its setters and hands the work to its TEDBConnect
 * member connection_. Connect opens the database, ExecuteSQL runs a statement and Close closes,
 * each returning that object's result.
 */
#include "edb/edb.h"

#include <filesystem>
#include <system_error>

#include "edb/edb_sql_convert.h"

namespace edb {

TEDB::~TEDB() { internal::ForgetCurrentEDB(this); }

bool TEDB::Connect(TEDBTyp db_type, const std::string& data_source, const std::string& initial_db,
                   const std::string& username, const std::string& password, bool can_show_msg,
                   bool can_create_access_db, const std::string& access_db_pw,
                   bool windows_security) {
  SetDBType(db_type);
  SetDBDataSource(data_source);
  SetDBInitialDB(initial_db);
  SetDBUsername(username);
  SetDBPassword(password);
  SetDBCanCreateAccessDB(can_create_access_db);
  SetDBAccessDBPW(access_db_pw);
  SetDBCanShowMSG(can_show_msg);
  SetDBWindowsSecurity(windows_security);
  std::error_code ec;  // a path that cannot be checked counts as missing
  // The error_code overload keeps exists from throwing. If CreateAccessDB fails, its result is not
  // used; the connect attempt below still runs and reports its own failure.
  if (db_type == db_MSAccess && can_create_access_db && !std::filesystem::exists(data_source, ec)) {
    connection_.CreateAccessDB(data_source, access_db_pw);
  }
  return connection_.ConnectDB(db_type, data_source, initial_db, username, password, can_show_msg,
                               access_db_pw, windows_security);
}

bool TEDB::ExecuteSQL(const std::string& sql) { return connection_.ExecuteSQL(sql); }

bool TEDB::Close() { return connection_.Close(); }

}  // namespace edb
