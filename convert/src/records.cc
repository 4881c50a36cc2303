#include "convert/records.h"

#include "convert/text_ops.h"

namespace travoxa {

TodayText::TodayText(std::string_view dd_mm_yyyy)
    : text(dd_mm_yyyy),
      year(textops::Copy(dd_mm_yyyy, 7, 10)),
      month(textops::Copy(dd_mm_yyyy, 4, 2)) {}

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
  if (form == LinkForm::kG)
    return "http://" + hosts.g_host + "/seek/cache_details.aspx?wp=" + slots.code + "&Submit6=Find";
  return "http://" + hosts.o_host + "/viewcache.php?cacheid=" + slots.number;
}

void BuildStatements(const WaypointSlots& slots, const CoordinateTexts& coords,
                     std::string_view street_code, std::string_view web_link, RecordForm form,
                     std::string& index_sql, std::string& geocaching_sql) {
  index_sql.assign("INSERT INTO _INDEXDATA (X, Y, GEOFLAGS, Kennung, Name, Strasse) VALUES (");
  AppendSqlLiteral(index_sql, coords.x);
  index_sql += ", ";
  AppendSqlLiteral(index_sql, coords.y);
  index_sql += ", 22491609, ";
  AppendSqlLiteral(index_sql, slots.number);
  index_sql += ", ";
  AppendSqlLiteral(index_sql, slots.name);
  index_sql += ", ";
  AppendSqlLiteral(index_sql, street_code);
  index_sql += ')';

  geocaching_sql.assign(
      form.with_test
          ? "INSERT INTO geocaching (Kennung, intern_XKoord, intern_YKoord, Name, Art, test, "
            "Eingestellt, Homepage, lat, lon) VALUES ("
          : "INSERT INTO geocaching (Kennung, intern_XKoord, intern_YKoord, Name, Art, "
            "Eingestellt, Homepage, lat, lon) VALUES (");
  const auto value = [&](std::string_view v, bool last = false) {
    AppendSqlLiteral(geocaching_sql, v);
    geocaching_sql += last ? ")" : ", ";
  };
  value(slots.number);
  value(coords.lat_dm);
  value(coords.lon_dm);
  value(slots.name);
  value(slots.type);
  if (form.with_test) value(slots.container);
  // A waypoint without a date (no "<time>") has an empty date, not "..".
  const bool dated = !slots.day.empty() || !slots.month.empty() || !slots.year.empty();
  value(dated ? slots.day + '.' + slots.month + '.' + slots.year : std::string());
  value(web_link);
  value(coords.lat_letter);
  value(coords.lon_letter, true);
}

}  // namespace travoxa
