// The state a conversion shares with the window: the waypoint slots, the
// unit-level texts and the waypoint count. Plain data, owned by the caller.
#pragma once

#include <cstdint>
#include <string>

namespace travoxa {

// The hidden edit fields that carry one waypoint from extraction to the
// statements. Each starts with its design-time text; a conversion overwrites
// the slots its branch uses and never clears the others.
struct WaypointSlots {
  std::string Edit2 = "Edit2";    // waypoint number
  std::string Edit3 = "Edit3";    // name, normalised
  std::string Edit4 = "Edit4";    // year placed
  std::string Edit5 = "Edit5";    // month placed
  std::string Edit6 = "Edit6";    // day placed
  std::string Edit7 = "Edit7";    // latitude text
  std::string Edit9 = "Edit9";    // longitude text
  std::string Edit11 = "Edit11";  // cache-type text
  std::string Edit12 = "Edit12";  // container text
  std::string Edit13 = "Edit13";  // waypoint code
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
