// The randomized differential test of the index code (index_workload.h): for
// fixed seeds, thousands of rows of random keys in every script the engine
// indexes, into text, number and compound indexes, ascending and
// descending; the integrity check every 100 rows; at the end every row found
// through every index. bench/index_workload_bench runs the same for longer.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "index_workload.h"

namespace jet::test {
namespace {

TEST(IndexWorkload, RandomKeysKeepEveryIndexSound) {
  std::random_device rd;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("index_workload_" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    const std::string path = (dir / ("seed" + std::to_string(seed) + ".mdb")).string();
    IndexWorkloadResult result = RunIndexWorkload(path, {.seed = seed, .rows = 1200});
    EXPECT_EQ(result.failure, "") << "seed " << seed;
    if (result.failure.empty()) {
      EXPECT_EQ(result.stored + result.refused, 1200) << "seed " << seed;
      EXPECT_GT(result.refused, 0) << "seed " << seed << ": no duplicate was tried";
      EXPECT_EQ(result.checks, 13) << "seed " << seed;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace jet::test
