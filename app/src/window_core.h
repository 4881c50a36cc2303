// The core that the program's window draws, made in one place for the program,
// its tests and the screenshot tool, with the core's two database components.
#pragma once

#include <filesystem>
#include <memory>

#include "appcore/main_window_core.h"

namespace edb {
class TEDB;
}  // namespace edb

// Whether NewWindowCore's core writes the rows into the address book's databases:
// the converter core with the engine and the two database components, when the
// core library has it.
#if __has_include("appcore/converter_core.h")
#define TRAVOXA_WINDOW_CORE_CONVERTS 1
#else
#define TRAVOXA_WINDOW_CORE_CONVERTS 0
#endif
inline constexpr bool kWindowCoreConverts = TRAVOXA_WINDOW_CORE_CONVERTS != 0;

struct WindowCore {
  std::unique_ptr<appcore::MainWindowCore> core;
  edb::TEDB* EDB1 = nullptr;  // owned by the core; null when it has none
  edb::TEDB* EDB2 = nullptr;
};

// `template_root`: the folder holding the templates "travoxa.adr" and "travoxa1.adr".
WindowCore NewWindowCore(const std::filesystem::path& template_root);

// Where the running program finds its templates: beside it when installed, in the
// build's templates folder when run from the build.
std::filesystem::path ProgramTemplateRoot();
