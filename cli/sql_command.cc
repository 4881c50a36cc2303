/*
 * Runs the sql subcommand. The arguments are split into options, the database file and statements;
 * the password is resolved; the file is opened exclusively or created; and each statement runs in
 * turn. Record sets go to the output stream as CSV through PrintRecords, which formats each value
 * with Field. Engine notices and errors go to the error stream. The exit code is 0 on success, 1
 * for password or engine failures and 2 for wrong usage.
 */
#include "sql_command.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands.h"
#include "convert/source.h"
#include "engine_error.h"
#include "jet/database.h"
#include "password.h"

namespace travoxa::cli {
namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Wraps the text in double quotes and doubles each quote inside: the text say "a" becomes "say
// ""a""".
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Formats a count of days from 1899-12-30, with its fraction as the time of day: 2.5 gives
// 1900-01-01 12:00:00.
std::string DateText(double days) {
  using namespace std::chrono;
  const double whole = std::floor(days);
  auto seconds = static_cast<int64_t>(std::llround((days - whole) * 86400.0));
  if (days < 0 && whole != days)
    seconds = static_cast<int64_t>(std::llround((whole - days) * 86400.0));
  const year_month_day day{sys_days(year(1899) / 12 / 30) +
                           std::chrono::days(static_cast<int64_t>(whole))};
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02lld:%02lld:%02lld",
                static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()), static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return buffer;
}

// One field as CSV text (UTF-8, as the terminal and the engine speak it):
// texts quoted, NULL empty.
std::string Field(const jet::Value& v) {
  struct Visitor {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(bool b) const { return b ? "1" : "0"; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    // Up to 15 significant digits, without trailing zeros: 0.1 gives 0.1, and 1e20 gives 1e+20.
    std::string operator()(double d) const {
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%.15g", d);
      return buffer;
    }
    std::string operator()(const std::string& s) const { return Quoted(s); }
    std::string operator()(const jet::Bytes& b) const {
      static const char* kHex = "0123456789ABCDEF";
      std::string out;
      // Two uppercase hex digits per byte: {0x0A, 0xFF} gives 0AFF.
      for (uint8_t x : b) out += {kHex[x >> 4], kHex[x & 15]};
      return out;
    }
    std::string operator()(const jet::DateTime& d) const { return DateText(d.days); }
    std::string operator()(const jet::Guid& g) const {
      // Storage order: the first three groups are little-endian.
      static const int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
      static const char* kHex = "0123456789ABCDEF";
      std::string out = "{";
      for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 digit groups inside the braces.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        const uint8_t x = g.bytes[kOrder[i]];
        out += {kHex[x >> 4], kHex[x & 15]};
      }
      return out + "}";
    }
    std::string operator()(const jet::Decimal& d) const { return d.text; }
  };
  return std::visit(Visitor{}, v);
}

// The header line is written even when the set has no rows, and column names are quoted like
// texts.
void PrintRecords(const jet::RecordSet& rs, std::FILE* out) {
  std::string line;
  for (size_t i = 0; i < rs.columns.size(); ++i) {
    if (i) line += ',';
    line += Quoted(rs.columns[i].name);
  }
  std::fprintf(out, "%s\n", line.c_str());
  for (const auto& row : rs.rows) {
    line.clear();
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) line += ',';
      line += Field(row[i]);
    }
    std::fprintf(out, "%s\n", line.c_str());
  }
}

// Reads up to a newline and drops one trailing carriage return. Returns false only at end of input
// with nothing read, so a last line without a newline still counts.
bool ReadLine(std::FILE* in, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return c != EOF || !line.empty();
}

}  // namespace

int RunSqlWith(std::span<const std::string_view> args, std::FILE* in, std::FILE* out,
               std::FILE* err) {
  bool create = false;
  bool partial = false;  // a SELECT meeting damage prints the rows before it
  PasswordOption password;
  std::string file;
  std::vector<std::string> statements;
  bool operands_only = false;
  const auto usage = [err](const std::string& message) {
    std::fprintf(err, "travoxa-cli sql: %s\n", message.c_str());
    return kUsage;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // Options are recognized only before the file operand and before "--". After that, every
    // argument is a statement, even one starting with "-".
    const bool option = file.empty() && !operands_only;
    if (option && a == "--") {
      operands_only = true;
    } else if (option && a == "--create") {
      create = true;
    } else if (option && a == "--partial") {
      partial = true;
    } else if (const auto taken =
                   option ? password.Take(args, i) : PasswordOption::Parsed::kNotMine;
               taken != PasswordOption::Parsed::kNotMine) {
      // Take is asked only while options are recognized, and it may have moved i onto the option's
      // separate value.
      if (taken == PasswordOption::Parsed::kMissingValue)
        return usage(Say(appcore::Text::kNeedsValue, {PasswordOption::NameOf(a)}));
      if (taken == PasswordOption::Parsed::kGivenTwice)
        return usage(Say(appcore::Text::kPasswordOnce));
    } else if (option && a.starts_with("-") && a != "-") {
      std::fprintf(err, "travoxa-cli sql: %s\n%s", Say(appcore::Text::kUnknownOption, {a}).c_str(),
                   Say(appcore::Text::kSqlUsage).c_str());
      return kUsage;
    } else if (file.empty()) {
      file = std::string(a);
    } else {
      statements.push_back(std::string(a));
    }
  }
  if (file.empty()) {
    std::fputs(Say(appcore::Text::kSqlUsage).c_str(), err);
    return kUsage;
  }
  std::string error;
  const std::optional<std::string> utf8_password = password.Resolve(&error);
  // No value means the password file could not be read; an empty password is a valid value.
  if (!utf8_password) {
    std::fprintf(err, "travoxa-cli sql: %s\n", error.c_str());
    return kFailed;
  }
  try {
    std::unique_ptr<jet::Database> db;
    if (create) {
      jet::CreateOptions options;
      options.password = *utf8_password;
      db = jet::Database::Create(file, options);
    } else {
      // Exclusive, as the command holds the file alone: password changes work.
      jet::OpenOptions options;
      options.password = *utf8_password;
      options.exclusive = true;
      options.rows_before_damage = partial;
      db = jet::Database::Open(file, options);
    }
    for (const std::string& notice : db->Notices()) {
      std::fprintf(err, "travoxa-cli sql: %s\n", notice.c_str());
    }
    auto run = [&](const std::string& sql) {
      const jet::ExecResult result = db->Execute(sql);
      // Statements that give no record set print nothing.
      if (!result.records) return;
      PrintRecords(*result.records, out);
      // The rows before the damage are printed (--partial); the damage is still an error.
      if (!result.records->damage.empty())
        throw jet::JetError(result.records->damage, static_cast<int32_t>(0x80004005));
    };
    // Statements from the arguments take precedence. Standard input is read only when none were
    // given, and a null stream runs nothing.
    if (!statements.empty()) {
      for (const std::string& s : statements) run(s);
    } else if (in) {
      std::string line;
      while (ReadLine(in, line)) {
        // Lines holding only spaces and tabs are skipped.
        if (line.find_first_not_of(" \t") != std::string::npos) run(line);
      }
    }
    db->Close();
  } catch (const jet::JetError& e) {
    std::fprintf(err, "travoxa-cli sql: %s\n", EngineErrorText(e).c_str());
    return kFailed;
  }
  return kOk;
}

int RunSql(std::span<const std::string_view> args) {
  return RunSqlWith(args, stdin, stdout, stderr);
}

}  // namespace travoxa::cli
