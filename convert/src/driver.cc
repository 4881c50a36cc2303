#include "convert/driver.h"

#include <string>

#include "convert/cache_types.h"
#include "convert/coordinates.h"
#include "convert/normalise.h"
#include "convert/number_text.h"
#include "convert/text_ops.h"
#include "working_text.h"

namespace travoxa {

namespace {

using detail::MarkerFinder;
using detail::WorkingText;

enum class Dialect { kG, kO };

// Counts the statements and what the sink made of them.
class Executor {
 public:
  explicit Executor(StatementSink& sink) : sink_(sink) {}
  void Run(const std::string& index_sql, const std::string& geocaching_sql) {
    Note(sink_.ExecuteGeo(index_sql));
    Note(sink_.ExecuteKey(geocaching_sql));
  }
  ConversionResult Finish(const DriverCallbacks& callbacks) {
    return Result(ConversionResult::Status::kFinished,
                  FinalMessageFor(statements_, not_executed_, first_error_), callbacks);
  }
  // The result of a conversion stopped on request: what was handed over so
  // far, and the cancel message.
  ConversionResult Cancelled(const DriverCallbacks& callbacks) {
    return Result(ConversionResult::Status::kCancelled,
                  {MessageKind::kWarning, std::string(kCancelledMessage)}, callbacks);
  }

