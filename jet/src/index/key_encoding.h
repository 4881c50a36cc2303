// Index key encoding: turns column values into the byte strings Access stores
// in index entries, so that unsigned byte order of the keys is the order of
// the values. Depends on the standard library and jet/database.h (Value).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/database.h"

namespace jet::index {

// Flag bytes that open every column part of a key.
inline constexpr uint8_t kAscendingValue = 0x7F;
inline constexpr uint8_t kAscendingNull = 0x00;
inline constexpr uint8_t kDescendingValue = 0x80;
inline constexpr uint8_t kDescendingNull = 0xFF;

// Text keys hold at most this many characters.
inline constexpr size_t kMaxTextKeyChars = 255;

// How one column takes part in a key.
struct KeyColumn {
  uint8_t type = 0;  // Jet column type code (format::kBoolean ... kDecimal)
  bool ascending = true;
  uint8_t scale = 0;  // Decimal only: digits after the point
};

// Appends the key part of one column: flag byte, then the encoded value.
// Value kinds accepted per column type:
//   Yes/No: bool (NULL counts as No; Yes/No has no NULL form in keys)
//   Byte, Integer, Long: int64_t (range-checked)
//   Currency: Decimal text ("-12.3400"), int64_t (whole units) or double
//   Single, Double: double (also int64_t); Date/Time: DateTime or double
//   GUID: Guid, bytes in storage order (first three groups little-endian)
//   Binary: Bytes; Decimal: Decimal text, scaled by KeyColumn::scale
//   Text, Memo: std::string of UTF-8 text
// Throws JetError when the value does not fit the column type.
void AppendColumnKey(std::vector<uint8_t>& key, const KeyColumn& column, const Value& value);

// The key of several columns: their parts concatenated.
std::vector<uint8_t> EncodeKey(std::span<const KeyColumn> columns, std::span<const Value> values);

// Appends the General (legacy) sort-order code of a text (UTF-16 units, as
// Jet stores text), without the flag byte, for ascending or descending order.
// Trailing blanks are dropped and at most kMaxTextKeyChars units are used.
// Every character of U+0000-U+FFFF has a code; a surrogate (a character beyond
// U+FFFF) has none and throws JetError ("Selected collating sequence not
// supported by the operating system.").
void AppendTextKey(std::vector<uint8_t>& key, std::u16string_view text, bool ascending);

}  // namespace jet::index
