/*
 * Small file-system helpers that turn platform and library failures into reasons and statuses
 * instead of exceptions.
 */
#include "appcore/folder_ops.h"

#include <system_error>

#include "convert/source.h"

namespace appcore {

namespace fs = std::filesystem;

Reason ReasonOf(const platform::Error& error) {
  switch (error.kind()) {
    case platform::Error::Kind::kNoSpace:
      return Reason::kDiskFull;
    case platform::Error::Kind::kDenied:
      return Reason::kNoPermission;
    // Every other kind of error counts as a general file-system failure.
    default:
      return Reason::kFileSystem;
  }
}

Status ReadWholeFile(const fs::path& file, std::string* bytes) {
  try {
    *bytes = travoxa::ReadFileBytes(file);
  } catch (const travoxa::SourceError& e) {  // not readable, or longer than any source
    return Status::CannotOpen(e.what());
  }
  return Status::Ok();
}

bool FolderExists(const fs::path& p) {
  std::error_code ec;
  // The error_code overload does not throw, so a path that cannot be checked counts as missing.
  return fs::is_directory(p, ec);
}

}  // namespace appcore
