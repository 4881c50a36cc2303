#include "key_encoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

#include "../errors.h"
#include "../format.h"
#include "text/utf16.h"

namespace jet::index {
namespace {

// How one character takes part in a General (legacy) text key.
struct SortCode {
  // 'S' simple: inline bytes. 'I' international: inline bytes and an extra
  // code. 'U' unprintable: a code in the unprintable part. 'X' ignored.
  // 'P': a modifier added to the previous extra code. 'Z': inline bytes, an
  // optional extra code and a flag in the flag part.
  char kind;
  uint8_t length;  // inline bytes (U: bytes of the unprintable code)
  uint8_t bytes[4];
  uint8_t extra_length;  // I, Z: extra code bytes; P: 1, the modifier
  uint8_t extra[2];
  uint8_t flag;  // Z: 2 or 3
};

// Neighbouring characters above U+00FF of one class whose inline bytes, read
// as one big-endian number, grow by `step` from one to the next.
struct SortCodeRun {
  char16_t first, last;
  char kind;
  uint8_t length;
  uint32_t bytes;  // inline bytes of `first`
  uint8_t step;
  uint8_t extra_length;
  uint8_t extra[2];
  uint8_t flag;
};

#include "general_legacy_codes.inc"

using format::kBinary, format::kBoolean, format::kByte, format::kCurrency, format::kDateTime,
    format::kDecimal, format::kDouble, format::kGuid, format::kInteger, format::kLong,
    format::kMemo, format::kSingle, format::kText;

constexpr uint8_t kEndText = 0x01;
constexpr uint8_t kEndExtra = 0x00;
constexpr uint8_t kExtraPlaceholder = 0x02;
constexpr uint8_t kUnprintableMidfix = 0x06;

constexpr uint8_t kFlagsStart = 0x80;
constexpr uint8_t kFlagIgnoredAtEnd = 0x03;
constexpr uint8_t kFlagsEnd[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr uint8_t kFlagsBeforeUnprintable = 0xFF;

// The code of a character; surrogates (characters beyond U+FFFF) have none.
SortCode CodeOf(char16_t c) {
  if (c < 256) return kLatin1Codes[c];
  const auto* run = std::lower_bound(std::begin(kExtendedCodeRuns), std::end(kExtendedCodeRuns), c,
                                     [](const SortCodeRun& r, char16_t ch) { return r.last < ch; });
  if (run == std::end(kExtendedCodeRuns) || run->first > c) throw errors::UnsupportedCollation();
  SortCode code{run->kind, run->length, {}, run->extra_length, {run->extra[0], run->extra[1]},
                run->flag};
  const uint32_t bytes = run->bytes + run->step * static_cast<uint32_t>(c - run->first);
  for (uint8_t i = 0; i < run->length; ++i)
    code.bytes[i] = static_cast<uint8_t>(bytes >> (8 * (run->length - 1 - i)));
  return code;
}

[[noreturn]] void ThrowBadValue(uint8_t /*type*/) {
  throw errors::TypeMismatch();  // values are converted to the column's type before
}

void AppendBigEndian(std::vector<uint8_t>& key, uint64_t bits, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) key.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void Invert(std::vector<uint8_t>& key, size_t from) {
  for (size_t i = from; i < key.size(); ++i) key[i] = static_cast<uint8_t>(~key[i]);
}

int64_t AsInteger(const Value& value, uint8_t type) {
  if (const auto* i = std::get_if<int64_t>(&value)) return *i;
  if (const auto* b = std::get_if<bool>(&value)) return *b ? -1 : 0;
  ThrowBadValue(type);
}

double AsDouble(const Value& value, uint8_t type) {
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* t = std::get_if<DateTime>(&value)) return t->days;
  if (const auto* i = std::get_if<int64_t>(&value)) return static_cast<double>(*i);
  ThrowBadValue(type);
}

// An exact decimal text ("-12.3400") as sign and a 16-byte big-endian
// magnitude scaled by 10^scale (extra fraction digits are rounded half up).
struct Scaled {
  bool negative = false;
  uint8_t magnitude[16] = {};
};

void MultiplyAdd(uint8_t (&m)[16], unsigned digit, uint8_t type) {
  unsigned carry = digit;
  for (int i = 15; i >= 0; --i) {
    unsigned v = m[i] * 10u + carry;
    m[i] = static_cast<uint8_t>(v & 0xFF);
    carry = v >> 8;
  }
  if (carry != 0) ThrowBadValue(type);
}

Scaled ParseScaled(std::string_view text, int scale, uint8_t type) {
  Scaled out;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) out.negative = text[i++] == '-';
  bool any_digit = false, point = false, round_up = false;
  int fraction = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') ThrowBadValue(type);
    any_digit = true;
    if (point && fraction >= scale) {
      if (fraction == scale) round_up = c >= '5';
      ++fraction;
      continue;
    }
    if (point) ++fraction;
    MultiplyAdd(out.magnitude, static_cast<unsigned>(c - '0'), type);
  }
  if (!any_digit) ThrowBadValue(type);
  for (; fraction < scale; ++fraction) MultiplyAdd(out.magnitude, 0, type);
  if (round_up) {
    for (int k = 15; k >= 0; --k) {
      if (++out.magnitude[k] != 0) break;
    }
  }
  bool zero = std::all_of(std::begin(out.magnitude), std::end(out.magnitude),
                          [](uint8_t b) { return b == 0; });
  if (zero) out.negative = false;
  return out;
}

