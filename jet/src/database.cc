/*
 * Implements the Engine behind Database. Opening runs journal recovery or examination, decodes and
 * checks the header, builds the page cache, and reads the catalog. Catalog entries, table
 * definitions, properties and index maintainers are cached lazily and dropped together by
 * InvalidateCaches. Statements run through RunStatement: an INSERT builds or reuses an insert
 * plan, and StartRow and FinishInsert fill a shared row buffer and store it. A SELECT scans the
 * whole table, then sorts and picks columns. Anything else goes to the DDL executor.
 */
#include <algorithm>
#include <cstring>

#include "engine.h"
#include "errors.h"
#include "index/index_page.h"
#include "index/key_encoding.h"
#include "journal.h"
#include "le.h"
#include "relationships.h"
#include "row_codec.h"
#include "sql.h"
#include "value_convert.h"

namespace jet {
namespace {

// Orders values of one column the way Jet sorts: NULL first, numbers by
// value, texts without regard to case.
int CompareValues(const Value& a, const Value& b) {
  bool an = std::holds_alternative<std::monostate>(a),
       bn = std::holds_alternative<std::monostate>(b);
  // NULL sorts before every non-NULL value, and two NULLs are equal.
  if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
  // Converts a value to a number where it has one. A true bool becomes -1, and a Decimal is read
  // from its text.
  auto num = [](const Value& v, double* out) {
    if (auto* i = std::get_if<int64_t>(&v)) {
      *out = static_cast<double>(*i);
    } else if (auto* d = std::get_if<double>(&v)) {
      *out = *d;
    } else if (auto* t = std::get_if<DateTime>(&v)) {
      *out = t->days;
    } else if (auto* f = std::get_if<bool>(&v)) {
      *out = *f ? -1 : 0;
    } else if (auto* m = std::get_if<Decimal>(&v)) {
      *out = std::stod(m->text);
    } else {
      return false;
    }
    return true;
  };
  double x, y;
  // Only when both sides are numeric are they compared as numbers. Otherwise both become strings,
  // and a numeric value becomes the empty string. So 5 against "x" compares "" with "X" and sorts
  // 5 first.
  if (num(a, &x) && num(b, &y)) return x < y ? -1 : (x > y ? 1 : 0);
  auto bytes_of = [](const Value& v) -> std::string {
    // Texts are upper-cased through UpperName, which makes "abc" and "ABC" compare equal.
    if (auto* s = std::get_if<std::string>(&v)) return UpperName(*s);
    if (auto* raw = std::get_if<Bytes>(&v)) return std::string(raw->begin(), raw->end());
    if (auto* g = std::get_if<Guid>(&v)) return std::string(g->bytes, g->bytes + 16);
    return {};
  };
  std::string sa = bytes_of(a), sb = bytes_of(b);
  return sa < sb ? -1 : (sa > sb ? 1 : 0);
}

// Sorts rows the way Jet orders them: by the index key of the ORDER BY
// columns (General sort order for texts, NULL first), or, for columns that
// have no index key (OLE), by plain comparison.
void SortRows(const TableDef& def, const std::vector<std::pair<size_t, bool>>& keys,
              std::vector<std::vector<Value>>& rows) {
  std::vector<index::KeyColumn> columns;
  for (auto [col, desc] : keys) {
    const ColumnDef& c = def.columns[col];
    // The index key encoder takes ascending order, so a DESC key is passed as not ascending.
    columns.push_back(index::KeyColumn{c.type, !desc, c.scale});
  }
  std::vector<std::pair<std::vector<uint8_t>, size_t>> order;
  // EncodeKey throws JetError for a column type it cannot encode. The whole sort then falls back
  // to CompareValues on the raw values, with no keys kept from before.
  try {
    order.reserve(rows.size());
    std::vector<Value> key_values(keys.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t k = 0; k < keys.size(); ++k) key_values[k] = rows[r][keys[k].first];
      order.emplace_back(index::EncodeKey(columns, key_values), r);
    }
  } catch (const JetError&) {
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
      for (auto [col, desc] : keys) {
        int c = CompareValues(a[col], b[col]);
        if (c != 0) return desc ? c > 0 : c < 0;
      }
      return false;
    });
    return;
  }
  // The sort is stable, so rows with equal keys keep the order the table scan gave them.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return index::CompareEntries(a.first, 0, b.first, 0) < 0;
  });
  std::vector<std::vector<Value>> sorted;
  sorted.reserve(rows.size());
  // Each row is moved, not copied, into its sorted place.
  for (auto& [key, r] : order) sorted.push_back(std::move(rows[r]));
  rows = std::move(sorted);
}

}  // namespace

