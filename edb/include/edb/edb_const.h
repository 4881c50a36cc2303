// edb: the database component library. Owns the database component TEDB, its
// connection TEDBConnect (connection strings for twelve kinds of data source), the
// SQL text holder and the Qt-free core of the query list view.
// Depends on the ado layer and the standard library; never on Qt.
#pragma once

#include <cstdint>

namespace edb {

// Kind of data source; selects the form of the connection string. One byte, so a
// stored value above 11 can reach TEDBConnect::ConnectDB (which aborts on it).
enum TEDBTyp : uint8_t {
  db_MSSQL = 0,
  db_MYSQL = 1,
  db_MSAccess = 2,
  db_dBase_OLEDB = 3,
  db_dBase_ODBC = 4,
  db_MSExcel97 = 5,
  db_Oracle = 6,
  db_DSN = 7,
  db_OLEConnectionString = 8,
  db_Text = 9,
  db_Paradox_OLEDB = 10,
  db_Paradox_ODBC = 11,
};

// Client-side cursor (adUseClient), put on every connection before it opens.
inline constexpr int kEDBCursorLocation = 3;
// Share mode exclusive (adModeShareExclusive), needed to change an Access password.
inline constexpr int kEDBShareExclusive = 12;

}  // namespace edb
