// Folder operations of the address book: the effects of the shell's copy, rename
// and delete, done with std::filesystem. Each failure names the folder it concerns.
#pragma once

#include <filesystem>
#include <string>

#include "appcore/status.h"
#include "text/path.h"

namespace appcore {

// Copies the folder `source` with all its content into the folder `into`, under
// its own name: into / source.filename(). Files already there are overwritten.
Status CopyFolder(const std::filesystem::path& source, const std::filesystem::path& into);

// Renames the folder `from` to `to` (the same parent or another on the same disk).
Status RenameFolder(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes the folder `folder` with everything in it, permanently and without asking.
// A folder that does not exist is not an error.
Status DeleteFolder(const std::filesystem::path& folder);

// True when `p` names an existing folder (an existing file does not count).
bool FolderExists(const std::filesystem::path& p);

// The path as UTF-8 text, for messages.
using text::PathText;

// Reads the whole file into `*bytes` (with the engine's reader). Fails with
// "Cannot open file "<path>". <the system's reason>".
Status ReadWholeFile(const std::filesystem::path& file, std::string* bytes);

}  // namespace appcore
