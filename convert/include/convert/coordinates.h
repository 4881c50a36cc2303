// Coordinate conversion: latitude and longitude texts in decimal degrees
// become projected map coordinates (spherical Mercator), degree-minute texts
// and hemisphere letters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace travoxa {

// The padding every extraction applies right after filling a coordinate slot:
// a text of fewer than 3 bytes, or a whole number (optional sign, digits
// only), gets ".00000" appended ("52" -> "52.00000", "-73" -> "-73.00000").
void PadCoordinate(std::string& text);

struct CoordinateTexts {
  std::string x;           // projected easting (from the longitude), integer part
  std::string y;           // projected northing (from the latitude), integer part
  std::string lat_dm;      // latitude as degrees,minutes/100, at most 9 bytes
  std::string lon_dm;      // longitude likewise
  std::string lat_letter;  // "N" for a latitude >= 0, else "S"
  std::string lon_letter;  // "E" for a longitude >= 0, else "W"
};

// Converts the two slot texts ("." or "," as decimal point). Throws
// ConversionError for a text that is not a number (or an empty whole-degree
// part), and for latitudes whose projection is undefined (at or beyond -90,
// beyond 90: "Floating point division by zero", "Invalid floating point
// operation") or values whose projection overflows ("Floating point overflow").
CoordinateTexts ConvertCoordinates(std::string_view lat_text, std::string_view lon_text);

enum class Axis { kLatitude, kLongitude };

// Why a coordinate as the source gives it (before padding) cannot be placed
// on the map, as a Windows-1252 text for the end message ("Breite fehlt",
// "L\xE4nge \"abc\" ist keine Zahl", "Breite 90 liegt nicht zwischen -90 und
// 90"); empty when it can. Nothing (`std::nullopt`) is a coordinate the source
// lacks. A latitude must lie strictly between -90 and 90, a longitude between
// -180 and 180 inclusive; a text that ConvertCoordinates cannot read is not a
// number. When both texts pass, ConvertCoordinates converts them.
// `reading` (may be null) receives, when there is no problem, the numbers
// ConvertCoordinates reads from the padded text, so that they are read once.
struct CoordinateReading {
  double value = 0;           // the number
  double degree_minutes = 0;  // degrees plus minutes/100
};
std::string CoordinateProblem(std::optional<std::string_view> text, Axis axis,
                              CoordinateReading* reading = nullptr);
// ConvertCoordinates of the two texts whose readings CoordinateProblem gave.
CoordinateTexts ConvertCoordinates(const CoordinateReading& lat, const CoordinateReading& lon);

}  // namespace travoxa
