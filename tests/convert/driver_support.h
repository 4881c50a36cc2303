// Helpers for driving whole conversions from texts in memory.
#pragma once

#include <string>
#include <vector>

#include "convert/driver.h"
#include "convert/number_text.h"
#include "convert/source.h"

namespace travoxa::test_support {

// The fixed fronts of the two statements.
inline const std::string kIndex =
    "INSERT INTO _INDEXDATA (X, Y, GEOFLAGS, Kennung, Name, Strasse) VALUES (";
inline const std::string kGeo9 =
    "INSERT INTO geocaching (Kennung, intern_XKoord, intern_YKoord, Name, Art, Eingestellt, "
    "Homepage, lat, lon) VALUES (";
inline const std::string kGeo10 =
    "INSERT INTO geocaching (Kennung, intern_XKoord, intern_YKoord, Name, Art, test, Eingestellt, "
    "Homepage, lat, lon) VALUES (";

// Records every statement; can refuse chosen statements (0-based order).
class RecordingSink : public StatementSink {
 public:
  std::vector<std::string> statements;
  std::vector<std::size_t> refuse;
  ExecOutcome ExecuteGeo(const std::string& sql) override { return Take(sql); }
  ExecOutcome ExecuteKey(const std::string& sql) override { return Take(sql); }

 private:
  ExecOutcome Take(const std::string& sql) {
    statements.push_back(sql);
    for (std::size_t r : refuse)
      if (r + 1 == statements.size()) return {false, "refused " + std::to_string(r)};
    return {};
  }
};

struct Run {
  std::vector<std::string> statements;
  ConversionResult result;
  std::vector<std::int32_t> positions;
  std::vector<std::string> panes;  // working texts shown, GPX only
  std::string error;               // message of a ConversionError
  std::string load_error;          // message of a SourceError: the file was refused
};

// A click on a file named `file_name` holding `bytes`, then "Start umwandeln".
inline Run Convert(const std::string& bytes, const std::string& file_name, SourceType type,
                   const std::string& today = "13.12.2024", const std::string& dialect = "",
                   std::vector<std::size_t> refuse = {}) {
  Run run;
  LoadedSource source;
  try {
    source = PrepareSource(bytes, file_name, type);
  } catch (const SourceError& e) {
    run.load_error = e.what();
    return run;
  }
  ConversionInput input;
  input.type = type;
  input.source_text = source.text;
  input.dialect_letter = dialect.empty() ? ConversionLetter(source) : dialect;
  input.waypoint_count = source.waypoint_count.value_or(0);
  ConversionSettings settings;
  settings.today = today;
  RecordingSink sink;
  sink.refuse = std::move(refuse);
  DriverCallbacks callbacks;
  callbacks.progress_position = [&](std::int32_t p) { run.positions.push_back(p); };
  callbacks.working_text_changed = [&](const WorkingTextView& v) { run.panes.push_back(v.str()); };
  WaypointSlots slots;
  try {
    run.result = RunConversion(input, settings, slots, sink, callbacks);
  } catch (const ConversionError& e) {
    run.error = e.what();
  }
  run.statements = sink.statements;
  return run;
}

}  // namespace travoxa::test_support
