// Index maintenance for inserts: the entry point the table writer calls so
// that every real index of a table gets the new row's entry, with Jet's
// uniqueness and NULL rules checked first. Depends on the page store and the
// table definition of the engine core.
//
// Use per inserted row:
//   IndexMaintainer indexes(store, def);   // cheap; per row is fine
//   indexes.CheckRow(values);              // before anything is written
//   ... write the row, giving its row pointer ...
//   indexes.AddRow(values, row_pointer);   // adds entries, counts new keys
//   WriteTableCounters(store, def);        // unique counts live in the TDEF
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "../page_store.h"
#include "../table_def.h"
#include "btree.h"
#include "jet/database.h"
#include "key_encoding.h"

namespace jet::index {

class IndexMaintainer {
 public:
  // REQUIRES: store and def outlive the maintainer; def was read from store
  // (ReadTableDef) or written by the table creator; its columns are sorted by
  // column number (as ReadTableDef gives them). Reads nothing yet. cache
  // (nullptr: none; else it must serve store and outlive the maintainer)
  // keeps parsed index pages for the next maintainer, checked against the
  // store before each use, so a dropped statement does no harm.
  // The values of the row at a row pointer; by default read from the store.
  using RowReader = std::function<std::vector<Value>(uint32_t row_pointer)>;
  IndexMaintainer(PageStore& store, TableDef& def, IndexPageCache* cache = nullptr,
                  RowReader rows = nullptr);

  // Checks the row against every real index of the table without changing
  // any page: a NULL in a primary-key or required index, or a key already
  // present in a unique (or primary-key) index, throws JetError with Jet's
  // message (HRESULT 0x80004005). Rows whose index columns are all NULL are
  // never duplicates (Jet allows many NULL keys in a unique index).
  // REQUIRES: values[i] is the value of def.columns[i] (std::monostate =
  // NULL), typed as key_encoding.h lists. Also throws JetError when an index
  // uses a sort order or column type the engine cannot write. The entries
  // beside the key of a unique index, which tell whether it is new, are held
  // against the rows they point to: DamagedFile when one does not hold its
  // row's key.
  void CheckRow(std::span<const Value> values);

  // Adds the row's entry to every real index (none to an "ignore nulls"
  // index when all its columns are NULL), splitting pages as needed, and
  // increments def.real_indexes[i].unique_count when the key is new. Runs
  // CheckRow first, so a refused row changes no index page. Pages are changed
  // through PageStore::WritePage and new pages come from
  // PageStore::AllocatePage(index usage map); nothing is flushed here. The
  // caller writes the counters back (WriteTableCounters) and, if AddRow
  // throws for another reason (damaged page), drops the statement's changes.
  // REQUIRES: row_pointer (page << 8 | row) names the row just written.
  void AddRow(std::span<const Value> values, uint32_t row_pointer);

  // The key of the row for real index i (def.real_indexes[i]); empty when the
  // index takes no entry for it (ignore nulls, all NULL). For tests and checks.
  std::vector<uint8_t> KeyFor(size_t i, std::span<const Value> values) const;

 private:
  struct Plan {
    std::vector<KeyColumn> columns;
    std::vector<size_t> positions;  // into the row's values
    bool primary_key = false;
    std::string damage;               // why the index cannot be right
    bool read_only = false;           // a Jet 3 file: the engine writes no index
    bool unknown_sort_order = false;  // a text sort order other than General
  };

  enum class KeyState { kSkip, kAllNull, kValue };
  // Throws DamagedFile when entry e of real index i does not hold the key of
  // the row it points to.
  void CheckEntryAgainstRow(size_t i, const IndexEntry& e) const;
  KeyState MakeKey(size_t i, std::span<const Value> values, std::vector<uint8_t>& key) const;

  PageStore& store_;
  TableDef& def_;
  RowReader rows_;
  std::vector<Plan> plans_;
  std::vector<IndexTree> trees_;  // one per real index
  // The keys of the row CheckRow saw last, per real index, for AddRow.
  std::vector<std::vector<uint8_t>> keys_;
  std::vector<KeyState> states_;
};

}  // namespace jet::index
