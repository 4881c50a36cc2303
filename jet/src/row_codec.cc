/*
 * Converts between stored row bytes and per-column Values. DecodeRow reads the column count, the
 * null mask at the row's end and, when the table has variable columns, the offset table just
 * before the mask, in the Jet 4 or Jet 3 layout. It then decodes each column from the fixed area
 * or its variable slice, reading Memo and OLE values through long-value pages. EncodeRow builds
 * only the Jet 4 form, appending count, fixed area, variable data, offset table and mask, and can
 * reuse a RowEncoder's buffers. Text passes through the UCS-2 coder with Jet's compression, and
 * Currency and Decimal pass through exact decimal text using 16-byte big-endian arithmetic.
 */
#include "row_codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "errors.h"
#include "le.h"
#include "long_value.h"
#include "text/utf16.h"
#include "text/windows1252.h"

namespace jet {
namespace {

// Positions of the variable values of one row: offsets[i] .. offsets[i + 1].
struct VarTable {
  std::vector<uint32_t> offsets;  // n + 1 entries (the last is end of data)
};

// Jet 4 layout: the 16-bit count n sits just before the mask, and offset i lies at at - 2(i+1),
// running backwards. For example, in a 40-byte row with a 1-byte mask, n is at byte 37, offset 0
// at 35 and offset 1 at 33.
VarTable ReadVarTableJet4(std::span<const uint8_t> row, size_t mask_size) {
  VarTable t;
  if (row.size() < mask_size + 2) ThrowDamaged("row too short for its variable table");
  size_t at = row.size() - mask_size - 2;
  uint16_t n = le::Get16(&row[at]);
  if (at < 2 * (static_cast<size_t>(n) + 1)) ThrowDamaged("row variable table does not fit");
  for (uint16_t i = 0; i <= n; ++i)
    t.offsets.push_back(le::Get16(&row[at - 2 * (static_cast<size_t>(i) + 1)]));
  return t;
}

// Jet 3 layout: the count and the offsets are one byte each. Offsets past 256 are rebuilt by
// counting jump entries, which are stored between the count and the offsets. Each jump entry equal
// to i adds 256 to offset i and to every later offset.
VarTable ReadVarTableJet3(std::span<const uint8_t> row, size_t mask_size) {
  VarTable t;
  if (row.size() < mask_size + 2) ThrowDamaged("row too short for its variable table");
  const long row_end = static_cast<long>(row.size()) - 1;
  const long mask = static_cast<long>(mask_size);
  uint8_t n = row[static_cast<size_t>(row_end - mask)];
  long jumps = row_end / 256;
  long col_ptr = row_end - mask - jumps - 1;
  if (col_ptr - n < 0) ThrowDamaged("row variable table does not fit");
  // The estimate of jumps taken from the row length is lowered by one when the start of the offset
  // table falls below the last 256 boundary.
  if ((col_ptr - n) / 256 < jumps) --jumps;
  long used = 0;
  for (long i = 0; i <= n; ++i) {
    while (used < jumps && i == row[static_cast<size_t>(row_end - mask - used - 1)]) ++used;
    t.offsets.push_back(row[static_cast<size_t>(col_ptr - i)] + static_cast<uint32_t>(used) * 256);
  }
  return t;
}

// Currency is a signed 64-bit count of ten-thousandths. Its magnitude fills the low 8 bytes of the
// big-endian buffer so that it prints with 4 decimals: -12345 gives "-1.2345". Negating through
// uint64_t also handles the most negative value.
std::string CurrencyText(int64_t scaled) {
  bool negative = scaled < 0;
  uint64_t mag = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  uint8_t be[16] = {};
  for (int i = 0; i < 8; ++i) be[15 - i] = static_cast<uint8_t>(mag >> (8 * i));
  return ScaledToText(negative, be, 4);
}

// p must hold FixedSize(c) bytes; both callers check this before calling.
Value DecodeFixed(const ColumnDef& c, const uint8_t* p, bool jet4) {
  switch (c.type) {
    case format::kText:  // a fixed-length Text column: the whole width, padding included
      return DecodeText(std::span<const uint8_t>(p, c.length), jet4);
    case format::kByte:
      return static_cast<int64_t>(p[0]);
    case format::kInteger:
      return static_cast<int64_t>(le::GetI16(p));
    case format::kLong:
      return static_cast<int64_t>(le::GetI32(p));
    case format::kCurrency:
      return Decimal{CurrencyText(le::GetI64(p))};
    case format::kSingle:
      return static_cast<double>(le::GetFloat(p));
    case format::kDouble:
      return le::GetDouble(p);
    case format::kDateTime:
      return DateTime{le::GetDouble(p)};
    case format::kGuid: {
      Guid g;
      std::memcpy(g.bytes, p, 16);
      return g;
    }
    // Decimal is stored as a sign byte (top bit set for negative) followed by four little-endian
    // 32-bit words. Word 0 becomes the most significant bytes of the magnitude.
    case format::kDecimal: {
      uint8_t be[16];
      for (size_t w = 0; w < 4; ++w) {
        uint32_t word = le::Get32(p + 1 + 4 * w);
        for (int b = 0; b < 4; ++b) be[4 * w + b] = static_cast<uint8_t>(word >> (24 - 8 * b));
      }
      return Decimal{ScaledToText((p[0] & 0x80) != 0, be, c.scale)};
    }
    default:
      return Bytes(p, p + c.length);
  }
}

// Stored width per type; Text, Binary and any other type use the column's declared length.
size_t FixedSize(const ColumnDef& c) {
  switch (c.type) {
    case format::kByte:
      return 1;
    case format::kInteger:
      return 2;
    case format::kLong:
    case format::kSingle:
      return 4;
    case format::kCurrency:
    case format::kDouble:
    case format::kDateTime:
      return 8;
    case format::kGuid:
      return 16;
    case format::kDecimal:
      return 17;
    default:
      return c.length;
  }
}

}  // namespace

// Jet 3 text is Windows-1252 bytes. Jet 4 text is UTF-16LE, or the compressed form that starts
// with FF FE.
std::string DecodeText(std::span<const uint8_t> bytes, bool jet4) {
  if (!jet4) {
    return text::Windows1252ToUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    // Compressed: one byte per character (U+0001-U+00FF); a zero byte
    // switches between that and two bytes per character.
    std::u16string units;
    units.reserve(bytes.size());
    bool compressed = true;
    for (size_t i = 2; i < bytes.size();) {
      if (bytes[i] == 0) {
        compressed = !compressed;
        ++i;
      } else if (compressed) {
        units.push_back(bytes[i]);
        ++i;
      } else {
        // In two-byte mode a lone trailing byte is dropped.
        if (i + 1 >= bytes.size()) break;
        units.push_back(static_cast<char16_t>(le::Get16(&bytes[i])));
        i += 2;
      }
    }
    return text::Utf16ToUtf8(units);
  }
  // Uncompressed UTF-16: an odd trailing byte is cut off before conversion.
  return text::Utf16ToUtf8(text::Utf16FromBytes(bytes.data(), bytes.size() - bytes.size() % 2,
                                                text::ByteOrder::kLittleEndian));
}

namespace {

// Whether every byte is 0x01..0x7F (ASCII without NUL), eight at a time:
// a byte with its top bit set, or a zero byte (which borrows when one is
// subtracted from it and had no top bit), sets a top bit in `bad`.
bool AsciiWithoutNul(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
  uint64_t bad = 0;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    bad |= (((w - kOnes) & ~w) | w) & kTops;
  }
  // Bytes left over after the last whole word are checked one at a time.
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0 || c >= 0x80) return false;
  }
  return bad == 0;
}

}  // namespace

