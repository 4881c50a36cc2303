/*
 * Checks conversion between doubles and comma-decimal text: FloatToStr, FloatToStrHead and
 * StrToFloat. Fixed tables pin the format, including exponents, negative zero and error messages.
 * Random sweeps then compare against two oracles: PrintfGeneral, rebuilt from snprintf's 15-digit
 * rounding, and std::from_chars applied to the same digits written with a dot. Seeds are fixed, so
 * every run draws the same values. Each sweep stops at its first mismatch to keep the report
 * short.
 */
#include "convert/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace travoxa {
namespace {

// Fifteen significant digits are kept; 0.1 + 0.2 is 0.30000000000000004 and rounds to "0,3".
// Exponent form starts at 1e15 and below 1e-5: "1E15" and "1E-6". Negative zero prints as "0".
TEST(NumberText, GeneralFormatWith15Digits) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {52.3, "52,3"},
      {52, "52"},
      {1473332.7780404033, "1473332,7780404"},
      {0, "0"},
      {-0.0, "0"},
      {-1.5, "-1,5"},
      {48.07407402, "48,07407402"},
      {999999999999999, "999999999999999"},
      {1e15, "1E15"},
      {0.00001, "0,00001"},
      {0.000001, "1E-6"},
      {1.5e-7, "1,5E-7"},
      {-2.5e20, "-2,5E20"},
      {0.1 + 0.2, "0,3"},
      {123456.7890123456, "123456,789012346"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.expected) << c.value;
}

// Accepted forms include surrounding blanks, a sign, a comma with digits missing on either side,
// and an exponent marker in either case.
TEST(NumberText, StrictReading) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"52,5", 52.5}, {",5", 0.5},       {",", 0},  {"  12,25  ", 12.25}, {"-3", -3}, {"+3", 3},
      {"1E3", 1000},  {"1,5e-2", 0.015}, {"7,", 7}, {"-,5", -0.5},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(StrToFloat(c.text), c.expected) << c.text;
  // Five hundred fraction digits still read as the nearest double.
  EXPECT_DOUBLE_EQ(StrToFloat("1," + std::string(500, '5')), 1.5555555555555556);
  EXPECT_DOUBLE_EQ(StrToFloat(std::string(300, '0') + "42"), 42);
  // Underflow reads as 0, while an overflowing exponent such as "1E999" is rejected below.
  EXPECT_EQ(StrToFloat("1E-999"), 0);
}

// A dot separator, a tab, an inner blank, a bare or empty exponent, and the empty text are all
// refused. The message quotes the text unchanged.
TEST(NumberText, NotANumberNamesTheText) {
  for (const char* text : {"", "abc", "1.5", "1,2,3", "1E", "--1", "\t1", "1 2", "E5", "1E999"}) {
    try {
      StrToFloat(text);
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const ConversionError& e) {
      EXPECT_EQ(std::string(e.what()),
                "'" + std::string(text) + "' is not a valid floating point value");
    }
  }
}

// The general format as printf rounds to 15 digits: the oracle for every value.
std::string PrintfGeneral(double value) {
  // Zero is handled first so that -0.0, which equals 0, prints "0" and not "-0".
  if (value == 0) return "0";
  char buf[64];
  // %.14e yields one digit before the point and 14 after it, which is 15 significant digits
  // rounded by printf.
  std::snprintf(buf, sizeof buf, "%.14e", value);
  std::string s = buf;
  const bool negative = s.front() == '-';
  if (negative) s.erase(0, 1);
  const std::size_t e = s.find('e');
  // The point is dropped: the first digit is joined with everything between the point and 'e'.
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  const int exponent = std::stoi(s.substr(e + 1));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  // Exponents -5 to 14 print without E. For 0,0015, the digits are "15" with exponent -3, giving
  // "0," then two zeros, then "15".
  if (exponent >= -5 && exponent < 15) {
    if (exponent < 0) {
      out.append("0,").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
      return out;
    }
    // `whole` is the digit count before the comma. For 52.3 the digits are "523" with exponent 1,
    // giving "52,3". For 1000 the digits are "1" with exponent 3, so three zeros are padded.
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out.append(digits).append(whole - digits.size(), '0');
      return out;
    }
    out.append(digits, 0, whole).append(",").append(digits, whole);
    return out;
  }
  // Scientific form has a comma after the first digit and an exponent written without "+" or
  // leading zeros, e.g. "-2,5E20".
  out.append(digits, 0, 1);
  if (digits.size() > 1) out.append(",").append(digits, 1);
  out.append("E").append(exponent < 0 ? "-" : "").append(std::to_string(std::abs(exponent)));
  return out;
}

