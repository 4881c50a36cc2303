#include "convert/cache_types.h"

#include <gtest/gtest.h>

namespace travoxa {
namespace {

TEST(CacheTypeCode, Tables) {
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
  };
  for (const auto& c : cases)
    EXPECT_EQ(CacheTypeCode(c.type, c.table), c.code) << c.type << " " << static_cast<int>(c.table);
}

}  // namespace
}  // namespace travoxa
