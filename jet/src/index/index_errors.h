// Errors raised by the index code, with Jet's own wording where Jet has one.
#pragma once

#include <cstdint>
#include <string>

#include "jet/database.h"

namespace jet::index {

// E_FAIL: the status Jet reports for its engine errors.
inline constexpr int32_t kJetEngineError = static_cast<int32_t>(0x80004005u);

inline constexpr char kDuplicateKeyMessage[] =
    "The changes you requested to the table were not successful because they would create "
    "duplicate values in the index, primary key, or relationship.  Change the data in the "
    "field or fields that contain duplicate data, remove the index, or redefine the index to "
    "permit duplicate entries and try again.";

inline constexpr char kNullInKeyMessage[] = "Index or primary key cannot contain a Null value.";

// A damaged index page or an index the engine cannot maintain.
[[noreturn]] inline void ThrowIndexError(const std::string& message) {
  throw JetError(message, kJetEngineError);
}

}  // namespace jet::index
