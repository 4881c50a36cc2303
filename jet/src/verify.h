// Checks a statement makes before its first change, so that a damaged file
// is refused with Jet's "Unrecognized database format" and stays as it is
// instead of being written into. (A file cut short, for example, would
// otherwise hand out again a page that a usage map still lists, and the rows
// on it would be lost.) The integrity check (check.h) judges pages the same
// way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "page_store.h"
#include "table_def.h"

namespace jet {

// What a page is expected to be.
enum class PageRole {
  kTableData,  // a data page of the table (owner: its definition page)
  kIndex,      // an index page (node or leaf) of the table
  kLongValue,  // a data page of long values (owner "LVAL")
  kMapBitmap,  // a bitmap page of a reference usage map
};

// Why `page` is not what `role` expects ("" when it is): beyond the end of
// the file, another page type, another owner. tdef_page is the table's
// definition page (kTableData, kIndex).
std::string WrongPage(PageStore& store, uint32_t page, PageRole role, uint32_t tdef_page);

// The first page at or past the end of the file that the global usage map
// marks as used (a file cut short), if any; pages outside the map's window
// are not known to it.
std::optional<uint32_t> UsedPageBeyondEnd(PageStore& store);

// The file: a whole number of pages, none past its end marked used in the
// global usage map. Throws DamagedFile.
void VerifyFileForWrite(PageStore& store, uint64_t file_size);

// A table about to be written: its definition pages, every page its usage
// maps list (its data pages, each index's pages with the index's root among
// them, its long-value pages) inside the file, of the right type and owner.
// Throws DamagedFile.
void VerifyTableForWrite(PageStore& store, const TableDef& def);

}  // namespace jet
