// The integrity check of an Access (Jet) file: every page's type and owner,
// the global and every table's usage maps, every row readable with its long
// values, the stored row counts, every index against the rows (each entry
// points to a row with that key, each row is in every index), index key
// order and prefix compression, and the free-space fields of data and index
// pages. It reads the file only: no journal is made, nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jet {

// One thing the check found wrong.
struct Problem {
  uint32_t page = 0;  // the page it is about; 0 when it is about no one page
  std::string table;  // the table it is about, or ""
  std::string text;   // what is wrong

  // "table geocaching, page 21: ..." (the parts that apply).
  std::string Describe() const;
};

struct CheckOptions {
  std::string password;  // the database password (UTF-8); empty for none
};

// Checks the file at path; returns nothing when it is intact. A file so
// damaged that it cannot be opened is one problem. Throws JetError when the
// file cannot be read at all (missing, no permission) or the password is
// wrong.
std::vector<Problem> Check(const std::string& path, const CheckOptions& options = {});

// The same for a file's bytes in memory (tests).
std::vector<Problem> CheckBytes(std::vector<uint8_t> bytes, const CheckOptions& options = {});

// "ok" when there are no problems, otherwise one Describe() line per problem.
std::string CheckReport(const std::vector<Problem>& problems);

}  // namespace jet
