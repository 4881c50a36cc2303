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
