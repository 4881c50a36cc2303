/*
 * Converts SQL literals (null, text, number, boolean) into the Value that a column of a given Jet
 * type holds. ConvertLiteral dispatches on the column type. Numbers pass through NormaliseNumber,
 * which rewrites any accepted form as plain decimal text. ConvertNumberText then makes that text
 * an integer with half-to-even rounding, a scaled decimal or a double. Dates become days since
 * 30.12.1899 through ParseDateText, and GUIDs are put into storage order by ParseGuid.
 * ConvertLiteralInto handles text into text columns directly and reuses the output's string.
 */
#include "value_convert.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "errors.h"
#include "format.h"
#include "row_codec.h"
#include "text/case.h"
#include "text/utf16.h"

namespace jet {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Days from 30.12.1899 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468 + 25569;  // 1970-01-01 = 25569
}

bool ValidDate(int y, int m, int d) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Only years 100 to 9999 are accepted; 29 February needs a Gregorian leap year, so 2000 has one
  // and 1900 does not.
  if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  int max = kDays[m - 1] + (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
  return d <= max;
}

// Reads up to `max` digits; returns -1 when there are none.
int Digits(std::string_view s, size_t& i, int max) {
  int v = 0, n = 0;
  while (i < s.size() && n < max && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i++] - '0');
    ++n;
  }
  return n ? v : -1;
}

Value ToInteger(const std::string& norm, int64_t lo, int64_t hi) {
  // Round half to even, as Jet does when it stores a fraction in an integer.
  size_t dot = norm.find('.');
  std::string whole = norm.substr(0, dot);
  bool negative = !whole.empty() && whole[0] == '-';
  if (negative) whole.erase(0, 1);
  // Eighteen digits stay below the int64 maximum, so stoll cannot overflow.
  if (whole.size() > 18) throw errors::NumericOverflow();
  int64_t v = whole.empty() ? 0 : std::stoll(whole);
  if (dot != std::string::npos) {
    std::string frac = norm.substr(dot + 1);
    int first = frac.empty() ? 0 : frac[0] - '0';
    bool rest = frac.size() > 1 && frac.find_first_not_of('0', 1) != std::string::npos;
    if (first > 5 || (first == 5 && (rest || (v % 2) == 1))) ++v;
  }
  if (negative) v = -v;
  if (v < lo || v > hi) throw errors::NumericOverflow();
  return v;
}

// A plain integer ("123", "-45": the common case), read without the general
// number form; nothing for any other text.
std::optional<int64_t> PlainInteger(std::string_view s) {
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  // At most 18 digits, so v cannot overflow; "", "-" and anything with a point, plus sign or space
  // fall through to the general path.
  if (s.empty() || s.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (const char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    v = v * 10 + (ch - '0');
  }
  return negative ? -v : v;
}

// The values of the integer column types.
struct IntegerRange {
  int64_t lo, hi;
};
std::optional<IntegerRange> IntegerRangeOf(uint8_t type) {
  switch (type) {
    case format::kByte:
      return IntegerRange{0, 255};
    case format::kInteger:
      return IntegerRange{-32768, 32767};
    case format::kLong:
      return IntegerRange{INT32_MIN, INT32_MAX};
    default:
      return std::nullopt;
  }
}

Value ConvertNumberText(const std::string& text, const ColumnDef& c) {
  const std::optional<IntegerRange> range = IntegerRangeOf(c.type);
  if (range) {
    // range is set exactly for the three integer types, so the range-> uses below are valid.
    if (const std::optional<int64_t> v = PlainInteger(text)) {
      if (*v < range->lo || *v > range->hi) throw errors::NumericOverflow();
      return *v;
    }
  }
  std::string norm;
  if (!NormaliseNumber(text, &norm)) throw errors::TypeMismatch();
  switch (c.type) {
    case format::kByte:
    case format::kInteger:
    case format::kLong:
      return ToInteger(norm, range->lo, range->hi);
    case format::kCurrency:
    case format::kDecimal: {
      bool negative;
      uint8_t be[16];
      int scale = c.type == format::kCurrency ? 4 : c.scale;
      int precision = c.type == format::kCurrency ? 19 : c.precision;
      // TextToScaled fills be with a 16-byte big-endian magnitude; Currency is checked as 19
      // digits with 4 places.
      if (!TextToScaled(norm, scale, precision, &negative, be)) throw errors::NumericOverflow();
      if (c.type == format::kCurrency) {
        bool big = false;
        // A non-zero high byte, or a magnitude above 2^63 - 1 (2^63 when negative), cannot be
        // stored.
        for (int i = 0; i < 8; ++i) big |= be[i] != 0;
        uint64_t mag = 0;
        for (int i = 8; i < 16; ++i) mag = (mag << 8) | be[i];
        // Currency is a signed 64-bit count of ten-thousandths.
        if (big || mag > (negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull)) {
          throw errors::NumericOverflow();
        }
      }
      return Decimal{ScaledToText(negative, be, scale)};
    }
    case format::kSingle:
    case format::kDouble:
    case format::kDateTime: {
      double d = 0;
      auto r = std::from_chars(norm.data(), norm.data() + norm.size(), d);
      if (r.ec != std::errc() || !std::isfinite(d)) throw errors::NumericOverflow();
      // 3.402823466e38 is the largest finite float.
      if (c.type == format::kSingle && std::fabs(d) > 3.402823466e38)
        throw errors::NumericOverflow();
      if (c.type == format::kDateTime) return DateTime{d};
      return d;
    }
    default:
      throw errors::TypeMismatch();
  }
}

Bytes TextBytes(const std::string& text) {
  std::vector<uint8_t> b = EncodeText(text, false);
  return Bytes(b.begin(), b.end());
}

bool ParseGuid(std::string_view s, Guid* g) {
  s = Trim(s);
  // Braces are optional; without them the text needs 36 characters, with hyphens at 8, 13, 18 and
  // 23 and hex pairs elsewhere.
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() != 36) return false;
  uint8_t raw[16];
  int n = 0;
  for (size_t i = 0; i < s.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i++] != '-') return false;
      continue;
    }
    auto hex = [](char ch) -> int {
      if (ch >= '0' && ch <= '9') return ch - '0';
      if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
      if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
      return -1;
    };
    int hi = hex(s[i]), lo = hex(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    raw[n++] = static_cast<uint8_t>(hi * 16 + lo);
    i += 2;
  }
  // Storage order: the first three groups little-endian.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) g->bytes[i] = raw[order[i]];
  return true;
}

}  // namespace

