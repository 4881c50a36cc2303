// The SQL subset: what parses into which statement, and what is a syntax
// error with which of Jet's messages.
#include <gtest/gtest.h>

#include "sql.h"

namespace jet {
namespace {

// The number keeps its source text "22491609" with kind kNumber. Quoted values stay kText even
// when they look numeric. [Y] comes back without brackets, and the trailing semicolon is accepted.
TEST(SqlTest, ParsesInsert) {
  Statement st = ParseStatement(
      "INSERT INTO _INDEXDATA (X, [Y], GEOFLAGS, Kennung, Name, Strasse) "
      "VALUES ('1473332', '6883330', 22491609, '0', 'Am Teich', '1');");
  auto& s = std::get<InsertStatement>(st);
  EXPECT_EQ(s.table, "_INDEXDATA");
  EXPECT_EQ(s.columns,
            (std::vector<std::string>{"X", "Y", "GEOFLAGS", "Kennung", "Name", "Strasse"}));
  ASSERT_EQ(s.values.size(), 6u);
  EXPECT_EQ(s.values[2].kind, Literal::Kind::kNumber);
  EXPECT_EQ(s.values[2].text, "22491609");
  EXPECT_EQ(s.values[4].kind, Literal::Kind::kText);
  EXPECT_EQ(s.values[4].text, "Am Teich");
}

// Without a column list, columns stays empty. A doubled quote inside '...' yields one quote, and
// double-quoted strings are texts too. "-1.5e3" keeps its sign and exponent as text, True and no
// are booleans whatever their case, and '' stays an empty kText rather than NULL.
TEST(SqlTest, LiteralForms) {
  auto s = std::get<InsertStatement>(ParseStatement(
      "insert into [Mein Tisch] values ('O''Brien', \"dq\", -1.5e3, NULL, True, no, '')"));
  EXPECT_EQ(s.table, "Mein Tisch");
  EXPECT_TRUE(s.columns.empty());
  ASSERT_EQ(s.values.size(), 7u);
  EXPECT_EQ(s.values[0].text, "O'Brien");
  EXPECT_EQ(s.values[1].text, "dq");
  EXPECT_EQ(s.values[2].text, "-1.5e3");
  EXPECT_EQ(s.values[3].kind, Literal::Kind::kNull);
  EXPECT_TRUE(s.values[4].boolean);
  EXPECT_EQ(s.values[5].kind, Literal::Kind::kBoolean);
  EXPECT_FALSE(s.values[5].boolean);
  EXPECT_EQ(s.values[6].kind, Literal::Kind::kText);
  EXPECT_EQ(s.values[6].text, "");
}

// Only DESC marks a key descending, so a key without it, like Kennung here, is ascending; "*"
// leaves columns empty.
TEST(SqlTest, ParsesSelect) {
  auto s = std::get<SelectStatement>(
      ParseStatement("SELECT Kennung, [Name] FROM geocaching ORDER BY Name DESC, Kennung"));
  EXPECT_EQ(s.table, "geocaching");
  EXPECT_EQ(s.columns, (std::vector<std::string>{"Kennung", "Name"}));
  ASSERT_EQ(s.order_by.size(), 2u);
  EXPECT_TRUE(s.order_by[0].descending);
  EXPECT_FALSE(s.order_by[1].descending);
  auto all = std::get<SelectStatement>(ParseStatement("select * from _INDEXDATA"));
  EXPECT_TRUE(all.columns.empty());
}

// A statement outside the core grammar comes back as OtherStatement with its first keyword. The
// parser handed out through the pointer is still on that keyword, so the DDL code can go on
// parsing from there.
TEST(SqlTest, OtherStatementsAreLeftForTheDdlPart) {
  std::optional<Parser> parser;
  auto other = std::get<OtherStatement>(ParseStatement("CREATE TABLE t (a LONG)", &parser));
  EXPECT_EQ(other.keyword, "CREATE");
  ASSERT_TRUE(parser);
  EXPECT_TRUE(parser->IsKeyword("CREATE"));
}

struct SyntaxCase {
  const char* sql;
  const char* description;
};

TEST(SqlTest, SyntaxErrors) {
  const char* insert = "Syntax error in INSERT INTO statement.";
  const SyntaxCase cases[] = {
      {"INSERT INTO t VALUES ('a'", insert},
      {"INSERT INTO t (a VALUES (1)", insert},
      {"INSERT INTO t (a) VALUES ('unterminated)", insert},
      {"INSERT INTO t (a) VALUES (1) extra", insert},
      {"INSERT INTO (a) VALUES (1)", insert},
      {"INSERT INTO t (a) VALUES (1 2)", insert},
      {"INSERT INTO [t (a) VALUES (1)", insert},
      {"INSERT INTO t (a) VALUES (-'x')", insert},
      {"INSERT t (a) VALUES (1)", insert},
      {"SELECT * FROM", "Syntax error in FROM clause."},
      {"SELECT * t", "Syntax error in FROM clause."},
      {"SELECT * FROM t ORDER a", "Syntax error in ORDER BY clause."},
      {"SELECT * FROM t ORDER BY", "Syntax error in ORDER BY clause."},
      {"UPDATE t SET a = 1",
       "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'."},
      {"",
       "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'."},
  };
  // Each case either throws JetError with the given description and the fixed HRESULT 0x80040E14,
  // or parses into OtherStatement. The latter passes only when the expected text is the
  // invalid-statement message, which the engine raises later, as for UPDATE and the empty string.
  for (const SyntaxCase& c : cases) {
    SCOPED_TRACE(c.sql);
    std::optional<Parser> parser;
    try {
      Statement st = ParseStatement(c.sql, &parser);
      // Statements the core does not know are refused by the engine itself.
      ASSERT_TRUE(std::holds_alternative<OtherStatement>(st)) << "parsed";
      EXPECT_STREQ(c.description,
                   "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', "
                   "or 'UPDATE'.");
    } catch (const JetError& e) {
      EXPECT_EQ(e.description(), c.description);
      EXPECT_EQ(static_cast<uint32_t>(e.hresult()), 0x80040E14u);
    }
  }
}

// What a statement parses into (or its error), as text for comparing.
std::string Parsed(std::string_view sql) {
  try {
    Statement st = ParseStatement(sql);
    const auto* s = std::get_if<InsertStatement>(&st);
    if (!s) return "not an INSERT";
    std::string out = s->table + " (";
    for (const std::string& c : s->columns) out += c + ",";
    out += ") values (";
    for (const Literal& v : s->values)
      out += std::to_string(static_cast<int>(v.kind)) + ":" + v.text + (v.boolean ? "+" : "") + ",";
    return out + ")";
  } catch (const JetError& e) {
    return "error: " + e.description();
  }
}

// A statement that begins with the head (up to VALUES) of the INSERT before
// it parses as it does after any other statement.
TEST(SqlTest, StatementsBeginningLikeTheInsertBefore) {
  const struct {
    const char* before;
    const char* sql;
  } cases[] = {
      {"INSERT INTO t (a, b) VALUES (1, 'x')", "INSERT INTO t (a, b) VALUES (2, 'y')"},
      {"INSERT INTO t (a, b) VALUES (1, 'x')", "INSERT INTO t (a, b) values ('O''Brien', NULL);"},
      {"INSERT INTO t (a, b) VALUES (1, 'x')", "INSERT INTO t (a, b) "},
      {"INSERT INTO t (a, b) VALUES (1, 'x')", "INSERT INTO t (a, b) , VALUES (1, 2)"},
      {"INSERT INTO t (a, b) VALUES (1, 'x')", "INSERT INTO t (a, b) VALUES (1, 'x') extra"},
      {"INSERT INTO t (a, b) VALUES (1, 'x')", "INSERT INTO t (a, b) VALUES (1"},
      {"INSERT INTO t(a)VALUES(1)", "INSERT INTO t(a)VALUES(-3)"},
      {"INSERT INTO t(a)VALUES(1)", "INSERT INTO t(a)VALUESX(1)"},
      {"INSERT INTO t(a)VALUES(1)", "INSERT INTO t(a)b VALUES (1)"},
      {"INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (TRUE, 'z')"},
      {"INSERT INTO t VALUES (1)", "INSERT INTO tt VALUES (1)"},
      {"INSERT INTO t VALUES (1)", "INSERT INTO t (a, b) VALUES (1, 2)"},
      {"INSERT INTO t VALUES (1)", "INSERT INTO t (a, b VALUES (1, 2)"},
      {"INSERT INTO [t x] VALUES (1)", "INSERT INTO [t x] VALUES ('a]b')"},
  };
  // Each case parses an unrelated INSERT, then c.sql on its own, then the INSERT whose head it
  // shares, then c.sql again. Both results for c.sql must be equal, so no earlier statement may
  // change how a later one parses, whether the later one succeeds or fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    Parsed("INSERT INTO other (z) VALUES (0)");
    const std::string alone = Parsed(c.sql);
    // The preceding INSERT must parse without error, so the second parse of c.sql really follows a
    // successful statement with the same head.
    ASSERT_EQ(Parsed(c.before).rfind("error", 0), std::string::npos);
    EXPECT_EQ(Parsed(c.sql), alone);
  }
}

}  // namespace
}  // namespace jet
