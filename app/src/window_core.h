// The core that the program's window draws (the converter core: the engine and
// the two database components EDB1 and EDB2), made in one place for the program,
// its tests, the screenshot tool and the window benchmark.
#pragma once

#include <filesystem>
#include <memory>

#include "appcore/main_window_core.h"

namespace edb {
class TEDB;
}  // namespace edb

struct WindowCore {
  std::unique_ptr<appcore::MainWindowCore> core;
  edb::TEDB* EDB1 = nullptr;  // owned by the core
  edb::TEDB* EDB2 = nullptr;
};

// `template_root`: the folder holding the templates "travoxa.adr" and "travoxa1.adr".
WindowCore NewWindowCore(const std::filesystem::path& template_root);

// Where the running program finds its templates: beside it when installed, in the
// build's templates folder when run from the build.
std::filesystem::path ProgramTemplateRoot();
