/*
 * Builds the two SQL INSERT statements for one waypoint, one into _INDEXDATA and one into
 * geocaching. BuildRows fills each RecordRow with values in its shape's column order, taken from
 * the waypoint slots and coordinate texts, and FormatStatement turns a row into "INSERT ... VALUES
 * (...)", quoting the text values. BuildStatements runs these steps in that order. StreetCode and
 * WebLink produce two of the values passed in. The with_test form adds a test column between Art
 * and Eingestellt.
 */
#include "convert/records.h"

#include <cstring>

#include "convert/text_ops.h"

namespace travoxa {

TodayText::TodayText(std::string_view dd_mm_yyyy)
    : text(dd_mm_yyyy),
      year(textops::Copy(dd_mm_yyyy, 7, 10)),
      month(textops::Copy(dd_mm_yyyy, 4, 2)) {}

// Doubles each single quote inside the value and wraps it in quotes, so O'Neil becomes 'O''Neil'.
void AppendSqlLiteral(std::string& out, std::string_view value) {
  out += '\'';
  for (std::size_t quote; (quote = value.find('\'')) != std::string_view::npos;) {
    out.append(value.substr(0, quote + 1));
    out += '\'';
    value.remove_prefix(quote + 1);
  }
  out.append(value);
  out += '\'';
}

std::string StreetCode(char type_code, const TodayText& today, const WaypointSlots& slots) {
  if (today.year == slots.year && today.month == slots.month)
    return std::to_string(type_code - '0' + 10);
  return std::string(1, type_code);
}

std::string WebLink(LinkForm form, const ListingHosts& hosts, const WaypointSlots& slots) {
  std::string link;
  AssignWebLink(form, hosts, slots, link);
  return link;
}

void AssignWebLink(LinkForm form, const ListingHosts& hosts, const WaypointSlots& slots,
                   std::string& link) {
  const bool g = form == LinkForm::kG;
  const std::string_view host = g ? hosts.g_host : hosts.o_host;
  const std::string_view path = g ? "/seek/cache_details.aspx?wp=" : "/viewcache.php?cacheid=";
  const std::string_view key = g ? slots.code : slots.number;
  const std::string_view tail = g ? "&Submit6=Find" : "";
  link.clear();
  link.reserve(7 + host.size() + path.size() + key.size() + tail.size());
  link.append("http://").append(host).append(path).append(key).append(tail);
}

namespace {

constexpr std::string_view kIndexColumns[] = {"X", "Y", "GEOFLAGS", "Kennung", "Name", "Strasse"};
constexpr std::string_view kGeocachingColumns[] = {"Kennung",  "intern_XKoord", "intern_YKoord",
                                                   "Name",     "Art",           "Eingestellt",
                                                   "Homepage", "lat",           "lon"};
constexpr std::string_view kGeocachingTestColumns[] = {
    "Kennung", "intern_XKoord", "intern_YKoord", "Name", "Art",
    "test",    "Eingestellt",   "Homepage",      "lat",  "lon"};

// The flags every `_INDEXDATA` row carries.
constexpr std::string_view kGeoFlags = "22491609";

constexpr RowShape kIndexShape{
    "_INDEXDATA", kIndexColumns, 1u << 2,
    "INSERT INTO _INDEXDATA (X, Y, GEOFLAGS, Kennung, Name, Strasse) VALUES ("};
constexpr RowShape kGeocachingShape{
    "geocaching", kGeocachingColumns, 0,
    "INSERT INTO geocaching (Kennung, intern_XKoord, intern_YKoord, Name, Art, Eingestellt, "
    "Homepage, lat, lon) VALUES ("};
constexpr RowShape kGeocachingTestShape{
    "geocaching", kGeocachingTestColumns, 0,
    "INSERT INTO geocaching (Kennung, intern_XKoord, intern_YKoord, Name, Art, test, Eingestellt, "
    "Homepage, lat, lon) VALUES ("};

}  // namespace

const RowShape& IndexDataShape() { return kIndexShape; }

const RowShape& GeocachingShape(bool with_test) {
  return with_test ? kGeocachingTestShape : kGeocachingShape;
}

void BuildRows(const WaypointSlots& slots, const CoordinateTexts& coords,
               std::string_view street_code, std::string_view web_link, RecordForm form,
               RecordRow& index_row, RecordRow& geocaching_row) {
  index_row.shape = &kIndexShape;
  // Values are written through a raw pointer, so the row's value storage must already hold every
  // column of its shape: six here, and up to ten in the geocaching row.
  std::string* v = index_row.values.data();
  v[0].assign(coords.x);
  v[1].assign(coords.y);
  v[2].assign(kGeoFlags);
  v[3].assign(slots.number);
  v[4].assign(slots.name);
  v[5].assign(street_code);

  // The values below follow the geocaching column order: number into Kennung, coords.lat_dm and
  // coords.lon_dm into the two intern coordinate columns, then name and type.
  geocaching_row.shape = &GeocachingShape(form.with_test);
  v = geocaching_row.values.data();
  *v++ = slots.number;
  *v++ = coords.lat_dm;
  *v++ = coords.lon_dm;
  *v++ = slots.name;
  *v++ = slots.type;
  if (form.with_test) *v++ = slots.container;
  // A waypoint without a date (no "<time>") has an empty date, not "..".
  std::string& date = *v++;
  date.clear();
  // Once any of day, month or year is set, all three are joined with dots, and an empty part
  // leaves a blank between them.
  if (!slots.day.empty() || !slots.month.empty() || !slots.year.empty()) {
    date.append(slots.day).append(1, '.').append(slots.month).append(1, '.').append(slots.year);
  }
  v++->assign(web_link);
  *v++ = coords.lat_letter;
  *v = coords.lon_letter;
}

void FormatStatement(const RecordRow& row, std::string& sql) {
  // Written in place into room for the longest statement the values can make
  // (every byte of a literal a doubled quote), then cut to what was written.
  const std::string_view head = row.shape->head;
  // One byte is kept for ')', and each value gets 2*size + 4: every byte a doubled quote, plus two
  // quotes and ", ". The value a'b gets 10 bytes and uses 8.
  std::size_t room = head.size() + 1;
  for (std::size_t i = 0; i < row.size(); ++i) room += 2 * row.values[i].size() + 4;
  sql.resize(room);
  char* out = sql.data();
  const auto put = [&out](std::string_view bytes) {
    std::memcpy(out, bytes.data(), bytes.size());
    out += bytes.size();
  };
  put(head);
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) put(", ");
    std::string_view value = row.values[i];
    if (row.IsNumber(i)) {
      put(value);
      continue;
    }
    *out++ = '\'';
    // Each pass copies up to and including a quote, then writes a second quote, which is the same
    // escaping as AppendSqlLiteral.
    for (const char* quote; (quote = static_cast<const char*>(
                                 std::memchr(value.data(), '\'', value.size()))) != nullptr;) {
      const auto n = static_cast<std::size_t>(quote - value.data()) + 1;
      put(value.substr(0, n));
      *out++ = '\'';
      value.remove_prefix(n);
    }
    put(value);
    *out++ = '\'';
  }
  *out++ = ')';
  sql.resize(static_cast<std::size_t>(out - sql.data()));
}

void BuildStatements(const WaypointSlots& slots, const CoordinateTexts& coords,
                     std::string_view street_code, std::string_view web_link, RecordForm form,
                     std::string& index_sql, std::string& geocaching_sql) {
  RecordRow index_row, geocaching_row;
  BuildRows(slots, coords, street_code, web_link, form, index_row, geocaching_row);
  FormatStatement(index_row, index_sql);
  FormatStatement(geocaching_row, geocaching_sql);
}

}  // namespace travoxa
