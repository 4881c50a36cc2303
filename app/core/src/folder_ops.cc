#include "appcore/folder_ops.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace appcore {

namespace fs = std::filesystem;

std::string PathText(const fs::path& p) {
  const std::u8string text = p.u8string();
  return std::string(text.begin(), text.end());
}

Status ReadWholeFile(const fs::path& file, std::string* bytes) {
  const auto fail = [&file](int error) {
    return Status::CannotOpen("Cannot open file \"" + PathText(file) + "\". " +
                              std::strerror(error));
  };
  if (FolderExists(file)) return fail(EISDIR);
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(errno);
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return fail(errno);
  return Status::Ok();
}

bool FolderExists(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace appcore
