/*
 * Tokenizes and parses the Jet SQL statements the engine accepts. ParseStatement checks that the
 * text is UTF-8, picks the syntax-error message from the first word, and tokenizes the whole
 * statement into a Parser. It parses INSERT and SELECT itself; for any other first word it returns
 * that word and can hand over the Parser, positioned at the first token, so that ParseCreateTable,
 * ParseCreateIndex, ParseDropTable or ParseAlterDatabase can continue. A caller-supplied token
 * vector (spare) lends its memory to each Parser and gets it back. ParseInsertValuesAfter parses
 * only the VALUES part after an INSERT head already measured by ParseInsert.
 */
#include "sql.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "errors.h"
#include "format.h"
#include "text/case.h"
#include "text/utf8.h"

namespace jet {
namespace {

// Bytes of UTF-8: a character beyond ASCII starts with a byte from 0xC2 on
// and goes on with bytes 0x80-0xBF.
constexpr bool NameStart(unsigned char c) {
  // Any byte from 0xC0 on can start a name, which covers every UTF-8 lead byte of a non-ASCII
  // character. NameChar also accepts digits and the continuation bytes 0x80 to 0xBF.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0xC0;
}
constexpr bool NameChar(unsigned char c) {
  return NameStart(c) || (c >= '0' && c <= '9') || c >= 0x80;
}

// Per byte: bit 0 a name may start with it, bit 1 a name may go on with it.
constexpr std::array<uint8_t, 256> kNameBytes = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[c] = static_cast<uint8_t>((NameStart(static_cast<unsigned char>(c)) ? 1 : 0) |
                                (NameChar(static_cast<unsigned char>(c)) ? 2 : 0));
  return t;
}();

bool IsNameStart(unsigned char c) { return kNameBytes[c] & 1; }
bool IsNameChar(unsigned char c) { return kNameBytes[c] & 2; }

}  // namespace

