// Small file-system helpers of the core; each failure names the file it concerns.
#pragma once

#include <filesystem>
#include <string>

#include "appcore/status.h"
#include "platform/file.h"
#include "text/path.h"

namespace appcore {

// True when `p` names an existing folder (an existing file does not count).
bool FolderExists(const std::filesystem::path& p);

// The path as UTF-8 text, for messages.
using text::PathText;
using text::QuotedPathText;

// Reads the whole file into `*bytes` (with the engine's reader). Fails with
// "Cannot open file "<path>". <the system's reason>".
Status ReadWholeFile(const std::filesystem::path& file, std::string* bytes);

// The reason for a failed file-system call: disk full, no permission, or
// kFileSystem.
Reason ReasonOf(const platform::Error& error);

}  // namespace appcore