Engine::Engine(std::unique_ptr<File> file, const std::string& path, const OpenOptions& options,
               bool on_disk, const JournalVerdict* restored)
    : path_(path), options_(options) {
  uint8_t head[0x100];
  // Only the first 0x100 bytes are read here; a shorter file is reported as an unrecognized format
  // rather than as damage.
  if (!file->Read(0, sizeof head, head)) {
    throw errors::UnrecognizedFormat(path, "the file is shorter than a database header");
  }
  try {
    header_ = DecodeHeader(head);
  } catch (const DamagedFile& e) {
    throw errors::UnrecognizedFormat(path, e.detail());
  }
  if (header_.encryption_key != 0) {
    throw errors::UnrecognizedFormat(path, "encoded databases are not supported");
  }
  // A database without a password opens with any password option. One with a password needs an
  // exact match.
  if (!header_.password.empty() && header_.password != options.password) {
    throw errors::NotValidPassword();
  }
  // Only the Jet 4 layout is ever opened for writing; other layouts open read-only whatever the
  // options say.
  bool writable = !options.read_only && header_.layout->jet4;
  // The journal file itself appears only with the first change.
  std::unique_ptr<Journal> journal;
  // A journal is made only for a writable on-disk file that is not private. Memory images and
  // private files run without one.
  if (writable && on_disk && !options.private_file) {
    journal = std::make_unique<Journal>(path, *file, header_.layout->page_size);
  }
  // Private files are written back; all others are written through. Sync at close is skipped only
  // when the file is private and its owner does the syncing.
  pages_ = std::make_unique<PageCache>(
      std::move(file), *header_.layout, writable, std::move(journal),
      options.private_file ? WriteMode::kWriteBack : WriteMode::kWriteThrough,
      /*sync_at_close=*/!(options.private_file && options.owner_syncs));
  // A read-only engine cannot replay a journal, so the cache is told to show the journal's saved
  // pages in place of the file's.
  if (restored && !writable) pages_->ShowRestored(restored->pages, restored->page_count);
  if (pages_->page_count() < 3) {
    throw errors::UnrecognizedFormat(path, "the file has fewer pages than a database");
  }
  // Read the catalog now, so that a damaged file is refused at open.
  RunStatement([&] { Catalog(); });
}

std::unique_ptr<Engine> Engine::OpenFile(const std::string& path, const OpenOptions& options) {
  bool writable = !options.read_only;
  // writable goes in as the wish and is read back after OpenDiskFile. So effective.read_only
  // records what was actually granted.
  auto file = OpenDiskFile(path, &writable);
  OpenOptions effective = options;
  effective.read_only = !writable;
  std::string notice;
  std::optional<JournalVerdict> restored;
  if (writable) {
    // A writer killed inside a statement left that statement's old pages.
    Journal::Recover(path, *file, &notice);
  } else if (!file->WriterActive()) {
    // A reader cannot put the pages back, but reads them from the journal.
    JournalVerdict verdict = Journal::Examine(path, *file);
    if (verdict.outcome == JournalVerdict::Outcome::kRestore) {
      // Only a restorable verdict is kept for the constructor. A stale one becomes a notice, and
      // other outcomes change nothing.
      restored = std::move(verdict);
    } else if (verdict.outcome == JournalVerdict::Outcome::kStale) {
      notice = "The journal '" + Journal::PathFor(path) +
               "' does not belong to the file as it is "
               "now (" +
               verdict.reason + "); the file is read as it is.";
    }
  }
  std::unique_ptr<Engine> engine(
      new Engine(std::move(file), path, effective, true, restored ? &*restored : nullptr));
  // The notice is attached only after construction has succeeded, so a failed open drops it with
  // its exception.
  if (!notice.empty()) engine->notices_.push_back(notice);
  return engine;
}

std::unique_ptr<Engine> Engine::OpenMemory(std::vector<uint8_t> bytes, const OpenOptions& options,
                                           const std::string& path) {
  return std::unique_ptr<Engine>(
      new Engine(NewMemoryFile(std::move(bytes)), path, options, false, nullptr));
}

