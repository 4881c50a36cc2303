// A stand-in for the Access file engine: keeps databases in memory (and an empty
// marker file on disk, so that "does the file exist" works), logs every call in a
// readable line and knows just the statements the database library sends.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ado/provider.h"

namespace travoxa_test {

class FakeJetEngine : public ado::JetEngine {
 public:
  struct File {
    std::string password;
    std::map<std::string, int> tables;  // name -> rows
  };

  // Calls, e.g. "Create /t/a.mdb pw=", "Open /t/a.mdb pw=x exclusive=1 read_only=0"
  // (" private" added for a private file),
  // "Execute ALTER DATABASE PASSWORD x NULL", "Close".
  std::vector<std::string> log;
  std::map<std::string, File> files;

  std::unique_ptr<ado::Session> Open(const std::string& path,
                                     const ado::JetOpenOptions& options) override;
  std::unique_ptr<ado::Session> Create(const std::string& path,
                                       const std::string& password) override;
};

// Puts a FakeJetEngine in place of the real engine for its lifetime.
class ScopedFakeJet {
 public:
  ScopedFakeJet() { ado::SetJetEngine(&engine); }
  ~ScopedFakeJet() { ado::SetJetEngine(nullptr); }
  FakeJetEngine engine;
};

}  // namespace travoxa_test
