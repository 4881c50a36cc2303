// The two address-book rows of one waypoint: the `_INDEXDATA` row for
// GEO00001.mdb and the `geocaching` row for KEY00001.mdb, as their values
// and as the SQL text of their INSERT statements.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "convert/coordinates.h"
#include "convert/slots.h"

namespace travoxa {

// The two listing hosts of the web links (column `Homepage`).
struct ListingHosts {
  std::string g_host = "www.geocaching.com";
  std::string o_host = "www.opencaching.de";
};

// Today's date as the dd.mm.yyyy text; year and month are read from fixed
// positions (7.. and 4..5), as the current-month marker compares them.
struct TodayText {
  explicit TodayText(std::string_view dd_mm_yyyy);
  std::string text;
  std::string year;   // up to 10 bytes from position 7
  std::string month;  // 2 bytes from position 4
};

enum class LinkForm { kG, kO };

// How one source kind writes its rows.
struct RecordForm {
  bool with_test = false;  // ten-column `geocaching` row (container in `test`)
  LinkForm link = LinkForm::kG;
};

// A text literal: quotes around, inner quotes doubled. Appends to `out`.
void AppendSqlLiteral(std::string& out, std::string_view value);

// The street code: the one-digit cache-type code, plus 10 when the cache was
// placed in today's year and month (exact equality of the texts).
std::string StreetCode(char type_code, const TodayText& today, const WaypointSlots& slots);

// The web link of the form: G from the code, O from the number.
std::string WebLink(LinkForm form, const ListingHosts& hosts, const WaypointSlots& slots);
// The same link written over `link`, reusing its capacity.
void AssignWebLink(LinkForm form, const ListingHosts& hosts, const WaypointSlots& slots,
                   std::string& link);

// The table a row goes to and its columns, as its statement names them.
struct RowShape {
  std::string_view table;
  std::span<const std::string_view> columns;
  // Bit i set: value i is a number, written bare (the others are texts,
  // written quoted).
  std::uint32_t numbers = 0;
  // The statement up to its values: "INSERT INTO t (a, b) VALUES (".
  std::string_view head;
};

// The three shapes: `_INDEXDATA`, and `geocaching` with or without `test`.
const RowShape& IndexDataShape();
const RowShape& GeocachingShape(bool with_test);

inline constexpr std::size_t kMaxRowValues = 10;

// One row: its shape and its values (Windows-1252 texts), in column order.
struct RecordRow {
  const RowShape* shape = nullptr;
  std::array<std::string, kMaxRowValues> values;
  std::size_t size() const { return shape == nullptr ? 0 : shape->columns.size(); }
  bool IsNumber(std::size_t i) const { return (shape->numbers >> i & 1u) != 0; }
};

// Builds both rows into `index_row` and `geocaching_row` (reusing their
// storage).
void BuildRows(const WaypointSlots& slots, const CoordinateTexts& coords,
               std::string_view street_code, std::string_view web_link, RecordForm form,
               RecordRow& index_row, RecordRow& geocaching_row);

// The row's INSERT statement into `sql` (reusing its storage), in the
// canonical spacing:
// INSERT INTO _INDEXDATA (X, Y, GEOFLAGS, Kennung, Name, Strasse) VALUES ('..', '..', 22491609,
// ...)
void FormatStatement(const RecordRow& row, std::string& sql);

// Both rows' statements into `index_sql` and `geocaching_sql` (BuildRows,
// then FormatStatement).
void BuildStatements(const WaypointSlots& slots, const CoordinateTexts& coords,
                     std::string_view street_code, std::string_view web_link, RecordForm form,
                     std::string& index_sql, std::string& geocaching_sql);

}  // namespace travoxa
