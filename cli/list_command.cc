// travoxa-cli list: the rows of an address book, read through our Jet engine.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "appcore/address_book.h"
#include "commands.h"
#include "engine_error.h"
#include "jet/database.h"
#include "platform/file.h"
#include "platform/system.h"
#include "terminal.h"
#include "text/path.h"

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

// Appends every row of `table` in the Access file `mdb` to `out`, and what
// the open had to say to `notices`. With `partial`, a damaged page or row
// ends the read with the rows before it appended and the damage returned;
// without, the damage is thrown (JetError). Empty when the table read whole.
std::string ListTable(const std::filesystem::path& mdb, const std::string& table, bool partial,
                      std::string& out, std::vector<std::string>& notices) {
  jet::OpenOptions options;
  options.read_only = true;
  options.rows_before_damage = partial;
  const auto db = jet::Database::Open(text::PathText(mdb), options);
  for (const std::string& notice : db->Notices()) notices.push_back(notice);
  const jet::ExecResult result = db->Execute("SELECT * FROM " + table);
  db->Close();
  if (!result.records) return {};
  const jet::RecordSet& records = *result.records;
  for (const auto& row : records.rows) {
    out += table;
    for (std::size_t i = 0; i < row.size() && i < records.columns.size(); ++i) {
      out += '\t';
      AppendEscaped(out, records.columns[i].name);
      out += '=';
      AppendValue(out, row[i]);
    }
    out += '\n';
  }
  return records.damage;
}

// Whether the folder at `path` is still the one open as `held`.
bool SameFolder(const std::filesystem::path& path, const platform::Dir& held) {
  platform::FileId now;
  platform::FileId open;
  return !platform::IdentityOfPath(text::PathText(path), &now) && !held.Identity(&open) &&
         now == open;
}

}  // namespace

int RunList(std::span<const std::string_view> args) {
  // --partial: the rows read before a damaged page are printed too (the
  // damage is still an error). "--" ends the options: a folder may begin with "-".
  bool partial = false;
  bool operands_only = false;
  std::vector<std::string_view> operands;
  for (const std::string_view a : args) {
    if (!operands_only && a == "--") {
      operands_only = true;
    } else if (!operands_only && a == "--partial") {
      partial = true;
    } else if (!operands_only && a.starts_with("-")) {
      operands.clear();  // an unknown option: the usage
      break;
    } else {
      operands.push_back(a);
    }
  }
  if (operands.size() != 1) {
    std::fputs(Say(appcore::Text::kListUsage).c_str(), stderr);
    return kExitUsage;
  }
  const std::filesystem::path folder = text::PathFromText(operands[0]);
  const std::pair<const char*, const char*> tables[] = {
      {appcore::kGeoDatabase, "_INDEXDATA"},
      {appcore::kKeyDatabase, "geocaching"},
  };
  // Both files are read through one open folder, so that the two tables come
  // from the same book even when a conversion swaps a new one in meanwhile.
  // The swap removes the old book's files afterwards: a file gone from the
  // folder that is no longer the book means the listing starts again with the
  // new book. Nothing is printed before both tables are read.
  constexpr int kAttempts = 20;
  for (int attempt = 1;; ++attempt) {
    platform::Dir held;
    const platform::Error open_error = platform::Dir::Open(text::PathText(folder), &held);
    if (open_error.kind() == platform::Error::Kind::kNotFound && attempt < kAttempts) {
      platform::SleepMillis(20);  // a book moved aside for a moment by a swap without exchange
      continue;
    }
    const std::filesystem::path through =
        held.is_open() ? text::PathFromText(held.PathThrough()) : folder;
    std::string rows;
    std::vector<std::string> notices;
    bool swapped = false;
    for (const auto& [file, table] : tables) {
      const std::filesystem::path mdb = folder / file;
      std::string description;
      try {
        description = ListTable(through / file, table, partial, rows, notices);
      } catch (const jet::JetError& e) {
        if (held.is_open() && !SameFolder(folder, held) && attempt < kAttempts) {
          swapped = true;
          break;
        }
        description = EngineErrorText(e);
      }
      if (description.empty()) continue;
      // The engine names the file as it was opened; the user named the folder.
      const std::string opened = text::PathText(through / file);
      const std::string shown = text::PathText(mdb);
      for (auto at = description.find(opened); at != std::string::npos;
           at = description.find(opened, at + shown.size()))
        description.replace(at, opened.size(), shown);
      for (const std::string& notice : notices) PrintUtf8Message("travoxa-cli list: " + notice);
      // Part of a book is printed only when asked for: it must not pass for the whole.
      if (partial) {
        std::fwrite(rows.data(), 1, rows.size(), stdout);
        std::fflush(stdout);
      }
      PrintUtf8Message("travoxa-cli list: " + text::PathText(mdb) + ": " + description);
      return kExitFailed;
    }
    if (swapped) continue;
    for (const std::string& notice : notices) PrintUtf8Message("travoxa-cli list: " + notice);
    std::fwrite(rows.data(), 1, rows.size(), stdout);
    std::fflush(stdout);
    return kExitOk;
  }
}

}  // namespace travoxa::cli