bool NormaliseNumber(std::string_view text, std::string* out) {
  std::string_view s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Any '.' makes '.' the separator, otherwise ',' is: "1,5" reads as 1.5, but "1,5.0" stops at
  // the comma and is rejected.
  char sep = s.find('.') != std::string_view::npos ? '.' : ',';
  std::string digits;
  long point = -1;
  size_t i = 0;
  for (; i < s.size(); ++i) {
    char ch = s[i];
    if (ch >= '0' && ch <= '9') {
      digits.push_back(ch);
    } else if (ch == sep && point < 0) {
      point = static_cast<long>(digits.size());
    } else {
      break;
    }
  }
  if (digits.empty()) return false;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    size_t start = i;
    // Reading stops once the exponent reaches 10000, leaving digits unread so the text is
    // rejected; the ±400 bound also limits the zero padding.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && exponent < 10000) {
      exponent = exponent * 10 + (s[i++] - '0');
    }
    if (i == start) return false;
    if (eneg) exponent = -exponent;
  }
  if (i != s.size() || exponent > 400 || exponent < -400) return false;
  if (point < 0) point = static_cast<long>(digits.size());
  // Example: "-1,50e2" has digits 150 and point 1 + 2 = 3, so "-150"; "-0.0" gives "0" because a
  // zero drops its sign.
  point += exponent;
  while (point > static_cast<long>(digits.size())) digits.push_back('0');
  while (point < 1) {
    digits.insert(digits.begin(), '0');
    ++point;
  }
  std::string whole = digits.substr(0, static_cast<size_t>(point));
  std::string frac = digits.substr(static_cast<size_t>(point));
  size_t nz = whole.find_first_not_of('0');
  whole = nz == std::string::npos ? "0" : whole.substr(nz);
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  *out = (negative && (whole != "0" || !frac.empty()) ? "-" : "") + whole +
         (frac.empty() ? "" : "." + frac);
  return true;
}

