// The end of every test that writes an Access file: our integrity check
// (jet/check.h) must find nothing wrong with it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "jet/check.h"
#include "jet/database.h"

namespace travoxa::test {

// Adds a test failure naming every problem the check finds in the file.
inline void ExpectIntact(const std::string& path, const std::string& password = "") {
  try {
    const std::vector<jet::Problem> problems = jet::Check(path, {password});
    EXPECT_EQ(jet::CheckReport(problems), "ok") << "integrity check of " << path;
  } catch (const jet::JetError& e) {
    ADD_FAILURE() << "integrity check of " << path << ": " << e.description();
  }
}

}  // namespace travoxa::test
