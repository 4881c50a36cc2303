// travoxa-cli check: the integrity check of an Access file (jet/check.h).
#include <cstdio>
#include <string>

#include "commands.h"
#include "jet/check.h"
#include "jet/database.h"
#include "terminal.h"

namespace travoxa::cli {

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
      std::fputs(Say(appcore::Text::kCheckUsage).c_str(), stderr);
      return kExitUsage;
    } else {
      file = std::string(a);
    }
  }
  if (file.empty()) {
    std::fputs(Say(appcore::Text::kCheckUsage).c_str(), stderr);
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
