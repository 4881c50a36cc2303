// TEDBSQLStrings: one SQL text with its kind, a comment and its database.
#pragma once

#include <string>
#include <vector>

#include "edb/edb.h"
#include "edb/edb_sql_convert.h"

namespace edb {

class TEDBSQLStrings {
 public:
  tsqltyp SQLTyp() const { return sql_typ_; }
  void SetSQLTyp(tsqltyp value) { sql_typ_ = value; }
  const std::vector<std::string>& SQLString() const { return sql_string_; }
  // Copies the lines; the caller keeps its own list.
  void SetSQLString(const std::vector<std::string>& lines) { sql_string_ = lines; }
  const std::string& Comment() const { return comment_; }
  void SetComment(const std::string& value) { comment_ = value; }
  TEDB* EDB() const { return edb_; }
  // Stores value (not owned) and tells the converter.
  void SetEDB(TEDB* value) {
    edb_ = value;
    convert_.SetEDB(value);
  }

 private:
  std::vector<std::string> sql_string_;
  std::string comment_;
  TEDB* edb_ = nullptr;
  tsqltyp sql_typ_ = st_SELECT;
  TEDBSQLConvert convert_;
};

}  // namespace edb
