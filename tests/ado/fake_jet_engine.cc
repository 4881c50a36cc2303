/*
 * Implements an in-memory Jet engine for tests: Open and Create check the shared files map and
 * hand out FakeSession objects that hold a reference to the engine, so every session edits the
 * same File entries and appends to the one log. Execute understands only three statement shapes,
 * read token by token, and throws ProviderError with the Jet source and an HRESULT for anything
 * else. Create also writes an empty file on disk so that later existence checks see the database.
 * The engine must outlive every session it returns.
 */
#include "fake_jet_engine.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace travoxa_test {
namespace {

constexpr int32_t kHrErrorsInCommand = static_cast<int32_t>(0x80040E14);
constexpr int32_t kHrBadPassword = static_cast<int32_t>(0x80040E4D);

// Every error carries the Jet source name; the HRESULT is ado::kHrFail unless the caller passes a
// more specific one.
ado::ProviderError JetError(const std::string& text, int32_t hresult = ado::kHrFail) {
  return ado::ProviderError(text, std::string(ado::kJetSource), hresult);
}

// Reads the next whitespace-separated token and yields an empty word once the stream is exhausted,
// so short statements fail the comparisons rather than throwing.
std::string Word(std::istringstream& in) {
  std::string word;
  in >> word;
  return word;
}

class FakeSession : public ado::Session {
 public:
  FakeSession(FakeJetEngine& engine, std::string path, bool exclusive)
      : engine_(engine), path_(std::move(path)), exclusive_(exclusive) {}

  // The second parameter is ignored. Each call is logged before parsing, so failing statements
  // still show in the log; at() throws std::out_of_range if the file entry was erased after the
  // session opened.
  Result Execute(std::string_view sql, bool) override {
    engine_.log.push_back("Execute " + std::string(sql));
    FakeJetEngine::File& file = engine_.files.at(path_);
    std::istringstream in{std::string(sql)};
    std::string verb = Word(in);
    Result result;
    // The && chain reads a token only when the earlier ones matched. For example, ALTER DATABASE
    // PASSWORD x NULL sets the password to x only if it was empty.
    if (verb == "ALTER" && Word(in) == "DATABASE" && Word(in) == "PASSWORD") {
      // The new password comes first, then the old one; the declarators run in order, so next is
      // read before old.
      std::string next = Word(in), old = Word(in);
      // Only a session opened with exclusive set may change the password; Create's session is
      // never exclusive.
      if (!exclusive_) throw JetError("Cannot change password on a shared open database.");
      if ((old == "NULL" ? "" : old) != file.password) {
        throw JetError("Not a valid password.", kHrBadPassword);
      }
      file.password = next == "NULL" ? "" : next;
      result.records_affected = 0;
      return result;
    }
    if (verb == "CREATE" && Word(in) == "TABLE") {
      // Any words after the table name, such as a column list, are ignored; creating an existing
      // table resets its row count to 0.
      file.tables[Word(in)] = 0;
      result.records_affected = 0;
      return result;
    }
    if (verb == "INSERT" && Word(in) == "INTO") {
      std::string table = Word(in);
      auto it = file.tables.find(table);
      if (it == file.tables.end()) {
        throw JetError("The Microsoft Jet database engine cannot find the input table or query '" +
                           table +
                           "'.  Make sure it exists and that its name is spelled correctly.",
                       kHrErrorsInCommand);
      }
      // Only the row count is kept: the values are never read and each INSERT counts exactly one
      // row.
      ++it->second;
      result.records_affected = 1;
      return result;
    }
    // Reached by any other verb, or by a known verb followed by unexpected words.
    throw JetError(
        "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or "
        "'UPDATE'.",
        kHrErrorsInCommand);
  }

  // Close only logs; the file's tables and password remain for later sessions.
  void Close() override { engine_.log.push_back("Close"); }

 private:
  FakeJetEngine& engine_;
  std::string path_;
  bool exclusive_;
};

}  // namespace

std::unique_ptr<ado::Session> FakeJetEngine::Open(const std::string& path,
                                                  const ado::JetOpenOptions& options) {
  // Logged before any check, so failed opens also appear; std::to_string prints the flags as 0 or
  // 1.
  log.push_back("Open " + path + " pw=" + options.password +
                " exclusive=" + std::to_string(options.exclusive) + " read_only=" +
                std::to_string(options.read_only) + (options.private_file ? " private" : "") +
                (options.owner_syncs ? " owner_syncs" : ""));
  auto it = files.find(path);
  if (it == files.end()) throw JetError("Could not find file '" + path + "'.");
  // Passwords are compared exactly, case included.
  if (it->second.password != options.password) {
    throw JetError("Not a valid password.", kHrBadPassword);
  }
  return std::make_unique<FakeSession>(*this, path, options.exclusive);
}

std::unique_ptr<ado::Session> FakeJetEngine::Create(const std::string& path,
                                                    const std::string& password) {
  log.push_back("Create " + path + " pw=" + password);
  std::error_code ec;
  // A path counts as existing if it is in the map or on disk; a filesystem error goes into ec and
  // counts as not existing.
  if (files.count(path) || std::filesystem::exists(path, ec)) {
    throw JetError("Database already exists.");
  }
  // Opening the stream creates the empty marker file; if that fails, the path is reported as
  // invalid and the map is left unchanged.
  std::ofstream marker(path);
  if (!marker) {
    throw JetError("'" + path +
                   "' is not a valid path.  Make sure that the path name is spelled correctly and "
                   "that you are connected to the server on which the file resides.");
  }
  // The entry is added only after the marker exists, and its table map starts empty.
  files[path].password = password;
  return std::make_unique<FakeSession>(*this, path, false);
}

}  // namespace travoxa_test
