// Enforced relationships (referential integrity): a row whose foreign key
// names no row of the related table is refused, as Jet refuses it (error
// 3201). Access records each enforced relationship as a foreign-key logical
// index in both tables' definitions (the rows of MSysRelationships describe
// the same relationships for its user interface); the child's one names the
// parent table and the parent's index over the referenced columns.
#pragma once

#include <vector>

#include "engine.h"

namespace jet {

// Throws Jet's "You cannot add or change a record because a related record
// is required in table '<parent>'." when a foreign key of the row (values:
// one per def.columns) is not NULL and the related table has no row with
// that key. Reads pages only.
void CheckRelatedRecords(Engine& engine, const TableDef& def, const std::vector<Value>& values);

}  // namespace jet