// The compressed form (FF FE, then one byte per character) is used only when compression is
// allowed and the text has 3 to 1024 units, all in U+0001 to U+00FF. Otherwise plain UCS-2 is
// written. For example, "abc" compressed is FF FE 61 62 63, which is 5 bytes instead of 6.
void AppendEncodedText(std::vector<uint8_t>& out, std::string_view text, bool compression_allowed) {
  // Texts of ASCII characters (nearly all) are coded straight from their bytes.
  if (AsciiWithoutNul(text)) {
    if (compression_allowed && text.size() > 2 && text.size() <= 1024) {
      const size_t at = out.size();
      out.resize(at + 2 + text.size());
      out[at] = 0xFF;
      out[at + 1] = 0xFE;
      std::memcpy(out.data() + at + 2, text.data(), text.size());
    } else {
      const size_t at = out.size();
      // resize zero-fills, so only the low byte of each ASCII unit needs writing.
      out.resize(at + 2 * text.size());
      for (size_t i = 0; i < text.size(); ++i) out[at + 2 * i] = static_cast<uint8_t>(text[i]);
    }
    return;
  }
  // The units of a short text go into room on the stack.
  constexpr size_t kRoom = 512;
  std::array<char16_t, kRoom> room;
  std::u16string long_text;
  std::u16string_view wide;
  // A UTF-8 text never has more UTF-16 units than bytes, so a text of at most 512 bytes fits in
  // room.
  if (text.size() <= kRoom) {
    wide = {room.data(), text::Utf8ToUtf16(text, room.data())};
  } else {
    long_text = text::Utf8ToUtf16(text);
    wide = long_text;
  }
  bool compress =
      compression_allowed && wide.size() > 2 && wide.size() <= 1024 &&
      std::all_of(wide.begin(), wide.end(), [](char16_t c) { return c >= 0x01 && c <= 0xFF; });
  const size_t at = out.size();
  if (compress) {
    out.resize(at + 2 + wide.size());
    out[at] = 0xFF;
    out[at + 1] = 0xFE;
    for (size_t i = 0; i < wide.size(); ++i) out[at + 2 + i] = static_cast<uint8_t>(wide[i]);
    return;
  }
  out.resize(at + 2 * wide.size());
  for (size_t i = 0; i < wide.size(); ++i) le::Put16(&out[at + 2 * i], wide[i]);
}

