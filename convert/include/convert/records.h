// The two address-book statements of one waypoint: the `_INDEXDATA` row for
// GEO00001.mdb and the `geocaching` row for KEY00001.mdb, as SQL text.
#pragma once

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

// Builds both statements into `index_sql` and `geocaching_sql` (reusing their
// storage), in the canonical spacing:
// INSERT INTO _INDEXDATA (X, Y, GEOFLAGS, Kennung, Name, Strasse) VALUES ('..', '..', 22491609,
// ...)
void BuildStatements(const WaypointSlots& slots, const CoordinateTexts& coords,
                     std::string_view street_code, std::string_view web_link, RecordForm form,
                     std::string& index_sql, std::string& geocaching_sql);

}  // namespace travoxa
