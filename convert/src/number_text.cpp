/*
 * Converts doubles to and from text that uses a comma as decimal separator. FloatToStr rounds to
 * 15 significant digits and prints plain notation for decimal exponents -5 through 14, "d,dddE-x"
 * form otherwise, and NAN or INF for those values. StrToFloat accepts surrounding spaces, a sign,
 * a comma fraction and an exponent, rewrites them into the dot form std::from_chars reads, and
 * throws ConversionError for anything else.
 */
#include "convert/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace travoxa {

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  char buf[64];
  // Precision 14 gives 15 significant digits in a fixed layout once the sign is gone: digits at 0
  // and 2 to 15, 'e' at 16, and the exponent's sign from 17 on.
  const auto done = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  // buf: [-]d.dddddddddddddde[+-]x...
  std::string_view s(buf, static_cast<std::size_t>(done.ptr - buf));
  const bool negative = s.front() == '-';
  if (negative) s.remove_prefix(1);
  std::string digits;
  digits += s[0];
  digits.append(s.substr(2, 14));
  int exponent = 0;
  std::string_view e = s.substr(17);
  const bool negative_exponent = e.front() == '-';
  e.remove_prefix(1);
  std::from_chars(e.data(), e.data() + e.size(), exponent);
  if (negative_exponent) exponent = -exponent;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // Worked cases: 1234.5 gives digits "12345" and exponent 3, so whole is 4 and the text is
  // "1234,5"; 0.00012 gives "0,00012"; 1e15 gives "1E15".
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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void NotANumber(std::string_view text) {
  throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

}  // namespace

double StrToFloat(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  std::string c;  // the same number in the C library's notation
  if (i < n && (text[i] == '+' || text[i] == '-')) c += text[i++];
  bool any = false;
  std::string whole, fraction;
  while (i < n && IsDigit(text[i])) whole += text[i++];
  any = !whole.empty();
  if (i < n && text[i] == ',') {
    any = true;
    ++i;
    while (i < n && IsDigit(text[i])) fraction += text[i++];
  }
  if (!any) NotANumber(text);
  // Both sides get at least one digit, so ",5" reads as "0.5" and "3," as "3.0".
  c += whole.empty() ? "0" : whole;
  c += '.';
  c += fraction.empty() ? "0" : fraction;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    c += 'e';
    if (i < n && (text[i] == '+' || text[i] == '-')) c += text[i++];
    const std::size_t first = i;
    while (i < n && IsDigit(text[i])) c += text[i++];
    if (i == first) NotANumber(text);
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) NotANumber(text);
  double value = 0;
  // A leading '+' is stepped over here, because from_chars does not accept one.
  const auto [ptr, error] = std::from_chars(c.data() + (c[0] == '+'), c.data() + c.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is not a number.
    if (c.find("e-") != std::string::npos) return c[0] == '-' ? -0.0 : 0.0;
    NotANumber(text);
  }
  if (error != std::errc() || ptr != c.data() + c.size() || std::isinf(value)) NotANumber(text);
  return value;
}

}  // namespace travoxa
