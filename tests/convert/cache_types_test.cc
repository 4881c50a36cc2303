/*
 * Checks CacheTypeCode, which maps a cache type text to a one-character code under one of several
 * TypeTable choices. Each table accepts its own spellings: the text database tables want the text
 * in double quotes, and the same word quoted and unquoted can give different codes. Texts match
 * whole, so a trailing space or an unknown word falls through to '9'. Letter case is ignored only
 * for ASCII letters, so a Latin-1 upper-case umlaut byte or a UTF-8 umlaut does not match the
 * Latin-1 lower-case spelling.
 */
#include "convert/cache_types.h"

#include <gtest/gtest.h>

namespace travoxa {
namespace {

// Every row goes through the same call, so a table's accepted spellings can be read straight off
// the rows that name it.
TEST(CacheTypeCode, Tables) {
  // One row: the raw type text exactly as it appears in the source, the table to look it up in,
  // and the code that must come back.
  struct Case {
    const char* type;
    TypeTable table;
    char code;
  } cases[] = {
      {"Traditional Cache", TypeTable::kGDialect, '1'},
      {"traditional cache", TypeTable::kGDialect, '1'},  // ASCII case does not count
      {"Traditional Cache ", TypeTable::kGDialect, '9'},
      {"Multi-cache", TypeTable::kGDialect, '2'},
      {"Cache In Trash Out Event", TypeTable::kGDialect, '8'},
      {"Parking Area", TypeTable::kGDialect, '9'},
      {"Traditional Cache", TypeTable::kODialect, '9'},
      {"Traditional", TypeTable::kODialect, '1'},
      {"Multi", TypeTable::kODialect, '2'},
      {"Multi-cache", TypeTable::kODialect, '9'},
      {"", TypeTable::kODialect, '9'},
      {"\"Beweglicher Cache\"", TypeTable::kODialect, '0'},
      {"Beweglicher Cache", TypeTable::kODialect, '0'},
      {"Other", TypeTable::kODialect, '9'},
      // Only ASCII letters fold.
      {"\"r\xE4tselCACHE\"", TypeTable::kOtherTextDatabase, '3'},
      {"\"R\xC4TSELCACHE\"", TypeTable::kOtherTextDatabase, '9'},
      {"\"R\xE4tselcache\"", TypeTable::kODialect, '3'},
      {"\"Virtual Cache\"", TypeTable::kGcTextDatabase, '6'},
      {"Virtual Cache", TypeTable::kGcTextDatabase, '9'},
      {"\"Multi-cache\"", TypeTable::kGcTextDatabase, '2'},
      {"\"R\xE4tselcache\"", TypeTable::kOtherTextDatabase, '3'},
      {"\"R\xC3\xA4tselcache\"", TypeTable::kOtherTextDatabase, '9'},
      {"Virtual", TypeTable::kOtherTextDatabase, '9'},
      {"\"virtueller Cache\"", TypeTable::kOtherTextDatabase, '6'},
      {"\"Beweglicher Cache\"", TypeTable::kOtherTextDatabase, '0'},
      // The type texts of today.
      {"Mega-Event Cache", TypeTable::kGDialect, '7'},
      {"Giga-Event Cache", TypeTable::kGDialect, '7'},
      {"Community Celebration Event", TypeTable::kGDialect, '7'},
      {"Lost and Found Event Cache", TypeTable::kGDialect, '7'},
      {"Geocaching HQ Block Party", TypeTable::kGDialect, '7'},
      {"Earthcache", TypeTable::kGDialect, '6'},
      {"EarthCache", TypeTable::kGDialect, '6'},
      {"Lab Cache", TypeTable::kGDialect, '6'},
      {"Wherigo Cache", TypeTable::kGDialect, '3'},
      {"GPS Adventures Exhibit", TypeTable::kGDialect, '9'},
      {"Project APE Cache", TypeTable::kGDialect, '9'},
      {"Multi-Cache", TypeTable::kGDialect, '2'},
      {"Mega-Event", TypeTable::kGDialect, '9'},
      {"\"Mega-Event Cache\"", TypeTable::kGcTextDatabase, '7'},
      {"\"Wherigo Cache\"", TypeTable::kGcTextDatabase, '3'},
      {"\"EARTHCACHE\"", TypeTable::kGcTextDatabase, '6'},
      {"Wherigo Cache", TypeTable::kODialect, '9'},
      {"Quiz", TypeTable::kODialect, '3'},
      {"Moving", TypeTable::kODialect, '0'},
      {"Drive-In", TypeTable::kODialect, '4'},
      {"Quiz", TypeTable::kOtherTextDatabase, '9'},
  };
  // The table is printed as an integer so a failure names which TypeTable was used.
  for (const auto& c : cases)
    EXPECT_EQ(CacheTypeCode(c.type, c.table), c.code) << c.type << " " << static_cast<int>(c.table);
}

}  // namespace
}  // namespace travoxa
