// Rows (Jet 4 and, for reading, Jet 3): the null mask, the fixed area, the
// variable-offset table, every column type, and text in UCS-2 with Jet's
// Unicode compression.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/database.h"
#include "page_store.h"
#include "table_def.h"

namespace jet {

// The values of a stored row, one per entry of def.columns (same order).
// Long values are read through `store`. Throws DamagedFile when the row's
// structure does not fit its bytes.
std::vector<Value> DecodeRow(PageStore& store, const TableDef& def, std::span<const uint8_t> row);

// The bytes of a new row (Jet 4). values holds one entry per def.columns,
// each NULL or of the kind the column type takes (bool; int64_t for Byte,
// Integer, Long; Decimal text for Currency and Decimal; double for Single
// and Double; DateTime; std::string (UTF-8) for Text and Memo; Bytes for Binary and
// OLE; Guid). Memo/OLE values are stored through `store` as needed.
// REQUIRES: values were checked against the columns (value_convert.h).
std::vector<uint8_t> EncodeRow(PageStore& store, const TableDef& def,
                               const std::vector<Value>& values);

// The room EncodeRow works in, kept by whoever encodes many rows so that a
// row allocates nothing.
struct RowEncoder {
  std::vector<uint8_t> row;  // the last row's bytes
  std::vector<std::pair<const ColumnDef*, const Value*>> slots;
  std::vector<uint8_t> mask;
  std::vector<uint16_t> offsets;
};
// The same bytes, left in encoder.row.
void EncodeRow(PageStore& store, const TableDef& def, const std::vector<Value>& values,
               RowEncoder& encoder);

// UTF-8 text as stored in a Jet 4 Text/Memo column (UCS-2, the compressed
// form when allowed and shorter) and back to UTF-8. Jet 3 text is bytes of
// the code page (Windows-1252).
std::vector<uint8_t> EncodeText(std::string_view text, bool compression_allowed);
// The same bytes appended to out.
void AppendEncodedText(std::vector<uint8_t>& out, std::string_view text, bool compression_allowed);
std::string DecodeText(std::span<const uint8_t> bytes, bool jet4);

// Exact decimal texts: "-12.3400" from a scaled integer and back.
std::string ScaledToText(bool negative, const uint8_t magnitude_be[16], int scale);
// Parses "[-]digits[.digits]" into a 128-bit magnitude scaled by 10^scale,
// rounding half away from zero. Returns false on overflow of `precision`
// digits (precision 0: 128 bits) or bad text.
bool TextToScaled(std::string_view text, int scale, int precision, bool* negative,
                  uint8_t magnitude_be[16]);

}  // namespace jet
