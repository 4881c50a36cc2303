/*
 * Looks for route-planner folders named prog.mov on the local file system. PlannerSearchStarts
 * lists existing places to begin: the drive_c folders of Wine prefixes under the home folder, and
 * drives under media, run/media and mnt below the given root. FindPlannerFolders walks each start
 * breadth first, within a depth limit, a folder-count limit and a stop flag that another thread
 * may set. It keeps each prog.mov folder that holds an address book folder. Folders supplies every
 * listing sorted, so the walk and the result do not depend on the order the system lists entries
 * in.
 */
#include "appcore/planner_search.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>

#include "text/case.h"

namespace appcore {

namespace fs = std::filesystem;

namespace {

// The folders directly in `folder` (not through links) whose names pass `keep`, sorted.
template <typename Keep>
std::vector<fs::path> Folders(const fs::path& folder, Keep keep) {
  std::vector<fs::path> found;
  std::error_code ec;
  // A folder that cannot be listed, or an error partway through, ends the listing quietly with
  // what was read so far; an entry whose type cannot be read counts as no folder.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_error;
    if (!it->is_directory(type_error) || it->is_symlink(type_error)) continue;
    if (keep(it->path().filename().string())) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool Any(const std::string&) { return true; }

bool HoldsAddressBook(const fs::path& folder) {
  return !Folders(folder, [](const std::string& name) {
            // Example: a folder "Home.ADR" counts, while one named just ".adr" does not, because
            // the name must be longer than the suffix.
            return name.size() > 4 && text::EqualIgnoringAsciiCase(
                                          std::string_view(name).substr(name.size() - 4), ".adr");
          }).empty();
}

}  // namespace

std::vector<fs::path> PlannerSearchStarts(const fs::path& home, const fs::path& root) {
  std::vector<fs::path> starts;
  const auto add = [&starts](const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) starts.push_back(folder);
  };
  if (!home.empty()) {
    for (const fs::path& prefix :
         Folders(home, [](const std::string& name) { return name.starts_with(".wine"); }))
      add(prefix / "drive_c");
    for (const fs::path& prefix : Folders(home / ".local" / "share" / "wineprefixes", Any))
      add(prefix / "drive_c");
  }
  for (const fs::path& base : {root / "media", root / "run" / "media"}) {
    for (const fs::path& user : Folders(base, Any))
      for (const fs::path& drive : Folders(user, Any)) add(drive);
  }
  for (const fs::path& drive : Folders(root / "mnt", Any)) add(drive);
  return starts;
}

std::vector<fs::path> FindPlannerFolders(const std::vector<fs::path>& starts,
                                         const PlannerSearchLimits& limits,
                                         const std::atomic<bool>* stop) {
  std::vector<fs::path> found;
  // Starts may overlap, so the same folder can be found twice; sorting and then erasing equal
  // neighbours leaves each folder once.
  const auto sorted = [&found] {
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  };
  std::size_t looked_at = 0;
  // Breadth first within each start: a planner near the top is found before a
  // deep tree uses up the limit.
  for (const fs::path& start : starts) {
    std::vector<fs::path> level{start};
    // Depth 0 is the start itself, so a max_depth of 2 looks at the start, its folders and their
    // folders.
    for (int depth = 0; depth <= limits.max_depth && !level.empty(); ++depth) {
      std::vector<fs::path> next;
      for (const fs::path& folder : level) {
        // The folder count is shared by all starts; reaching it, or the stop flag, returns what
        // was found so far, sorted.
        if ((stop != nullptr && stop->load(std::memory_order_relaxed)) ||
            looked_at >= limits.max_folders)
          return sorted();
        ++looked_at;
        const std::string name = folder.filename().string();
        if (text::EqualIgnoringAsciiCase(name, "prog.mov")) {
          if (HoldsAddressBook(folder)) found.push_back(folder);
          continue;  // the books inside hold no planner
        }
        if (depth == 1 && text::EqualIgnoringAsciiCase(name, "windows")) continue;
        std::vector<fs::path> inner = Folders(folder, Any);
        next.insert(next.end(), inner.begin(), inner.end());
      }
      level = std::move(next);
    }
  }
  return sorted();
}

}  // namespace appcore
