/*
 * Inserts rows into a table and applies the column rules that come before an insert.
 * ApplyColumnRules fills defaults and enforces Required and AllowZeroLength. InsertRow then fills
 * AutoNumber values and encodes the row. It places the row on a page from the free-space map, or a
 * new one, and hands the row pointer to the index inserter. Finally it writes the updated counters
 * to the TDEF page. def's autonumber, row_count and verified_for_write change in memory along the
 * way.
 */
#include "table_writer.h"

#include <chrono>
#include <random>

#include "data_page.h"
#include "errors.h"
#include "index/index.h"
#include "le.h"
#include "row_codec.h"
#include "usage_map.h"
#include "value_convert.h"
#include "verify.h"

namespace jet {
namespace {

Guid NewGuid() {
  // One generator per process, seeded once; each GUID takes two 64-bit draws.
  static std::mt19937_64 rng(std::random_device{}());
  Guid g;
  uint64_t a = rng(), b = rng();
  for (int i = 0; i < 8; ++i) {
    g.bytes[i] = static_cast<uint8_t>(a >> (8 * i));
    g.bytes[8 + i] = static_cast<uint8_t>(b >> (8 * i));
  }
  // Sets the version nibble to 4 and the top two bits of byte 8 to binary 10, the random-GUID
  // variant.
  g.bytes[7] = static_cast<uint8_t>((g.bytes[7] & 0x0F) | 0x40);  // version 4 (stored LE)
  g.bytes[8] = static_cast<uint8_t>((g.bytes[8] & 0x3F) | 0x80);
  return g;
}

// Now as a Date/Time value (local time zone is not known here: UTC).
double Now() {
  using namespace std::chrono;
  double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
  // Seconds since the clock's epoch become days, shifted to Date/Time's day numbering; no time
  // zone offset is applied.
  return 25569.0 + seconds / 86400.0;
}

// The literal a DefaultValue expression stands for, or nullopt when it is
// an expression the engine does not evaluate.
std::optional<Literal> DefaultLiteral(std::string expr) {
  while (!expr.empty() && expr.front() == ' ') expr.erase(0, 1);
  while (!expr.empty() && expr.back() == ' ') expr.pop_back();
  if (!expr.empty() && expr.front() == '=') expr.erase(0, 1);
  if (expr.size() >= 2 && (expr.front() == '"' || expr.front() == '\'') &&
      expr.back() == expr.front()) {
    Literal l{Literal::Kind::kText, expr.substr(1, expr.size() - 2), false};
    std::string doubled(2, expr.front());
    // Doubled quotes collapse to one: 'It''s' becomes It's. After erasing one quote at `at`, the
    // ++ steps past the kept quote, so a run of four quotes yields two.
    for (size_t at = 0; (at = l.text.find(doubled, at)) != std::string::npos; ++at) {
      l.text.erase(at, 1);
    }
    return l;
  }
  std::string upper = UpperName(expr);
  if (upper == "YES" || upper == "TRUE" || upper == "ON")
    return Literal{Literal::Kind::kBoolean, "", true};
  if (upper == "NO" || upper == "FALSE" || upper == "OFF")
    return Literal{Literal::Kind::kBoolean, "", false};
  if (upper == "NOW()" || upper == "DATE()") {
    double now = Now();
    // DATE() truncates to the whole day, dropping the time part.
    if (upper == "DATE()") now = static_cast<double>(static_cast<int64_t>(now));
    return Literal{Literal::Kind::kNumber, std::to_string(now), false};
  }
  std::string norm;
  if (NormaliseNumber(expr, &norm)) return Literal{Literal::Kind::kNumber, norm, false};
  return std::nullopt;
}

}  // namespace

void ApplyColumnRules(const std::string& table, const TableDef& def, const TableProperties& props,
                      const std::vector<bool>& given, std::vector<Value>& values) {
  for (size_t i = 0; i < def.columns.size(); ++i) {
    const ColumnDef& c = def.columns[i];
    const ColumnProperties* p = nullptr;
    if (!props.empty()) {  // most tables have none: no name to fold then
      if (auto it = props.find(UpperName(c.name)); it != props.end()) p = &it->second;
    }
    // A default applies only to columns the statement did not name; a default the engine cannot
    // evaluate is ignored.
    if (!given[i] && p && p->default_value) {
      if (auto lit = DefaultLiteral(*p->default_value)) {
        try {
          values[i] = ConvertLiteral(*lit, c);
        } catch (const JetError&) {
          // A default that does not fit its column leaves the column NULL.
        }
      }
    }
    bool null = std::holds_alternative<std::monostate>(values[i]);
    bool auto_number = c.auto_long() || c.auto_guid();
    // Required is not enforced for AutoNumber columns, which InsertRow fills later, nor for
    // Boolean ones.
    if (null && !auto_number && c.type != format::kBoolean && p && p->required) {
      throw errors::RequiredNull(table, c.name);
    }
    // Only an explicit AllowZeroLength of false rejects empty Text or Memo; unset allows it.
    if (p && p->allow_zero_length && !*p->allow_zero_length &&
        (c.type == format::kText || c.type == format::kMemo)) {
      if (auto* s = std::get_if<std::string>(&values[i]); s && s->empty()) {
        throw errors::ZeroLength(table, c.name);
      }
    }
  }
}

IndexInserter StandardIndexes() {
  return
      [](PageStore& store, TableDef& def, const std::vector<Value>& values, uint32_t row_pointer) {
        index::IndexMaintainer indexes(store, def);
        indexes.AddRow(values, row_pointer);
      };
}

uint32_t InsertRow(PageStore& store, TableDef& def, std::vector<Value>& values,
                   const IndexInserter& indexes, RowEncoder* encoder) {
  const format::Layout& layout = store.layout();
  if (!layout.jet4) throw errors::ReadOnly();
  if (!def.real_indexes.empty() && !indexes) {
    throw JetError("Cannot update the indexes of this table.", kEFail);
  }
  // Verification runs once per TableDef; the flag skips it on later inserts.
  if (!def.verified_for_write) {
    VerifyTableForWrite(store, def);
    def.verified_for_write = true;
  }
  for (size_t i = 0; i < def.columns.size(); ++i) {
    const ColumnDef& c = def.columns[i];
    if (c.auto_long() && c.type == format::kLong) {
      if (std::holds_alternative<std::monostate>(values[i])) {
        if (def.autonumber >= static_cast<uint32_t>(INT32_MAX)) throw errors::NumericOverflow();
        values[i] = static_cast<int64_t>(++def.autonumber);
      } else if (auto* v = std::get_if<int64_t>(&values[i]);
                 v && *v > 0 && static_cast<uint64_t>(*v) > def.autonumber) {
        def.autonumber = static_cast<uint32_t>(*v);
      }
    } else if (c.auto_guid() && c.type == format::kGuid &&
               std::holds_alternative<std::monostate>(values[i])) {
      values[i] = NewGuid();
    }
  }
  RowEncoder own;
  RowEncoder& room = encoder != nullptr ? *encoder : own;
  EncodeRow(store, def, values, room);
  const std::vector<uint8_t>& row = room.row;

  // The last page of the free-space map that has room, else a new page.
  uint32_t page_no = 0;
  if (def.free_map != 0) {
    if (uint32_t candidate = UsageMapLastPage(store, def.free_map); candidate != 0) {
      bool ok = false;
      // The candidate is used only if it lies within the file, is a data page owned by this table
      // and has room. Otherwise its free-map bit is cleared so later inserts skip it, and this
      // insert takes a new page.
      if (candidate < store.page_count()) {
        auto page = store.ReadPage(candidate);
        ok = page[0] == format::kPageData && le::Get32(&page[layout.data_owner]) == def.tdef_page &&
             DataPageFits(layout, page, row.size());
      }
      if (ok) {
        page_no = candidate;
      } else {
        UsageMapSet(store, def.free_map, candidate, false);
      }
    }
  }
  if (page_no == 0) {
    page_no = store.AllocatePage(def.owned_map);
    InitDataPage(layout, store.WritePage(page_no), def.tdef_page);
    if (def.free_map != 0) UsageMapSet(store, def.free_map, page_no, true);
  }
  uint16_t row_no = DataPageAddRow(store, page_no, row);
  uint32_t row_pointer = le::MakeRowPointer(page_no, row_no);
  // Indexes are updated after the row is placed because they need its row pointer; a duplicate-key
  // throw there is undone by the caller's rollback.
  if (!def.real_indexes.empty()) indexes(store, def, values, row_pointer);
  ++def.row_count;
  WriteTableCounters(store, def);
  return row_pointer;
}

}  // namespace jet
