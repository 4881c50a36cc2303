// travoxa-cli check: the integrity check of an Access file (jet/check.h).
#include <cstdio>
#include <string>

#include "commands.h"
#include "engine_error.h"
#include "jet/check.h"
#include "jet/database.h"
#include "password.h"
#include "terminal.h"

namespace travoxa::cli {

// Takes one file operand and the password option, in any order; "--" ends the options so a file
// whose name begins with "-" can still be named. The exit code is 2 for wrong usage, 1 when the
// check fails or finds problems, and 0 otherwise.
int RunCheck(std::span<const std::string_view> args) {
  PasswordOption password;
  std::string file;
  bool operands_only = false;
  const auto usage = [] {
    std::fputs(Say(appcore::Text::kCheckUsage).c_str(), stderr);
    return kExitUsage;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (!operands_only && a == "--") {
      operands_only = true;
      continue;
    }
    // After "--", every argument is an operand, so the password option is not asked.
    const PasswordOption::Parsed taken =
        operands_only ? PasswordOption::Parsed::kNotMine : password.Take(args, i);
    if (taken == PasswordOption::Parsed::kMissingValue) {
      return UsageError("check", Say(appcore::Text::kNeedsValue, {PasswordOption::NameOf(a)}));
    } else if (taken == PasswordOption::Parsed::kGivenTwice) {
      return UsageError("check", Say(appcore::Text::kPasswordOnce));
    } else if (taken == PasswordOption::Parsed::kTaken) {
      continue;
    } else if ((!operands_only && a.starts_with("-")) || !file.empty()) {
      return usage();
    }
    file = std::string(a);
  }
  if (file.empty()) return usage();
  std::string error;
  // On failure, Resolve fills error, which is printed; the check never starts.
  const std::optional<std::string> utf8_password = password.Resolve(&error);
  if (!utf8_password) {
    PrintUtf8Message("travoxa-cli check: " + error);
    return kExitFailed;
  }
  try {
    const std::vector<jet::Problem> problems = jet::Check(file, {*utf8_password});
    const std::string report = jet::CheckReport(problems) + "\n";
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    // The report is printed even when problems were found; only the exit code tells them apart.
    return problems.empty() ? kExitOk : kExitFailed;
  } catch (const jet::JetError& e) {
    PrintUtf8Message("travoxa-cli check: " + EngineErrorText(e));
    return kExitFailed;
  }
}

}  // namespace travoxa::cli
