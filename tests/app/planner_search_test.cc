/*
 * Tests the search for route-planner folders. PlannerSearchStarts lists the drive_c folders of
 * Wine prefixes under a home folder and the mounted partitions under a root. FindPlannerFolders
 * walks down from those starts and collects folders named prog.mov, in any letter case, that hold
 * an address-book folder. The results come back sorted and respect a depth limit, a folder limit
 * and a stop flag. The fixture builds both the home tree and the root tree inside one temporary
 * folder.
 */
#include "appcore/planner_search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "temp_folder.h"

namespace appcore {
namespace {

namespace fs = std::filesystem;

class PlannerSearchTest : public ::testing::Test {
 protected:
  // A route planner's folder with one address book at `relative`.
  fs::path Planner(const fs::path& relative, bool with_book = true) {
    const fs::path folder = temp_.path() / relative;
    // With with_book false, only the planner folder is created, without any ".adr" folder inside
    // it.
    fs::create_directories(with_book ? folder / "Tour.adr" : folder);
    return folder;
  }
  fs::path home() const { return temp_.path() / "home" / "geo"; }
  fs::path root() const { return temp_.path() / "root"; }

  apptest::TempFolder temp_;
};

TEST_F(PlannerSearchTest, StartsInWinePrefixesAndMountedPartitions) {
  for (const char* folder :
       {"home/geo/.wine/drive_c", "home/geo/.wine-planer/drive_c", "home/geo/.winetricks",
        "home/geo/.local/share/wineprefixes/planer/drive_c", "root/media/geo/WINDOWS",
        "root/run/media/geo/C", "root/mnt/c", "home/geo/wine/drive_c"})
    fs::create_directories(temp_.path() / folder);
  const std::vector<fs::path> expected = {
      home() / ".wine" / "drive_c",
      home() / ".wine-planer" / "drive_c",
      home() / ".local/share/wineprefixes/planer/drive_c",
      root() / "media/geo/WINDOWS",
      root() / "run/media/geo/C",
      root() / "mnt/c",
  };
  EXPECT_EQ(PlannerSearchStarts(home(), root()), expected);
  // A home folder and a root that do not exist give no starts at all.
  EXPECT_TRUE(PlannerSearchStarts(temp_.path() / "nobody", temp_.path() / "none").empty());
}

TEST_F(PlannerSearchTest, FindsProgMovFoldersThatHoldAddressBooks) {
  const fs::path wine = Planner("home/geo/.wine/drive_c/Program Files (x86)/Maker/Planer/prog.mov");
  const fs::path upper = Planner("root/mnt/c/Programme/Planer/PROG.MOV");
  Planner("home/geo/.wine/drive_c/Leer/prog.mov", false);  // no book: not offered
  Planner("root/mnt/c/Windows/Planer/prog.mov");           // the Windows folder is skipped
  Planner("root/mnt/c/a/b/c/d/e/f/g/prog.mov");            // too deep
  // "Buch.ADR" counts as an address book despite its upper-case extension. The prog.mov nested
  // inside it is not listed.
  fs::create_directories(temp_.path() / "root/mnt/c/x/prog.mov/Buch.ADR/prog.mov/y.adr");
  // This link loops back to the root, yet each folder must be found only once.
  fs::create_directory_symlink(temp_.path() / "root", temp_.path() / "home/geo/.wine/drive_c/z");
  const std::vector<fs::path> found = FindPlannerFolders(PlannerSearchStarts(home(), root()));
  const std::vector<fs::path> expected = {wine, upper, root() / "mnt/c/x/prog.mov"};
  std::vector<fs::path> sorted = expected;
  // The results are compared with the expected folders in sorted order.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(found, sorted);
}

TEST_F(PlannerSearchTest, LimitsAndStopEndTheSearchEarly) {
  Planner("home/geo/.wine/drive_c/a/prog.mov");
  Planner("home/geo/.wine/drive_c/b/c/prog.mov");
  const std::vector<fs::path> starts = PlannerSearchStarts(home(), root());
  // Depth 2 reaches a/prog.mov but not b/c/prog.mov; a two-folder limit ends the search before
  // either is found.
  EXPECT_EQ(FindPlannerFolders(starts, {.max_depth = 2}).size(), 1u);
  EXPECT_EQ(FindPlannerFolders(starts, {.max_depth = 6, .max_folders = 2}).size(), 0u);
  EXPECT_EQ(FindPlannerFolders(starts).size(), 2u);
  const std::atomic<bool> stop{true};
  // A stop flag already set before the call yields no folders.
  EXPECT_TRUE(FindPlannerFolders(starts, {}, &stop).empty());
}

}  // namespace
}  // namespace appcore
