#include "sql.h"

#include "errors.h"
#include "text/case.h"

namespace jet {
namespace {

bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0xC0;
}
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c >= 0x80; }

}  // namespace

std::vector<Token> Tokenize(std::string_view sql, const JetError& syntax_error) {
  std::vector<Token> out;
  out.reserve(32);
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
      t.text = std::string(sql.substr(start, i - start));
    } else if (c == '[') {
      size_t end = sql.find(']', i + 1);
      if (end == std::string_view::npos || end == i + 1) throw syntax_error;
      t.kind = Token::Kind::kQuotedName;
      t.text = std::string(sql.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '\'' || c == '"') {
      char quote = static_cast<char>(c);
      t.kind = Token::Kind::kText;
      ++i;
      for (;;) {
        size_t end = sql.find(quote, i);
        if (end == std::string_view::npos) throw syntax_error;
        t.text.append(sql.data() + i, end - i);
        i = end + 1;
        if (i < sql.size() && sql[i] == quote) {  // a doubled quote stands for one
          t.text.push_back(quote);
          ++i;
          continue;
        }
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
      t.text = std::string(sql.substr(start, i - start));
      if (i < sql.size() && IsNameStart(static_cast<unsigned char>(sql[i]))) throw syntax_error;
    } else if (c == '(' || c == ')' || c == ',' || c == '*' || c == ';' || c == '-' || c == '+' ||
               c == '.') {
      t.kind = Token::Kind::kSymbol;
      t.text = std::string(1, static_cast<char>(c));
      ++i;
    } else {
      throw syntax_error;
    }
    out.push_back(std::move(t));
  }
  return out;
}

const Token& Parser::Peek(size_t ahead) const {
  static const Token kEnd;
  return pos_ + ahead < tokens_.size() ? tokens_[pos_ + ahead] : kEnd;
}

const Token& Parser::Next() {
  if (pos_ >= tokens_.size()) Fail();
  return tokens_[pos_++];
}

bool Parser::AtEnd() const {
  return pos_ == tokens_.size() ||
         (pos_ + 1 == tokens_.size() && tokens_[pos_].kind == Token::Kind::kSymbol &&
          tokens_[pos_].text == ";");
}

bool Parser::IsKeyword(std::string_view upper_word, size_t ahead) const {
  const Token& t = Peek(ahead);
  return t.kind == Token::Kind::kWord && text::EqualIgnoringCase(t.text, upper_word);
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
  return std::move(tokens_[pos_++].text);
}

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
    lit.text = (negative ? "-" : "") + Next().text;
    return lit;
  }
  if (negative) Fail();
  if (t.kind == Token::Kind::kText) {
    lit.kind = Literal::Kind::kText;
    lit.text = std::move(tokens_[pos_++].text);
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

InsertStatement ParseInsert(Parser& p) {
  InsertStatement s;
  p.ExpectKeyword("INSERT");
  p.ExpectKeyword("INTO");
  s.table = p.Name();
  if (p.AcceptSymbol('(')) {
    do {
      s.columns.push_back(p.Name());
    } while (p.AcceptSymbol(','));
    p.ExpectSymbol(')');
  }
  p.ExpectKeyword("VALUES");
  p.ExpectSymbol('(');
  do {
    s.values.push_back(p.ParseLiteral());
  } while (p.AcceptSymbol(','));
  p.ExpectSymbol(')');
  p.ExpectEnd();
  return s;
}

SelectStatement ParseSelect(Parser& p, std::string_view sql) {
  SelectStatement s;
  p.ExpectKeyword("SELECT");
  if (!p.AcceptSymbol('*')) {
    do {
      const Token& t = p.Peek();
      if (t.kind != Token::Kind::kWord && t.kind != Token::Kind::kQuotedName) {
        std::string rest(sql.substr(t.offset));
        p.set_error(JetError("Syntax error (missing operator) in query expression '" + rest + "'.",
                             kErrorsInCommand));
        p.Fail();
      }
      s.columns.push_back(p.Name());
    } while (p.AcceptSymbol(','));
  }
  p.set_error(errors::Syntax("FROM clause"));
  p.ExpectKeyword("FROM");
  s.table = p.Name();
  if (p.AcceptKeyword("ORDER")) {
    p.set_error(errors::Syntax("ORDER BY clause"));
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

}  // namespace

Statement ParseStatement(std::string_view sql, std::optional<Parser>* parser_out) {
  // The first word decides which message a syntax error carries.
  size_t i = sql.find_first_not_of(" \t\r\n");
  size_t j = i == std::string_view::npos ? i : sql.find_first_of(" \t\r\n([;", i);
  std::string first = i == std::string_view::npos ? "" : text::ToUpper(sql.substr(i, j - i));
  JetError error = errors::InvalidStatement();
  if (first == "INSERT") error = errors::Syntax("INSERT INTO statement");
  if (first == "SELECT") error = errors::Syntax("FROM clause");
  if (first == "CREATE") error = errors::Syntax("CREATE TABLE statement");
  if (first == "DROP") error = errors::Syntax("DROP TABLE statement or DROP INDEX");
  if (first == "ALTER") error = errors::Syntax("ALTER TABLE statement");
  Parser p(Tokenize(sql, error), error);
  if (first == "INSERT") return ParseInsert(p);
  if (first == "SELECT") return ParseSelect(p, sql);
  if (first.empty()) throw errors::InvalidStatement();
  if (parser_out) parser_out->emplace(std::move(p));
  return OtherStatement{first};
}

}  // namespace jet
