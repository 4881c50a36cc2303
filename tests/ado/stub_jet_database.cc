// A jet::Database with canned answers, so that the Jet provider's adapter can be
// tested while the engine itself is not part of the build. Its texts are
// UTF-8, as the engine's.
#include "stub_jet_database.h"

namespace stub_jet {

// Shared record of calls across all stub databases; tests read it and may set fail_close before a
// close.
Calls calls;

namespace {

// Answers depend on the exact SQL text: SELECT returns two rows of seven columns, BAD and one
// particular INSERT throw, and any other text reports three affected records with no result set.
class Database : public jet::Database {
 public:
  jet::ExecResult Execute(std::string_view sql) override {
    calls.executed.emplace_back(sql);
    if (sql == "SELECT") {
      jet::Guid guid;
      // The Guid bytes run 0 through 15 in order, a pattern a test can check byte by byte.
      for (uint8_t i = 0; i < 16; ++i) guid.bytes[i] = i;
      jet::ExecResult result;
      result.records.emplace();
      for (const char* name : {"a", "b", "c", "Größe", "e", "f", "g"}) {
        result.records->columns.push_back({name, 0, 0});
      }
      // Each row holds one value per column in column order; the second row covers null, false, an
      // empty string, date 0, a Decimal and empty Bytes.
      result.records->rows.push_back({jet::Value(true), jet::Value(int64_t{-5}), jet::Value(2.5),
                                      jet::Value(std::string("Straße Мир €")),
                                      jet::Value(jet::DateTime{36526.5}), jet::Value(guid),
                                      jet::Value(jet::Bytes{'x', 'y'})});
      result.records->rows.push_back({jet::Value(), jet::Value(false), jet::Value(-0.125),
                                      jet::Value(std::string()), jet::Value(jet::DateTime{0}),
                                      jet::Value(jet::Decimal{"-1.50"}), jet::Value(jet::Bytes{})});
      return result;
    }
    if (sql == "BAD") throw jet::JetError("Syntax error in INSERT INTO statement.", 0x80040E14);
    if (sql == "INSERT INTO Orte VALUES ('Köln')") {
      throw jet::JetError("The field 'Orte.Größe' cannot contain a Null value.", 0x80004005);
    }
    // Three records affected and no result set.
    return {3, std::nullopt};
  }
  std::vector<std::string> TableNames() override { return {}; }
  // The close is counted before the optional throw, so a failing close is still recorded.
  void Close() override {
    ++calls.closed;
    if (calls.fail_close) throw jet::JetError("Disk full.", 0x80004005);
  }
};

}  // namespace
}  // namespace stub_jet

namespace jet {

std::unique_ptr<Database> Database::Open(const std::string& path, const OpenOptions& options) {
  // Recorded before the path check, so refused opens are logged too.
  stub_jet::calls.opened.push_back({path, options.password, options.exclusive, options.read_only});
  if (path == "locked.mdb") {
    throw JetError("Could not use 'locked.mdb'; file already in use.", 0x80004005);
  }
  return std::make_unique<stub_jet::Database>();
}

std::unique_ptr<Database> Database::Create(const std::string& path, const CreateOptions& options) {
  stub_jet::calls.created.push_back({path, options.password});
  // Only exists.mdb fails here; any other path succeeds and touches no disk.
  if (path == "exists.mdb") throw JetError("Database already exists.", 0x80004005);
  return std::make_unique<stub_jet::Database>();
}

}  // namespace jet
