// travoxa-cli: the conversion engine on the command line.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "platform/system.h"

namespace {

using appcore::Text;
using travoxa::cli::Say;

// The text is written with fwrite, not treated as a format, so percent signs in translated text
// pass through.
void PrintText(std::FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

void PrintUsage(std::FILE* out) {
  PrintText(out, Say(Text::kUsageHead));
  for (const auto& command : travoxa::cli::Commands()) {
    const std::string summary = Say(command.summary);
    // The name is padded to ten columns; %.*s takes the view's size because a string_view need not
    // end in a NUL.
    std::fprintf(out, "  %-10.*s %s\n", static_cast<int>(command.name.size()), command.name.data(),
                 summary.c_str());
  }
  PrintText(out, Say(Text::kUsageTail));
}

// A linear search for an exact name match; it returns null when no row matches.
const travoxa::cli::Command* Find(std::string_view name) {
  for (const auto& command : travoxa::cli::Commands())
    if (command.name == name) return &command;
  return nullptr;
}

int UnknownCommand(std::string_view name) {
  PrintText(stderr, Say(Text::kUnknownCommand, {name}) + "\n\n");
  PrintUsage(stderr);
  return travoxa::cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareStandardStreams();
  const std::vector<std::string> arguments = platform::Utf8Arguments(argc, argv);
  // Skips the program name; the guard keeps begin() + 1 from passing end() when no arguments came.
  std::vector<std::string_view> args(arguments.begin() + (arguments.empty() ? 0 : 1),
                                     arguments.end());
  if (args.empty()) {
    PrintUsage(stderr);
    return travoxa::cli::kExitUsage;
  }
  // Asked-for help goes to stdout with exit 0, unlike a bare call, which prints to stderr with
  // exit 2.
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    if (args[0] == "help" && args.size() > 1) {
      // "help COMMAND": the same text as "COMMAND --help".
      if (const travoxa::cli::Command* command = Find(args[1])) {
        PrintText(stdout, Say(command->usage));
        return travoxa::cli::kExitOk;
      }
      return UnknownCommand(args[1]);
    }
    PrintUsage(stdout);
    return travoxa::cli::kExitOk;
  }
  if (args[0] == "--version") {
    std::printf("travoxa-cli %s\n", TRAVOXA_VERSION);
    return travoxa::cli::kExitOk;
  }
  const travoxa::cli::Command* command = Find(args[0]);
  if (command == nullptr) return UnknownCommand(args[0]);
  const std::span<const std::string_view> rest(args.data() + 1, args.size() - 1);
  // Scanned before the subcommand runs, so every subcommand answers --help or -h the same way; it
  // stops at "--" so an operand spelled "--help" reaches the subcommand.
  for (std::string_view a : rest) {
    if (a == "--") break;  // what follows are operands, never options
    if (a == "--help" || a == "-h") {
      PrintText(stdout, Say(command->usage));
      return travoxa::cli::kExitOk;
    }
  }
  // The subcommand sees only the arguments after its own name.
  return command->run(rest);
}