std::vector<uint8_t> EncodeText(std::string_view text, bool compression_allowed) {
  std::vector<uint8_t> out;
  AppendEncodedText(out, text, compression_allowed);
  return out;
}

// Long division of the 16-byte magnitude by 10 collects digits least significant first. The digits
// are padded with zeros to at least scale + 1, so that one integer digit always exists, then
// reversed and split at the point. For example, magnitude 5 at scale 2 gives "0.05". A negative
// zero prints without a sign.
std::string ScaledToText(bool negative, const uint8_t magnitude_be[16], int scale) {
  // Repeated division of the 128-bit magnitude by 10.
  uint8_t m[16];
  std::memcpy(m, magnitude_be, 16);
  std::string digits;
  bool zero;
  do {
    unsigned rem = 0;
    zero = true;
    for (int i = 0; i < 16; ++i) {
      unsigned cur = (rem << 8) | m[i];
      m[i] = static_cast<uint8_t>(cur / 10);
      rem = cur % 10;
      if (m[i]) zero = false;
    }
    digits.push_back(static_cast<char>('0' + rem));
  } while (!zero);
  while (digits.size() < static_cast<size_t>(scale) + 1) digits.push_back('0');
  std::reverse(digits.begin(), digits.end());
  std::string out;
  bool all_zero = digits.find_first_not_of('0') == std::string::npos;
  if (negative && !all_zero) out.push_back('-');
  const size_t point = digits.size() - static_cast<size_t>(scale);
  out.append(digits, 0, point);
  if (scale > 0) {
    out.push_back('.');
    out.append(digits, point);
  }
  return out;
}

