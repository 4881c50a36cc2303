#include "convert/cache_types.h"

#include <span>
#include <utility>

namespace travoxa {

namespace {

using Entry = std::pair<std::string_view, char>;

constexpr Entry kGDialect[] = {{"Traditional Cache", '1'}, {"Multi-cache", '2'},
                               {"Unknown Cache", '3'},     {"Letterbox Hybrid", '4'},
                               {"Webcam Cache", '5'},      {"Virtual Cache", '6'},
                               {"Event Cache", '7'},       {"Cache In Trash Out Event", '8'}};

constexpr Entry kGcTextDatabase[] = {
    {"\"Traditional Cache\"", '1'}, {"\"Multi-cache\"", '2'},
    {"\"Unknown Cache\"", '3'},     {"\"Letterbox Hybrid\"", '4'},
    {"\"Webcam Cache\"", '5'},      {"\"Virtual Cache\"", '6'},
    {"\"Event Cache\"", '7'},       {"\"Cache In Trash Out Event\"", '8'}};

constexpr Entry kODialect[] = {{"\"normaler Cache\"", '1'},     {"Traditional", '1'},
                               {"\"Multicache\"", '2'},         {"Multi", '2'},
                               {"\"R\xE4tselcache\"", '3'},     {"\"Drive-In\"", '4'},
                               {"\"Webcam Cache\"", '5'},       {"Webcam", '5'},
                               {"\"virtueller Cache\"", '6'},   {"Virtual", '6'},
                               {"\"Event Cache\"", '7'},        {"Event", '7'},
                               {"\"Mathe-/Physikcache\"", '8'}, {"\"Beweglicher Cache\"", '0'}};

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
    if (text == type_text) return code;
  return '9';
}

}  // namespace travoxa
