// The automation objects and the routing of a connection string to a provider.
#include "ado/ado.h"

#include <algorithm>

#include "ado/provider.h"
#include "text/case.h"

namespace ado {
namespace {

constexpr std::string_view kJetProvider = "Microsoft.Jet.OLEDB.4.0";
constexpr std::string_view kOdbcProvider = "MSDASQL";

// source is the ProgID of the object whose call failed; the callers here pass "ADODB.Connection"
// or "ADOX.Catalog".
ProviderError ProviderNotFound(std::string_view source) {
  return ProviderError("Provider cannot be found. It may not be properly installed.",
                       std::string(source), kHrProviderNotFound);
}

ProviderError ClosedError() {
  return ProviderError("Operation is not allowed when the object is closed.", "ADODB.Connection",
                       kHrObjectClosed);
}

ProviderError OpenError() {
  return ProviderError("Operation is not allowed when the object is open.", "ADODB.Connection",
                       kHrObjectOpen);
}

// Every byte up to and including the space counts as blank, so tabs, CR, LF and NUL are trimmed
// too. The cast keeps bytes from 0x80 up, the Windows-1252 letters, as non-blank. An all-blank
// input gives an empty view into the same storage.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

enum class ProviderKind { kJet, kOdbc, kUnknown };

// No Provider key means ADO's default provider, the one for ODBC drivers.
ProviderKind KindOf(const ConnectionProperties& properties) {
  // Get returns the last "Provider" pair, so "Provider=X;Provider=MSDASQL" routes to ODBC. An
  // empty value counts the same as a missing key.
  auto provider = properties.Get("Provider");
  if (!provider || provider->empty() || text::EqualIgnoringAsciiCase(*provider, kOdbcProvider)) {
    return ProviderKind::kOdbc;
  }
  return text::EqualIgnoringAsciiCase(*provider, kJetProvider) ? ProviderKind::kJet
                                                               : ProviderKind::kUnknown;
}

// Checks what Jet checks before it touches a file and returns its engine.
JetEngine& JetFor(const ConnectionProperties& properties, std::string_view source) {
  // The engine is looked up before Extended Properties is checked, so a build without Jet reports
  // ProviderNotFound whatever else the string holds.
  JetEngine* engine = CurrentJetEngine();
  if (!engine) throw ProviderNotFound(source);
  auto extended = properties.Get("Extended Properties");
  // A value of blanks only counts as no Extended Properties.
  if (extended && !TrimBlanks(*extended).empty()) {
    // dBASE, Paradox, Excel, text: Jet's ISAM drivers are not part of this system.
    throw ProviderError("Could not find installable ISAM.", std::string(kJetSource), kHrFail);
  }
  return *engine;
}

// An ODBC attribute value, in braces where it needs them (and always for a driver name,
// as ODBC writes those).
std::string Braced(std::string_view value, bool always = false) {
  // A value containing ';' would otherwise end the attribute early. For example, "a.db" is
  // returned as it is, " x" becomes "{ x}", "a}b" becomes "{a}}b}", and with always set "SQLite3"
  // becomes "{SQLite3}". An empty value is returned empty unless always is set.
  if (!always && value.find_first_of(";{}=") == std::string_view::npos &&
      TrimBlanks(value) == value) {
    return std::string(value);
  }
  std::string out = "{";
  for (char c : value) {
    out += c;
    // Doubling '}' matches ConnectionProperties, which reads "}}" inside braces as one '}', so a
    // braced value parses back to itself.
    if (c == '}') out += '}';
  }
  return out + "}";
}

}  // namespace

std::string OdbcConnectionString(const ConnectionProperties& properties, std::string_view user,
                                 std::string_view password) {
  std::string out;
  auto add = [&out](std::string_view key, std::string_view value, bool braces = false) {
    if (!out.empty()) out += ';';
    out.append(key).append("=").append(Braced(value, braces));
  };
  // A non-empty argument wins. Otherwise the first non-empty "User ID" or "Password" in the string
  // is taken, unlike Get, which returns the last pair.
  std::string uid(user), pwd(password);
  for (const auto& [key, value] : properties.pairs()) {
    if (text::EqualIgnoringAsciiCase(key, "Provider") ||
        text::EqualIgnoringAsciiCase(key, "Persist Security Info")) {
      continue;
    }
    if (text::EqualIgnoringAsciiCase(key, "User ID")) {
      if (uid.empty()) uid = value;
    } else if (text::EqualIgnoringAsciiCase(key, "Password")) {
      if (pwd.empty()) pwd = value;
    } else {
      // Keys keep their spelling. Only "Driver" is always braced: "Driver=SQLite3;Database=a.db"
      // with user "u" gives "Driver={SQLite3};Database=a.db;UID=u".
      add(key, value, text::EqualIgnoringAsciiCase(key, "Driver"));
    }
  }
  // UID and PWD are appended after all other pairs, wherever User ID and Password stood in the
  // string.
  if (!uid.empty()) add("UID", uid);
  if (!pwd.empty()) add("PWD", pwd);
  return out;
}

// Trace: "Data Source = a.mdb ; Password='it''s'" gives ("Data Source", "a.mdb") and ("Password",
// "it's"). The first value is trimmed; in the second, the doubled quote becomes one and the
// closing quote ends it.
ConnectionProperties::ConnectionProperties(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t eq = text.find('=', i);
    size_t semi = text.find(';', i);
    // A piece that ends at ';' before any '=' is dropped, so "junk;A=1" yields only A=1.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      // A piece without "=" names nothing; skip it.
      i = semi == std::string_view::npos ? text.size() : semi + 1;
      continue;
    }
    std::string key(TrimBlanks(text.substr(i, eq - i)));
    size_t v = eq + 1;
    while (v < text.size() && text[v] == ' ') ++v;
    std::string value;
    // When '=' is the last character, open is '\0'; the unquoted path then gives an empty value.
    char open = v < text.size() ? text[v] : '\0';
    char close = open == '{' ? '}' : open;
    if (open == '{' || open == '\'' || open == '"') {
      size_t p = v + 1;
      while (p < text.size()) {
        // An unterminated quote runs to the end of the text and keeps everything read so far.
        if (text[p] == close && p + 1 < text.size() && text[p + 1] == close) {
          value += close;  // a doubled closing character stands for itself
          p += 2;
        } else if (text[p] == close) {
          ++p;
          break;
        } else {
          value += text[p++];
        }
      }
      // Text between the closing quote and the next ';' is discarded: "A='x'y;B=1" gives A=x and
      // B=1.
      size_t end = text.find(';', p);
      i = end == std::string_view::npos ? text.size() : end + 1;
    } else {
      size_t end = text.find(';', v);
      if (end == std::string_view::npos) end = text.size();
      value = std::string(TrimBlanks(text.substr(v, end - v)));
      // With no ';' left, i becomes text.size() + 1, which ends the loop.
      i = end + 1;
    }
    // Pairs with an empty key, as in "=x", are dropped. Duplicate keys are all kept in order.
    if (!key.empty()) pairs_.emplace_back(std::move(key), std::move(value));
  }
}