Scaled AsScaled(const Value& value, int scale, uint8_t type) {
  if (const auto* d = std::get_if<Decimal>(&value)) return ParseScaled(d->text, scale, type);
  if (const auto* i = std::get_if<int64_t>(&value))
    return ParseScaled(std::to_string(*i), scale, type);
  if (const auto* d = std::get_if<double>(&value)) {
    if (!std::isfinite(*d)) ThrowBadValue(type);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", scale, *d);
    return ParseScaled(buf, scale, type);
  }
  ThrowBadValue(type);
}

int64_t CurrencyUnits(const Value& value) {
  Scaled s = AsScaled(value, 4, kCurrency);
  for (int i = 0; i < 8; ++i) {
    if (s.magnitude[i] != 0) ThrowBadValue(kCurrency);
  }
  uint64_t m = 0;
  for (int i = 8; i < 16; ++i) m = (m << 8) | s.magnitude[i];
  uint64_t limit = s.negative ? (uint64_t{1} << 63) : (uint64_t{1} << 63) - 1;
  if (m > limit) ThrowBadValue(kCurrency);
  return s.negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
}

template <typename T>
int64_t InRange(int64_t v, uint8_t type) {
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) ThrowBadValue(type);
  return v;
}

// Two's complement big-endian with the top bit inverted: orders signed values.
void AppendSigned(std::vector<uint8_t>& key, int64_t v, int bytes, bool ascending) {
  size_t start = key.size();
  AppendBigEndian(key, static_cast<uint64_t>(v), bytes);
  key[start] ^= 0x80;
  if (!ascending) Invert(key, start);
}

// IEEE bits big-endian; non-negative values get the top bit inverted, negative
// ones all bits, so that byte order is numeric order.
void AppendFloating(std::vector<uint8_t>& key, uint64_t bits, int bytes, bool ascending) {
  size_t start = key.size();
  AppendBigEndian(key, bits, bytes);
  bool negative = (key[start] & 0x80) != 0;
  if (!negative) key[start] ^= 0x80;
  if (negative == ascending) Invert(key, start);
}

