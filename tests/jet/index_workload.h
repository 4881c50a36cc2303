// A randomized differential workload for the index code, shared by the test
// suite (index_workload_test.cc) and its long run (bench/index_workload_bench):
// rows of random texts of 0-255 characters drawn from ASCII, Latin-1, Latin
// Extended, Greek, Cyrillic and CJK, of numbers and of compound keys, inserted
// one INSERT at a time into a table with text, number and compound indexes,
// ascending and descending, two of them unique. A model of the rows predicts
// which inserts a unique index refuses; every other insert must be accepted.
// Every `check_every` rows the file gets the integrity check; at the end
// every row reads back as inserted and is found through every index by a
// descent from its root.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jet::test {

struct IndexWorkload {
  uint32_t seed = 1;
  int rows = 2000;  // INSERT statements, refused duplicates included
  int check_every = 100;
};

struct IndexWorkloadResult {
  int stored = 0;   // rows the table holds at the end
  int refused = 0;  // duplicates of a unique index, refused as predicted
  int checks = 0;   // integrity checks run, the last one included
  // What went wrong, the first fault only ("row 517: ..."); empty when
  // everything held.
  std::string failure;
};

// Runs the workload into a new database at path (which must not exist).
IndexWorkloadResult RunIndexWorkload(const std::string& path, const IndexWorkload& workload);

}  // namespace jet::test
