/*
 * Defines Commands() as a one-row table holding only convert, with its summary given as literal
 * text.
 */
#include "commands.h"

#include <array>

namespace travoxa::cli {

std::span<const Command> Commands() {
  static const std::array<Command, 1> kCommands = {{
      {"convert", "convert a GPX file or text database into address-book statements", kConvertUsage,
       &RunConvert},
  }};
  return kCommands;
}

}  // namespace travoxa::cli
