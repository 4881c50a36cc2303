#include "convert/driver.h"

#include <optional>
#include <string>

#include "convert/cache_types.h"
#include "convert/coordinates.h"
#include "convert/dialect.h"
#include "convert/normalise.h"
#include "convert/number_text.h"
#include "convert/text_ops.h"
#include "statement_lane.h"
#include "working_text.h"

namespace travoxa {

namespace {

using detail::MarkerFinder;
using detail::WorkingText;

// Counts the statements and what the sink made of them. Where the sink
// allows it, each database's statements run on a lane of their own while the
// conversion goes on, from the waypoint after kInlineWaypoints on: starting
// two threads costs more than executing a few waypoints' rows here, and a
// short list never needs them. The rows before are executed here, in order,
// before the lanes take over. The first row not written is still the first
// in the order of the rows.
class Executor {
 public:
  explicit Executor(StatementSink& sink) : sink_(sink), beside_(sink.ExecutesBeside()) {}
  void Run(const RecordRow& index_row, const RecordRow& geocaching_row) {
    ++written_;
    if (beside_ && !geo_ && written_ > kInlineWaypoints) {
      geo_.emplace(sink_, AddressDatabase::kGeo);
      key_.emplace(sink_, AddressDatabase::kKey);
    }
    if (geo_) {
      geo_->Push(statements_, index_row);
      key_->Push(statements_ + 1, geocaching_row);
      statements_ += 2;
      return;
    }
    Note(detail::HandOver(sink_, AddressDatabase::kGeo, index_row, sql_));
    Note(detail::HandOver(sink_, AddressDatabase::kKey, geocaching_row, sql_));
  }
  // A waypoint (or line) that cannot be converted: its two rows count as not
  // written, and `why` names it.
  void Skip(std::string why) {
    ++skipped_;
    NotWritten(statements_, std::move(why));
    NotWritten(statements_ + 1, {});
    statements_ += 2;
  }
  // `lines`: a text database, whose message speaks of lines; `o_dialect`: a
  // GPX file whose header reaches to its first "</time>".
  ConversionResult Finish(const DriverCallbacks& callbacks, bool lines, bool o_dialect = false) {
    Drain();
    if (written_ == 0) {
      // Nothing handed over is never a success, whatever passed the lines by.
      using NoRows = ConversionResult::NoRows;
      const NoRows reason = skipped_ > 0 ? NoRows::kEverySkipped
                            : lines      ? NoRows::kNoLineInFormat
                                         : NoRows::kNoWaypointFound;
      ConversionResult result =
          Result(ConversionResult::Status::kNothingConverted,
                 {MessageKind::kError, reason == NoRows::kEverySkipped
                                           ? NothingConvertedMessage(lines, skipped_, first_error_)
                                           : NoRowsMessage(reason, o_dialect)},
                 callbacks);
      result.no_rows = reason;
      return result;
    }
    return Result(ConversionResult::Status::kFinished,
                  FinalMessageFor(statements_, not_executed_, first_error_), callbacks);
  }
  // The result of a conversion stopped on request: what was handed over so
  // far, and the cancel message.
  ConversionResult Cancelled(const DriverCallbacks& callbacks) {
    Drain();
    return Result(ConversionResult::Status::kCancelled,
                  {MessageKind::kWarning, std::string(kCancelledMessage)}, callbacks);
  }

