/*
 * Builds, for each real index of a table, a plan of which row values form its key, and a tree over
 * its pages. It then turns each inserted row into keys, refuses rows that break Jet's NULL or
 * uniqueness rules, and adds the entries. The constructor does not throw for a missing column, a
 * non-Jet 4 file or an unknown text sort order. It records the problem in the plan, and MakeKey
 * reports it only when that index is used. CheckRow fills keys_ and states_ for every index, and
 * AddRow runs CheckRow itself before reading them, so no tree changes until every index has
 * accepted the row.
 */
#include "index.h"

#include <algorithm>
#include <optional>
#include <string>
#include <variant>

#include "../catalog.h"
#include "../errors.h"
#include "../le.h"
#include "btree.h"

namespace jet::index {
namespace {

constexpr uint16_t kGeneralSortOrder = 0x0409;

bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

}  // namespace

IndexMaintainer::IndexMaintainer(PageStore& store, TableDef& def, IndexPageCache* cache,
                                 RowReader rows)
    : store_(store), def_(def), rows_(std::move(rows)) {
  // plans_[i] and trees_[i] line up with def.real_indexes[i]. Reserving first lets every tree be
  // built in place without a reallocation moving the ones already made.
  plans_.resize(def.real_indexes.size());
  trees_.reserve(def.real_indexes.size());
  for (const RealIndex& ri : def.real_indexes) {
    trees_.emplace_back(store, def.tdef_page, ri.root_page, ri.usage_map, cache);
  }
  for (size_t i = 0; i < def.real_indexes.size(); ++i) {
    const RealIndex& ri = def.real_indexes[i];
    Plan& plan = plans_[i];
    for (const LogicalIndex& li : def.logical_indexes) {
      // Several logical indexes can map to one real index; if any of them is a primary key, the
      // real index is treated as one.
      if (li.real_index == ri.number && li.type == format::kLogicalPrimaryKey) {
        plan.primary_key = true;
      }
    }
    // For any layout other than Jet 4, every index of the table is read-only, and MakeKey throws
    // ReadOnly for it.
    plan.read_only = !store.layout().jet4;
    for (const IndexColumn& ic : ri.columns) {
      // pos starts one past the end, which means not found; if several columns carry the number,
      // the last match wins.
      size_t pos = def.columns.size();
      for (size_t c = 0; c < def.columns.size(); ++c) {
        if (def.columns[c].number == ic.column_number) pos = c;
      }
      if (pos == def.columns.size()) {
        plan.damage = "index " + std::to_string(ri.number) + " of table " +
                      std::to_string(def.tdef_page) + " names column number " +
                      std::to_string(ic.column_number) + ", which the table does not have";
        // The missing column adds nothing to columns or positions. The damage text makes MakeKey
        // throw before those shorter lists are used.
        continue;
      }
      const ColumnDef& col = def.columns[pos];
      bool text = col.type == format::kText || col.type == format::kMemo;
      // Only Text and Memo keys depend on collation. A sort order or version other than the
      // General one is marked, so MakeKey refuses the index instead of writing keys in an order it
      // cannot produce.
      if (text && (col.sort_order != kGeneralSortOrder || col.sort_version != 0)) {
        plan.unknown_sort_order = true;
      }
      // columns and positions grow together, so entry c of each describes the same key column, in
      // the index's column order.
      plan.columns.push_back(KeyColumn{col.type, ic.ascending, col.scale});
      plan.positions.push_back(pos);
    }
  }
}

IndexMaintainer::KeyState IndexMaintainer::MakeKey(size_t i, std::span<const Value> values,
                                                   std::vector<uint8_t>& key) const {
  const RealIndex& ri = def_.real_indexes[i];
  const Plan& plan = plans_[i];
  // These checks run in this order, and all of them run before any of the row's values are looked
  // at.
  if (!plan.damage.empty()) ThrowDamaged(plan.damage);
  if (plan.read_only) throw errors::ReadOnly();
  if (plan.unknown_sort_order) throw errors::UnsupportedCollation();
  if (values.size() != def_.columns.size()) {
    throw errors::Unspecified("the row was refused: it has " + std::to_string(values.size()) +
                              " values for a table of " + std::to_string(def_.columns.size()) +
                              " columns");
  }
  // Example: an index on (Yes/No, Text) with both values NULL counts one null, not two. The key is
  // then not all-NULL, so even an ignore-nulls index takes an entry for it.
  size_t nulls = 0;
  for (size_t c = 0; c < plan.columns.size(); ++c) {
    // Yes/No has no NULL form in keys.
    if (IsNull(values[plan.positions[c]]) && plan.columns[c].type != format::kBoolean) ++nulls;
  }
  const bool all_null = nulls == plan.columns.size();
  // This returns before the required check, so an all-NULL row passes an index that is both
  // ignore-nulls and required.
  if (all_null && ri.ignore_nulls()) return KeyState::kSkip;
  if (nulls > 0 && (plan.primary_key || ri.required())) throw errors::NullInIndex();
  // key is a reused buffer (keys_[i] from CheckRow), so its old bytes must go.
  key.clear();
  for (size_t c = 0; c < plan.columns.size(); ++c) {
    AppendColumnKey(key, plan.columns[c], values[plan.positions[c]]);
  }
  CheckKeyLength(key.size());
  return all_null ? KeyState::kAllNull : KeyState::kValue;
}

std::vector<uint8_t> IndexMaintainer::KeyFor(size_t i, std::span<const Value> values) const {
  std::vector<uint8_t> key;
  if (MakeKey(i, values, key) == KeyState::kSkip) key.clear();
  return key;
}

void IndexMaintainer::CheckRow(std::span<const Value> values) {
  // resize keeps the inner buffers left from earlier rows, and MakeKey clears and refills each
  // one.
  keys_.resize(def_.real_indexes.size());
  states_.resize(def_.real_indexes.size());
  for (size_t i = 0; i < def_.real_indexes.size(); ++i) {
    const RealIndex& ri = def_.real_indexes[i];
    states_[i] = MakeKey(i, values, keys_[i]);
    // Only a value key of a unique or primary-key index is looked up, so all-NULL keys pass any
    // number of times.
    if (states_[i] != KeyState::kValue || !(ri.unique() || plans_[i].primary_key)) continue;
    // Whether the key is new rests on the entries beside it; they must hold
    // their rows' keys, or a damaged entry would let a duplicate in.
    auto [before, at] = trees_[i].EntriesBeside(keys_[i]);
    for (const std::optional<IndexEntry>& e : {before, at}) {
      if (e) CheckEntryAgainstRow(i, *e);
    }
    // Only at can carry equal key bytes, since before lies below the key. Row pointers are not
    // compared, so any other row with these bytes is a duplicate.
    if (at && std::equal(at->key.begin(), at->key.end(), keys_[i].begin(), keys_[i].end())) {
      throw errors::DuplicateKey();
    }
  }
}

void IndexMaintainer::CheckEntryAgainstRow(size_t i, const IndexEntry& e) const {
  std::vector<uint8_t> key;
  const std::vector<Value> values =
      rows_ ? rows_(e.row_pointer) : ReadRow(store_, def_, e.row_pointer);
  bool holds = false;
  // DamagedFile passes through unchanged. Any other refusal from MakeKey (ReadOnly, a NULL in a
  // required key) counts as the entry not holding the row.
  try {
    holds = MakeKey(i, values, key) != KeyState::kSkip && key == e.key;
  } catch (const DamagedFile&) {
    throw;
  } catch (const JetError&) {
    // The row cannot have that entry (a NULL in a primary key): no match.
  }
  if (holds) return;
  // The message names the last logical index mapped to this real index, or falls back to its
  // number when none is mapped.
  std::string name = std::to_string(def_.real_indexes[i].number);
  for (const LogicalIndex& li : def_.logical_indexes) {
    if (li.real_index == def_.real_indexes[i].number) name = li.name;
  }
  ThrowDamaged("index " + name + ": the entry for row " +
               std::to_string(le::RowPointerRow(e.row_pointer)) + " of page " +
               std::to_string(le::RowPointerPage(e.row_pointer)) + " does not hold the row's key");
}

void IndexMaintainer::AddRow(std::span<const Value> values, uint32_t row_pointer) {
  CheckRow(values);
  for (size_t i = 0; i < def_.real_indexes.size(); ++i) {
    RealIndex& ri = def_.real_indexes[i];
    if (states_[i] == KeyState::kSkip) continue;
    // All-NULL keys go in without refusal, so a unique index can hold many of them. unique_count
    // grows only when Insert found no entry with the same key bytes.
    bool refuse = states_[i] == KeyState::kValue && (ri.unique() || plans_[i].primary_key);
    if (trees_[i].Insert(keys_[i], row_pointer, refuse)) ++ri.unique_count;
  }
}

}  // namespace jet::index
