// Where the route planner's "prog.mov" folder is likely to be on this
// machine: in a Wine prefix of the user (~/.wine*, ~/.local/share/
// wineprefixes/*) or on a mounted Windows partition (/media/*/*,
// /run/media/*/*, /mnt/*). The window looks there when no planner folder is
// remembered, in the background, and offers what it finds.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <vector>

namespace appcore {

// The folders a search starts from: every `home`/.wine*/drive_c,
// `home`/.local/share/wineprefixes/*/drive_c, `root`/media/*/*,
// `root`/run/media/*/* and `root`/mnt/* that is a folder, in that order.
// `root` is "/" but for tests.
std::vector<std::filesystem::path> PlannerSearchStarts(const std::filesystem::path& home,
                                                       const std::filesystem::path& root = "/");

struct PlannerSearchLimits {
  // Folder levels below a start: drive_c/Program Files (x86)/Maker/Planner/
  // prog.mov is 4.
  int max_depth = 6;
  // Folders looked at in all, so that a large partition ends the search in
  // reasonable time.
  std::size_t max_folders = 200000;
};

// The folders named "prog.mov" (in any case) under `starts` that hold at
// least one "*.adr" folder: the route planner's folder with its address
// books. Symbolic links are not followed (Wine's dosdevices link to "/") and
// the Windows folder of a drive is skipped. Sorted, without repeats. Returns
// early, with what it found so far, once `stop` (when given) becomes true.
std::vector<std::filesystem::path> FindPlannerFolders(
    const std::vector<std::filesystem::path>& starts, const PlannerSearchLimits& limits = {},
    const std::atomic<bool>* stop = nullptr);

}  // namespace appcore