 private:
  void Note(const ExecOutcome& outcome) {
    if (!outcome.ok) NotWritten(statements_, outcome.error);
    ++statements_;
  }
  // Row `ordinal` was not written; the lowest such row gives the first error.
  void NotWritten(std::int64_t ordinal, std::string why) {
    if (not_executed_++ == 0 || ordinal < first_ordinal_) {
      first_ordinal_ = ordinal;
      first_error_ = std::move(why);
    }
  }
  // Waits for the lanes' statements and takes in what they gave.
  void Drain() {
    for (std::optional<detail::StatementLane>* lane : {&geo_, &key_}) {
      if (!*lane) continue;
      detail::StatementLane::Result r = (*lane)->Finish();
      lane->reset();
      if (r.refused == 0) continue;
      NotWritten(r.first_ordinal, std::move(r.first_error));
      not_executed_ += r.refused - 1;
    }
  }
  ConversionResult Result(ConversionResult::Status status, FinalMessage message,
                          const DriverCallbacks& callbacks) const {
    ConversionResult result;
    result.status = status;
    result.statements = statements_;
    result.not_executed = not_executed_;
    result.first_error = first_error_;
    result.skipped = skipped_;
    result.message = std::move(message);
    if (callbacks.final_message) callbacks.final_message(result.message);
    return result;
  }
  static constexpr std::int64_t kInlineWaypoints = 16;

