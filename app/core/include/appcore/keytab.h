// KEYTAB.INI of an address book: its 19th and 20th lines carry the names under
// which the route planner shows the address book.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "appcore/status.h"

namespace appcore {

// Splits a text into lines; a line ends at CR, LF or CR LF. A line end at the very
// end of the text does not start another (empty) line.
std::vector<std::string> SplitLines(std::string_view text);

// Sets line 19 (index 18) of the file `ini` to "VisibleName=" + name and line 20
// (index 19) to "LongvisibleName=" + name, and writes every line back followed by
// CR LF. `name` is Windows-1252 text. The file is written in place: it is a new
// book's copy of the template, in a staging folder that a failure discards.
// Fails with "Cannot open file "<path>". <reason>" when the file cannot be read,
// and with "List index out of bounds (18)" (fewer than 19 lines) or "(19)"
// (exactly 19 lines) without writing anything.
Status WriteKeytabNames(const std::filesystem::path& ini, std::string_view name);

}  // namespace appcore
