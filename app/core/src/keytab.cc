#include "appcore/keytab.h"

#include "appcore/folder_ops.h"

namespace appcore {

namespace fs = std::filesystem;

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

Status WriteKeytabNames(const fs::path& ini, std::string_view name) {
  std::string text;
  if (Status s = ReadWholeFile(ini, &text); !s.ok()) return s;

  std::vector<std::string> lines = SplitLines(text);
  for (const std::size_t index : {std::size_t{18}, std::size_t{19}}) {
    if (lines.size() <= index) {
      return Status::OutOfBounds("List index out of bounds (" + std::to_string(index) + ")");
    }
  }
  lines[18] = "VisibleName=" + std::string(name);
  lines[19] = "LongvisibleName=" + std::string(name);

  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  // Written in place: the file is a new book's copy of the template, in the
  // staging folder that a failure discards with everything in it. Not cut to
  // nothing first: where the new text is no shorter, nothing is cut at all
  // (a file cut to nothing is written to the disk at its close, by ext4).
  const auto cannot_write = [&ini](const platform::Error& e) {
    return Status::IoError("Die Datei \"" + PathText(ini) +
                           "\" konnte nicht geschrieben werden: " + e.text())
        .WithReason(ReasonOf(e), {}, e.text());
  };
  platform::File file;
  if (const platform::Error e = platform::File::Open(PathText(ini), platform::kReadWrite, &file))
    return cannot_write(e);
  if (const platform::Error e =
          file.WriteAt(0, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}))
    return cannot_write(e);
  if (bytes.size() < text.size()) {
    if (const platform::Error e = file.Truncate(bytes.size())) return cannot_write(e);
  }
  return Status::Ok();
}

}  // namespace appcore
