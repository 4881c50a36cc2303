// The engine's SQL subset, its whole grammar: a tokenizer and a parser for
//   INSERT INTO t [(c, ...)] VALUES (v, ...)
//   SELECT * | c, ... FROM t [ORDER BY c [ASC|DESC], ...]
// and the data definition CREATE TABLE, CREATE [UNIQUE] INDEX, DROP TABLE,
// ALTER DATABASE PASSWORD.
// Statements are UTF-8 (ParseStatement refuses other bytes). Identifiers are
// bare (ASCII letters, digits, "_" and every character beyond ASCII; not
// starting with a digit) or in [brackets]; texts are in single (or double)
// quotes with the quote doubled inside. The data-definition statements are carried out by
// sql_ddl.cc (ExecuteDdl), which parses them with the parsers declared here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "jet/database.h"
#include "value_convert.h"

namespace jet {

// One token: a view into the statement text, which outlives the parser.
struct Token {
  enum class Kind { kEnd, kWord, kQuotedName, kText, kNumber, kSymbol };
  Kind kind = Kind::kEnd;
  // Word / name without brackets / text without its quotes (a quote inside
  // still doubled, see Unquoted) / number as written / symbol.
  std::string_view text;
  size_t offset = 0;
  char quote = 0;  // kText: the quote character it is written in

  // The value of a kText token: its text with each doubled quote made one.
  std::string Unquoted() const;
};

// The parts of a statement that Jet names in its syntax errors ("Syntax
// error in CREATE TABLE statement."); SyntaxError gives the one text of each.
enum class SyntaxPart {
  kInsert,
  kFrom,
  kOrderBy,
  kCreateTable,
  kCreateIndex,
  kDrop,
  kAlterTable,
  kAlterDatabase,
};
JetError SyntaxError(SyntaxPart part);

// Throws errors::NotUtf8 when the text holds a byte outside a well-formed
// UTF-8 character.
void CheckUtf8(std::string_view text);

// Splits statement text into tokens and walks them. Keyword comparison is
// case-insensitive. The tokens point into `sql`, which must outlive the
// parser. A syntax error is reported with SyntaxError(part), or with Jet's
// message for a statement it does not know when there is no part; the error
// is made only when thrown.
class Parser {
 public:
  // Throws the syntax error when the text is not tokenizable (an
  // unterminated text or bracket, a character Jet does not know).
  // spare: a token list to take its room from and give it back to when
  // done (its owner's last parser's), so that statement after statement
  // parses without allocating its tokens; nullptr for none.
  Parser(std::string_view sql, std::optional<SyntaxPart> part, std::vector<Token>* spare = nullptr);
  Parser(Parser&&) = default;
  Parser& operator=(Parser&&) = default;
  ~Parser();

  const Token& Peek(size_t ahead = 0) const;
  const Token& Next();
  bool AtEnd() const;  // only an optional ";" is left
  bool IsKeyword(std::string_view upper_word, size_t ahead = 0) const;
  bool AcceptKeyword(std::string_view upper_word);
  void ExpectKeyword(std::string_view upper_word);
  bool AcceptSymbol(char symbol);
  void ExpectSymbol(char symbol);
  // A bare or bracketed name.
  std::string Name();
  // A literal value: text, signed number, NULL, TRUE/FALSE/YES/NO.
  Literal ParseLiteral();
  void ExpectEnd();
  // Number of items of the parenthesised, comma-separated list that starts
  // at the current "(" (0 when there is none); for reserving room.
  size_t ListLength() const;
  [[noreturn]] void Fail() const;
  void set_error(SyntaxPart part) { part_ = part; }

 private:
  void Tokenize(std::string_view sql);

  std::vector<Token> tokens_;
  std::vector<Token>* spare_ = nullptr;
  size_t pos_ = 0;
  std::optional<SyntaxPart> part_;
};

struct InsertStatement {
  std::string table;
  std::vector<std::string> columns;  // empty: all columns in order
  std::vector<Literal> values;
  // Bytes of the statement before VALUES (its head): a statement beginning
  // with the same bytes names the same table and columns.
  size_t head_length = 0;
};

struct OrderKey {
  std::string column;
  bool descending = false;
};

struct SelectStatement {
  std::string table;
  std::vector<std::string> columns;  // empty: "*"
  std::vector<OrderKey> order_by;
};

// A statement that is not INSERT or SELECT: left for ExecuteDdl.
struct OtherStatement {
  std::string keyword;  // upper-case first word
};

// One column of CREATE TABLE as written.
struct ColumnRequest {
  std::string name;
  uint8_t type = 0;
  uint16_t length = 0;      // bytes; Text: 2 per character
  uint8_t flags = 0;        // format::kColumnFixed, kColumnUpdatable, kColumnAutoLong
  bool compressed = false;  // WITH COMPRESSION
  bool not_null = false;
  uint8_t precision = 0, scale = 0;  // DECIMAL
};

// An index as a statement asks for it.
struct IndexRequest {
  std::string name;
  std::vector<std::pair<std::string, bool>> columns;  // name, ascending
  bool primary = false;
  bool unique = false;
  bool disallow_null = false;
  bool ignore_null = false;
};

struct CreateTableStatement {
  std::string table;
  std::vector<ColumnRequest> columns;
  std::vector<IndexRequest> indexes;
};

struct CreateIndexStatement {
  std::string table;
  IndexRequest index;
};

struct DropTableStatement {
  std::string table;
};

// ALTER DATABASE PASSWORD new old; NULL is an empty text.
struct PasswordStatement {
  std::string new_password;
  std::string old_password;
};

// Parsers; parser is at the statement's first word. Throw Jet's syntax and
// design errors ("Syntax error in CREATE TABLE statement.", ...).
CreateTableStatement ParseCreateTable(Parser& parser);
CreateIndexStatement ParseCreateIndex(Parser& parser);
DropTableStatement ParseDropTable(Parser& parser);
PasswordStatement ParseAlterDatabase(Parser& parser);

using Statement = std::variant<InsertStatement, SelectStatement, OtherStatement>;

// Parses INSERT and SELECT; for other first words returns OtherStatement and
// leaves *parser (when given) at the start of the statement. Throws
// errors::NotUtf8 for a statement that is not well-formed UTF-8.
// spare: as for Parser.
Statement ParseStatement(std::string_view sql, std::optional<Parser>* parser = nullptr,
                         std::vector<Token>* spare = nullptr);

// The values of an INSERT whose first head_length bytes are a known INSERT's
// head (InsertStatement::head_length): parses only what follows them.
// nullopt when no VALUES follows there. Throws like ParseStatement.
std::optional<std::vector<Literal>> ParseInsertValuesAfter(std::string_view sql, size_t head_length,
                                                           std::vector<Token>* spare = nullptr);

class Engine;
// Implemented by sql_ddl.cc: runs CREATE / DROP / ALTER statements. Returns
// nullopt when the first word is not one it knows. Runs inside the engine's
// statement, so a throw changes nothing.
std::optional<ExecResult> ExecuteDdl(Engine& engine, Parser& parser);

}  // namespace jet