// Degrees and minutes as the coordinates make them, plain values (drawn from
// [-range, range], divided by 10 to the power of the round's number modulo
// `scales`), and doubles of any bits: three values a round.
std::vector<double> SampleValues(std::uint64_t seed, int rounds, double range, int scales) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::uniform_int_distribution<int> whole(-180, 180);
  std::uniform_int_distribution<int> fraction(0, 9'999'999);
  std::uniform_real_distribution<double> plain(-range, range);
  std::vector<double> values;
  for (int i = 0; i < rounds; ++i) {
    const auto any = std::bit_cast<double>(bits(random));
    // The value is degrees plus minutes/100 in long double. Fraction 5,000,000 gives 0.5/100*60 =
    // 0.3, so 52 becomes 52.3.
    const long double minutes = static_cast<long double>(fraction(random)) / 1e7L / 100 * 60;
    values.push_back(static_cast<double>(whole(random) + minutes));
    // With scales 1 the divisor is always 10^0, so no scaling happens.
    values.push_back(plain(random) / std::pow(10.0, i % scales));
    // Random bits can form NaN or infinity; 1.0 replaces them.
    values.push_back(std::isfinite(any) ? any : 1.0);
  }
  return values;
}

TEST(NumberText, GeneralFormatAsPrintfRoundsIt) {
  for (const double value : SampleValues(20241213, 300'000, 1e7, 1)) {
    const std::string expected = PrintfGeneral(value);
    if (FloatToStr(value) != expected) {
      ADD_FAILURE() << value << ": " << FloatToStr(value) << " != " << expected;
      return;
    }
  }
}

// The head of the general format, made the short way, is the general
// format's head: for degree-minute values, plain and any values, values
// halfway between two 15-digit texts and next to powers of ten.
TEST(NumberText, GeneralFormatsHeadAsTheWholeFormat) {
  std::vector<double> values = SampleValues(20241215, 300'000, 1e15, 16);
  // 100 + 1/8192 is 100.0001220703125: 16 significant digits ending in 5, an exact tie when
  // rounding to 15.
  for (int j = 0; j < 8192; ++j) values.push_back(100 + j / 8192.0);  // halfway at 15 digits
  // For each power of ten, the test adds the power itself, the three doubles above it, the double
  // below it with both signs, and p - 0.5. These are the points where the digit count or the
  // switch to E form changes.
  for (double p = 1; p <= 1e16; p *= 10) {
    double near = p;
    for (int k = 0; k < 4; ++k, near = std::nextafter(near, 1e300)) values.push_back(near);
    values.push_back(std::nextafter(p, 0));
    values.push_back(-std::nextafter(p, 0));
    values.push_back(p - 0.5);
  }
  for (const double value : values) {
    // A length of 20 exceeds most outputs, so substr then compares the whole text.
    for (const std::size_t n : {std::size_t{9}, std::size_t{20}}) {
      const std::string expected = FloatToStr(value).substr(0, n);
      if (FloatToStrHead(value, n) != expected) {
        ADD_FAILURE() << value << ": " << FloatToStrHead(value, n) << " != " << expected;
        return;
      }
    }
  }
}

// Both texts are built with the same sign and digits. A comma drawn at n is never inserted, which
// yields a whole number. A comma drawn at 0 yields the ",5" form.
TEST(NumberText, PlainDecimalsReadAsFromChars) {
  std::mt19937_64 random(20241213);
  std::uniform_int_distribution<int> length(1, 18);
  std::uniform_int_distribution<int> digit(0, 9);
  for (int i = 0; i < 300'000; ++i) {
    std::string text = i % 2 ? "-" : "";
    const int n = length(random);
    const int comma = std::uniform_int_distribution<int>(0, n)(random);
    std::string dotted = text;
    for (int k = 0; k < n; ++k) {
      if (k == comma) {
        text += ',';
        dotted += '.';
      }
      const char c = static_cast<char>('0' + digit(random));
      text += c;
      dotted += c;
    }
    double expected = 0;
    std::from_chars(dotted.data(), dotted.data() + dotted.size(), expected);
    const double actual = StrToFloat(text);
    // Bits are compared, so "-,0" must read as negative zero, as from_chars gives.
    if (std::bit_cast<std::uint64_t>(actual) != std::bit_cast<std::uint64_t>(expected)) {
      ADD_FAILURE() << text << ": " << actual << " != " << expected;
      return;
    }
  }
}

}  // namespace
}  // namespace travoxa
