// Long values (Memo, OLE): the 12-byte field header in the row, with the
// value inline, in one LVAL row, or in a chain of LVAL rows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "page_store.h"
#include "table_def.h"

namespace jet {

// The value whose field (header plus any inline bytes) is `field`. Throws
// DamagedFile when lengths or row pointers do not fit.
std::vector<uint8_t> ReadLongValue(PageStore& store, std::span<const uint8_t> field);

// Stores a value of `column` and returns the field bytes for the row: small
// values inline, larger ones in LVAL rows on pages recorded in the column's
// usage maps.
std::vector<uint8_t> WriteLongValue(PageStore& store, const TableDef& def, const ColumnDef& column,
                                    std::span<const uint8_t> value);

// Values up to this many bytes are stored inside the row.
inline constexpr size_t kMaxInlineLongValue = 64;

}  // namespace jet