// Keeps the integer digits plus at most scale fraction digits, pads missing fraction digits with
// zeros, and remembers the first dropped digit for rounding. It then multiplies and adds into the
// magnitude. For example, "1.235" at scale 2 gives digits "123" and round digit 5, so the
// magnitude is 124.
bool TextToScaled(std::string_view text, int scale, int precision, bool* negative,
                  uint8_t magnitude_be[16]) {
  std::memset(magnitude_be, 0, 16);
  *negative = false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) *negative = text[i++] == '-';
  std::string digits;
  int frac = -1;
  int round_digit = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == '.' && frac < 0) {
      frac = 0;
      continue;
    }
    if (ch < '0' || ch > '9') return false;
    any = true;
    // Digits beyond the scale are not stored; only the first of them decides rounding.
    if (frac >= 0 && frac >= scale) {
      if (frac == scale) round_digit = ch - '0';
      ++frac;
      continue;
    }
    digits.push_back(ch);
    if (frac >= 0) ++frac;
  }
  if (!any) return false;
  for (int f = std::max(frac, 0); f < scale; ++f) digits.push_back('0');
  size_t first = digits.find_first_not_of('0');
  size_t significant = first == std::string::npos ? 0 : digits.size() - first;
  // Significant digits of the scaled integer, not counting leading zeros, are checked against
  // precision before rounding. For example, "123.4" at scale 2 has 5 digits.
  if (precision > 0 && significant > static_cast<size_t>(precision)) return false;
  auto add = [&](unsigned v) {
    for (int b = 15; b >= 0 && v; --b) {
      unsigned cur = magnitude_be[b] + v;
      magnitude_be[b] = static_cast<uint8_t>(cur);
      v = cur >> 8;
    }
    return v == 0;
  };
  for (char ch : digits) {
    unsigned carry = 0;
    for (int b = 15; b >= 0; --b) {
      unsigned cur = magnitude_be[b] * 10u + carry;
      magnitude_be[b] = static_cast<uint8_t>(cur);
      carry = cur >> 8;
    }
    // Each digit multiplies the magnitude by 10 and adds the digit. A carry out of byte 0, or a
    // failed add, means the value needs more than 128 bits.
    if (carry || !add(static_cast<unsigned>(ch - '0'))) return false;
  }
  if (round_digit >= 5 && !add(1)) return false;
  return true;
}

std::vector<Value> DecodeRow(PageStore& store, const TableDef& def, std::span<const uint8_t> row) {
  const format::Layout& layout = store.layout();
  std::vector<Value> values(def.columns.size());
  if (row.size() < static_cast<size_t>(layout.row_count_size)) ThrowDamaged("empty row");
  // The count is the number of columns the row was written with: 2 bytes when the layout says so,
  // otherwise 1.
  uint32_t count = layout.row_count_size == 2 ? le::Get16(row.data()) : row[0];
  // One mask bit per column number, held at the row's end; for example, 10 columns take 2 bytes.
  size_t mask_size = (count + 7) / 8;
  if (row.size() < layout.row_count_size + mask_size)
    ThrowDamaged("row shorter than its null mask");
  const uint8_t* mask = row.data() + row.size() - mask_size;
  VarTable vars;
  // Values must end before the mask begins; both fixed and variable spans are checked against this
  // boundary.
  size_t var_area_end = row.size() - mask_size;
  if (def.var_columns > 0) {
    vars = layout.jet4 ? ReadVarTableJet4(row, mask_size) : ReadVarTableJet3(row, mask_size);
  }
  for (size_t i = 0; i < def.columns.size(); ++i) {
    const ColumnDef& c = def.columns[i];
    if (c.number >= count) continue;  // column added after the row was written
    // For Boolean columns the mask bit is the value itself and no data is stored. For every other
    // type a clear bit means NULL.
    bool bit = (mask[c.number / 8] >> (c.number % 8)) & 1;
    if (c.type == format::kBoolean) {
      values[i] = bit;
      continue;
    }
    if (!bit) continue;
    if (c.fixed()) {
      // The fixed area starts right after the count.
      size_t start = layout.row_count_size + c.fixed_offset;
      size_t size = FixedSize(c);
      if (start + size > var_area_end) {
        ThrowDamaged("fixed column " + c.name + " lies outside its row");
      }
      values[i] = DecodeFixed(c, row.data() + start, layout.jet4);
      continue;
    }
    // A row with no offset entry for this slot leaves the value NULL.
    if (c.var_index + 1u >= vars.offsets.size()) continue;  // row older than the column
    uint32_t start = vars.offsets[c.var_index];
    uint32_t end = vars.offsets[c.var_index + 1];
    if (start > end || end > var_area_end) {
      ThrowDamaged("variable column " + c.name + " lies outside its row");
    }
    auto bytes = row.subspan(start, end - start);
    switch (c.type) {
      case format::kText:
        values[i] = DecodeText(bytes, layout.jet4);
        break;
      case format::kMemo:
        values[i] = DecodeText(ReadLongValue(store, bytes), layout.jet4);
        break;
      case format::kOle:
        values[i] = ReadLongValue(store, bytes);
        break;
      case format::kBinary:
        values[i] = Bytes(bytes.begin(), bytes.end());
        break;
      default:
        // Other types stored in a variable slot are decoded like fixed values, once their length
        // is checked.
        if (bytes.size() < FixedSize(c)) ThrowDamaged("column " + c.name + " value too short");
        values[i] = DecodeFixed(c, bytes.data(), layout.jet4);
    }
  }
  return values;
}