std::unique_ptr<Database> Database::Open(const std::string& path, const OpenOptions& options) {
  try {
    // Any exception from opening leaves as a JetError through RethrowAsJetError.
    return Engine::OpenFile(path, options);
  } catch (...) {
    RethrowAsJetError();
  }
}

size_t Database::PrepareInsert(std::string_view, const std::vector<std::string>&) {
  throw errors::Unspecified("this database takes rows only as statements");
}

ExecResult Database::ExecuteInsert(size_t, std::span<const Cell>) {
  throw errors::Unspecified("this database takes rows only as statements");
}

void Engine::CheckOpen() const {
  if (closed_) throw errors::DatabaseClosed();
}

const std::vector<CatalogEntry>& Engine::Catalog() {
  // The catalog is read once and then cached. tables_by_name_ maps each upper-cased top-level
  // table name to its index in the catalog vector; entries under other parents are left out.
  if (!catalog_) {
    catalog_ = ReadCatalog(*pages_);
    tables_by_name_.clear();
    for (size_t i = 0; i < catalog_->size(); ++i) {
      const CatalogEntry& e = (*catalog_)[i];
      if (e.type == kObjectTypeTable && e.parent_id == kTablesContainerId) {
        tables_by_name_.emplace(UpperName(e.name), i);
      }
    }
  }
  return *catalog_;
}

const CatalogEntry& Engine::FindTable(std::string_view name) {
  const std::vector<CatalogEntry>& catalog = Catalog();
  // Lookup is case-insensitive because both the stored keys and the search name pass through
  // UpperName.
  auto it = tables_by_name_.find(UpperName(name));
  if (it == tables_by_name_.end()) throw errors::NoTable(name);
  return catalog[it->second];
}

TableDef& Engine::Definition(uint32_t tdef_page) {
  // Definitions are cached by TDEF page. Callers pass the catalog id as that page number.
  auto it = definitions_.find(tdef_page);
  if (it == definitions_.end()) {
    it = definitions_.emplace(tdef_page, ReadTableDef(*pages_, tdef_page)).first;
  }
  return it->second;
}

const TableProperties& Engine::Properties(const CatalogEntry& table) {
  auto it = properties_.find(table.id);
  if (it == properties_.end()) {
    it = properties_.emplace(table.id, ParseProperties(table.lv_prop, header_.layout->jet4)).first;
  }
  return it->second;
}

uint32_t Engine::Insert(TableDef& def, std::vector<Value>& values) {
  // One IndexMaintainer per TableDef address, made on the first insert into that table. The
  // callback gives it each stored row with its row pointer.
  index::IndexMaintainer& indexes =
      indexes_.try_emplace(&def, *pages_, def, &index_pages_).first->second;
  return InsertRow(
      *pages_, def, values,
      [&indexes](PageStore&, TableDef&, const std::vector<Value>& row, uint32_t row_pointer) {
        indexes.AddRow(row, row_pointer);
      },
      &row_encoder_);
}

void Engine::InvalidateCaches() {
  // Insert plans hold catalog indexes, so they are dropped along with the catalog. A prepared
  // insert keeps its table and columns and rebuilds its plan when next run.
  insert_plan_.reset();
  for (PreparedInsert& p : prepared_) p.plan.reset();
  catalog_.reset();
  tables_by_name_.clear();
  indexes_.clear();
  definitions_.clear();
  properties_.clear();
}

std::vector<std::string> Engine::TableNames() {
  return RunStatement([&] {
    std::vector<std::string> names;
    for (const CatalogEntry& e : Catalog()) {
      if (e.type == kObjectTypeTable && e.parent_id == kTablesContainerId && !e.system()) {
        names.push_back(e.name);
      }
    }
    return names;
  });
}

void Engine::Close() {
  CheckOpen();
  // Pending changes are committed and flushed before the cache finishes. The engine is marked
  // closed before its caches and pages are released.
  pages_->Commit();
  pages_->Flush();
  pages_->Finish();
  closed_ = true;
  InvalidateCaches();
  index_pages_.Clear();
  pages_.reset();
}

