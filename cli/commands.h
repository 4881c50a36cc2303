// The command line's subcommands. Each one is a row of the table in
// commands.cc; adding a subcommand is adding a row and its function.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "appcore/messages.h"

namespace travoxa::cli {

// Exit codes of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;       // the work ended with an error
inline constexpr int kExitUsage = 2;        // wrong usage
inline constexpr int kExitRowsRefused = 3;  // finished, but some rows were not written

struct Command {
  std::string_view name;
  appcore::Text summary;
  appcore::Text usage;  // the --help text of the subcommand
  int (*run)(std::span<const std::string_view> args);
};

std::span<const Command> Commands();

// The language of this run, from the locale variables (appcore/messages.h).
appcore::Language Language();
// A text of the catalog in this run's language.
std::string Say(appcore::Text text, std::initializer_list<std::string_view> args = {});
// "1 Cache", "2 Caches" in this run's language.
std::string SayCount(std::int64_t n, appcore::Text one, appcore::Text many);
// Prints a usage error of `command` on stderr; returns kExitUsage.
int UsageError(std::string_view command, std::string_view message);

int RunConvert(std::span<const std::string_view> args);
int RunList(std::span<const std::string_view> args);
int RunCheck(std::span<const std::string_view> args);

}  // namespace travoxa::cli
