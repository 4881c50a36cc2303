// The command line's subcommands. Each one is a row of the table in
// commands.cc; adding a subcommand is adding a row and its function.
#pragma once

#include <span>
#include <string_view>

namespace travoxa::cli {

// Exit codes of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;       // the work ended with an error
inline constexpr int kExitUsage = 2;        // wrong usage
inline constexpr int kExitRowsRefused = 3;  // finished, but some rows were not written

struct Command {
  std::string_view name;
  std::string_view summary;
  std::string_view usage;  // the --help text of the subcommand
  int (*run)(std::span<const std::string_view> args);
};

std::span<const Command> Commands();

int RunConvert(std::span<const std::string_view> args);
extern const std::string_view kConvertUsage;

int RunList(std::span<const std::string_view> args);
extern const std::string_view kListUsage;

int RunCheck(std::span<const std::string_view> args);
extern const std::string_view kCheckUsage;

}  // namespace travoxa::cli