RecordSet Engine::ReadTable(const CatalogEntry& table) {
  TableDef& def = Definition(static_cast<uint32_t>(table.id));
  RecordSet rs;
  for (const ColumnDef& c : def.columns) rs.columns.push_back(ColumnInfo{c.name, c.type, c.length});
  try {
    ScanTable(*pages_, def,
              [&](uint32_t, std::vector<Value>&& v) { rs.rows.push_back(std::move(v)); });
  } catch (const DamagedFile& e) {
    // With rows_before_damage, the rows read before the damaged page are kept, and the damage is
    // returned as a description instead of thrown.
    if (!options_.rows_before_damage) throw;
    rs.damage = errors::UnrecognizedFormat(path_, e.detail()).description();
  }
  return rs;
}

ExecResult Engine::Execute(std::string_view sql) {
  return RunStatement([&]() -> ExecResult {
    // Fast path: when the text begins with the head of the last planned INSERT and goes past it,
    // only the values after the head are parsed, and the plan is reused. If that parse gives
    // nothing, the full parser runs.
    if (insert_plan_ && sql.size() > insert_plan_->head.size() &&
        sql.starts_with(insert_plan_->head)) {
      if (auto values = ParseInsertValuesAfter(sql, insert_plan_->head.size(), &spare_tokens_)) {
        return RunInsert(*insert_plan_, std::move(*values));
      }
    }
    std::optional<Parser> parser;
    Statement st = ParseStatement(sql, &parser, &spare_tokens_);
    if (auto* s = std::get_if<InsertStatement>(&st)) {
      PlanInsert(*s, sql.substr(0, s->head_length));
      return RunInsert(*insert_plan_, std::move(s->values));
    }
    if (auto* s = std::get_if<SelectStatement>(&st)) return RunSelect(*s);
    // ExecuteDdl returns nothing for a statement it does not handle, which leaves the statement
    // invalid.
    if (auto result = ExecuteDdl(*this, *parser)) return *result;
    throw errors::InvalidStatement();
  });
}

size_t Engine::PrepareInsert(std::string_view table, const std::vector<std::string>& columns) {
  CheckOpen();
  // The plan is not built here. The first ExecuteInsert builds it, so an unknown table or column
  // shows up only then. The returned number is the index into prepared_.
  prepared_.push_back({std::string(table), columns, std::nullopt});
  return prepared_.size() - 1;
}

ExecResult Engine::ExecuteInsert(size_t prepared, std::span<const Cell> values) {
  return RunStatement([&]() -> ExecResult {
    if (prepared >= prepared_.size()) {
      throw errors::Unspecified("no insert was prepared as number " + std::to_string(prepared));
    }
    PreparedInsert& p = prepared_[prepared];
    for (const Cell& cell : values) {
      // Cells not marked as known UTF-8 are checked before they are converted.
      if (!cell.known_utf8) CheckUtf8(cell.text);
    }
    if (!p.plan) p.plan = MakeInsertPlan(p.table, p.columns);
    return RunInsert(*p.plan, values);
  });
}

void Engine::PlanInsert(const InsertStatement& s, std::string_view head) {
  // Resetting first means a MakeInsertPlan that throws leaves no earlier plan whose head could
  // match the next statement.
  insert_plan_.reset();
  InsertPlan plan = MakeInsertPlan(s.table, s.columns);
  plan.head = head;
  insert_plan_ = std::move(plan);
}

Engine::InsertPlan Engine::MakeInsertPlan(std::string_view table_name,
                                          const std::vector<std::string>& columns) {
  const CatalogEntry& table = FindTable(table_name);
  const TableDef& def = Definition(static_cast<uint32_t>(table.id));
  InsertPlan plan;
  // The catalog index is the entry's position in the catalog vector, taken from the address
  // FindTable returned.
  plan.catalog_index = static_cast<size_t>(&table - Catalog().data());
  if (columns.empty()) {
    for (size_t i = 0; i < def.columns.size(); ++i) plan.targets.push_back(i);
  } else {
    for (const std::string& name : columns) {
      const ColumnDef* c = def.FindColumn(name);
      if (!c) throw errors::InsertUnknownField(name);
      const auto at = static_cast<size_t>(c - def.columns.data());
      if (std::find(plan.targets.begin(), plan.targets.end(), at) != plan.targets.end()) {
        throw errors::DuplicateOutputDestination(name);
      }
      plan.targets.push_back(at);
    }
  }
  // given marks the columns the statement supplies. others lists the rest, which StartRow resets
  // to NULL on every insert.
  plan.given.assign(def.columns.size(), false);
  for (size_t at : plan.targets) plan.given[at] = true;
  for (size_t i = 0; i < def.columns.size(); ++i) {
    if (!plan.given[i]) plan.others.push_back(i);
  }
  return plan;
}

