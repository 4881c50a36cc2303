// The engine behind jet::Database: one open file with its page cache,
// header and catalog, and the statement runner. The DDL and database
// creation code works through this class.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "catalog.h"
#include "errors.h"
#include "header.h"
#include "index/index.h"
#include "jet/database.h"
#include "page_file.h"
#include "sql.h"
#include "table_def.h"
#include "table_writer.h"

namespace jet {

struct JournalVerdict;

class Engine : public Database {
 public:
  // Opens a file on disk, or bytes in memory (tests, fuzzing; `path` names it
  // in messages). Throws JetError.
  static std::unique_ptr<Engine> OpenFile(const std::string& path, const OpenOptions& options);
  static std::unique_ptr<Engine> OpenMemory(std::vector<uint8_t> bytes, const OpenOptions& options,
                                            const std::string& path = "memory.mdb");

  ExecResult Execute(std::string_view sql) override;
  size_t PrepareInsert(std::string_view table, const std::vector<std::string>& columns) override;
  ExecResult ExecuteInsert(size_t prepared, std::span<const Cell> values) override;
  std::vector<std::string> TableNames() override;
  void Close() override;
  std::vector<std::string> Notices() const override { return notices_; }

  // --- For the engine's own parts (DDL, creation, tests) ---

  // Runs `work` as one statement: its page changes are written through when
  // it returns, and dropped (with every cached definition) when it throws.
  // A damaged file is reported as Jet's "Unrecognized database format".
  template <typename F>
  auto RunStatement(F&& work) -> decltype(work());

  PageCache& pages() { return *pages_; }
  const Header& header() const { return header_; }
  const std::string& path() const { return path_; }
  const OpenOptions& options() const { return options_; }
  // Catalog rows (MSysObjects), read once and cached; DDL calls
  // InvalidateCaches() after changing the catalog.
  const std::vector<CatalogEntry>& Catalog();
  // The user or system table with that name (case-insensitive). Throws the
  // "cannot find the input table" error.
  const CatalogEntry& FindTable(std::string_view name);
  // The cached definition of the table whose TDEF starts at tdef_page.
  TableDef& Definition(uint32_t tdef_page);
  const TableProperties& Properties(const CatalogEntry& table);
  // Inserts one converted row with index maintenance. def is one of
  // Definition()'s: its index maintainer is kept with it.
  uint32_t Insert(TableDef& def, std::vector<Value>& values);
  void InvalidateCaches();
  // All rows of a table, in storage order.
  RecordSet ReadTable(const CatalogEntry& table);

 private:
  // on_disk: the file gets a rollback journal beside it when written.
  // restored: for a reader, the pages a killed writer's journal puts back.
  Engine(std::unique_ptr<File> file, const std::string& path, const OpenOptions& options,
         bool on_disk, const JournalVerdict* restored);
  void CheckOpen() const;
  // The table and target columns of an INSERT, found from its table name and
  // column list (empty: every column). Throws the statement's errors.
  struct InsertPlan {
    std::string head;  // statements: the bytes up to VALUES
    size_t catalog_index = 0;
    std::vector<size_t> targets;  // positions in the definition's columns
    std::vector<bool> given;      // per column of the definition: a target
    std::vector<size_t> others;   // the columns that are no target
  };
  InsertPlan MakeInsertPlan(std::string_view table, const std::vector<std::string>& columns);
  // The plan of an INSERT naming s's table and columns (insert_plan_).
  void PlanInsert(const InsertStatement& s, std::string_view head);
  ExecResult RunInsert(const InsertPlan& plan, std::vector<Literal>&& literals);
  // The same for a prepared insert's typed cells (their UTF-8 checked).
  ExecResult RunInsert(const InsertPlan& plan, std::span<const Cell> cells);
  // A row of the plan's table about to be inserted: its values before its
  // targets are filled in, NULL but for the targets, whose values (and text
  // room) stay from the row before. Throws when the statement gives another
  // number of values than it names columns, or the database is read-only.
  struct NewRow {
    const CatalogEntry& table;
    TableDef& def;
    std::vector<Value>& values;
  };
  NewRow StartRow(const InsertPlan& plan, size_t value_count);
  ExecResult FinishInsert(const NewRow& row, const InsertPlan& plan);
  ExecResult RunSelect(const struct SelectStatement& s);

  std::string path_;
  OpenOptions options_;
  Header header_;
  std::unique_ptr<PageCache> pages_;
  std::optional<std::vector<CatalogEntry>> catalog_;
  std::map<std::string, size_t> tables_by_name_;  // upper-case name -> catalog_ index
  std::map<uint32_t, TableDef> definitions_;
  std::map<int32_t, TableProperties> properties_;
  // Index maintenance per cached definition, made with its first insert.
  std::map<const TableDef*, index::IndexMaintainer> indexes_;
  // The index pages they parsed, kept for the next statements (each page
  // used again only while the file holds it as parsed).
  index::IndexPageCache index_pages_;
  // The last INSERT's table and target columns, found from its table name and
  // column list. The next INSERT that begins with the same head (its bytes
  // up to VALUES; a conversion's rows) has only its values parsed and uses
  // them without looking anything up. Dropped with the other caches.
  std::optional<InsertPlan> insert_plan_;
  // The prepared inserts (PrepareInsert), each planned at its first row and
  // again after the caches were dropped.
  struct PreparedInsert {
    std::string table;
    std::vector<std::string> columns;
    std::optional<InsertPlan> plan;
  };
  std::vector<PreparedInsert> prepared_;
  // The token list of the last statement's parser, for the next one.
  std::vector<Token> spare_tokens_;
  // The room of the row being inserted: its values and its bytes (nothing
  // is allocated per row).
  std::vector<Value> row_values_;
  RowEncoder row_encoder_;
  std::vector<std::string> notices_;
  bool closed_ = false;
};

template <typename F>
auto Engine::RunStatement(F&& work) -> decltype(work()) {
  CheckOpen();
  try {
    if constexpr (std::is_void_v<decltype(work())>) {
      work();
      pages_->Commit();
    } else {
      auto result = work();
      pages_->Commit();
      return result;
    }
  } catch (const DamagedFile& e) {
    pages_->Rollback();
    InvalidateCaches();
    throw JetError("Unrecognized database format '" + path_ + "'.  (" + e.detail() + ")",
                   e.hresult());
  } catch (...) {
    pages_->Rollback();
    InvalidateCaches();
    RethrowAsJetError("the statement");
  }
}

}  // namespace jet
