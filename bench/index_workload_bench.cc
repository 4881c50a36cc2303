// The long run of the index code's randomized differential test
// (tests/jet/index_workload.h): for each seed, ROWS inserts of random keys
// into text, number and compound indexes, ascending and descending, the
// integrity check every CHECK_EVERY rows, and at the end every row found
// through every index. Prints one line per seed and the total; exits 1 when
// any seed found a fault.
//   index_workload_bench [ROWS [SEEDS [CHECK_EVERY [WORK_DIR]]]]
// (defaults: 50000 rows, seeds 1-5, a check every 5,000 rows, a temporary folder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "index_workload.h"

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int seeds = argc > 2 ? std::atoi(argv[2]) : 5;
  const int check_every = argc > 3 ? std::atoi(argv[3]) : 5000;
  const std::filesystem::path dir =
      argc > 4 ? std::filesystem::path(argv[4])
               : std::filesystem::temp_directory_path() / "index_workload_bench";
  if (rows <= 0 || seeds <= 0 || check_every <= 0) {
    std::fprintf(stderr, "usage: index_workload_bench [ROWS [SEEDS [CHECK_EVERY [WORK_DIR]]]]\n");
    return 2;
  }
  std::filesystem::create_directories(dir);
  int faults = 0;
  long stored = 0, refused = 0, checks = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int seed = 1; seed <= seeds; ++seed) {
    const std::filesystem::path path = dir / ("seed" + std::to_string(seed) + ".mdb");
    std::filesystem::remove(path);
    const auto begin = std::chrono::steady_clock::now();
    const jet::test::IndexWorkloadResult r = jet::test::RunIndexWorkload(
        path.string(),
        {.seed = static_cast<uint32_t>(seed), .rows = rows, .check_every = check_every});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("seed %d: %d rows stored, %d duplicates refused, %d checks, %.1f s: %s\n", seed,
                r.stored, r.refused, r.checks, seconds,
                r.failure.empty() ? "ok" : r.failure.c_str());
    std::fflush(stdout);
    faults += r.failure.empty() ? 0 : 1;
    stored += r.stored;
    refused += r.refused;
    checks += r.checks;
    if (r.failure.empty()) std::filesystem::remove(path);  // a faulty file stays for a look
  }
  const double total =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "%d seeds x %d inserts: %ld rows stored, %ld refused as duplicates, %ld checks, "
      "%d seeds with a fault, %.0f s\n",
      seeds, rows, stored, refused, checks, faults, total);
  return faults == 0 ? 0 : 1;
}
