// Tests that read the shared fixtures (../shared/fixtures) skip with a
// message when the folder is absent, so that a checkout without it still
// builds and tests the rest. A build configured with
// -DTRAVOXA_REQUIRE_SHARED=ON (scripts/test.sh, CI) fails them instead: a
// missing fixture must not turn into a green run.
#pragma once

#include <gtest/gtest.h>

#ifndef TRAVOXA_REQUIRE_SHARED
#define TRAVOXA_REQUIRE_SHARED 0
#endif

// Ends the test: a skip, or a failure where the fixtures are required.
// `why` is streamed into the message (so it cannot be parenthesized).
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TRAVOXA_SHARED_MISSING(why)                                                 \
  do {                                                                              \
    if (TRAVOXA_REQUIRE_SHARED) {                                                   \
      GTEST_FAIL() << why << " (this build requires them: TRAVOXA_REQUIRE_SHARED)"; \
    } else {                                                                        \
      GTEST_SKIP() << why;                                                          \
    }                                                                               \
  } while (0)
// NOLINTEND(bugprone-macro-parentheses)
