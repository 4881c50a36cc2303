/*
 * Decides which entries the file list shows, comparing extensions without ASCII case, and splits
 * file names at their dots.
 */
#include "appcore/file_filter.h"

#include "convert/dialect.h"
#include "text/case.h"

namespace appcore {

std::string_view ItemExtension(std::string_view full_path) {
  // Uses the last dot, so "a.b.gpx" gives ".gpx" with its dot; a name with no dot gives an empty
  // view.
  const std::size_t dot = full_path.rfind('.');
  if (dot == std::string_view::npos) return {};
  return full_path.substr(dot);
}

bool AcceptsListItem(std::string_view full_path, bool is_folder,
                     std::string_view filter_extension) {
  const std::string_view extension = ItemExtension(full_path);
  // Folders always pass, and a .zip passes whenever the filter is the GPX extension.
  return text::EqualIgnoringAsciiCase(extension, filter_extension) ||
         (text::EqualIgnoringAsciiCase(filter_extension,
                                       travoxa::FileExtensionOf(travoxa::SourceType::kGpx)) &&
          text::EqualIgnoringAsciiCase(extension, travoxa::kZipExtension)) ||
         is_folder;
}

std::string BaseName(std::string_view file_name) {
  // Unlike ItemExtension this uses the first dot, so "a.b.gpx" gives "a"; a name with no dot gives
  // an empty string.
  const std::size_t dot = file_name.find('.');
  if (dot == std::string_view::npos) return {};
  return std::string(file_name.substr(0, dot));
}

bool IsProgMovFolder(const std::filesystem::path& folder) {
  std::filesystem::path normal = folder.lexically_normal();
  // A trailing separator leaves an empty file name, so "x/prog.mov/" is judged by its parent
  // "x/prog.mov".
  if (!normal.has_filename()) normal = normal.parent_path();
  const std::u8string name = normal.filename().u8string();
  return text::EqualIgnoringAsciiCase(
      std::string_view(reinterpret_cast<const char*>(name.data()), name.size()), "prog.mov");
}

}  // namespace appcore