ExecResult Engine::RunInsert(const InsertPlan& plan, std::vector<Literal>&& literals) {
  const NewRow row = StartRow(plan, literals.size());
  for (size_t i = 0; i < plan.targets.size(); ++i) {
    const size_t at = plan.targets[i];
    // Values are converted in statement order, each into the column the plan maps it to.
    row.values[at] = ConvertLiteral(std::move(literals[i]), row.def.columns[at]);
  }
  return FinishInsert(row, plan);
}

ExecResult Engine::RunInsert(const InsertPlan& plan, std::span<const Cell> cells) {
  const NewRow row = StartRow(plan, cells.size());
  for (size_t i = 0; i < plan.targets.size(); ++i) {
    const size_t at = plan.targets[i];
    // The literal the statement's value gives, without its text.
    ConvertLiteralInto(
        cells[i].kind == Cell::Kind::kNumber ? Literal::Kind::kNumber : Literal::Kind::kText,
        cells[i].text, row.def.columns[at], row.values[at]);
  }
  return FinishInsert(row, plan);
}

Engine::NewRow Engine::StartRow(const InsertPlan& plan, size_t value_count) {
  const CatalogEntry& table = Catalog()[plan.catalog_index];
  TableDef& def = Definition(static_cast<uint32_t>(table.id));
  // The value count and writability are both checked before the shared buffer is touched.
  if (plan.targets.size() != value_count) throw errors::ValueCountMismatch();
  if (!pages_->writable()) throw errors::NotUpdateable();
  row_values_.resize(def.columns.size());
  for (size_t i : plan.others) {
    // row_values_ is reused across inserts. Only the columns not supplied are reset to NULL, since
    // the caller overwrites every target column.
    if (row_values_[i].index() != 0) row_values_[i] = std::monostate{};
  }
  return {table, def, row_values_};
}

ExecResult Engine::FinishInsert(const NewRow& row, const InsertPlan& plan) {
  // Column rules run first and see which columns were given. Related records are checked next, and
  // the row is stored only after both pass.
  ApplyColumnRules(row.table.name, row.def, Properties(row.table), plan.given, row.values);
  CheckRelatedRecords(*this, row.def, row.values);
  Insert(row.def, row.values);
  ExecResult r;
  r.records_affected = 1;
  return r;
}

ExecResult Engine::RunSelect(const SelectStatement& s) {
  const CatalogEntry& table = FindTable(s.table);
  RecordSet all = ReadTable(table);
  TableDef& def = Definition(static_cast<uint32_t>(table.id));
  // An unknown column in the select list or ORDER BY is reported as a missing parameter value.
  auto column_index = [&](const std::string& name) {
    const ColumnDef* c = def.FindColumn(name);
    if (!c) throw errors::NoValueForParameters();
    return static_cast<size_t>(c - def.columns.data());
  };
  std::vector<size_t> pick;
  if (s.columns.empty()) {
    for (size_t i = 0; i < def.columns.size(); ++i) pick.push_back(i);
  } else {
    for (const std::string& name : s.columns) pick.push_back(column_index(name));
  }
  std::vector<std::pair<size_t, bool>> keys;
  for (const OrderKey& k : s.order_by) keys.emplace_back(column_index(k.column), k.descending);
  // Sorting happens before the pick, so ORDER BY can use columns that are not selected.
  if (!keys.empty()) SortRows(def, keys, all.rows);
  RecordSet out;
  // Damage found while reading the table is passed on with the rows that were read.
  out.damage = std::move(all.damage);
  for (size_t i : pick) out.columns.push_back(all.columns[i]);
  out.rows.reserve(all.rows.size());
  for (auto& row : all.rows) {
    std::vector<Value> picked;
    picked.reserve(pick.size());
    for (size_t i : pick) picked.push_back(std::move(row[i]));
    out.rows.push_back(std::move(picked));
  }
  ExecResult r;
  r.records_affected = 0;
  r.records = std::move(out);
  return r;
}

}  // namespace jet
