// The rules by which the file list offers source files and names address books.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace appcore {

// The extension of a path: from its last "." to the end; empty when it has none.
// The whole path is searched, as the file list hands over full paths.
std::string_view ItemExtension(std::string_view full_path);

// Whether the file list shows an item: its extension equals `filter_extension`
// (".db" or ".gpx"), comparing the letters A-Z without regard to case, or the
// filter is ".gpx" and the item a ".zip" (pocket queries and Opencaching
// exports come as ZIP files holding GPX files); folders are always allowed.
bool AcceptsListItem(std::string_view full_path, bool is_folder, std::string_view filter_extension);

// The base name of a file name (no folder part): its characters before the first
// "."; empty when the name has no ".".
std::string BaseName(std::string_view file_name);

// Whether `folder` is named "prog.mov" in any letter case: the only folder whose
// address books the route planner reads. A trailing separator is ignored. The
// window asks before writing into any other folder; the command line refuses
// unless told otherwise.
bool IsProgMovFolder(const std::filesystem::path& folder);

}  // namespace appcore