std::optional<std::string> ConnectionProperties::Get(std::string_view key) const {
  // The search runs backwards so that the last pair with the key wins.
  for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it) {
    if (text::EqualIgnoringAsciiCase(it->first, key)) return it->second;
  }
  return std::nullopt;
}

namespace {
// Null means the built-in engine is used; the pointer is not owned.
JetEngine* g_jet_engine = nullptr;
}  // namespace

// After SetJetEngine(nullptr) this returns BuiltInJetEngine(), which is itself null in builds
// without the engine.
JetEngine* CurrentJetEngine() { return g_jet_engine ? g_jet_engine : BuiltInJetEngine(); }
void SetJetEngine(JetEngine* engine) { g_jet_engine = engine; }

void Recordset::Close() {
  // Afterwards RecordCount reports -1 and State closed, because open_ is false.
  rows_ = {};
  open_ = false;
}

Connection::~Connection() {
  if (session_) {
    // Only ProviderError is caught here.
    try {
      session_->Close();
    } catch (const ProviderError&) {
      // Releasing an object cannot report; the provider keeps its file consistent.
    }
  }
}

void Connection::SetConnectionString(std::string value) {
  // The connection string and Mode can change only while the connection is closed. Open reads Mode
  // only on the Jet path.
  if (session_) throw OpenError();
  connection_string_ = std::move(value);
}

