// Cache-type codes: a type text becomes one digit "0" to "9" by the table of
// the source kind ("9" for any text the table does not hold).
#pragma once

#include <string_view>

namespace travoxa {

enum class TypeTable {
  kGDialect,           // G-dialect GPX
  kODialect,           // O-dialect GPX
  kGcTextDatabase,     // text database whose dialect letter is "GC" (quoted entries)
  kOtherTextDatabase,  // any other text database (quoted German entries)
};

// Equality of the whole text with the table's entries, ASCII letters compared
// without regard to case ("Multi-Cache" is "Multi-cache"); nothing trimmed,
// no part of a text matches. The type text itself (column Art) is the file's.
char CacheTypeCode(std::string_view type_text, TypeTable table);

}  // namespace travoxa
