// Number texts with "," as the decimal separator: the 15-significant-digit
// general format and the strict text-to-number rule.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace travoxa {

// An error that ends a conversion: a text that is not a number, or an
// arithmetic fault of the coordinate projection. what() is the message the
// user sees, e.g. "'abc' is not a valid floating point value".
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// General format, 15 significant digits, "," as separator: 52.3 -> "52,3",
// 52 -> "52", 0 -> "0", 1e20 -> "1E20", 1.5e-7 -> "1,5E-7".
std::string FloatToStr(double value);
// The first `n` bytes of FloatToStr(value), made without the general
// formatting for the plain decimals of 1 to 15 integer digits.
std::string FloatToStrHead(double value, std::size_t n);

// Strict reading: optional blanks (20h), optional sign, digits, optionally ","
// and digits, optionally an exponent (E/e, optional sign, digits), optional
// blanks; at least one digit or the ",". Throws ConversionError
// "'<text>' is not a valid floating point value" otherwise, and when the value
// is beyond the range of a double.
double StrToFloat(std::string_view text);

}  // namespace travoxa