namespace {

// Writes FixedSize(c) bytes at p. v must hold the alternative that matches c.type, otherwise
// std::get throws.
void EncodeFixed(const ColumnDef& c, const Value& v, uint8_t* p) {
  switch (c.type) {
    case format::kText: {
      // Fixed-length text is stored uncompressed and padded with blanks to
      // the column's width, as Access stores it.
      const std::vector<uint8_t> text = EncodeText(std::get<std::string>(v), false);
      const size_t n = std::min<size_t>(text.size(), c.length);
      std::copy_n(text.begin(), n, p);  // an empty text has no data() to copy from
      // Pads with UTF-16 spaces in whole units; with an odd width, the final byte is left
      // untouched.
      for (size_t at = n; at + 1 < c.length; at += 2) le::Put16(p + at, u' ');
      break;
    }
    case format::kByte:
      p[0] = static_cast<uint8_t>(std::get<int64_t>(v));
      break;
    case format::kInteger:
      le::Put16(p, static_cast<uint16_t>(std::get<int64_t>(v)));
      break;
    case format::kLong:
      le::Put32(p, static_cast<uint32_t>(std::get<int64_t>(v)));
      break;
    case format::kCurrency: {
      bool negative;
      uint8_t be[16];
      TextToScaled(std::get<Decimal>(v).text, 4, 19, &negative, be);
      uint64_t mag = 0;
      // The low 8 bytes of the magnitude form the 64-bit count, which is negated for a negative
      // sign: "-1.5" becomes -15000.
      for (int i = 8; i < 16; ++i) mag = (mag << 8) | be[i];
      le::Put64(p, negative ? 0 - mag : mag);
      break;
    }
    case format::kSingle:
      le::PutFloat(p, static_cast<float>(std::get<double>(v)));
      break;
    case format::kDouble:
      le::PutDouble(p, std::get<double>(v));
      break;
    case format::kDateTime:
      le::PutDouble(p, std::get<DateTime>(v).days);
      break;
    case format::kGuid:
      std::memcpy(p, std::get<Guid>(v).bytes, 16);
      break;
    case format::kDecimal: {
      bool negative;
      uint8_t be[16];
      TextToScaled(std::get<Decimal>(v).text, c.scale, c.precision, &negative, be);
      // This is the inverse of the Decimal case in DecodeFixed: a sign byte, then four words, the
      // most significant first, each written little-endian.
      p[0] = negative ? 0x80 : 0x00;
      for (size_t w = 0; w < 4; ++w) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) word = (word << 8) | be[4 * w + b];
        le::Put32(p + 1 + 4 * w, word);
      }
      break;
    }
    default: {
      const Bytes& b = std::get<Bytes>(v);
      // Copies at most the column's length; a shorter value leaves the remaining bytes as they
      // were.
      std::memcpy(p, b.data(), std::min<size_t>(b.size(), c.length));
    }
  }
}

}  // namespace

// Uses a fresh RowEncoder and moves its row buffer out.
std::vector<uint8_t> EncodeRow(PageStore& store, const TableDef& def,
                               const std::vector<Value>& values) {
  RowEncoder encoder;
  EncodeRow(store, def, values, encoder);
  return std::move(encoder.row);
}

