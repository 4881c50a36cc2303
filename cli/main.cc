// travoxa-cli: the conversion engine on the command line.
#include <cstdio>
#include <string_view>
#include <vector>

#include "commands.h"

namespace {

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "Usage: travoxa-cli COMMAND [OPTIONS]\n\nCommands:\n");
  for (const auto& command : travoxa::cli::Commands())
    std::fprintf(out, "  %-10.*s %.*s\n", static_cast<int>(command.name.size()),
                 command.name.data(), static_cast<int>(command.summary.size()),
                 command.summary.data());
  std::fprintf(out,
               "\nRun 'travoxa-cli COMMAND --help' for the options of a command;\n"
               "'--' ends the options of a command (for a file named like an option).\n"
               "'travoxa-cli --version' prints the version.\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintUsage(stderr);
    return travoxa::cli::kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintUsage(stdout);
    return travoxa::cli::kExitOk;
  }
  if (args[0] == "--version") {
    std::printf("travoxa-cli %s\n", TRAVOXA_VERSION);
    return travoxa::cli::kExitOk;
  }
  for (const auto& command : travoxa::cli::Commands()) {
    if (command.name != args[0]) continue;
    const std::span<const std::string_view> rest(args.data() + 1, args.size() - 1);
    for (std::string_view a : rest) {
      if (a == "--") break;  // what follows are operands, never options
      if (a == "--help" || a == "-h") {
        std::fwrite(command.usage.data(), 1, command.usage.size(), stdout);
        return travoxa::cli::kExitOk;
      }
    }
    return command.run(rest);
  }
  std::fprintf(stderr, "travoxa-cli: unknown command '%.*s'\n\n", static_cast<int>(args[0].size()),
               args[0].data());
  PrintUsage(stderr);
  return travoxa::cli::kExitUsage;
}
