// Jet's data-definition statements: CREATE TABLE, CREATE [UNIQUE] INDEX,
// DROP TABLE and ALTER DATABASE PASSWORD. A new table is registered in the
// catalog the way Access registers one (MSysObjects row, MSysACEs rows, the
// catalog's indexes kept up to date); a dropped table's pages are given back
// to the global usage map.
// Depends on the engine core (pages, table definitions, rows, inserts) and on
// the index code; sql.cc hands statements here through ExecuteDdl.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/database.h"
#include "page_store.h"
#include "sql.h"
#include "table_def.h"

namespace jet {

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

// The definition of a new table (columns numbered in order, places assigned,
// real indexes for the requested indexes; no pages yet). Throws Jet's errors
// for duplicate names, too long texts, more than one primary key, ...
TableDef DesignTable(const CreateTableStatement& st);

// The property blob (MSysObjects.LvProp) that records Required for the NOT
// NULL columns; empty when there are none.
std::vector<uint8_t> RequiredPropertiesBlob(const CreateTableStatement& st);

// What the statements work on: the open database's pages.
struct DdlTarget {
  PageStore& store;
  bool exclusive = false;  // opened with share mode 12
  double now = 0;          // DateCreate/DateUpdate of new catalog rows
};

// Run one statement; each returns with all pages changed through store (the
// caller commits, or rolls back on a throw).
void CreateTable(DdlTarget& target, const CreateTableStatement& st);
void CreateIndex(DdlTarget& target, const CreateIndexStatement& st);
void DropTable(DdlTarget& target, const DropTableStatement& st);
void AlterDatabasePassword(DdlTarget& target, const PasswordStatement& st);

// Runs the DDL statement at parser (CREATE / DROP / ALTER), or returns nullopt
// when its first word is none of these.
std::optional<ExecResult> RunDdl(DdlTarget& target, Parser& parser);

}  // namespace jet
