// The state a conversion shares with the window: the waypoint slots, the
// unit-level texts and the waypoint count. Plain data, owned by the caller.
#pragma once

#include <cstdint>
#include <string>

namespace travoxa {

// The fields of the one waypoint being converted, from extraction to the
// statements (the window's hidden edit fields Edit2 ... Edit13 carry them).
// Each starts with the design-time text of its edit field; a conversion
// overwrites the fields its branch uses and never clears the others.
struct WaypointSlots {
  std::string number = "Edit2";      // waypoint number (Kennung)
  std::string name = "Edit3";        // name, normalised
  std::string year = "Edit4";        // year placed
  std::string month = "Edit5";       // month placed
  std::string day = "Edit6";         // day placed
  std::string latitude = "Edit7";    // latitude text
  std::string longitude = "Edit9";   // longitude text
  std::string type = "Edit11";       // cache-type text
  std::string container = "Edit12";  // container text
  std::string code = "Edit13";       // waypoint code
};

// Texts that live for the whole run, empty at start.
struct UnitTexts {
  std::string base_name;         // clicked file name up to its first "."
  std::string dialect_letter;    // "g", "G", "o", ... (GPX) or two letters (text database)
  std::string filter_extension;  // ".db" or ".gpx"
  std::string item_extension;    // extension of the item offered to the file list
};

// Set by a GPX source click (number of "<wpt" in the file), read by the driver.
using WaypointCount = std::int32_t;

}  // namespace travoxa
