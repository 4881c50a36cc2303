// Records what the Jet provider's adapter asked of jet::Database (see
// stub_jet_database.cc for the canned answers).
#pragma once

#include <string>
#include <vector>

#include "jet/database.h"

namespace stub_jet {

struct Opened {
  std::string path, password;
  bool exclusive, read_only;
  bool operator==(const Opened&) const = default;
};
struct Created {
  std::string path, password;
  bool operator==(const Created&) const = default;
};
struct Calls {
  std::vector<Opened> opened;
  std::vector<Created> created;
  std::vector<std::string> executed;
  int closed = 0;
  bool fail_close = false;
};
extern Calls calls;

}  // namespace stub_jet
