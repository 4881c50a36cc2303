// Jet's conversion of SQL literals (texts, numbers, NULL) to the type of the
// column they are stored in, with Jet's messages when a value does not
// convert ("Data type mismatch in criteria expression.") or does not fit
// ("The field is too small ...", "Numeric field overflow.").
#pragma once

#include <string>
#include <string_view>

#include "jet/database.h"
#include "table_def.h"

namespace jet {

struct Literal {
  enum class Kind { kNull, kText, kNumber, kBoolean };
  Kind kind = Kind::kNull;
  std::string text;  // kText: the value; kNumber: the digits as written (with sign)
  bool boolean = false;
};

// The value to store in `column` for `literal`, of the kind EncodeRow takes.
// Throws JetError with Jet's message when it does not convert or fit.
Value ConvertLiteral(Literal literal, const ColumnDef& column);
// The same for a literal of that kind and text, into out; a text for a
// Text or Memo column goes into the room of the text out holds.
void ConvertLiteralInto(Literal::Kind kind, std::string_view text, const ColumnDef& column,
                        Value& out);

// A number text normalised to "[-]digits[.digits]" (blanks trimmed, sign,
// exponent applied; "," accepted as the decimal separator when there is no
// "."). Returns false when the text is not a number.
bool NormaliseNumber(std::string_view text, std::string* out);

// Days since 30.12.1899 for a date text ("15.06.2008", "2008-06-15",
// "06/15/2008", each optionally followed by a time "hh:mm[:ss]").
bool ParseDateText(std::string_view text, double* days);

}  // namespace jet