bool ParseDateText(std::string_view text, double* days) {
  std::string_view s = Trim(text);
  size_t i = 0;
  int y = -1, m = -1, d = -1;
  int a = Digits(s, i, 4);
  if (a < 0) return false;
  // yyyy-mm-dd applies only when exactly four digits precede '-'; '.' means day.month.year and '/'
  // means month/day/year.
  if (i < s.size() && s[i] == '-' && i == 4) {  // yyyy-mm-dd
    ++i;
    y = a;
    m = Digits(s, i, 2);
    if (i >= s.size() || s[i++] != '-') return false;
    d = Digits(s, i, 2);
  } else if (i < s.size() && (s[i] == '.' || s[i] == '/')) {
    char sep = s[i++];
    int b = Digits(s, i, 2);
    if (i >= s.size() || s[i++] != sep) return false;
    size_t ystart = i;
    y = Digits(s, i, 4);
    // Short years pivot at 30: "5/3/24" is 3 May 2024. A missing part stays -1 and fails
    // ValidDate.
    if (y >= 0 && i - ystart <= 2) y += y < 30 ? 2000 : 1900;
    if (sep == '.') {
      d = a;
      m = b;
    } else {
      m = a;
      d = b;
    }
  } else {
    return false;
  }
  if (!ValidDate(y, m, d)) return false;
  double result =
      static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)));
  if (i < s.size()) {
    if (s[i] != ' ' && s[i] != 'T') return false;
    while (i < s.size() && (s[i] == ' ' || s[i] == 'T')) ++i;
    int hh = Digits(s, i, 2);
    if (hh < 0 || i >= s.size() || s[i++] != ':') return false;
    int mm = Digits(s, i, 2);
    int ss = 0;
    if (i < s.size() && s[i] == ':') {
      ++i;
      ss = Digits(s, i, 2);
    }
    if (i != s.size() || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59) return false;
    double t = (hh * 3600 + mm * 60 + ss) / 86400.0;
    // Before the epoch the time moves the value away from zero, so 6:00 on day -1 is -1.25.
    result = result >= 0 ? result + t : result - t;
  }
  *days = result;
  return true;
}

Value ConvertLiteral(Literal literal, const ColumnDef& c) {
  using K = Literal::Kind;
  if (literal.kind == K::kNull) return std::monostate{};
  const std::string& t = literal.text;
  switch (c.type) {
    case format::kText:
    case format::kMemo: {
      std::string s;
      if (literal.kind == K::kBoolean) {
        // Booleans become -1 and 0, and numbers are normalised ("1e3" becomes "1000"); other text
        // is kept as it came.
        s = literal.boolean ? "-1" : "0";
      } else if (literal.kind != K::kNumber || !NormaliseNumber(t, &s)) {
        s = std::move(literal.text);  // the text as it came
      }
      // The column's size counts UTF-16 units, as Jet stores text.
      if (c.type == format::kText && s.size() > c.length / 2u &&
          text::Utf8ToUtf16(s).size() > c.length / 2u) {
        throw errors::FieldTooSmall();
      }
      return s;
    }
    case format::kBoolean: {
      if (literal.kind == K::kBoolean) return literal.boolean;
      if (literal.kind == K::kText) {
        std::string_view v = Trim(t);
        // Words match after trimming and ignoring ASCII case; anything else must be a number, and
        // any non-zero number is true.
        if (text::EqualIgnoringAsciiCase(v, "YES") || text::EqualIgnoringAsciiCase(v, "TRUE") ||
            text::EqualIgnoringAsciiCase(v, "ON"))
          return true;
        if (text::EqualIgnoringAsciiCase(v, "NO") || text::EqualIgnoringAsciiCase(v, "FALSE") ||
            text::EqualIgnoringAsciiCase(v, "OFF"))
          return false;
      }
      std::string norm;
      if (!NormaliseNumber(t, &norm)) throw errors::TypeMismatch();
      return norm != "0";
    }
    case format::kDateTime: {
      double days;
      if (literal.kind == K::kText && ParseDateText(t, &days)) return DateTime{days};
      // True becomes -1 days; other non-date text is read as a number of days.
      if (literal.kind == K::kBoolean) return DateTime{literal.boolean ? -1.0 : 0.0};
      return ConvertNumberText(t, c);
    }
    case format::kGuid: {
      Guid g;
      if (literal.kind == K::kText && ParseGuid(t, &g)) return g;
      throw errors::TypeMismatch();
    }
    case format::kBinary:
    case format::kOle: {
      Bytes b = TextBytes(literal.kind == K::kText ? t : std::string(t));
      if (c.type == format::kBinary && b.size() > c.length) throw errors::FieldTooSmall();
      return b;
    }
    default:
      // Booleans reach numeric columns as -1 or 0, so a Byte column rejects true as overflow.
      if (literal.kind == K::kBoolean) return ConvertNumberText(literal.boolean ? "-1" : "0", c);
      return ConvertNumberText(t, c);
  }
}

void ConvertLiteralInto(Literal::Kind kind, std::string_view text, const ColumnDef& c, Value& out) {
  if (kind == Literal::Kind::kText && (c.type == format::kText || c.type == format::kMemo)) {
    // As ConvertLiteral: the text as it came, its UTF-16 units within the size.
    if (c.type == format::kText && text.size() > c.length / 2u &&
        text::Utf8ToUtf16(text).size() > c.length / 2u) {
      throw errors::FieldTooSmall();
    }
    // A string already held in out keeps its storage and is reassigned.
    if (auto* s = std::get_if<std::string>(&out)) {
      s->assign(text);
    } else {
      out.emplace<std::string>(text);
    }
    return;
  }
  out = ConvertLiteral(Literal{kind, std::string(text), false}, c);
}

}  // namespace jet