void Connection::SetMode(int value) {
  if (session_) throw OpenError();
  mode_ = value;
}

void Connection::Open(std::string_view connection_string, std::string_view user,
                      std::string_view password) {
  if (session_) throw OpenError();
  // An empty argument keeps the existing property. The property is replaced before parsing, so it
  // stays replaced even if opening then fails.
  if (!connection_string.empty()) connection_string_ = std::string(connection_string);
  ConnectionProperties properties(connection_string_);
  switch (KindOf(properties)) {
    case ProviderKind::kUnknown:
      throw ProviderNotFound("ADODB.Connection");
    case ProviderKind::kOdbc:
      // If OpenOdbc throws, session_ stays null and the connection remains closed.
      session_ = OpenOdbc(OdbcConnectionString(properties, user, password));
      return;
    case ProviderKind::kJet:
      break;
  }
  JetEngine& engine = JetFor(properties, "ADODB.Connection");
  // On the Jet path the password argument is not used. The database password comes only from "Jet
  // OLEDB:Database Password".
  std::string account = user.empty() ? properties.Get("User ID").value_or("") : std::string(user);
  // A blank account or "Admin" (any case, blanks trimmed) is accepted. Any other account throws
  // before the engine touches the file.
  if (!TrimBlanks(account).empty() && !text::EqualIgnoringAsciiCase(TrimBlanks(account), "Admin")) {
    // Without a workgroup file Jet knows only the account Admin.
    throw ProviderError(
        "Cannot start your application. The workgroup information file is missing or opened "
        "exclusively by another user.",
        std::string(kJetSource), kHrFail);
  }
  JetOpenOptions options;
  options.password = properties.Get("Jet OLEDB:Database Password").value_or("");
  // Both bits of 12 must be set: Mode 12 or 13 opens exclusive, while 4 or 8 alone does not.
  options.exclusive = (mode_ & kModeShareExclusive) == kModeShareExclusive;
  // The low two bits must be exactly 1: Mode 1 or 13 opens read-only, while Mode 3 (read and
  // write) does not.
  options.read_only = (mode_ & 3) == kModeRead;
  // Only "True" in any case turns this on; "1" or "Yes" leave it off.
  options.private_file = text::EqualIgnoringAsciiCase(
      TrimBlanks(properties.Get("Jet OLEDB:Private File").value_or("")), "True");
  options.owner_syncs = text::EqualIgnoringAsciiCase(
      TrimBlanks(properties.Get("Jet OLEDB:Private File Synced By Owner").value_or("")), "True");
  // A missing Data Source passes an empty path and leaves the error to the engine.
  session_ = engine.Open(properties.Get("Data Source").value_or(""), options);
}

std::shared_ptr<Recordset> Connection::Execute(std::string_view sql, int32_t* records_affected,
                                               int32_t options) {
  if (!session_) throw ClosedError();
  // kOptionUnspecified is -1, with every bit set, so it must be excluded first. Otherwise the
  // default would read as kExecuteNoRecords.
  bool no_records = options != kOptionUnspecified && (options & kExecuteNoRecords) != 0;
  Session::Result result = session_->Execute(sql, !no_records);
  if (records_affected) *records_affected = result.records_affected;
  // With no-records set, null is returned even when the statement produced rows.
  if (no_records || !result.rows) return nullptr;
  return std::make_shared<Recordset>(std::move(*result.rows));
}

std::optional<size_t> Connection::PrepareInsert(std::string_view table,
                                                const std::vector<std::string>& columns) {
  if (!session_) throw ClosedError();
  return session_->PrepareInsert(table, columns);
}

