#include "convert/coordinates.h"

#include <gtest/gtest.h>

#include "convert/number_text.h"

namespace travoxa {
namespace {

TEST(Coordinates, Padding) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"52", "52.00000"},   {"7", "7.00000"},     {"", ".00000"}, {"-5", "-5.00000"},
      {"100", "100.00000"}, {"-73", "-73.00000"}, {"7.5", "7.5"}, {"52.5", "52.5"},
      {"1e5", "1e5"},       {"-", "-.00000"},
  };
  for (const auto& c : cases) {
    std::string s = c.text;
    PadCoordinate(s);
    EXPECT_EQ(s, c.expected);
  }
}

TEST(Coordinates, WorkedExamples) {
  struct Case {
    const char *lat, *lon, *y, *x, *lat_dm, *lon_dm, *lat_letter, *lon_letter;
  } cases[] = {
      {"52.5", "13.25", "6883330", "1473332", "52,3", "13,15", "N", "E"},
      {"52,5", "13.25", "6883330", "1473332", "52,3", "13,15", "N", "E"},
      {"52.51234", "13.40987", "6885585", "1491109", "52,307404", "13,245922", "N", "E"},
      {"48.1234567", "11.123456789", "6120561", "1236871", "48,074074", "11,074074", "N", "E"},
      {"52.00000", "7.00000", "6792516", "778364", "52", "7", "N", "E"},
      {"8.5", "8.5", "948643", "945156", "8,3", "8,3", "N", "E"},
      // A whole number text gives the whole text; exponent notation gives "0".
      {"52.5", "0.00000", "6883330", "0", "52,3", "0", "N", "E"},
      {"0.00000", "13.25", "0", "1473332", "0", "13,15", "N", "E"},
      // Southern and western positions keep the sign on degrees and minutes.
      {"-33.5", "-70.25", "-3957426", "-7811443", "-33,3", "-70,15", "S", "W"},
      {"-0.5", "-0.5", "-55598", "-55597", "-0,3", "-0,3", "S", "W"},
      {"52.5", "100.00000", "6883330", "11119492", "52,3", "100", "N", "E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lat) + " " + c.lon);
    try {
      const CoordinateTexts t = ConvertCoordinates(c.lat, c.lon);
      EXPECT_EQ(t.y, c.y);
      EXPECT_EQ(t.x, c.x);
      EXPECT_EQ(t.lat_dm, c.lat_dm);
      EXPECT_EQ(t.lon_dm, c.lon_dm);
      EXPECT_EQ(t.lat_letter, c.lat_letter);
      EXPECT_EQ(t.lon_letter, c.lon_letter);
    } catch (const ConversionError& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST(Coordinates, Errors) {
  struct Case {
    const char *lat, *lon, *message;
  } cases[] = {
      {"abc", "13.25", "'abc' is not a valid floating point value"},
      {"52.5", "1.2.3", "'1,2.3' is not a valid floating point value"},
      {".00000", "13.25", "'' is not a valid floating point value"},
      {"52.5", "1e5", "'' is not a valid floating point value"},
      {"-90.0", "13.25", "Floating point division by zero"},
      {"91.0", "13.25", "Invalid floating point operation"},
      {"-91.0", "13.25", "Invalid floating point operation"},
      {"52.5", "1e306", "Floating point overflow"},
  };
  for (const auto& c : cases) {
    try {
      ConvertCoordinates(c.lat, c.lon);
      ADD_FAILURE() << c.lat << " " << c.lon << " converted";
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.lat << " " << c.lon;
    }
  }
}

}  // namespace
}  // namespace travoxa
