#include "convert/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

namespace travoxa {

namespace {

// The significant digits (without trailing zeros) and decimal exponent of a
// value rounded to 15 digits.
struct Rounded {
  char digits[24];
  int count = 0;
  int exponent = 0;
};

// From to_chars' scientific form "[-]d[.ddd]e[+-]x...", sign removed.
void TakeScientific(std::string_view s, Rounded& r) {
  const std::size_t e = s.find('e');
  for (char c : s.substr(0, e))
    if (c != '.') r.digits[r.count++] = c;
  std::string_view x = s.substr(e + 1);
  const bool negative_exponent = x.front() == '-';
  if (x.front() == '-' || x.front() == '+') x.remove_prefix(1);
  std::from_chars(x.data(), x.data() + x.size(), r.exponent);
  if (negative_exponent) r.exponent = -r.exponent;
  while (r.count > 1 && r.digits[r.count - 1] == '0') --r.count;
}

}  // namespace

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  char buf[64];
  Rounded rounded;
  // The shortest text that reads back as the value is cheap to make; when it
  // has at most 15 digits it is the value rounded to 15 digits (the 15-digit
  // grid is several units in the last place apart for a normal value, and
  // the value lies within half a unit of that text). Otherwise round
  // explicitly.
  auto done = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  const std::string_view shortest(buf, static_cast<std::size_t>(done.ptr - buf));
  if (std::isnormal(value) &&
      shortest.find('e') - (shortest.size() > 1 && shortest[1] == '.' ? 1 : 0) <= 15) {
    TakeScientific(shortest, rounded);
  } else {
    done = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
    TakeScientific(std::string_view(buf, static_cast<std::size_t>(done.ptr - buf)), rounded);
  }
  const std::string_view digits(rounded.digits, static_cast<std::size_t>(rounded.count));
  const int exponent = rounded.exponent;

  std::string out = negative ? "-" : "";
  if (exponent >= -5 && exponent < 15) {
    if (exponent >= 0) {
      const auto whole = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
      } else {
        out.append(digits, 0, whole);
        out += ',';
        out.append(digits, whole);
      }
    } else {
      out += "0,";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += ',';
      out.append(digits, 1);
    }
    out += 'E';
    if (exponent < 0) out += '-';
    out += std::to_string(std::abs(exponent));
  }
  return out;
}

namespace {

__extension__ using Wide = unsigned __int128;  // GCC and Clang on 64-bit targets

}  // namespace

std::string FloatToStrHead(double value, std::size_t n) {
  const double magnitude = std::fabs(value);
  const auto whole_text = [&] { return FloatToStr(value).substr(0, n); };
  // Plain notation with an integer part: the value rounded to 15 digits is
  // computed from its exact binary value; anything else, and a value halfway
  // between two 15-digit texts, takes the general way.
  if (!(magnitude >= 1 && magnitude < 1e15)) return whole_text();
  // A normal double: magnitude = mantissa / 2^shift.
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1} << 52;
  const int shift = 1075 - static_cast<int>(bits >> 52);
  if (shift <= 0) return whole_text();
  const auto integer = static_cast<std::uint64_t>(magnitude);
  int digits = 1;
  for (std::uint64_t i = integer; i >= 10; i /= 10) ++digits;
  std::uint64_t scale = 1;
  for (int d = digits; d < 15; ++d) scale *= 10;
  // mantissa < 2^53 and scale <= 10^14 < 2^47: the product fits in 128 bits.
  const Wide scaled = static_cast<Wide>(mantissa) * scale;
  std::uint64_t rounded = static_cast<std::uint64_t>(scaled >> shift);
  const Wide rest = scaled & ((static_cast<Wide>(1) << shift) - 1);
  const Wide half = static_cast<Wide>(1) << (shift - 1);
  if (rest == half) return whole_text();
  if (rest > half) ++rounded;
  if (rounded >= 1'000'000'000'000'000) return whole_text();  // rounded up to one more digit
  char text[16];
  for (int i = 14; i >= 0; --i, rounded /= 10) text[i] = static_cast<char>('0' + rounded % 10);
  int end = 15;
  while (end > digits && text[end - 1] == '0') --end;
  // Built on the stack: the head asked for is mostly short enough for the
  // string's own bytes, so the result needs no allocation.
  char out[17];
  std::size_t size = 0;
  if (std::signbit(value)) out[size++] = '-';
  std::memcpy(out + size, text, static_cast<std::size_t>(digits));
  size += static_cast<std::size_t>(digits);
  if (end > digits) {
    out[size++] = ',';
    std::memcpy(out + size, text + digits, static_cast<std::size_t>(end - digits));
    size += static_cast<std::size_t>(end - digits);
  }
  return std::string(out, std::min(size, n));
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The common case, a plain decimal of at most 15 digits: its digits as an
// integer and a power of ten are both exact doubles, and one correctly
// rounded division of them gives the nearest double to the text, as
// from_chars does. False for any other text.
bool ReadPlainDecimal(std::string_view text, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const std::size_t n = text.size();
  const bool negative = i < n && text[i] == '-';
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::uint64_t mantissa = 0;
  int digits = 0;
  int fraction = 0;
  bool any = false;
  for (; i < n && IsDigit(text[i]); ++i, ++digits) mantissa = mantissa * 10 + (text[i] - '0');
  any = digits > 0;
  if (i < n && text[i] == ',') {
    any = true;
    for (++i; i < n && IsDigit(text[i]); ++i, ++digits, ++fraction)
      mantissa = mantissa * 10 + (text[i] - '0');
  }
  if (i != n || !any || digits > 15) return false;
  value = static_cast<double>(mantissa) / kPowers[fraction];
  if (negative) value = -value;
  return true;
}

[[noreturn]] void NotANumber(std::string_view text) {
  throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

}  // namespace

double StrToFloat(std::string_view text) {
  if (double plain; ReadPlainDecimal(text, plain)) return plain;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  // The same number in the notation of from_chars, built on the stack
  // (on the heap for very long texts).
  char stack[128];
  std::string heap;
  char* c = stack;
  std::size_t len = 0;
  const auto put = [&](char ch) {
    if (c == stack && len == sizeof stack) {
      heap.assign(stack, len);
      heap.resize(text.size() + 8);
      c = heap.data();
    }
    c[len++] = ch;
  };
  const bool negative = i < n && text[i] == '-';
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  if (negative) put('-');
  const std::size_t whole_start = i;
  while (i < n && IsDigit(text[i])) put(text[i++]);
  bool any = i > whole_start;
  if (!any) put('0');
  put('.');
  if (i < n && text[i] == ',') {
    any = true;
    ++i;
    const std::size_t fraction_start = i;
    while (i < n && IsDigit(text[i])) put(text[i++]);
    if (i == fraction_start) put('0');
  } else {
    put('0');
  }
  if (!any) NotANumber(text);
  bool tiny = false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    put('e');
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      tiny = text[i] == '-';
      put(text[i++]);
    }
    const std::size_t first = i;
    while (i < n && IsDigit(text[i])) put(text[i++]);
    if (i == first) NotANumber(text);
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) NotANumber(text);
  double value = 0;
  const auto [ptr, error] = std::from_chars(c, c + len, value);
  if (error == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is not a number.
    if (tiny) return negative ? -0.0 : 0.0;
    NotANumber(text);
  }
  if (error != std::errc() || ptr != c + len || std::isinf(value)) NotANumber(text);
  return value;
}

}  // namespace travoxa
