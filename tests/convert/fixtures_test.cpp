// The real GPX files and text databases of the shared fixtures.
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/driver.h"
#include "driver_support.h"

namespace travoxa {
namespace {

namespace fs = std::filesystem;

std::string FixturePath(const std::string& name) {
  return std::string(TRAVOXA_FIXTURES_DIR) + "/gpx/" + name;
}

TEST(Fixtures, Placeholder) { (void)FixturePath; }

}  // namespace
}  // namespace travoxa
