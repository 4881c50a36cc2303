#include "appcore/keytab.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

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

  fs::path temp = ini;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      const int error = errno;
      return Status::IoError("Die Datei \"" + PathText(temp) +
                             "\" konnte nicht angelegt werden: " + std::strerror(error))
          .WithReason(ReasonOfErrno(error), {}, std::strerror(error));
    }
    for (const std::string& line : lines) {
      out << line << "\r\n";
    }
    out.flush();
    if (!out) {
      const int error = errno;
      out.close();
      std::error_code ignored;
      fs::remove(temp, ignored);
      return Status::IoError("Die Datei \"" + PathText(ini) +
                             "\" konnte nicht geschrieben werden: " + std::strerror(error))
          .WithReason(ReasonOfErrno(error), {}, std::strerror(error));
    }
  }
  std::error_code ec;
  fs::rename(temp, ini, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return Status::IoError("Die Datei \"" + PathText(ini) +
                           "\" konnte nicht ersetzt werden: " + ec.message())
        .WithReason(ReasonOfErrno(ec.value()), {}, ec.message());
  }
  return Status::Ok();
}

}  // namespace appcore