void Connection::ExecuteInsert(size_t prepared, std::span<const InsertValue> values,
                               int32_t* records_affected) {
  if (!session_) throw ClosedError();
  Session::Result result = session_->ExecuteInsert(prepared, values);
  if (records_affected) *records_affected = result.records_affected;
}

// The base implementation serves providers whose PrepareInsert returns nothing; calling it throws
// kHrNotCapable.
Session::Result Session::ExecuteInsert(size_t, std::span<const InsertValue>) {
  throw ProviderError("Object or provider is not capable of performing requested operation.",
                      "ADODB.Connection", kHrNotCapable);
}

void Connection::Close() {
  if (!session_) throw ClosedError();
  // The session is moved out first, so the connection reads closed even if the provider's Close
  // throws. The session is destroyed when this scope ends.
  std::unique_ptr<Session> session = std::move(session_);
  session->Close();
}

void Connection::Adopt(std::string connection_string, std::unique_ptr<Session> session) {
  // Unlike Open, the string is stored as given, without being parsed or checked.
  if (session_) throw OpenError();
  connection_string_ = std::move(connection_string);
  session_ = std::move(session);
}

std::shared_ptr<Connection> Catalog::Create(std::string_view connection_string) {
  ConnectionProperties properties(connection_string);
  switch (KindOf(properties)) {
    case ProviderKind::kUnknown:
      throw ProviderNotFound("ADOX.Catalog");
    case ProviderKind::kOdbc:
      // Only Jet can create a database. Neither User ID nor Mode is consulted here.
      throw ProviderError("Object or provider is not capable of performing requested operation.",
                          "ADOX.Catalog", kHrNotCapable);
    case ProviderKind::kJet:
      break;
  }
  JetEngine& engine = JetFor(properties, "ADOX.Catalog");
  auto session = engine.Create(properties.Get("Data Source").value_or(""),
                               properties.Get("Jet OLEDB:Database Password").value_or(""));
  auto connection = std::make_shared<Connection>();
  connection->Adopt(std::string(connection_string), std::move(session));
  // A second Create replaces active_. The earlier connection lives on while a caller still holds
  // it.
  active_ = connection;
  return connection;
}

namespace {

std::vector<std::pair<std::string, ClassFactory>>& Classes() {
  // As a function-local static, the table is built on first use, so RegisterClass can run from
  // other static initializers without depending on their order.
  static std::vector<std::pair<std::string, ClassFactory>> classes = {
      {"ADODB.Connection", [] { return std::make_shared<Connection>(); }},
      {"ADODB.Recordset", [] { return std::make_shared<Recordset>(); }},
      {"ADOX.Catalog", [] { return std::make_shared<Catalog>(); }},
  };
  return classes;
}

auto FindClass(std::string_view prog_id) {
  // This is a linear, case-insensitive search. RegisterClass replaces an existing entry, so each
  // ProgID appears at most once.
  return std::find_if(Classes().begin(), Classes().end(), [&](const auto& entry) {
    return text::EqualIgnoringAsciiCase(entry.first, prog_id);
  });
}

}  // namespace

std::shared_ptr<Dispatch> CreateOleObject(std::string_view prog_id) {
  auto it = FindClass(prog_id);
  // This throws OleSysError, not ProviderError, because the failure belongs to the automation
  // runtime.
  if (it == Classes().end()) throw OleSysError("Invalid class string", kHrInvalidClassString);
  return it->second();
}

void RegisterClass(std::string_view prog_id, ClassFactory factory) {
  auto it = FindClass(prog_id);
  if (it != Classes().end()) {
    // A replaced factory keeps its entry's place in the table.
    it->second = std::move(factory);
  } else {
    Classes().emplace_back(std::string(prog_id), std::move(factory));
  }
}

void UnregisterClass(std::string_view prog_id) {
  auto it = FindClass(prog_id);
  // Unregistering an unknown ProgID does nothing.
  if (it != Classes().end()) Classes().erase(it);
}

}  // namespace ado
