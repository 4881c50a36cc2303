// TEDBSQLConvert: tells the library which database an SQL text belongs to, through
// the one library-wide CurrentEDB.
#pragma once

namespace edb {

class TEDB;

// The last database given to any converter; null at start. A TEDB that goes away
// while it is CurrentEDB clears it, so it never names a destroyed component.
TEDB* CurrentEDB();

class TEDBSQLConvert {
 public:
  // Records value as CurrentEDB; a null value leaves CurrentEDB as it is.
  void SetEDB(TEDB* value);
};

namespace internal {
void ForgetCurrentEDB(const TEDB* edb);
}  // namespace internal

}  // namespace edb