// Binary data in 8-byte groups, each followed by 9 when more follows, else by
// the number of valid bytes of the (zero-filled) last group.
void AppendBinary(std::vector<uint8_t>& key, std::span<const uint8_t> data, bool ascending) {
  size_t pos = 0;
  while (data.size() - pos > 8) {
    size_t start = key.size();
    key.insert(key.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
               data.begin() + static_cast<std::ptrdiff_t>(pos) + 8);
    if (!ascending) Invert(key, start);
    key.push_back(9);
    pos += 8;
  }
  size_t rest = data.size() - pos;
  if (rest == 0) return;
  size_t start = key.size();
  key.insert(key.end(), data.begin() + static_cast<std::ptrdiff_t>(pos), data.end());
  key.insert(key.end(), 8 - rest, 0);
  key.push_back(static_cast<uint8_t>(rest));
  if (!ascending) Invert(key, start);
}

void AppendDecimal(std::vector<uint8_t>& key, const Scaled& s, bool ascending) {
  size_t start = key.size();
  key.push_back(0);
  key.insert(key.end(), std::begin(s.magnitude), std::end(s.magnitude));
  if (s.negative == ascending) Invert(key, start);
  key[start] = s.negative ? 0x00 : 0xFF;
}

bool IsNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

}  // namespace

void AppendTextKey(std::vector<uint8_t>& key, std::u16string_view text, bool ascending) {
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  if (text.size() > kMaxTextKeyChars) text = text.substr(0, kMaxTextKeyChars);

  const size_t start = key.size();
  // The extra part: one code per character with inline bytes, from the first
  // character that has one on (placeholders for those before it).
  std::vector<uint8_t> extra;
  bool extra_started = false;
  size_t extra_chars = 0;            // inline characters the extra part covers
  size_t modifier_prefix = 0;        // a modifier that came before any extra code
  std::vector<uint8_t> unprintable;  // position + code records
  std::vector<uint8_t> flags;        // one per 'Z' character
  size_t pos = 0;                    // characters that produced inline bytes
  for (char16_t c : text) {
    const SortCode code = CodeOf(c);
    const size_t char_pos = pos;
    if (code.kind == 'U') {
      const size_t q =
          extra_started ? extra.size() + (char_pos - extra_chars) - modifier_prefix : char_pos;
      const unsigned offset = 0x8000u | static_cast<unsigned>(7 + 4 * q);
      unprintable.push_back(static_cast<uint8_t>(offset >> 8));
      unprintable.push_back(static_cast<uint8_t>(offset & 0xFF));
      unprintable.push_back(kUnprintableMidfix);
      unprintable.insert(unprintable.end(), code.bytes, code.bytes + code.length);
      continue;
    }
    if (code.length > 0) {
      key.insert(key.end(), code.bytes, code.bytes + code.length);
      ++pos;
    }
    if (code.extra_length > 0) {
      extra_started = true;
      if (extra_chars < char_pos) {
        extra.insert(extra.end(), char_pos - extra_chars, kExtraPlaceholder);
        extra_chars = char_pos;
      }
      if (code.kind == 'P') {
        if (extra.empty()) {
          extra.push_back(code.extra[0]);
          modifier_prefix = 1;
        } else {
          extra.back() = static_cast<uint8_t>(extra.back() + code.extra[0]);
        }
      } else {
        extra.insert(extra.end(), code.extra, code.extra + code.extra_length);
        ++extra_chars;
      }
    }
    if (code.kind == 'Z') flags.push_back(code.flag);
  }
  key.push_back(kEndText);
  while (!extra.empty() && extra.back() <= kExtraPlaceholder) extra.pop_back();
  key.insert(key.end(), extra.begin(), extra.end());
  if (!flags.empty() || !unprintable.empty()) {
    key.insert(key.end(), {kEndText, kEndText});
    if (!flags.empty()) {
      // Three flags of two bits per byte; flags of 3 at the end are left out.
      while (!flags.empty() && flags.back() == kFlagIgnoredAtEnd) flags.pop_back();
      for (size_t i = 0; i < flags.size(); i += 3) {
        uint8_t byte = kFlagsStart;
        for (size_t k = 0; k < 3 && i + k < flags.size(); ++k)
          byte = static_cast<uint8_t>(byte | flags[i + k] << (2 * (2 - k)));
        key.push_back(byte);
      }
      key.insert(key.end(), std::begin(kFlagsEnd), std::end(kFlagsEnd));
      if (!unprintable.empty()) key.push_back(kFlagsBeforeUnprintable);
    }
    if (!unprintable.empty()) {
      key.push_back(kEndText);
      key.insert(key.end(), unprintable.begin(), unprintable.end());
    }
  }
  if (!ascending) {
    key.push_back(kEndExtra);
    Invert(key, start);
  }
  key.push_back(kEndExtra);
}

