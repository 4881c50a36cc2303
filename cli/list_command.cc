// travoxa-cli list: the rows of an address book, read through our Jet engine.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <variant>

#include "appcore/address_book.h"
#include "commands.h"
#include "jet/database.h"
#include "terminal.h"

namespace travoxa::cli {

namespace {

// Appends UTF-8 text (the engine's) with its backslashes and line ends escaped.
void AppendEscaped(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
}

void AppendValue(std::string& out, const jet::Value& value) {
  struct Visitor {
    std::string& out;
    void operator()(std::monostate) const { out += "\\N"; }
    void operator()(bool b) const { out += b ? "1" : "0"; }
    void operator()(int64_t i) const { out += std::to_string(i); }
    void operator()(double d) const {
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%.15g", d);
      out += buffer;
    }
    void operator()(const std::string& s) const { AppendEscaped(out, s); }
    void operator()(const jet::Bytes& b) const {
      static const char* kHex = "0123456789ABCDEF";
      for (const uint8_t x : b) out += {kHex[x >> 4], kHex[x & 15]};
    }
    void operator()(const jet::DateTime& d) const {
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%.10g", d.days);
      out += buffer;
    }
    void operator()(const jet::Guid& g) const {
      static const char* kHex = "0123456789ABCDEF";
      for (const uint8_t x : g.bytes) out += {kHex[x >> 4], kHex[x & 15]};
    }
    void operator()(const jet::Decimal& d) const { out += d.text; }
  };
  std::visit(Visitor{out}, value);
}

// Prints every row of `table` in the Access file `mdb`.
void PrintTable(const std::filesystem::path& mdb, const std::string& table) {
  jet::OpenOptions options;
  options.read_only = true;
  const auto db = jet::Database::Open(mdb.string(), options);
  for (const std::string& notice : db->Notices()) {
    PrintUtf8Message("travoxa-cli list: " + notice);
  }
  const jet::ExecResult result = db->Execute("SELECT * FROM " + table);
  db->Close();
  if (!result.records) return;
  const jet::RecordSet& records = *result.records;
  std::string line;
  for (const auto& row : records.rows) {
    line = table;
    for (std::size_t i = 0; i < row.size() && i < records.columns.size(); ++i) {
      line += '\t';
      AppendEscaped(line, records.columns[i].name);
      line += '=';
      AppendValue(line, row[i]);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
}

}  // namespace

int RunList(std::span<const std::string_view> args) {
  // "--" ends the options (there are none but --help): a folder may begin with "-".
  const bool operands_only = !args.empty() && args[0] == "--";
  if (operands_only) args = args.subspan(1);
  if (args.size() != 1 || (!operands_only && args[0].starts_with("-"))) {
    std::fputs(Say(appcore::Text::kListUsage).c_str(), stderr);
    return kExitUsage;
  }
  const std::filesystem::path folder(args[0]);
  const std::pair<const char*, const char*> tables[] = {
      {appcore::kGeoDatabase, "_INDEXDATA"},
      {appcore::kKeyDatabase, "geocaching"},
  };
  // Both files are read through one open folder, so that the two tables come
  // from the same book even when a conversion swaps a new one in meanwhile.
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::filesystem::path through =
      folder_fd >= 0 && std::filesystem::is_directory("/proc/self/fd")
          ? std::filesystem::path("/proc/self/fd") / std::to_string(folder_fd)
          : folder;
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{folder_fd};
  for (const auto& [file, table] : tables) {
    const std::filesystem::path mdb = folder / file;
    try {
      PrintTable(through / file, table);
    } catch (const jet::JetError& e) {
      std::fflush(stdout);
      // The engine names the file as it was opened; the user named the folder.
      std::string description = e.description();
      const std::string opened = (through / file).string();
      if (const auto at = description.find(opened); at != std::string::npos)
        description.replace(at, opened.size(), mdb.string());
      PrintUtf8Message("travoxa-cli list: " + mdb.string() + ": " + description);
      return kExitFailed;
    }
  }
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace travoxa::cli
