// The providers behind ado::Connection: how a connection string is read and which
// engine it reaches. The Jet engine is reached through the JetEngine interface, so
// that the layer builds without it and tests can put a fake in its place.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ado/ado.h"

namespace ado {

// The key=value pairs of a connection string, in order. Keys keep their spelling;
// values lose the blanks around them and one level of quotes ('..', "..") or
// ODBC braces ({..}, with "}}" for a "}").
class ConnectionProperties {
 public:
  explicit ConnectionProperties(std::string_view text);
  // The value of the last pair whose key equals key (case-insensitive), if any.
  std::optional<std::string> Get(std::string_view key) const;
  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

struct JetOpenOptions {
  std::string password;    // database password; empty for none
  bool exclusive = false;  // share mode exclusive
  bool read_only = false;
  // "Jet OLEDB:Private File=True": the file is this connection's alone until it
  // is closed; the engine writes it without a rollback journal, at close.
  bool private_file = false;
  // "Jet OLEDB:Private File Synced By Owner=True": with a private file, close
  // writes it but leaves syncing it to the owner.
  bool owner_syncs = false;
};

// The Access file engine as the Jet provider uses it. Errors are ProviderErrors.
class JetEngine {
 public:
  virtual ~JetEngine() = default;
  virtual std::unique_ptr<Session> Open(const std::string& path, const JetOpenOptions& options) = 0;
  virtual std::unique_ptr<Session> Create(const std::string& path, const std::string& password) = 0;
};

// The engine the layer was built with (our jet engine), or null when built without it.
JetEngine* BuiltInJetEngine();
// The engine the Jet provider uses: the one set by SetJetEngine, else the built-in one.
JetEngine* CurrentJetEngine();
// Puts engine (not owned; null restores the built-in one) in place for the Jet provider.
void SetJetEngine(JetEngine* engine);

// The string the ODBC provider hands to the driver manager: the OLE DB keys it owns
// are dropped (Provider, Persist Security Info) or renamed (User ID -> UID, Password ->
// PWD; a non-empty user or password argument wins); the rest goes on in order.
std::string OdbcConnectionString(const ConnectionProperties& properties, std::string_view user,
                                 std::string_view password);

// Connects to an ODBC driver with SQLDriverConnect. connection_string is passed as
// given; Throws ProviderError with the driver manager's or the driver's diagnostic.
std::unique_ptr<Session> OpenOdbc(const std::string& connection_string);

}  // namespace ado
