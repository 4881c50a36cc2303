// travoxa-cli check: the integrity check of an Access file (jet/check.h).
#include <cstdio>
#include <string>

#include "commands.h"
#include "jet/check.h"
#include "jet/database.h"
#include "terminal.h"

namespace travoxa::cli {

const std::string_view kCheckUsage =
    "Usage: travoxa-cli check [--password PW] FILE.mdb\n"
    "\n"
    "Checks an Access (Jet) database the way our engine reads it: page types and\n"
    "owners, the global and every table's usage maps, every row with its long\n"
    "values, the stored row counts, every index against the rows, index key order\n"
    "and prefix compression, the free-space fields. Reads the file only.\n"
    "\n"
    "Prints \"ok\", or one line per problem naming the table and page.\n"
    "\n"
    "Exit codes: 0 ok; 1 problems found or the file cannot be read (message on\n"
    "stderr); 2 wrong usage.\n";

int RunCheck(std::span<const std::string_view> args) {
  std::string password;
  std::string file;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--password" && i + 1 < args.size()) {
      password = std::string(args[++i]);
    } else if (a.starts_with("--password=")) {
      password = std::string(a.substr(11));
    } else if (a.starts_with("-") || !file.empty()) {
      std::fprintf(stderr, "%.*s", static_cast<int>(kCheckUsage.size()), kCheckUsage.data());
      return kExitUsage;
    } else {
      file = std::string(a);
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "%.*s", static_cast<int>(kCheckUsage.size()), kCheckUsage.data());
    return kExitUsage;
  }
  try {
    const std::vector<jet::Problem> problems = jet::Check(file, {password});
    const std::string report = jet::CheckReport(problems) + "\n";
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return problems.empty() ? kExitOk : kExitFailed;
  } catch (const jet::JetError& e) {
    PrintUtf8Message("travoxa-cli check: " + e.description());
    return kExitFailed;
  }
}

}  // namespace travoxa::cli
