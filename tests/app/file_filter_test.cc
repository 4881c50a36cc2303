/*
 * Tests the path helpers behind file listing: which items a list shows under an extension filter,
 * where an extension and a base name begin and end, and which folder counts as prog.mov. Each test
 * runs a case table through one loop and streams the inputs so a failure names its case.
 */
#include "appcore/file_filter.h"

#include <gtest/gtest.h>

namespace appcore {
namespace {

// Matching ignores ASCII case and compares only the text after the last point, lists the folder
// case regardless of its name, and accepts .zip files under the .gpx filter but not under .db.
TEST(FileFilterTest, ListsOnlyItemsWithTheFilterExtension) {
  struct Case {
    const char* path;
    bool is_folder;
    const char* filter;
    bool listed;
  } cases[] = {
      {"/home/geo/TOUR.GPX", false, ".gpx", true},
      {"/home/geo/tour.gpx", false, ".gpx", true},
      {"/home/geo/Tour.GpX", false, ".gpx", true},
      {"/home/geo/tour.gpx.bak", false, ".gpx", false},
      {"/home/geo/tour", false, ".gpx", false},
      {"/home/geo/a.b.db", false, ".db", true},
      {"/home/geo/a.b.db", false, ".gpx", false},
      {"/home/geo/tour.gpx", false, ".db", false},
      {"/home/geo/tour.gpxx", false, ".gpx", false},
      {"/home/geo/unterordner", true, ".gpx", true},
      // Pocket queries and Opencaching exports come as ZIP files: listed as GPX.
      {"/home/geo/1234567_Harz.zip", false, ".gpx", true},
      {"/home/geo/1234567.ZIP", false, ".gpx", true},
      {"/home/geo/1234567.zip", false, ".db", false},
      {"/home/geo/1234567.zip.part", false, ".gpx", false},
      // Only A-Z fold: the extension ".\xC4" (Windows-1252 "Ä") does not equal ".\xE4".
      {"/home/geo/x.\xC4", false, ".\xE4", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AcceptsListItem(c.path, c.is_folder, c.filter), c.listed)
        << c.path << " under " << c.filter;
  }
}

TEST(FileFilterTest, ExtensionStartsAtTheLastPoint) {
  EXPECT_EQ(ItemExtension("/home/geo/a.b.db"), ".db");
  EXPECT_EQ(ItemExtension("/home/geo/tour.gpx.bak"), ".bak");
  EXPECT_EQ(ItemExtension("tour"), "");
  // A trailing point yields the extension "." alone, while a name with no point yields an empty
  // string.
  EXPECT_EQ(ItemExtension("tour."), ".");
}

TEST(FileFilterTest, BaseNameEndsAtTheFirstPoint) {
  struct Case {
    const char* name;
    const char* base;
  } cases[] = {
      {"Tour.gpx", "Tour"}, {"Tour.Nord.gpx", "Tour"},   {"README", ""},
      {".gpx", ""},         {"GC-Liste.db", "GC-Liste"},
  };
  // The base name stops at the first point, and a name with no point, like one starting with a
  // point, has an empty base.
  for (const Case& c : cases) EXPECT_EQ(BaseName(c.name), c.base) << c.name;
}

TEST(FileFilterTest, OnlyAFolderNamedProgMovIsThePlannersFolder) {
  struct Case {
    const char* folder;
    bool prog_mov;
  } cases[] = {
      {"/mnt/navi/prog.mov", true},
      {"/mnt/navi/PROG.MOV", true},
      {"/mnt/navi/Prog.Mov/", true},
      {"prog.mov", true},
      {"/mnt/navi/prog.mov/..", false},
      {"/mnt/navi", false},
      {"/mnt/navi/prog.mov.alt", false},
      {"/mnt/navi/prog", false},
      {"/", false},
      {"", false},
  };
  // A trailing slash still matches, but ".." after the folder is not resolved, so that path does
  // not count.
  for (const Case& c : cases) EXPECT_EQ(IsProgMovFolder(c.folder), c.prog_mov) << c.folder;
}

}  // namespace
}  // namespace appcore