 private:
  void Note(const ExecOutcome& outcome) {
    ++statements_;
    if (outcome.ok) return;
    if (not_executed_++ == 0) first_error_ = outcome.error;
  }
  ConversionResult Result(ConversionResult::Status status, FinalMessage message,
                          const DriverCallbacks& callbacks) const {
    ConversionResult result;
    result.status = status;
    result.statements = statements_;
    result.not_executed = not_executed_;
    result.first_error = first_error_;
    result.message = std::move(message);
    if (callbacks.final_message) callbacks.final_message(result.message);
    return result;
  }
  StatementSink& sink_;
  std::int64_t statements_ = 0;
  std::int64_t not_executed_ = 0;
  std::string first_error_;
};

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
  MarkerFinder lat{"lat=\""}, lon{"lon=\""};
  MarkerFinder type{"<type>"}, type_end{"</type>"};
  MarkerFinder container{"<container>"}, container_end{"</container"};
  MarkerFinder gs_container{"<groundspeak:container>"};
  MarkerFinder gs_container_end{"</groundspeak:container"};
  MarkerFinder name{"<name>"}, name_end{"</name>"};
  MarkerFinder cacheid{"cacheid="};
};

constexpr std::string_view kGeocachePrefix = "Geocache|";

// Fills the slots from the first waypoint of the working text and removes it.
// Returns the type table for the waypoint's type text.
TypeTable ExtractGpxWaypoint(Dialect dialect, std::int32_t index, WorkingText& s, GpxMarkers& m,
                             WaypointSlots& slots) {
  if (dialect == Dialect::kG) {
    slots.Edit2 = std::to_string(index);
    slots.Edit3.assign(s.Field(m.urlname, m.urlname_end, 9, 9));
    if (slots.Edit3.empty()) slots.Edit3.assign(s.Field(m.desc, m.desc_end, 6, 6));
    slots.Edit3 = NormaliseName(slots.Edit3, NameVariant::kApostropheRemoving);
  } else {
    slots.Edit2.assign(s.Digits(s.Pos(m.cacheid) + 8));
    slots.Edit3.assign(s.Field(m.urlname, m.urlname_end, 9, 9));
    slots.Edit3 = NormaliseName(slots.Edit3, NameVariant::kStandard);
  }
  const std::int64_t t = s.Pos(m.time);
  slots.Edit4.assign(s.Copy(t + 6, 4));
  slots.Edit5.assign(s.Copy(t + 11, 2));
  slots.Edit6.assign(s.Copy(t + 14, 2));
  slots.Edit7.assign(s.Attribute(m.lat));
  PadCoordinate(slots.Edit7);
  slots.Edit9.assign(s.Attribute(m.lon));
  PadCoordinate(slots.Edit9);

  TypeTable table = TypeTable::kGDialect;
  if (dialect == Dialect::kG) {
    slots.Edit11.assign(s.Field(m.type, m.type_end, 15, 15));
    if (slots.Edit11.empty()) slots.Edit11 = "Traditional Cache";
  } else {
    const std::string_view type = s.Field(m.type, m.type_end, 6, 6);
    if (type.starts_with(kGeocachePrefix)) {
      slots.Edit11.assign(type.substr(kGeocachePrefix.size()));
    } else {
      slots.Edit11.assign(type);
      table = TypeTable::kODialect;
    }
    if (s.Pos(m.container) > 0)
      slots.Edit12.assign(s.Field(m.container, m.container_end, 11, 11));
    else
      slots.Edit12.assign(s.Field(m.gs_container, m.gs_container_end, 23, 23));
  }
  slots.Edit13.assign(s.Field(m.name, m.name_end, 6, 6));
  s.RemoveWaypoint();
  return table;
}

ConversionResult RunGpx(Dialect dialect, const ConversionInput& input,
                        const ConversionSettings& settings, WaypointSlots& slots,
                        StatementSink& sink, const DriverCallbacks& callbacks) {
  if (callbacks.progress_maximum) callbacks.progress_maximum(input.waypoint_count);
  const std::string_view source = input.source_text;

  // Header trimming: from the start of the text (also when something stands
  // in front of "<?xml") up to the first "<wpt" (G) or past the first
  // "</time>" (O); nothing without "<?xml".
  std::int64_t trim = 0;
  if (textops::Pos("<?xml", source) > 0) {
    trim = dialect == Dialect::kG ? textops::Pos("<wpt", source) - 1
                                  : textops::Pos("</time>", source) + 6;
    if (trim < 0) trim = 0;
  }
  WorkingText s(source, static_cast<std::size_t>(trim));
  const auto show = [&] {
    if (callbacks.working_text_changed) callbacks.working_text_changed({s.head(), s.body()});
  };
  show();

  const TodayText today(settings.today);
  const RecordForm form{dialect == Dialect::kO,
                        dialect == Dialect::kG ? LinkForm::kG : LinkForm::kO};
  GpxMarkers markers;
  for (MarkerFinder* tag :
       {&markers.urlname, &markers.urlname_end, &markers.desc, &markers.desc_end, &markers.time,
        &markers.type, &markers.type_end, &markers.container, &markers.container_end,
        &markers.gs_container, &markers.gs_container_end, &markers.name, &markers.name_end})
    s.AddTagMarker(*tag);
  Executor executor(sink);
  std::string index_sql, geocaching_sql;
  for (std::int32_t i = 0; i < input.waypoint_count; ++i) {
    SetPosition(callbacks, i);
    if (s.IsSingleBlank() || !s.HasWaypoint()) break;
    if (StopRequested(callbacks)) return executor.Cancelled(callbacks);
    const TypeTable table = ExtractGpxWaypoint(dialect, i, s, markers, slots);
    const CoordinateTexts coords = ConvertCoordinates(slots.Edit7, slots.Edit9);
    const std::string street = StreetCode(CacheTypeCode(slots.Edit11, table), today, slots);
    BuildStatements(slots, coords, street, WebLink(form.link, settings.hosts, slots), form,
                    index_sql, geocaching_sql);
    show();
    executor.Run(index_sql, geocaching_sql);
  }
  SetPosition(callbacks, 0);
  if (callbacks.working_text_changed) callbacks.working_text_changed({});
  return executor.Finish(callbacks);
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

// Splits one text-database line into the slots.
void SplitLine(std::string_view w, WaypointSlots& slots) {
  using textops::CopyView;
  using textops::DeleteFront;
  using textops::Pos;
  std::int64_t p = Pos(" ", w);
  slots.Edit2.assign(CopyView(w, 1, p - 1));
  DeleteFront(w, p + 1);
  p = Pos("\"", w);
  slots.Edit3.assign(CopyView(w, 1, p - 1));
  DeleteFront(w, p + 1);
  slots.Edit3 = NormaliseName(slots.Edit3, NameVariant::kStandard);
  for (std::string* field :
       {&slots.Edit4, &slots.Edit5, &slots.Edit6, &slots.Edit7, &slots.Edit9}) {
    p = Pos(" ", w);
    field->assign(CopyView(w, 1, p - 1));
    DeleteFront(w, p);
  }
  PadCoordinate(slots.Edit7);
  PadCoordinate(slots.Edit9);
  for (std::string* field : {&slots.Edit11, &slots.Edit12}) {
    p = Pos("\" ", w);
    field->assign(CopyView(w, 1, p));
    DeleteFront(w, p + 1);
  }
  p = Pos(" ", w);
  slots.Edit13.assign(CopyView(w, 1, p - 1));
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
  std::string remembered, index_sql, geocaching_sql;
  for (std::int64_t i = 0; i <= n; ++i) {
    SetPosition(callbacks, static_cast<std::int32_t>(i));
    const std::string_view line = lines.Next();
    if (line.empty()) continue;  // empty lines are skipped; past the last line the loop ends
    if (StopRequested(callbacks)) return executor.Cancelled(callbacks);
    SplitLine(line, slots);
    const CoordinateTexts coords = ConvertCoordinates(slots.Edit7, slots.Edit9);
    const std::string street = StreetCode(CacheTypeCode(slots.Edit11, table), today, slots);
    if (slots.Edit2 != remembered) {
      BuildStatements(slots, coords, street, WebLink(form.link, settings.hosts, slots), form,
                      index_sql, geocaching_sql);
      executor.Run(index_sql, geocaching_sql);
    }
    remembered = slots.Edit2;
  }
  SetPosition(callbacks, 0);
  return executor.Finish(callbacks);
}

}  // namespace

std::string UnknownDialectMessage(std::string_view dialect_letter) {
  return "Unbekannte Art der GPX-Datei: Kennbuchstabe \"" + std::string(dialect_letter) +
         "\" (erwartet \"g\", \"G\" oder \"o\"). Bitte die Art der Datei w\xE4hlen.";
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
  if (d == "o") return RunGpx(Dialect::kO, input, settings, slots, sink, callbacks);
  if (d == "g" || d == "G") return RunGpx(Dialect::kG, input, settings, slots, sink, callbacks);
  ConversionResult result;
  result.status = ConversionResult::Status::kUnknownDialect;
  result.message = {MessageKind::kError, UnknownDialectMessage(d)};
  if (callbacks.final_message) callbacks.final_message(result.message);
  return result;
}

}  // namespace travoxa
