/*
 * Keeps one library-wide current database, set by any converter and cleared when that database is
 * forgotten.
 */
#include "edb/edb_sql_convert.h"

namespace edb {
namespace {
TEDB* g_current_edb = nullptr;
}  // namespace

TEDB* CurrentEDB() { return g_current_edb; }

void TEDBSQLConvert::SetEDB(TEDB* value) {
  if (value) g_current_edb = value;
}

void internal::ForgetCurrentEDB(const TEDB* edb) {
  if (g_current_edb == edb) g_current_edb = nullptr;
}

}  // namespace edb