  StatementSink& sink_;
  bool beside_;
  std::int64_t statements_ = 0;
  std::int64_t not_executed_ = 0;
  std::int64_t written_ = 0;  // waypoints handed to the sink
  std::int64_t skipped_ = 0;
  std::int64_t first_ordinal_ = 0;
  std::string first_error_;
  std::optional<detail::StatementLane> geo_, key_;
  std::string sql_;  // a row's statement, where the sink takes statements on this thread
};

// "Wegpunkt 3 (GC1A2B3): Breite fehlt": which waypoint (1-based) or line, its
// code where known, and why it was not written.
std::string SkipReason(std::string_view unit, std::int64_t ordinal, std::string_view code,
                       std::string_view why) {
  std::string out(unit);
  out += ' ';
  out += std::to_string(ordinal);
  if (!code.empty()) {
    out += " (";
    out += code;
    out += ')';
  }
  out += ": ";
  out += why;
  return out;
}

// The coordinates of checked slot texts; an error the conversion still finds
// becomes the waypoint's problem instead of ending the conversion.
CoordinateTexts Convert(const CoordinateReading& lat, const CoordinateReading& lon,
                        std::string& problem) {
  try {
    return ConvertCoordinates(lat, lon);
  } catch (const ConversionError& e) {
    problem = e.what();
    return {};
  }
}

void SetPosition(const DriverCallbacks& callbacks, std::int32_t position) {
  if (callbacks.progress_position) callbacks.progress_position(position);
}

bool StopRequested(const DriverCallbacks& callbacks) {
  return callbacks.cancelled && callbacks.cancelled();
}

// The markers of one GPX conversion, each with its own position cache.
struct GpxMarkers {
  MarkerFinder urlname{"<urlname>"}, urlname_end{"</urlname>"};
  MarkerFinder desc{"<desc>"}, desc_end{"</desc>"};
  MarkerFinder time{"<time>"};
  MarkerFinder type{"<type>"}, type_end{"</type>"};
  MarkerFinder container{"<container>"}, container_end{"</container"};
  MarkerFinder gs_container{"<groundspeak:container>"};
  MarkerFinder gs_container_end{"</groundspeak:container"};
  MarkerFinder name{"<name>"}, name_end{"</name>"};
  MarkerFinder cacheid{"cacheid="};
};

constexpr std::string_view kGeocachePrefix = "Geocache|";

struct ExtractedWaypoint {
  TypeTable table = TypeTable::kGDialect;  // the type table for the waypoint's type text
  std::string problem;                     // why it cannot be written; empty when it can
  std::optional<std::string> own_link;     // O-dialect: the link the waypoint carries
  bool not_of_dialect = false;             // skipped: nothing of the chosen dialect
  CoordinateReading lat, lon;              // the coordinates read, when there is no problem
};

// Fills the slots from the first waypoint of the working text, each field
// from the waypoint's own text, and removes the waypoint. `chosen`: the
// user chose the dialect, and a waypoint lacking its markers is refused.
// `scratch`: the name's work space, kept by the conversion.
ExtractedWaypoint ExtractGpxWaypoint(GpxDialect dialect, bool chosen, std::int32_t index,
                                     WorkingText& s, GpxMarkers& m, WaypointSlots& slots,
                                     std::string& scratch) {
  ExtractedWaypoint out;
  bool site_link = false;  // O: "cacheid=" or a link on an Opencaching host
  if (dialect == GpxDialect::kG) {
    slots.number = std::to_string(index);
    slots.name.assign(s.Field(m.urlname, m.urlname_end, 9, 9));
    if (slots.name.empty()) slots.name.assign(s.Field(m.desc, m.desc_end, 6, 6));
    NormaliseNameInPlace(slots.name, NameVariant::kApostropheRemoving, scratch);
  } else {
    // Sites that link by "cacheid=" give the number; the others' waypoints
    // carry their number and link in their own ways.
    if (const std::int64_t c = s.Pos(m.cacheid); c != 0) {
      slots.number.assign(s.Digits(c + 8));
      site_link = true;
    } else {
      CarriedListing carried = CarriedOpencachingListing(s.Own());
      slots.number = std::move(carried.number);
      out.own_link = std::move(carried.link);
      site_link = out.own_link.has_value();
    }
    slots.name.assign(s.Field(m.urlname, m.urlname_end, 9, 9));
    NormaliseNameInPlace(slots.name, NameVariant::kStandard, scratch);
  }
  const std::int64_t t = s.Pos(m.time);
  slots.year.assign(t == 0 ? std::string_view() : s.Copy(t + 6, 4));
  slots.month.assign(t == 0 ? std::string_view() : s.Copy(t + 11, 2));
  slots.day.assign(t == 0 ? std::string_view() : s.Copy(t + 14, 2));
  // The coordinates come from the start tag only.
  const auto [lat, lon] = s.StartTagAttributes("lat", "lon");
  slots.latitude.assign(lat.value_or(std::string_view()));
  PadCoordinate(slots.latitude);
  slots.longitude.assign(lon.value_or(std::string_view()));
  PadCoordinate(slots.longitude);

  TypeTable& table = out.table;
  if (dialect == GpxDialect::kG) {
    slots.type.assign(s.Field(m.type, m.type_end, 15, 15));
    if (slots.type.empty()) slots.type = "Traditional Cache";
  } else {
    const std::string_view type = s.Field(m.type, m.type_end, 6, 6);
    if (type.starts_with(kGeocachePrefix)) {
      slots.type.assign(type.substr(kGeocachePrefix.size()));
    } else {
      slots.type.assign(type);
      table = TypeTable::kODialect;
    }
    if (s.Pos(m.container) > 0)
      slots.container.assign(s.Field(m.container, m.container_end, 11, 11));
    else
      slots.container.assign(s.Field(m.gs_container, m.gs_container_end, 23, 23));
  }
  slots.code.assign(s.Field(m.name, m.name_end, 6, 6));
  // A "smart name" in "<name>": the code the waypoint carries elsewhere.
  if (dialect == GpxDialect::kG && !IsListingCode(slots.code)) {
    if (const auto carried = CarriedCode(s.Own())) slots.code.assign(*carried);
  }
  if (s.IsOversize()) {
    out.problem = OversizeProblem(s.max_waypoint());
  } else if (!s.IsComplete()) {
    out.problem = s.Own().size() == s.body().size() ? "die Datei endet vor dem Ende des Wegpunkts"
                                                    : "\"</wpt>\" fehlt vor dem n\xE4"
                                                      "chsten Wegpunkt";
  } else if (chosen &&
             LacksDialectMarkers(dialect, slots.number, slots.name, slots.code, site_link)) {
    out.problem = LacksDialectMarkersProblem(dialect);
    out.not_of_dialect = true;
  } else {
    out.problem = CoordinateProblem(lat, Axis::kLatitude, &out.lat);
    if (out.problem.empty()) out.problem = CoordinateProblem(lon, Axis::kLongitude, &out.lon);
  }
  s.RemoveWaypoint();
  return out;
}

// The header trimming of a source read in blocks, from the positions its load found.
std::uint64_t GpxTrim(GpxDialect dialect, const GpxPlan& plan) {
  if (plan.xml == GpxPlan::kNone) return 0;
  if (dialect == GpxDialect::kG) return plan.wpt == GpxPlan::kNone ? 0 : plan.wpt;
  return plan.time_end == GpxPlan::kNone ? 6 : plan.time_end + 7;
}

ConversionResult RunGpx(GpxDialect dialect, const ConversionInput& input,
                        const ConversionSettings& settings, WaypointSlots& slots,
                        StatementSink& sink, const DriverCallbacks& callbacks) {
  if (callbacks.progress_maximum) callbacks.progress_maximum(input.waypoint_count);
  const std::string_view source = input.source_text;

  // Header trimming: from the start of the text (also when something stands
  // in front of "<?xml") up to the first "<wpt" (G) or past the first
  // "</time>" (O); nothing without "<?xml". A source read in blocks has
  // these positions from its load.
  std::int64_t trim = 0;
  if (input.stream == nullptr && textops::Pos("<?xml", source) > 0) {
    trim = dialect == GpxDialect::kG ? textops::Pos("<wpt", source) - 1
                                     : textops::Pos("</time>", source) + 6;
    if (trim < 0) trim = 0;
  }
  WorkingText s = input.stream != nullptr
                      ? WorkingText(*input.stream, GpxTrim(dialect, input.stream->plan()))
                      : WorkingText(source, static_cast<std::size_t>(trim));
  const auto show = [&] {
    if (callbacks.working_text_changed) callbacks.working_text_changed({s.head(), s.body()});
  };
  show();

  const TodayText today(settings.today);
  const RecordForm form{dialect == GpxDialect::kO,
                        dialect == GpxDialect::kG ? LinkForm::kG : LinkForm::kO};
  GpxMarkers markers;
  // The waypoint scan looks for the markers the dialect reads.
  for (MarkerFinder* tag :
       {&markers.urlname, &markers.urlname_end, &markers.desc, &markers.desc_end, &markers.time,
        &markers.type, &markers.type_end, &markers.name, &markers.name_end})
    s.AddTagMarker(*tag);
  if (dialect == GpxDialect::kO) {
    for (MarkerFinder* tag : {&markers.container, &markers.container_end, &markers.gs_container,
                              &markers.gs_container_end})
      s.AddTagMarker(*tag);
  }
  Executor executor(sink);
  RecordRow index_row, geocaching_row;
  std::string name_scratch, link;  // reused by every waypoint
  std::int64_t not_of_dialect = 0;
  for (std::int32_t i = 0; i < input.waypoint_count; ++i) {
    SetPosition(callbacks, i);
    if (s.IsSingleBlank() || !s.HasWaypoint()) break;
    if (StopRequested(callbacks)) return executor.Cancelled(callbacks);
    const std::int32_t number = input.first_number + i;
    ExtractedWaypoint waypoint =
        ExtractGpxWaypoint(dialect, input.dialect_chosen, number, s, markers, slots, name_scratch);
    show();
    CoordinateTexts coords;
    if (waypoint.problem.empty()) coords = Convert(waypoint.lat, waypoint.lon, waypoint.problem);
    if (!waypoint.problem.empty()) {
      if (waypoint.not_of_dialect) ++not_of_dialect;
      executor.Skip(SkipReason("Wegpunkt", std::int64_t{number} + 1, slots.code, waypoint.problem));
      continue;
    }
    const std::string street = StreetCode(CacheTypeCode(slots.type, waypoint.table), today, slots);
    if (!waypoint.own_link) AssignWebLink(form.link, settings.hosts, slots, link);
    BuildRows(slots, coords, street, waypoint.own_link ? *waypoint.own_link : link, form, index_row,
              geocaching_row);
    executor.Run(index_row, geocaching_row);
  }
  SetPosition(callbacks, 0);
  if (callbacks.working_text_changed) callbacks.working_text_changed({});
  ConversionResult result = executor.Finish(callbacks, false, dialect == GpxDialect::kO);
  result.not_of_dialect = not_of_dialect;
  return result;
}

// Lines of the pane: CR LF, LF or CR end a line; a last empty line is not a line.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  std::int32_t Count() const {
    std::int64_t n = 0;
    for (std::size_t i = 0; i < text_.size(); ++i) {
      if (text_[i] == '\n' || (text_[i] == '\r' && (i + 1 == text_.size() || text_[i + 1] != '\n')))
        ++n;
    }
    if (!text_.empty() && text_.back() != '\n' && text_.back() != '\r') ++n;
    return n > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(n);
  }
  // The next line, empty past the last one.
  std::string_view Next() {
    if (pos_ >= text_.size()) return {};
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') ++end;
    const std::string_view line = text_.substr(pos_, end - pos_);
    if (end < text_.size())
      end += (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') ? 2 : 1;
    pos_ = end;
    return line;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Splits one text-database line into the slots (coordinates as the line
// gives them, not yet padded); `scratch` is the name's work space.
void SplitLine(std::string_view w, WaypointSlots& slots, std::string& scratch) {
  using textops::CopyView;
  using textops::DeleteFront;
  using textops::Pos;
  std::int64_t p = Pos(" ", w);
  slots.number.assign(CopyView(w, 1, p - 1));
  DeleteFront(w, p + 1);
  p = Pos("\"", w);
  slots.name.assign(CopyView(w, 1, p - 1));
  DeleteFront(w, p + 1);
  NormaliseNameInPlace(slots.name, NameVariant::kStandard, scratch);
  for (std::string* field :
       {&slots.year, &slots.month, &slots.day, &slots.latitude, &slots.longitude}) {
    p = Pos(" ", w);
    field->assign(CopyView(w, 1, p - 1));
    DeleteFront(w, p);
  }
  for (std::string* field : {&slots.type, &slots.container}) {
    p = Pos("\" ", w);
    field->assign(CopyView(w, 1, p));
    DeleteFront(w, p + 1);
  }
  p = Pos(" ", w);
  slots.code.assign(CopyView(w, 1, p - 1));
}

ConversionResult RunTextDatabase(const ConversionInput& input, const ConversionSettings& settings,
                                 WaypointSlots& slots, StatementSink& sink,
                                 const DriverCallbacks& callbacks) {
  Lines lines(input.source_text);
  const std::int32_t n = lines.Count();
  if (callbacks.progress_maximum) callbacks.progress_maximum(n);
  const bool gc = input.dialect_letter == "GC";
  const TypeTable table = gc ? TypeTable::kGcTextDatabase : TypeTable::kOtherTextDatabase;
  const RecordForm form{true, gc ? LinkForm::kG : LinkForm::kO};
  const TodayText today(settings.today);
  Executor executor(sink);
  std::string remembered;
  RecordRow index_row, geocaching_row;
  std::string name_scratch, link;  // reused by every line
  for (std::int64_t i = 0; i <= n; ++i) {
    SetPosition(callbacks, static_cast<std::int32_t>(i));
    const std::string_view line = lines.Next();
    if (line.empty()) continue;  // empty lines are skipped; past the last line the loop ends
    if (StopRequested(callbacks)) return executor.Cancelled(callbacks);
    SplitLine(line, slots, name_scratch);
    // A line repeating the number of the line before gives no rows and is not examined.
    if (slots.number == remembered) continue;
    const auto given = [](const std::string& field) {
      return field.empty() ? std::nullopt : std::optional<std::string_view>(field);
    };
    CoordinateReading lat, lon;
    std::string problem = CoordinateProblem(given(slots.latitude), Axis::kLatitude, &lat);
    if (problem.empty())
      problem = CoordinateProblem(given(slots.longitude), Axis::kLongitude, &lon);
    PadCoordinate(slots.latitude);
    PadCoordinate(slots.longitude);
    CoordinateTexts coords;
    if (problem.empty()) coords = Convert(lat, lon, problem);
    if (!problem.empty()) {
      // The remembered number stays: the line gave no rows.
      executor.Skip(
          SkipReason("Zeile", i + 1, slots.code.empty() ? slots.number : slots.code, problem));
      continue;
    }
    const std::string street = StreetCode(CacheTypeCode(slots.type, table), today, slots);
    AssignWebLink(form.link, settings.hosts, slots, link);
    BuildRows(slots, coords, street, link, form, index_row, geocaching_row);
    executor.Run(index_row, geocaching_row);
    remembered = slots.number;
  }
  SetPosition(callbacks, 0);
  return executor.Finish(callbacks, true);
}

}  // namespace

std::string UnknownDialectMessage(std::string_view dialect_letter) {
  return "Unbekannte Art der GPX-Datei: Kennbuchstabe \"" + std::string(dialect_letter) +
         "\" (erwartet \"g\", \"G\" oder \"o\"). Bitte die Art der Datei w\xE4hlen.";
}

std::string MixedDialectMessage() {
  return "Die GPX-Datei enth\xE4lt Wegpunkte von Geocaching und von Opencaching; ihre Art ist "
         "nicht eindeutig. Bitte die Art der Datei w\xE4hlen.";
}

std::string NothingConvertedMessage(bool lines, std::int64_t skipped,
                                    std::string_view first_error) {
  return std::string(lines ? "Keine Zeile" : "Kein Wegpunkt") + " wurde umgewandelt (" +
         std::to_string(skipped) +
         " \xFC"
         "bersprungen). Erster Fehler: " +
         std::string(first_error);
}

std::string NoRowsMessage(ConversionResult::NoRows reason, bool o_dialect) {
  switch (reason) {
    case ConversionResult::NoRows::kNoLineInFormat:
      return "Keine Zeile hat das Format einer Cache-Liste: " + std::string(kCacheListFormat) + ".";
    case ConversionResult::NoRows::kNoWaypointFound:
      return o_dialect ? "Kein Wegpunkt wurde umgewandelt: hinter dem Kopf der Datei (bis zum "
                         "ersten \"</time>\") steht kein Wegpunkt."
                       : "Kein Wegpunkt wurde umgewandelt: hinter dem Kopf der Datei steht kein "
                         "Wegpunkt.";
    case ConversionResult::NoRows::kNone:
    case ConversionResult::NoRows::kEverySkipped:
      break;
  }
  return {};
}

FinalMessage FinalMessageFor(std::int64_t statements, std::int64_t not_executed,
                             std::string_view first_error) {
  if (not_executed == 0) return {MessageKind::kInformation, std::string(kSuccessMessage)};
  return {MessageKind::kWarning, "Umwandeln beendet, aber " + std::to_string(not_executed) +
                                     " von " + std::to_string(statements) +
                                     " Datens\xE4tzen wurden nicht geschrieben. Erster Fehler: " +
                                     std::string(first_error)};
}

ConversionResult RunConversion(const ConversionInput& input, const ConversionSettings& settings,
                               WaypointSlots& slots, StatementSink& sink,
                               const DriverCallbacks& callbacks) {
  if (input.type == SourceType::kTextDatabase)
    return RunTextDatabase(input, settings, slots, sink, callbacks);
  const std::string& d = input.dialect_letter;
  if (const auto dialect = GpxDialectOfLetter(d))
    return RunGpx(*dialect, input, settings, slots, sink, callbacks);
  ConversionResult result;
  result.status = ConversionResult::Status::kUnknownDialect;
  result.message = {MessageKind::kError, UnknownDialectMessage(d)};
  if (callbacks.final_message) callbacks.final_message(result.message);
  return result;
}

}  // namespace travoxa
