// The conversion driver, the work of "Start umwandeln": picks the branch by
// source type and dialect letter, trims a GPX header, loops over the
// waypoints (GPX) or lines (text database), fills the waypoint slots and
// hands two statements per waypoint to a StatementSink. The window (or the
// command line) plugs in the databases and the display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "convert/records.h"
#include "convert/slots.h"
#include "convert/source.h"

namespace travoxa {

// What executing one statement gave: success, or the database's error text.
struct ExecOutcome {
  bool ok = true;
  std::string error;
};

// The two address-book databases: GEO00001.mdb (`_INDEXDATA`) and
// KEY00001.mdb (`geocaching`).
enum class AddressDatabase { kGeo, kKey };

// Where the conversion's rows go: the two databases, each row as its INSERT
// statement, or, where the sink says so (TakesRows), as its values.
class StatementSink {
 public:
  virtual ~StatementSink() = default;
  virtual ExecOutcome ExecuteGeo(const std::string& sql) = 0;
  virtual ExecOutcome ExecuteKey(const std::string& sql) = 0;
  // Whether the sink takes each row as its values (InsertRow) instead of its
  // statement's text: a database that would only parse the text again. What
  // is written and refused, and every error text, is the same either way.
  virtual bool TakesRows() const { return false; }
  // The row into the database; called only where TakesRows(). By default
  // the row's statement into ExecuteGeo or ExecuteKey.
  virtual ExecOutcome InsertRow(AddressDatabase database, const RecordRow& row);
  // Whether each database's statements may be executed on a thread of its
  // own, beside the conversion: every database's statements still in order
  // and one at a time, but ExecuteGeo and ExecuteKey may run at the same time
  // on two threads. Worth it where executing costs more than making the
  // statements (databases); the results are the same.
  virtual bool ExecutesBeside() const { return false; }
};

// The working text of a GPX conversion, as the source pane would show it:
// `head` followed by `rest`. Both views are valid only during the callback.
struct WorkingTextView {
  std::string_view head;
  std::string_view rest;
  std::size_t size() const { return head.size() + rest.size(); }
  std::string str() const { return std::string(head) + std::string(rest); }
};

enum class MessageKind { kInformation, kWarning, kError };

struct FinalMessage {
  MessageKind kind = MessageKind::kInformation;
  std::string text;
};

inline constexpr std::string_view kSuccessMessage = "Umwandeln erfolgreich beendet!";

// The driver's message when a conversion was asked to stop (see `cancelled`).
inline constexpr std::string_view kCancelledMessage = "Umwandeln abgebrochen.";

// Display hooks; every one may be left empty. They are called on the
// caller's thread, in order; a window should throttle its repaints.
struct DriverCallbacks {
  std::function<void(std::int32_t maximum)> progress_maximum;  // minimum is always 0
  std::function<void(std::int32_t position)> progress_position;
  // GPX only: the shortened working text after each waypoint, and an empty
  // text when the conversion ends.
  std::function<void(const WorkingTextView&)> working_text_changed;
  std::function<void(const FinalMessage&)> final_message;
  // Asked before each waypoint (GPX) or line (text database); true stops the
  // conversion there with status kCancelled. Typically reads an atomic flag
  // that another thread sets.
  std::function<bool()> cancelled;
};

struct ConversionSettings {
  std::string today = "01.01.2000";  // dd.mm.yyyy
  ListingHosts hosts;
};

// Everything the last source-file click left behind.
struct ConversionInput {
  SourceType type = SourceType::kGpx;
  std::string_view source_text;  // the pane's text; must outlive the call
  // GPX read in blocks: the window over the source the conversion reads,
  // instead of source_text (fresh, one per conversion); must outlive the
  // call, and the working text views it gives stay valid as long as it lives.
  SourceWindow* stream = nullptr;
  std::string dialect_letter;        // GPX: "g"/"G"/"o"; text database: two letters
  WaypointCount waypoint_count = 0;  // GPX only
  // The G-dialect running number of the first waypoint: 0 for a file, where
  // the files of one ZIP file go on into one book, the number after the last
  // one the file before used.
  std::int32_t first_number = 0;
  // GPX: the dialect of `dialect_letter` was chosen by the user (the window's
  // question, --dialect), not read from the file. A waypoint then carrying
  // nothing that dialect knows a cache by (LacksDialectMarkers) is skipped.
  bool dialect_chosen = false;
};

struct ConversionResult {
  enum class Status {
    kFinished,          // the loop ran to its end (see not_executed)
    kUnknownDialect,    // GPX with a dialect letter other than g, G, o: nothing done
    kCancelled,         // stopped between two waypoints because `cancelled` said so
    kNothingConverted,  // no row was handed over: an error, not a success (see no_rows)
  };
  // Why a conversion handed over no row (status kNothingConverted).
  enum class NoRows {
    kNone,             // rows were handed over, or the conversion did not run to its end
    kEverySkipped,     // every waypoint (line) was skipped; first_error names the first
    kNoLineInFormat,   // text database: every line was passed over, none has the format
                       // of a cache list (a number, a blank, a quoted name ...)
    kNoWaypointFound,  // GPX: no waypoint behind the header
  };
  Status status = Status::kFinished;
  NoRows no_rows = NoRows::kNone;
  // Rows of the conversion, two per waypoint: the statements handed to the
  // sink and the rows of skipped waypoints.
  std::int64_t statements = 0;
  std::int64_t not_executed = 0;  // of them, the ones refused by the sink or skipped
  std::int64_t skipped = 0;       // waypoints (lines) not written: see below
  std::string first_error;        // why the first row not written was not written
  FinalMessage message;           // also passed to callbacks.final_message
  // Of the skipped waypoints, those without the chosen dialect's markers.
  std::int64_t not_of_dialect = 0;
};

// Runs one conversion. The slots keep what the last waypoint left in them.
// A waypoint that cannot be placed on the map is skipped and the conversion
// goes on: a coordinate missing from its start tag, blank, not a number, a
// latitude not strictly between -90 and 90 or a longitude outside -180..180,
// a waypoint whose own text holds no "</wpt>" (text databases: a line
// whose coordinate is missing or bad), and, where the user chose the
// dialect, a waypoint that carries nothing of it (not_of_dialect). Its two
// rows count as not written; the first one not written is named in
// first_error ("Wegpunkt 3 (GC1A2B3): Breite fehlt", "Zeile 4: ..."). When
// every waypoint is skipped the status is kNothingConverted with an error
// message. A conversion that hands over no row at all, for whatever reason,
// is kNothingConverted too: a text database whose every line is passed over
// (its number is empty, as in a line without a blank, or the number of the
// line before), a GPX file with no waypoint behind its header.
ConversionResult RunConversion(const ConversionInput& input, const ConversionSettings& settings,
                               WaypointSlots& slots, StatementSink& sink,
                               const DriverCallbacks& callbacks = {});

// The message for a GPX file whose dialect letter is none of g, G, o.
std::string UnknownDialectMessage(std::string_view dialect_letter);

// The message for a GPX file whose waypoints point to both kinds of listing
// site (DialectBasis::kMixed).
std::string MixedDialectMessage();

// The error message when every waypoint (`lines`: every line) was skipped.
std::string NothingConvertedMessage(bool lines, std::int64_t skipped, std::string_view first_error);

// The line format of a text database (a cache list), as messages describe it.
inline constexpr std::string_view kCacheListFormat =
    "Nummer, dann der Name in Anf\xFChrungszeichen, Jahr, Monat, Tag, Breite und L\xE4nge in "
    "Dezimalgrad, Art und Beh\xE4lter in Anf\xFChrungszeichen, dann der Code; jedes Feld gefolgt "
    "von einem Leerzeichen";

// The error message of a conversion that handed over no row for `reason`
// kNoLineInFormat or kNoWaypointFound (empty for the others: kEverySkipped
// has NothingConvertedMessage); the file is not named, the caller knows it.
// `o_dialect`: the header of an O-dialect file reaches to its first "</time>".
std::string NoRowsMessage(ConversionResult::NoRows reason, bool o_dialect);

// The final message: kSuccessMessage when every statement was executed,
// else a warning naming how many rows of how many were not written and the
// first error text.
FinalMessage FinalMessageFor(std::int64_t statements, std::int64_t not_executed,
                             std::string_view first_error);

}  // namespace travoxa
