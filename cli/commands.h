// The command line's subcommands. Each one is a row of the table in
// commands.cc; adding a subcommand is adding a row and its function.
#pragma once

#include <span>
#include <string_view>

#include "appcore/messages.h"
#include "terminal.h"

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

int RunConvert(std::span<const std::string_view> args);
int RunList(std::span<const std::string_view> args);
int RunCheck(std::span<const std::string_view> args);

}  // namespace travoxa::cli