void CheckUtf8(std::string_view sql) {
  // Skips the ASCII prefix in one step, then decodes each non-ASCII sequence. An error reports the
  // byte offset and the first byte that does not decode.
  for (size_t i = text::AsciiPrefixLength(sql); i < sql.size();) {
    if (static_cast<unsigned char>(sql[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::optional<text::Utf8Char> c = text::DecodeUtf8(sql.substr(i));
    if (!c) throw errors::NotUtf8(i, static_cast<uint8_t>(sql[i]));
    i += c->length;
  }
}

// kParts must follow the order of the SyntaxPart enumerators, because the part is used as an index
// into it.
JetError SyntaxError(SyntaxPart part) {
  static constexpr const char* kParts[] = {
      "INSERT INTO statement",  "FROM clause",
      "ORDER BY clause",        "CREATE TABLE statement",
      "CREATE INDEX statement", "DROP TABLE or DROP INDEX",
      "ALTER TABLE statement",  "ALTER DATABASE statement",
  };
  return errors::Syntax(kParts[static_cast<size_t>(part)]);
}

// Turns each doubled quote back into one: it copies up to the next quote, adds a single quote, and
// skips past the pair. The token text has no outer quotes, so 'It''s' arrives as It''s and returns
// It's.
std::string Token::Unquoted() const {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t end = text.find(quote, i);
    if (end == std::string_view::npos) end = text.size();
    out.append(text.substr(i, end - i));
    if (end < text.size()) out.push_back(quote);  // a doubled quote stands for one
    i = end + 2;
  }
  return out;
}

// Takes over the spare vector's buffer and clears it, so tokenizing reuses its capacity; the
// destructor gives the buffer back.
Parser::Parser(std::string_view sql, std::optional<SyntaxPart> part, std::vector<Token>* spare)
    : spare_(spare), part_(part) {
  if (spare_ != nullptr) tokens_ = std::move(*spare_);
  tokens_.clear();
  Tokenize(sql);
}

Parser::~Parser() {
  // The buffer is handed back only when it has grown past what spare now holds.
  if (spare_ != nullptr && tokens_.capacity() > spare_->capacity()) *spare_ = std::move(tokens_);
}

// Fail always throws; callers rely on it never returning.
void Parser::Fail() const {
  if (part_) throw SyntaxError(*part_);
  throw errors::InvalidStatement();
}

void Parser::Tokenize(std::string_view sql) {
  tokens_.reserve(64);  // an INSERT of a dozen values
  size_t i = 0;
  while (i < sql.size()) {
    unsigned char c = static_cast<unsigned char>(sql[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    Token t;
    t.offset = i;
    if (IsNameStart(c)) {
      size_t start = i;
      while (i < sql.size() && IsNameChar(static_cast<unsigned char>(sql[i]))) ++i;
      t.kind = Token::Kind::kWord;
      t.text = sql.substr(start, i - start);
    } else if (c == '[') {
      // A bracketed name runs to the first ']', so a name cannot contain ']'. An empty [] or a
      // missing ']' fails.
      size_t end = sql.find(']', i + 1);
      if (end == std::string_view::npos || end == i + 1) Fail();
      t.kind = Token::Kind::kQuotedName;
      t.text = sql.substr(i + 1, end - i - 1);
      i = end + 1;
    } else if (c == '\'' || c == '"') {
      t.kind = Token::Kind::kText;
      t.quote = static_cast<char>(c);
      const size_t start = ++i;
      for (;;) {
        // A doubled quote continues the text, and the token keeps it doubled; Unquoted collapses
        // it later.
        size_t end = sql.find(t.quote, i);
        if (end == std::string_view::npos) Fail();
        i = end + 1;
        if (i < sql.size() && sql[i] == t.quote) {  // a doubled quote: the text goes on
          ++i;
          continue;
        }
        t.text = sql.substr(start, end - start);
        break;
      }
    } else if ((c >= '0' && c <= '9') ||
               (c == '.' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9')) {
      size_t start = i;
      while (i < sql.size() && ((sql[i] >= '0' && sql[i] <= '9') || sql[i] == '.')) ++i;
      if (i < sql.size() && (sql[i] == 'e' || sql[i] == 'E')) {
        size_t j = i + 1;
        if (j < sql.size() && (sql[j] == '+' || sql[j] == '-')) ++j;
        if (j < sql.size() && sql[j] >= '0' && sql[j] <= '9') {
          i = j;
          while (i < sql.size() && sql[i] >= '0' && sql[i] <= '9') ++i;
        }
      }
      t.kind = Token::Kind::kNumber;
      t.text = sql.substr(start, i - start);
      if (i < sql.size() && IsNameStart(static_cast<unsigned char>(sql[i]))) Fail();
    } else if (c == '(' || c == ')' || c == ',' || c == '*' || c == ';' || c == '-' || c == '+' ||
               c == '.') {
      t.kind = Token::Kind::kSymbol;
      t.text = sql.substr(i, 1);
      ++i;
    } else {
      Fail();
    }
    tokens_.push_back(t);
  }
}

// Past the last token, returns a single shared default Token.
const Token& Parser::Peek(size_t ahead) const {
  static const Token kEnd;
  return pos_ + ahead < tokens_.size() ? tokens_[pos_ + ahead] : kEnd;
}

const Token& Parser::Next() {
  if (pos_ >= tokens_.size()) Fail();
  return tokens_[pos_++];
}

// A lone trailing ';' also counts as the end.
bool Parser::AtEnd() const {
  return pos_ == tokens_.size() ||
         (pos_ + 1 == tokens_.size() && tokens_[pos_].kind == Token::Kind::kSymbol &&
          tokens_[pos_].text == ";");
}

bool Parser::IsKeyword(std::string_view upper_word, size_t ahead) const {
  const Token& t = Peek(ahead);
  // Keyword matching ignores ASCII case and accepts only word tokens, so [SELECT] is never a
  // keyword.
  return t.kind == Token::Kind::kWord && text::EqualIgnoringAsciiCase(t.text, upper_word);
}

bool Parser::AcceptKeyword(std::string_view upper_word) {
  if (!IsKeyword(upper_word)) return false;
  ++pos_;
  return true;
}

void Parser::ExpectKeyword(std::string_view upper_word) {
  if (!AcceptKeyword(upper_word)) Fail();
}

bool Parser::AcceptSymbol(char symbol) {
  const Token& t = Peek();
  // Symbols are one byte long, so text[0] is the whole token.
  if (t.kind != Token::Kind::kSymbol || t.text[0] != symbol) return false;
  ++pos_;
  return true;
}

void Parser::ExpectSymbol(char symbol) {
  if (!AcceptSymbol(symbol)) Fail();
}

std::string Parser::Name() {
  const Token& t = Peek();
  if (t.kind != Token::Kind::kWord && t.kind != Token::Kind::kQuotedName) Fail();
  ++pos_;
  return std::string(t.text);
}

// Counts the items of a parenthesized list without consuming it, for reserve: one plus the commas
// before the first ')'. Returns 0 when no '(' follows.
size_t Parser::ListLength() const {
  if (Peek().kind != Token::Kind::kSymbol || Peek().text[0] != '(') return 0;
  size_t items = 1;
  for (size_t i = pos_ + 1; i < tokens_.size(); ++i) {
    const Token& t = tokens_[i];
    if (t.kind != Token::Kind::kSymbol) continue;
    if (t.text[0] == ')') break;
    if (t.text[0] == ',') ++items;
  }
  return items;
}

// A sign is allowed only before a number and is kept in the text ("-" plus digits). NULL leaves
// the literal at its defaults; TRUE/YES and FALSE/NO give booleans.
Literal Parser::ParseLiteral() {
  Literal lit;
  bool negative = false;
  if (AcceptSymbol('-')) {
    negative = true;
  } else {
    AcceptSymbol('+');
  }
  const Token& t = Peek();
  if (t.kind == Token::Kind::kNumber) {
    lit.kind = Literal::Kind::kNumber;
    if (negative) lit.text.push_back('-');
    lit.text.append(Next().text);
    return lit;
  }
  // A sign before text or a keyword is a syntax error.
  if (negative) Fail();
  if (t.kind == Token::Kind::kText) {
    lit.kind = Literal::Kind::kText;
    lit.text = Next().Unquoted();
    return lit;
  }
  if (AcceptKeyword("NULL")) return lit;
  if (AcceptKeyword("TRUE") || AcceptKeyword("YES")) {
    lit.kind = Literal::Kind::kBoolean;
    lit.boolean = true;
    return lit;
  }
  if (AcceptKeyword("FALSE") || AcceptKeyword("NO")) {
    lit.kind = Literal::Kind::kBoolean;
    return lit;
  }
  Fail();
}

void Parser::ExpectEnd() {
  if (!AtEnd()) Fail();
}

namespace {

// "VALUES (literal, ...)" and the end of the statement.
void ParseInsertValues(Parser& p, InsertStatement& s) {
  p.ExpectKeyword("VALUES");
  s.values.reserve(p.ListLength());
  p.ExpectSymbol('(');
  do {
    s.values.push_back(p.ParseLiteral());
  } while (p.AcceptSymbol(','));
  p.ExpectSymbol(')');
  p.ExpectEnd();
}

InsertStatement ParseInsert(Parser& p, std::string_view sql) {
  InsertStatement s;
  p.ExpectKeyword("INSERT");
  p.ExpectKeyword("INTO");
  s.table = p.Name();
  s.columns.reserve(p.ListLength());
  if (p.AcceptSymbol('(')) {
    do {
      s.columns.push_back(p.Name());
    } while (p.AcceptSymbol(','));
    p.ExpectSymbol(')');
  }
  // The head ends where VALUES begins, after a blank or a symbol: a statement
  // beginning with the same bytes is tokenized alike up to there.
  s.head_length = std::min(p.Peek().offset, sql.size());
  ParseInsertValues(p, s);
  return s;
}

SelectStatement ParseSelect(Parser& p, std::string_view sql) {
  SelectStatement s;
  p.ExpectKeyword("SELECT");
  if (!p.AcceptSymbol('*')) {
    do {
      const Token& t = p.Peek();
      if (t.kind != Token::Kind::kWord && t.kind != Token::Kind::kQuotedName) {
        // A select-list item that is not a name gets Jet's "missing operator" message, quoting the
        // statement from that token to its end.
        std::string rest(sql.substr(t.offset));
        throw JetError("Syntax error (missing operator) in query expression '" + rest + "'.",
                       kErrorsInCommand);
      }
      s.columns.push_back(p.Name());
    } while (p.AcceptSymbol(','));
  }
  // The error message changes as parsing moves on to later clauses.
  p.set_error(SyntaxPart::kFrom);
  p.ExpectKeyword("FROM");
  s.table = p.Name();
  if (p.AcceptKeyword("ORDER")) {
    p.set_error(SyntaxPart::kOrderBy);
    p.ExpectKeyword("BY");
    do {
      OrderKey k;
      k.column = p.Name();
      if (p.AcceptKeyword("DESC")) {
        k.descending = true;
      } else {
        p.AcceptKeyword("ASC");
      }
      s.order_by.push_back(k);
    } while (p.AcceptSymbol(','));
  }
  p.ExpectEnd();
  return s;
}

// ---- Data definition ------------------------------------------------------

struct TypeName {
  const char* word;
  uint8_t type;
  // For Text and Binary this default is replaced by any size given in parentheses; Text without a
  // size becomes Memo.
  uint16_t length;  // bytes, before a size given in parentheses
  bool fixed;
};

// Jet's type names and their synonyms (Jet SQL: INTEGER is a Long Integer).
constexpr TypeName kTypes[] = {
    {"TEXT", format::kText, 510, false},       {"VARCHAR", format::kText, 510, false},
    {"CHAR", format::kText, 510, false},       {"CHARACTER", format::kText, 510, false},
    {"NVARCHAR", format::kText, 510, false},   {"NCHAR", format::kText, 510, false},
    {"STRING", format::kText, 510, false},     {"ALPHANUMERIC", format::kText, 510, false},
    {"MEMO", format::kMemo, 0, false},         {"LONGTEXT", format::kMemo, 0, false},
    {"LONGCHAR", format::kMemo, 0, false},     {"NOTE", format::kMemo, 0, false},
    {"NTEXT", format::kMemo, 0, false},        {"BYTE", format::kByte, 1, true},
    {"TINYINT", format::kByte, 1, true},       {"INTEGER1", format::kByte, 1, true},
    {"SHORT", format::kInteger, 2, true},      {"SMALLINT", format::kInteger, 2, true},
    {"INTEGER2", format::kInteger, 2, true},   {"LONG", format::kLong, 4, true},
    {"INT", format::kLong, 4, true},           {"INTEGER", format::kLong, 4, true},
    {"INTEGER4", format::kLong, 4, true},      {"SINGLE", format::kSingle, 4, true},
    {"REAL", format::kSingle, 4, true},        {"FLOAT4", format::kSingle, 4, true},
    {"IEEESINGLE", format::kSingle, 4, true},  {"DOUBLE", format::kDouble, 8, true},
    {"FLOAT", format::kDouble, 8, true},       {"FLOAT8", format::kDouble, 8, true},
    {"IEEEDOUBLE", format::kDouble, 8, true},  {"NUMBER", format::kDouble, 8, true},
    {"CURRENCY", format::kCurrency, 8, true},  {"MONEY", format::kCurrency, 8, true},
    {"DATETIME", format::kDateTime, 8, true},  {"DATE", format::kDateTime, 8, true},
    {"TIME", format::kDateTime, 8, true},      {"TIMESTAMP", format::kDateTime, 8, true},
    {"BIT", format::kBoolean, 1, true},        {"YESNO", format::kBoolean, 1, true},
    {"LOGICAL", format::kBoolean, 1, true},    {"LOGICAL1", format::kBoolean, 1, true},
    {"BOOLEAN", format::kBoolean, 1, true},    {"COUNTER", format::kLong, 4, true},
    {"AUTOINCREMENT", format::kLong, 4, true}, {"IDENTITY", format::kLong, 4, true},
    {"GUID", format::kGuid, 16, true},         {"UNIQUEIDENTIFIER", format::kGuid, 16, true},
    {"BINARY", format::kBinary, 510, false},   {"VARBINARY", format::kBinary, 510, false},
    {"LONGBINARY", format::kOle, 0, false},    {"OLEOBJECT", format::kOle, 0, false},
    {"IMAGE", format::kOle, 0, false},         {"GENERAL", format::kOle, 0, false},
    {"DECIMAL", format::kDecimal, 17, true},   {"NUMERIC", format::kDecimal, 17, true},
    {"DEC", format::kDecimal, 17, true},
};

// Accepts plain digits only, at most 6 of them, so the value stays below 1000000 and from_chars
// cannot overflow a uint32_t.
uint32_t SmallNumber(Parser& p) {
  const Token t = p.Next();
  if (t.kind != Token::Kind::kNumber ||
      t.text.find_first_not_of("0123456789") != std::string::npos || t.text.size() > 6) {
    p.Fail();
  }
  uint32_t n = 0;
  std::from_chars(t.text.data(), t.text.data() + t.text.size(), n);
  return n;
}

// "(c [ASC|DESC], ...)" of an index or constraint.
std::vector<std::pair<std::string, bool>> IndexColumns(Parser& p) {
  std::vector<std::pair<std::string, bool>> out;
  p.ExpectSymbol('(');
  do {
    std::string name = p.Name();
    bool ascending = true;
    if (p.AcceptKeyword("DESC")) {
      ascending = false;
    } else {
      p.AcceptKeyword("ASC");
    }
    out.emplace_back(std::move(name), ascending);
  } while (p.AcceptSymbol(','));
  p.ExpectSymbol(')');
  // An index or constraint may name at most ten columns.
  if (out.size() > 10) throw JetError("Too many fields defined.", kEFail);
  return out;
}

// "[CONSTRAINT name] PRIMARY KEY | UNIQUE", on a column or for the table.
IndexRequest ConstraintHead(Parser& p) {
  IndexRequest index;
  if (p.AcceptKeyword("CONSTRAINT")) index.name = p.Name();
  if (p.AcceptKeyword("PRIMARY")) {
    p.ExpectKeyword("KEY");
    index.primary = true;
  } else {
    p.ExpectKeyword("UNIQUE");
    index.unique = true;
  }
  return index;
}

// Reads the name, then a type word that is upper-cased and looked up in kTypes, then any
// type-specific size, then attributes. Column-level constraints are appended to indexes as
// single-column ascending indexes.
ColumnRequest ParseColumn(Parser& p, std::vector<IndexRequest>& indexes) {
  ColumnRequest c;
  c.name = p.Name();
  const Token type_token = p.Next();
  if (type_token.kind != Token::Kind::kWord) p.Fail();
  const std::string word = text::ToUpperUtf8(type_token.text);
  const TypeName* type = nullptr;
  for (const TypeName& t : kTypes) {
    if (word == t.word) type = &t;
  }
  if (!type) p.Fail();
  c.type = type->type;
  c.length = type->length;
  c.flags =
      static_cast<uint8_t>(format::kColumnUpdatable | (type->fixed ? format::kColumnFixed : 0));
  if (word == "COUNTER" || word == "AUTOINCREMENT" || word == "IDENTITY") {
    c.flags |= format::kColumnAutoLong;
    if (p.AcceptSymbol('(')) {  // (seed, increment): only the default 1, 1 is stored
      const uint32_t seed = SmallNumber(p);
      p.ExpectSymbol(',');
      const uint32_t step = SmallNumber(p);
      p.ExpectSymbol(')');
      if (seed != 1 || step != 1) p.Fail();
    }
  } else if (c.type == format::kDecimal) {
    c.precision = 18;
    if (p.AcceptSymbol('(')) {
      // Clamps to 255 before narrowing, so DECIMAL(300) becomes 255 and is refused by the range
      // check instead of wrapping to 44.
      c.precision = static_cast<uint8_t>(std::min<uint32_t>(SmallNumber(p), 255));
      if (p.AcceptSymbol(','))
        c.scale = static_cast<uint8_t>(std::min<uint32_t>(SmallNumber(p), 255));
      p.ExpectSymbol(')');
    }
    // For example, DECIMAL(10,12) is refused because its scale exceeds its precision; DECIMAL(29)
    // is refused for its precision.
    if (c.precision < 1 || c.precision > 28 || c.scale > c.precision) {
      throw JetError("The precision or scale of field '" + c.name + "' is not valid.", kEFail);
    }
  } else if ((c.type == format::kText || c.type == format::kBinary) && p.AcceptSymbol('(')) {
    const uint32_t n = SmallNumber(p);
    p.ExpectSymbol(')');
    if (n < 1 || n > 255) throw JetError("Size of field '" + c.name + "' is too long.", kEFail);
    // Text lengths are stored in bytes, two per character, so TEXT(50) gets 100.
    c.length = static_cast<uint16_t>(c.type == format::kText ? 2 * n : n);
  } else if (c.type == format::kBinary) {
    c.length = 255;
  } else if (word == "TEXT" && c.type == format::kText) {
    // Without a size, TEXT is Jet's long text (Memo), as the OLE DB provider
    // reads it; VARCHAR and CHAR stay Text(255).
    c.type = format::kMemo;
    c.length = 0;
  }
  // Attributes, in any order.
  for (;;) {
    if (p.AcceptKeyword("WITH")) {
      if (!p.AcceptKeyword("COMPRESSION") && !p.AcceptKeyword("COMP")) p.Fail();
      if (c.type != format::kText && c.type != format::kMemo) p.Fail();
      c.compressed = true;
    } else if (p.AcceptKeyword("NOT")) {
      p.ExpectKeyword("NULL");
      c.not_null = true;
    } else if (p.AcceptKeyword("NULL")) {
      c.not_null = false;
    } else if (p.IsKeyword("PRIMARY") || p.IsKeyword("UNIQUE") || p.IsKeyword("CONSTRAINT")) {
      IndexRequest index = ConstraintHead(p);
      index.columns.emplace_back(c.name, true);
      indexes.push_back(std::move(index));
    } else {
      break;
    }
  }
  return c;
}

}  // namespace

CreateTableStatement ParseCreateTable(Parser& p) {
  p.set_error(SyntaxPart::kCreateTable);
  p.ExpectKeyword("CREATE");
  p.ExpectKeyword("TABLE");
  CreateTableStatement st;
  st.table = p.Name();
  p.ExpectSymbol('(');
  do {
    // A table-level constraint names its own column list.
    if (p.IsKeyword("CONSTRAINT") || p.IsKeyword("PRIMARY") || p.IsKeyword("UNIQUE")) {
      IndexRequest index = ConstraintHead(p);
      index.columns = IndexColumns(p);
      st.indexes.push_back(std::move(index));
    } else {
      st.columns.push_back(ParseColumn(p, st.indexes));
    }
  } while (p.AcceptSymbol(','));
  p.ExpectSymbol(')');
  p.ExpectEnd();
  return st;
}

CreateIndexStatement ParseCreateIndex(Parser& p) {
  p.set_error(SyntaxPart::kCreateIndex);
  p.ExpectKeyword("CREATE");
  CreateIndexStatement st;
  st.index.unique = p.AcceptKeyword("UNIQUE");
  p.ExpectKeyword("INDEX");
  st.index.name = p.Name();
  p.ExpectKeyword("ON");
  st.table = p.Name();
  st.index.columns = IndexColumns(p);
  if (p.AcceptKeyword("WITH")) {
    do {
      if (p.AcceptKeyword("PRIMARY")) {
        st.index.primary = true;
      } else if (p.AcceptKeyword("DISALLOW")) {
        p.ExpectKeyword("NULL");
        st.index.disallow_null = true;
      } else if (p.AcceptKeyword("IGNORE")) {
        p.ExpectKeyword("NULL");
        st.index.ignore_null = true;
      } else {
        p.Fail();
      }
    } while (p.IsKeyword("PRIMARY") || p.IsKeyword("DISALLOW") || p.IsKeyword("IGNORE"));
  }
  p.ExpectEnd();
  return st;
}

DropTableStatement ParseDropTable(Parser& p) {
  p.set_error(SyntaxPart::kDrop);
  p.ExpectKeyword("DROP");
  p.ExpectKeyword("TABLE");
  DropTableStatement st{p.Name()};
  p.ExpectEnd();
  return st;
}

PasswordStatement ParseAlterDatabase(Parser& p) {
  p.set_error(SyntaxPart::kAlterDatabase);
  p.ExpectKeyword("ALTER");
  p.ExpectKeyword("DATABASE");
  p.ExpectKeyword("PASSWORD");
  // A password is a word (NULL meaning empty), a bracketed name or a number; quoted text is
  // refused.
  auto password = [&p]() -> std::string {
    const Token t = p.Next();
    if (t.kind == Token::Kind::kWord)
      return text::EqualIgnoringAsciiCase(t.text, "NULL") ? std::string() : std::string(t.text);
    if (t.kind == Token::Kind::kQuotedName || t.kind == Token::Kind::kNumber)
      return std::string(t.text);
    p.Fail();
  };
  PasswordStatement st;
  st.new_password = password();
  st.old_password = password();
  p.ExpectEnd();
  return st;
}

// sql must begin with the same head_length bytes as the measured statement; only the rest is
// tokenized. Returns nullopt when that rest does not start with VALUES, so the caller can fall
// back to a full parse.
std::optional<std::vector<Literal>> ParseInsertValuesAfter(std::string_view sql, size_t head_length,
                                                           std::vector<Token>* spare) {
  CheckUtf8(sql);
  Parser p(sql.substr(head_length), SyntaxPart::kInsert, spare);
  // (A head without columns may be followed by some.)
  if (!p.IsKeyword("VALUES")) return std::nullopt;
  InsertStatement s;
  ParseInsertValues(p, s);
  return std::move(s.values);
}

Statement ParseStatement(std::string_view sql, std::optional<Parser>* parser_out,
                         std::vector<Token>* spare) {
  CheckUtf8(sql);
  // The first word decides which message a syntax error carries.
  size_t i = sql.find_first_not_of(" \t\r\n");
  // The first word ends at a blank, '(', '[' or ';'.
  size_t j = i == std::string_view::npos ? i : sql.find_first_of(" \t\r\n([;", i);
  std::string first = i == std::string_view::npos ? "" : text::ToUpperUtf8(sql.substr(i, j - i));
  std::optional<SyntaxPart> part;
  if (first == "INSERT") part = SyntaxPart::kInsert;
  if (first == "SELECT") part = SyntaxPart::kFrom;
  if (first == "CREATE") part = SyntaxPart::kCreateTable;
  if (first == "DROP") part = SyntaxPart::kDrop;
  // ALTER always gets the ALTER TABLE message here; ParseAlterDatabase switches it with set_error.
  if (first == "ALTER") part = SyntaxPart::kAlterTable;
  Parser p(sql, part, spare);
  if (first == "INSERT") return ParseInsert(p, sql);
  if (first == "SELECT") return ParseSelect(p, sql);
  if (first.empty()) throw errors::InvalidStatement();
  // For any other statement the Parser moves out, still at its first token, for the caller to
  // dispatch on the word.
  if (parser_out) parser_out->emplace(std::move(p));
  return OtherStatement{first};
}

}  // namespace jet