void AppendColumnKey(std::vector<uint8_t>& key, const KeyColumn& column, const Value& value) {
  const bool asc = column.ascending;
  const uint8_t type = column.type;
  if (type == kBoolean) {
    bool yes = false;
    if (const auto* b = std::get_if<bool>(&value)) {
      yes = *b;
    } else if (!IsNull(value)) {
      yes = AsInteger(value, type) != 0;
    }
    key.push_back(asc ? kAscendingValue : kDescendingValue);
    key.push_back(yes == asc ? 0x00 : 0xFF);
    return;
  }
  if (IsNull(value)) {
    key.push_back(asc ? kAscendingNull : kDescendingNull);
    return;
  }
  key.push_back(asc ? kAscendingValue : kDescendingValue);
  switch (type) {
    case kByte: {
      int64_t v = AsInteger(value, type);
      if (v < 0 || v > 255) ThrowBadValue(type);
      key.push_back(static_cast<uint8_t>(asc ? v : ~v));
      return;
    }
    case kInteger:
      AppendSigned(key, InRange<int16_t>(AsInteger(value, type), type), 2, asc);
      return;
    case kLong:
      AppendSigned(key, InRange<int32_t>(AsInteger(value, type), type), 4, asc);
      return;
    case kCurrency:
      AppendSigned(key, CurrencyUnits(value), 8, asc);
      return;
    case kSingle:
      AppendFloating(key, std::bit_cast<uint32_t>(static_cast<float>(AsDouble(value, type))), 4,
                     asc);
      return;
    case kDouble:
    case kDateTime:
      AppendFloating(key, std::bit_cast<uint64_t>(AsDouble(value, type)), 8, asc);
      return;
    case kGuid: {
      const auto* g = std::get_if<Guid>(&value);
      if (g == nullptr) ThrowBadValue(type);
      // Storage order keeps the first three groups little-endian; keys use
      // the textual order.
      const uint8_t* b = g->bytes;
      uint8_t text_order[16] = {b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6]};
      std::memcpy(text_order + 8, b + 8, 8);
      AppendBinary(key, text_order, asc);
      return;
    }
    case kBinary: {
      const auto* bytes = std::get_if<Bytes>(&value);
      if (bytes == nullptr) ThrowBadValue(type);
      AppendBinary(key, *bytes, asc);
      return;
    }
    case kDecimal:
      AppendDecimal(key, AsScaled(value, column.scale, type), asc);
      return;
    case kText:
    case kMemo: {
      const auto* utf8 = std::get_if<std::string>(&value);
      if (utf8 == nullptr) ThrowBadValue(type);
      // Keys are short: their units go into room on the stack.
      constexpr size_t kRoom = 256;
      if (utf8->size() <= kRoom) {
        std::array<char16_t, kRoom> units;
        AppendTextKey(key, {units.data(), text::Utf8ToUtf16(*utf8, units.data())}, asc);
      } else {
        AppendTextKey(key, text::Utf8ToUtf16(*utf8), asc);
      }
      return;
    }
    default:
      ThrowDamaged("an index names a column of type " + std::to_string(type) +
                   ", which cannot be part of an index");
  }
}

std::vector<uint8_t> EncodeKey(std::span<const KeyColumn> columns, std::span<const Value> values) {
  std::vector<uint8_t> key;
  for (size_t i = 0; i < columns.size(); ++i) AppendColumnKey(key, columns[i], values[i]);
  return key;
}

}  // namespace jet::index
