// How the command line shows an error of the engine.
#pragma once

#include <string>

#include "jet/database.h"

namespace travoxa::cli {

// An engine error as this run shows it: worded from its reason where the
// engine refused a file beside the database (a journal), with the engine's
// text after it; the engine's text alone otherwise.
std::string EngineErrorText(const jet::JetError& error);

}  // namespace travoxa::cli
