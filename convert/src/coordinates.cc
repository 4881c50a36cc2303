#include "convert/coordinates.h"

#include <cmath>
#include <cstdint>

#include "convert/number_text.h"
#include "convert/text_ops.h"

namespace travoxa {

namespace {

constexpr long double kPi = 3.141592653589793;
constexpr long double kEarth = 637100.0;
constexpr long double kScale = 10;

bool IsWholeNumber(std::string_view s) {
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string CommaText(std::string_view s) {
  std::string out(s);
  const auto p = out.find('.');
  if (p != std::string::npos) out[p] = ',';
  return out;
}

double Checked(long double value) {
  const auto d = static_cast<double>(value);
  if (std::isinf(d)) throw ConversionError("Floating point overflow");
  return d;
}

// Integer part of a projected value: the number text before its ",", the
// whole text when it has none, and "0" for exponent notation.
std::string IntegerText(double value) {
  // Rounding to 15 digits moves a value of at most 9 integer digits by less
  // than 1e-6, so away from an integer its integer part is the truncated value.
  const double magnitude = std::fabs(value);
  const double fraction = magnitude - std::trunc(magnitude);
  if (magnitude >= 1 && magnitude < 1e9 && fraction > 1e-6 && fraction < 1 - 1e-6)
    return std::to_string(static_cast<std::int64_t>(value));
  std::string s = FloatToStr(value);
  if (s.find('E') != std::string::npos) return "0";
  const auto p = s.find(',');
  if (p != std::string::npos) s.resize(p);
  return s;
}

// log(tan(a)) scaled: the projected northing. The printed text is the
// integer part of the value rounded to 15 digits, so double precision (a few
// units in the last place from the extended result) prints the same unless
// the value lies within a hair of an integer or below 1 in magnitude (sign,
// exponent notation); only those take the extended precision, whose sine,
// cosine and logarithm cost many times more.
double Northing(double a) {
  const double tangent = std::sin(a) / std::cos(a);
  // Same sign and zero as the extended quotient: a is one double for both, and
  // sine and cosine are exact in sign and at zero.
  if (tangent == 0) throw ConversionError("Floating point division by zero");
  if (!(tangent > 0)) throw ConversionError("Invalid floating point operation");
  const double y = std::log(tangent) * static_cast<double>(kEarth) * static_cast<double>(kScale);
  const double magnitude = std::fabs(y);
  const double fraction = magnitude - std::trunc(magnitude);
  constexpr double kMargin = 1e-6;
  if (magnitude >= 1 && magnitude < 1e14 && fraction > kMargin && fraction < 1 - kMargin) return y;
  const long double extended =
      std::sin(static_cast<long double>(a)) / std::cos(static_cast<long double>(a));
  return Checked(std::log(extended) * kEarth * kScale);
}

// Degrees plus minutes/100; the sign of the degrees also applies to the minutes.
double DegreeMinutes(const std::string& comma) {
  const std::int64_t p = textops::Pos(",", comma);
  const double fraction = StrToFloat(textops::CopyView(comma, p, 8));
  const double whole = StrToFloat(textops::CopyView(comma, 1, p - 1));
  const long double minutes = static_cast<long double>(fraction) / 100 * 60;
  return static_cast<double>(std::signbit(whole) ? whole - minutes : minutes + whole);
}

}  // namespace

void PadCoordinate(std::string& text) {
  if (text.size() < 3 || IsWholeNumber(text)) text += ".00000";
}

std::string CoordinateProblem(std::optional<std::string_view> text, Axis axis,
                              CoordinateReading* reading) {
  const bool latitude = axis == Axis::kLatitude;
  const auto what = [latitude] { return std::string(latitude ? "Breite" : "L\xE4nge"); };
  if (!text) return what() + " fehlt";
  if (text->find_first_not_of(" \t\r\n") == std::string_view::npos) return what() + " ist leer";
  // At most a short piece of the text goes into the message.
  constexpr std::size_t kShown = 30;
  const auto shown = [&] {
    return text->size() <= kShown ? std::string(*text)
                                  : std::string(text->substr(0, kShown)) + "...";
  };
  std::string padded(*text);
  PadCoordinate(padded);
  const std::string comma = CommaText(padded);
  double value = 0;
  double degree_minutes = 0;
  try {
    value = StrToFloat(comma);
    degree_minutes = DegreeMinutes(comma);  // the whole degrees are read on their own
  } catch (const ConversionError&) {
    return what() + " \"" + shown() + "\" ist keine Zahl";
  }
  if (latitude && !(value > -90 && value < 90))
    return what() + " " + shown() + " liegt nicht zwischen -90 und 90";
  if (!latitude && !(value >= -180 && value <= 180))
    return what() + " " + shown() + " liegt nicht zwischen -180 und 180";
  if (reading != nullptr) *reading = {value, degree_minutes};
  return {};
}

namespace {

CoordinateTexts Texts(double lat, double lon, double x, double y, double lat_dm, double lon_dm) {
  return CoordinateTexts{.x = IntegerText(x),
                         .y = IntegerText(y),
                         .lat_dm = FloatToStrHead(lat_dm, 9),
                         .lon_dm = FloatToStrHead(lon_dm, 9),
                         .lat_letter = lat >= 0 ? "N" : "S",
                         .lon_letter = lon >= 0 ? "E" : "W"};
}

double NorthingOf(long double lat) {
  return Northing(static_cast<double>(lat / 360 * kPi + kPi / 4));
}

double Easting(long double lon) { return Checked(lon * kEarth * kPi / 180 * kScale); }

}  // namespace

CoordinateTexts ConvertCoordinates(std::string_view lat_text, std::string_view lon_text) {
  const std::string lat_comma = CommaText(lat_text);
  const double lat = StrToFloat(lat_comma);
  const double y = NorthingOf(lat);

  const std::string lon_comma = CommaText(lon_text);
  const double lon = StrToFloat(lon_comma);
  const double x = Easting(lon);

  const double lat_dm = DegreeMinutes(lat_comma);
  const double lon_dm = DegreeMinutes(lon_comma);
  return Texts(lat, lon, x, y, lat_dm, lon_dm);
}

CoordinateTexts ConvertCoordinates(const CoordinateReading& lat, const CoordinateReading& lon) {
  const double y = NorthingOf(lat.value);
  const double x = Easting(lon.value);
  return Texts(lat.value, lon.value, x, y, lat.degree_minutes, lon.degree_minutes);
}

}  // namespace travoxa