// Output order is count, fixed area, variable values in slot order, the end-of-data offset, the
// offsets from last slot to first, the variable count, then the mask. Because readers walk back
// from the mask, writing the offsets in reverse puts offset 0 right before the count.
void EncodeRow(PageStore& store, const TableDef& def, const std::vector<Value>& values,
               RowEncoder& encoder) {
  // max_columns is written as the count, so the mask has a bit for every column number the table
  // uses.
  const uint32_t count = def.max_columns;
  const size_t mask_size = (count + 7) / 8;
  const uint32_t fixed_size = def.FixedAreaSize();
  // The variable columns by slot, with their values (NULL: none).
  auto& slots = encoder.slots;
  slots.assign(def.var_columns, {nullptr, nullptr});
  size_t var_bytes = 0;  // room for the variable part: texts at two bytes a character
  for (const Value& v : values) {
    if (auto* text = std::get_if<std::string>(&v)) var_bytes += 2 + 2 * text->size();
  }
  std::vector<uint8_t>& row = encoder.row;
  row.clear();
  // var_bytes is only a capacity hint, and it is capped at the largest allowed row.
  row.reserve(
      std::min<size_t>(2 + fixed_size + var_bytes + 2 * (size_t{def.var_columns} + 2) + mask_size,
                       store.layout().max_row_size));
  // The fixed area is zero-filled, so a NULL fixed column keeps zeros there while its mask bit
  // stays clear.
  row.resize(2 + fixed_size, 0);
  std::vector<uint8_t>& mask = encoder.mask;
  mask.assign(mask_size, 0);
  le::Put16(row.data(), static_cast<uint16_t>(count));
  for (size_t i = 0; i < def.columns.size(); ++i) {
    const ColumnDef& c = def.columns[i];
    const Value& v = values[i];
    bool null = std::holds_alternative<std::monostate>(v);
    if (c.type == format::kBoolean) {
      if (!null && std::get<bool>(v))
        mask[c.number / 8] |= static_cast<uint8_t>(1 << (c.number % 8));
      continue;
    }
    if (!null) mask[c.number / 8] |= static_cast<uint8_t>(1 << (c.number % 8));
    if (c.fixed()) {
      if (!null) EncodeFixed(c, v, row.data() + 2 + c.fixed_offset);
    } else if (c.var_index < def.var_columns) {
      // Variable columns are recorded by slot so that their data is written in var_index order,
      // whatever the order of def.columns.
      slots[c.var_index] = {&c, &v};
    }
  }
  if (def.var_columns > 0) {
    std::vector<uint16_t>& offsets = encoder.offsets;
    offsets.clear();
    for (const auto& [c, value] : slots) {
      // Every slot records its start, even when NULL or unused; its span then ends where the next
      // one begins, so it is empty.
      offsets.push_back(static_cast<uint16_t>(row.size()));
      if (!c || std::holds_alternative<std::monostate>(*value)) continue;
      const Value& v = *value;
      // Text is appended straight into the row with no temporary buffer; the size limit is checked
      // after each value.
      if (c->type == format::kText) {  // straight into the row
        AppendEncodedText(row, std::get<std::string>(v), c->compressed_unicode());
        if (row.size() > store.layout().max_row_size)
          throw JetError("Record is too large.", kEFail);
        continue;
      }
      std::vector<uint8_t> bytes;
      switch (c->type) {
        case format::kMemo:
          // WriteLongValue stores the Memo or OLE data through store and returns the bytes the row
          // keeps for that value.
          bytes = WriteLongValue(store, def, *c,
                                 EncodeText(std::get<std::string>(v), c->compressed_unicode()));
          break;
        case format::kOle:
          bytes = WriteLongValue(store, def, *c, std::get<Bytes>(v));
          break;
        case format::kBinary:
          bytes = std::get<Bytes>(v);
          break;
        default:
          bytes.resize(FixedSize(*c));
          EncodeFixed(*c, v, bytes.data());
      }
      row.insert(row.end(), bytes.begin(), bytes.end());
      if (row.size() > store.layout().max_row_size) throw JetError("Record is too large.", kEFail);
    }
    // The end-of-data offset closes the last slot's span.
    uint16_t eod = static_cast<uint16_t>(row.size());
    uint8_t two[2];
    le::Put16(two, eod);
    row.insert(row.end(), two, two + 2);
    for (size_t i = offsets.size(); i-- > 0;) {
      le::Put16(two, offsets[i]);
      row.insert(row.end(), two, two + 2);
    }
    le::Put16(two, def.var_columns);
    row.insert(row.end(), two, two + 2);
  }
  row.insert(row.end(), mask.begin(), mask.end());
  if (row.size() > store.layout().max_row_size) throw JetError("Record is too large.", kEFail);
}

}  // namespace jet
