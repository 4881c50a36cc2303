// Jet's conversion of literals to column types, and its refusals.
#include <gtest/gtest.h>

#include "errors.h"
#include "format.h"
#include "value_convert.h"

namespace jet {
namespace {

ColumnDef Column(uint8_t type, uint16_t length = 0, uint8_t precision = 0, uint8_t scale = 0) {
  ColumnDef c;
  c.type = type;
  c.length = length;
  c.precision = precision;
  c.scale = scale;
  c.name.assign(1, 'c');  // not = "c": GCC 12 at -O3 reports a false -Wrestrict
  return c;
}

Literal Text(std::string t) { return Literal{Literal::Kind::kText, std::move(t), false}; }
Literal Number(std::string t) { return Literal{Literal::Kind::kNumber, std::move(t), false}; }

struct ConvertCase {
  Literal literal;
  ColumnDef column;
  Value expected;
};

// Texts and numbers are parsed alike, a comma also serves as the decimal separator, and half-way
// values round to even: "2,5" gives 2 but "3.5" gives 4. Currency keeps four decimals, so
// "12,34567" rounds to 12.3457 and -3 becomes "-3.0000". A Text column gets the number in shortest
// form, so "1.50" becomes "1.5".
TEST(ValueConvertTest, ConvertsLiteralsToColumnTypes) {
  const ConvertCase cases[] = {
      {Text("1473332"), Column(format::kLong), int64_t{1473332}},
      {Number("22491609"), Column(format::kLong), int64_t{22491609}},
      {Text(" -12 "), Column(format::kInteger), int64_t{-12}},
      {Text("2,5"), Column(format::kLong), int64_t{2}},  // half to even
      {Text("3.5"), Column(format::kLong), int64_t{4}},
      {Text("255"), Column(format::kByte), int64_t{255}},
      {Text("52,3"), Column(format::kDouble), 52.3},
      {Text("1.5e2"), Column(format::kDouble), 150.0},
      {Text("0.1"), Column(format::kSingle), 0.1},
      {Text("12,34567"), Column(format::kCurrency), Decimal{"12.3457"}},
      {Number("-3"), Column(format::kCurrency), Decimal{"-3.0000"}},
      {Text("12345678901234567"), Column(format::kDecimal, 17, 18, 0),
       Decimal{"12345678901234567"}},
      {Text("1.25"), Column(format::kDecimal, 17, 10, 2), Decimal{"1.25"}},
      {Text("15.06.2008"), Column(format::kDateTime), DateTime{39614.0}},
      {Text("2008-06-15 12:00"), Column(format::kDateTime), DateTime{39614.5}},
      {Text("29.02.2008"), Column(format::kDateTime), DateTime{39507.0}},
      {Text("Yes"), Column(format::kBoolean), true},
      {Text("0"), Column(format::kBoolean), false},
      {Number("-1"), Column(format::kBoolean), true},
      {Text("Am Teich"), Column(format::kText, 20), std::string("Am Teich")},
      {Number("1.50"), Column(format::kText, 20), std::string("1.5")},
      {Text(std::string(10, 'x')), Column(format::kText, 20), std::string(10, 'x')},
      {Text("{6FA459EA-EE8A-3CA4-894E-DB77E160355E}"), Column(format::kGuid, 16),
       Guid{{0xEA, 0x59, 0xA4, 0x6F, 0x8A, 0xEE, 0xA4, 0x3C, 0x89, 0x4E, 0xDB, 0x77, 0xE1, 0x60,
             0x35, 0x5E}}},
      {Literal{}, Column(format::kLong), Value{}},
  };
  // "15.06.2008" and "2008-06-15 12:00" both parse, the latter to day 39614 plus half a day, and
  // 29.02.2008 is a valid leap day. The GUID text turns into bytes with its first three groups
  // reversed, and a default Literal{} gives an empty Value.
  for (const ConvertCase& c : cases) {
    // The trace names the literal and the column's numeric type so a failing case can be told
    // apart from the others.
    SCOPED_TRACE(c.literal.text + " -> type " + std::to_string(c.column.type));
    EXPECT_EQ(ConvertLiteral(c.literal, c.column), c.expected);
  }
}

struct RefuseCase {
  Literal literal;
  ColumnDef column;
  const char* description;
};

// Unparsable text, including "" for a Double and the impossible 31.02.2008, gives the type
// mismatch. Eleven characters do not fit a Text column of length 20, where ten did above. Values
// past a type's range overflow: Byte takes 0 to 255, Integer stops below 32768, Long below
// 2147483648, and a Decimal of precision 3 cannot hold 1234.
TEST(ValueConvertTest, RefusesWithJetMessages) {
  const char* mismatch = "Data type mismatch in criteria expression.";
  const char* too_small =
      "The field is too small to accept the amount of data you attempted to add.  Try "
      "inserting or pasting less data.";
  const char* overflow = "Numeric field overflow.";
  const RefuseCase cases[] = {
      {Text("zwei"), Column(format::kLong), mismatch},
      {Text(""), Column(format::kDouble), mismatch},
      {Text("12abc"), Column(format::kInteger), mismatch},
      {Text("1.2.3"), Column(format::kDouble), mismatch},
      {Text("31.02.2008"), Column(format::kDateTime), mismatch},
      {Text("vielleicht"), Column(format::kBoolean), mismatch},
      {Text("nope"), Column(format::kGuid, 16), mismatch},
      {Text(std::string(11, 'x')), Column(format::kText, 20), too_small},
      {Text("256"), Column(format::kByte), overflow},
      {Text("-1"), Column(format::kByte), overflow},
      {Text("32768"), Column(format::kInteger), overflow},
      {Text("2147483648"), Column(format::kLong), overflow},
      {Text("1e300"), Column(format::kSingle), overflow},
      {Text("1234"), Column(format::kDecimal, 17, 3, 0), overflow},
      {Text("922337203685478"), Column(format::kCurrency), overflow},
  };
  for (const RefuseCase& c : cases) {
    SCOPED_TRACE(c.literal.text + " -> type " + std::to_string(c.column.type));
    try {
      // A conversion that returns instead of throwing is itself the failure; its result is
      // ignored.
      ConvertLiteral(c.literal, c.column);
      ADD_FAILURE() << "converted";
    } catch (const JetError& e) {
      EXPECT_EQ(e.description(), c.description);
    }
  }
}

}  // namespace
}  // namespace jet
