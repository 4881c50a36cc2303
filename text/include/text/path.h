// File-system paths in messages: a path enters a message once, as UTF-8 text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace text {

// The path as UTF-8 text (its bytes as they are on this system).
std::string PathText(const std::filesystem::path& path);

// The path named by UTF-8 text (the inverse of PathText).
std::filesystem::path PathFromText(std::string_view utf8);

// The same in double quotes, as messages name a file: "\"/a/b.gpx\"".
std::string QuotedPathText(const std::filesystem::path& path);

}  // namespace text
