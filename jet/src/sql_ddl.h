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
