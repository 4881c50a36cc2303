/*
 * Tests the coordinate conversion that turns latitude and longitude texts into a spherical
 * Mercator northing and easting, degree-minute texts and hemisphere letters, plus PadCoordinate,
 * which normalises a text before conversion. Failures arrive as ConversionError with fixed message
 * texts. The last test rebuilds the projection in long double with StrToFloat and FloatToStr and
 * compares printed integer parts over millions of random and near-integer inputs.
 */
#include "convert/coordinates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "convert/number_text.h"

namespace travoxa {
namespace {

// A text without a point gets ".00000" appended, even an empty one or a lone minus sign; a text
// with a point, or in exponent form like "1e5", is left as it is.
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

// The degree-minute text puts the minutes after the decimal comma, rounded to six places: 52.5 is
// 52 degrees 30 minutes, printed "52,3"; 52.51234 gives 30.7404 minutes, "52,307404". The easting
// is lon times 6371000 times pi/180, so 13.25 gives about 1473332.6, printed as its integer part.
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

// At -90 the tangent is zero and its logarithm reports division by zero; beyond 90 either way the
// tangent turns negative, an invalid operation; a huge longitude overflows the easting.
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

// The northing as computed throughout in extended precision: the printed
// integer part every conversion gave before double precision took over.
std::string ExtendedNorthing(std::string lat_text) {
  // StrToFloat reads a decimal comma, the same conversion the error messages show.
  for (char& c : lat_text)
    if (c == '.') c = ',';
  constexpr long double kPi = 3.141592653589793;
  const long double lat = StrToFloat(lat_text);
  // The angle is lat/2 in radians plus pi/4, rounded to double before sin and cos.
  const auto a = static_cast<double>(lat / 360 * kPi + kPi / 4);
  const long double tangent =
      std::sin(static_cast<long double>(a)) / std::cos(static_cast<long double>(a));
  // Earth radius 6371000 metres, written as 637100.0 times 10.
  std::string s = FloatToStr(static_cast<double>(std::log(tangent) * 637100.0L * 10));
  // A result printed in exponent form counts as "0", like the whole-number cases of the worked
  // examples.
  if (s.find('E') != std::string::npos) return "0";
  // The integer part is cut at the decimal comma without rounding, so 1473332.6 gives "1473332".
  return s.substr(0, s.find(','));
}

// The easting's printed integer part, through the full number format.
std::string ExtendedEasting(std::string lon_text) {
  for (char& c : lon_text)
    if (c == '.') c = ',';
  constexpr long double kPi = 3.141592653589793;
  const long double lon = StrToFloat(lon_text);
  std::string s = FloatToStr(static_cast<double>(lon * 637100.0L * kPi / 180 * 10));
  if (s.find('E') != std::string::npos) return "0";
  return s.substr(0, s.find(','));
}

// Gives a fixed-point decimal text with a point, the form a file's coordinate takes before
// padding.
std::string Fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

TEST(Coordinates, ProjectionPrintsAsInExtendedPrecision) {
  std::mt19937_64 random(20241213);
  std::uniform_real_distribution<double> latitude(-89.99999, 89.99999);
  std::uniform_int_distribution<int> decimals(0, 12);
  int compared = 0;
  // Returns false on the first mismatch so each loop stops after one reported failure instead of
  // flooding the log.
  const auto expect_same = [&](std::string lat) {
    PadCoordinate(lat);                                // as every extraction does
    // Values that print as 90 with zero decimals are skipped here; the later loops make up the
    // count checked below.
    if (std::fabs(std::stod(lat)) >= 90) return true;  // refused before it is converted
    ++compared;
    const std::string expected = ExtendedNorthing(lat);
    const std::string actual = ConvertCoordinates(lat, "13.25").y;
    if (actual != expected)
      ADD_FAILURE() << "latitude " << lat << ": " << actual << " != " << expected;
    return actual == expected;
  };
  for (int i = 0; i < 1'000'000; ++i)
    if (!expect_same(Fixed(latitude(random), decimals(random)))) break;
  // Latitudes whose northing lies within a hair of an integer, where the
  // last places decide the integer part.
  std::uniform_int_distribution<int> northing(-20'000'000, 20'000'000);
  std::uniform_real_distribution<double> hair(-1e-7, 1e-7);
  for (int i = 0; i < 20'000; ++i) {
    const double y = northing(random) + hair(random);
    // Inverse projection: the latitude whose northing is y, so the northing lands within 1e-7 of
    // an integer and the last digits decide the printed integer part.
    const double lat =
        (std::atan(std::exp(y / 6371000.0)) - std::atan(1.0)) * 360 / 3.141592653589793;
    // Also drops NaN, which fails both comparisons.
    if (!(lat > -90 && lat < 90)) continue;
    // Seventeen decimals keep the near-integer latitude precise in text.
    if (!expect_same(Fixed(lat, 17))) break;
  }
  for (const char* lat :
       {"0", "0.0000000001", "-0.0000000001", "0.00001", "-0.00001", "89.99999999"})
    expect_same(lat);
  EXPECT_GT(compared, 1'000'000);

  std::uniform_real_distribution<double> longitude(-180, 180);
  for (int i = 0; i < 1'000'000; ++i) {
    std::string lon = Fixed(longitude(random), decimals(random));
    PadCoordinate(lon);
    const std::string expected = ExtendedEasting(lon);
    const std::string actual = ConvertCoordinates("52.5", lon).x;
    if (actual != expected) {
      ADD_FAILURE() << "longitude " << lon << ": " << actual << " != " << expected;
      break;
    }
  }
  // Tiny values around zero and the range ends, padded the same way as the random ones.
  for (const char* lon : {"0.0000000001", "-0.0000000001", "0.00001", "-0.00001", "180", "-180"}) {
    std::string padded = lon;
    PadCoordinate(padded);
    EXPECT_EQ(ConvertCoordinates("52.5", padded).x, ExtendedEasting(padded)) << lon;
  }
}

}  // namespace
}  // namespace travoxa
