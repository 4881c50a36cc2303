// The four type tables, the one place that knows the type texts of the
// sources. The first rows of each table are the texts the sites wrote when
// the converter was first built; the rows after them are the texts the sites
// and tools write today, each with where it comes from.
#include "convert/cache_types.h"

#include <span>
#include <utility>

#include "text/case.h"

namespace travoxa {

namespace {

using Entry = std::pair<std::string_view, char>;

// G-dialect GPX: the text behind "Geocache|" in "<type>" (geocaching.com's
// groundspeak:type names).
constexpr Entry kGDialect[] = {
    {"Traditional Cache", '1'},
    {"Multi-cache", '2'},
    {"Unknown Cache", '3'},
    {"Letterbox Hybrid", '4'},
    {"Webcam Cache", '5'},
    {"Virtual Cache", '6'},
    {"Event Cache", '7'},
    {"Cache In Trash Out Event", '8'},
    // geocaching.com pocket queries and single-cache downloads since about
    // 2010 (event kinds of the site's own events and the large events):
    {"Mega-Event Cache", '7'},
    {"Giga-Event Cache", '7'},
    {"Community Celebration Event", '7'},
    {"Lost and Found Event Cache", '7'},
    {"Lost and Found Event Caches", '7'},
    {"Groundspeak Lost and Found Celebration", '7'},
    {"Geocaching HQ Celebration", '7'},
    {"Groundspeak HQ Celebration", '7'},
    {"Geocaching HQ Block Party", '7'},
    {"Groundspeak Block Party", '7'},
    // geocaching.com: EarthCache (written "Earthcache" in pocket queries), the
    // virtual-like Adventure Lab stations, Wherigo cartridges (a puzzle to solve
    // on the device):
    {"Earthcache", '6'},
    {"Lab Cache", '6'},
    {"Wherigo Cache", '3'},
    // geocaching.com kinds without an icon of their own, named so that nobody
    // adds them twice:
    {"GPS Adventures Exhibit", '9'},
    {"Project APE Cache", '9'},
    {"Locationless (Reverse) Cache", '9'},
};

// Text databases whose dialect letter is "GC": the G-dialect texts in quotes.
constexpr Entry kGcTextDatabase[] = {
    {"\"Traditional Cache\"", '1'},
    {"\"Multi-cache\"", '2'},
    {"\"Unknown Cache\"", '3'},
    {"\"Letterbox Hybrid\"", '4'},
    {"\"Webcam Cache\"", '5'},
    {"\"Virtual Cache\"", '6'},
    {"\"Event Cache\"", '7'},
    {"\"Cache In Trash Out Event\"", '8'},
    // The G-dialect rows of today, in quotes (see above).
    {"\"Mega-Event Cache\"", '7'},
    {"\"Giga-Event Cache\"", '7'},
    {"\"Community Celebration Event\"", '7'},
    {"\"Lost and Found Event Cache\"", '7'},
    {"\"Lost and Found Event Caches\"", '7'},
    {"\"Groundspeak Lost and Found Celebration\"", '7'},
    {"\"Geocaching HQ Celebration\"", '7'},
    {"\"Groundspeak HQ Celebration\"", '7'},
    {"\"Geocaching HQ Block Party\"", '7'},
    {"\"Groundspeak Block Party\"", '7'},
    {"\"Earthcache\"", '6'},
    {"\"Lab Cache\"", '6'},
    {"\"Wherigo Cache\"", '3'},
    {"\"GPS Adventures Exhibit\"", '9'},
    {"\"Project APE Cache\"", '9'},
    {"\"Locationless (Reverse) Cache\"", '9'},
};

// O-dialect GPX: opencaching.de's own export (quoted German names and the
// short English words).
constexpr Entry kODialect[] = {
    {"\"normaler Cache\"", '1'},
    {"Traditional", '1'},
    {"\"Multicache\"", '2'},
    {"Multi", '2'},
    {"\"R\xE4tselcache\"", '3'},
    {"\"Drive-In\"", '4'},
    {"\"Webcam Cache\"", '5'},
    {"Webcam", '5'},
    {"\"virtueller Cache\"", '6'},
    {"Virtual", '6'},
    {"\"Event Cache\"", '7'},
    {"Event", '7'},
    {"\"Mathe-/Physikcache\"", '8'},
    {"\"Beweglicher Cache\"", '0'},
    // The Opencaching sites' type words of today (the OKAPI cache types, as
    // opencaching.pl, .nl, .us, .ro and opencache.uk write them), and the
    // German name of the moving cache without quotes:
    {"Quiz", '3'},
    {"Moving", '0'},
    {"Beweglicher Cache", '0'},
    {"Drive-In", '4'},
    {"Other", '9'},
};

// Text databases with any other dialect letter: the quoted German names.
constexpr Entry kOtherTextDatabase[] = {
    {"\"normaler Cache\"", '1'}, {"\"Multicache\"", '2'},         {"\"R\xE4tselcache\"", '3'},
    {"\"Drive-In\"", '4'},       {"\"Webcam Cache\"", '5'},       {"\"virtueller Cache\"", '6'},
    {"\"Event Cache\"", '7'},    {"\"Mathe-/Physikcache\"", '8'}, {"\"Beweglicher Cache\"", '0'}};

std::span<const Entry> Table(TypeTable table) {
  switch (table) {
    case TypeTable::kGDialect:
      return kGDialect;
    case TypeTable::kODialect:
      return kODialect;
    case TypeTable::kGcTextDatabase:
      return kGcTextDatabase;
    case TypeTable::kOtherTextDatabase:
      return kOtherTextDatabase;
  }
  return {};
}

}  // namespace

char CacheTypeCode(std::string_view type_text, TypeTable table) {
  for (const auto& [text, code] : Table(table))
    if (text.size() == type_text.size() && text::EqualIgnoringAsciiCase(text, type_text))
      return code;
  return '9';
}

}  // namespace travoxa
