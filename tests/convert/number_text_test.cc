#include "convert/number_text.h"

#include <gtest/gtest.h>

namespace travoxa {
namespace {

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

TEST(NumberText, StrictReading) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"52,5", 52.5}, {",5", 0.5},       {",", 0},  {"  12,25  ", 12.25}, {"-3", -3}, {"+3", 3},
      {"1E3", 1000},  {"1,5e-2", 0.015}, {"7,", 7}, {"-,5", -0.5},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(StrToFloat(c.text), c.expected) << c.text;
  EXPECT_DOUBLE_EQ(StrToFloat("1," + std::string(500, '5')), 1.5555555555555556);
  EXPECT_DOUBLE_EQ(StrToFloat(std::string(300, '0') + "42"), 42);
  EXPECT_EQ(StrToFloat("1E-999"), 0);
}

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

}  // namespace
}  // namespace travoxa
