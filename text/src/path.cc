/*
 * Converts between std::filesystem::path and UTF-8 std::string by copying the bytes of the path's
 * u8string, and quotes the text for messages.
 */
#include "text/path.h"

namespace text {

std::string PathText(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

std::filesystem::path PathFromText(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string QuotedPathText(const std::filesystem::path& path) {
  std::string out(1, '"');
  out += PathText(path);
  out += '"';
  return out;
}

}  // namespace text
