// TEDBRec: the holder of an "ADODB.Recordset" object that a connection creates at
// every open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ado/ado.h"

namespace edb {

struct TEDBRecError {
  std::string Message;
  std::string Source;
  int32_t Code = 0;
};

class TEDBRec {
 public:
  explicit TEDBRec(std::shared_ptr<ado::Recordset> recordset)
      : ADORecordset(std::move(recordset)) {}

  std::shared_ptr<ado::Recordset> ADORecordset;
  TEDBRecError LastError;
};

}  // namespace edb
