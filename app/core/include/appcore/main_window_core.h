// The state the main window's handlers share and the handlers themselves, without
// widgets: the window draws this core (text pane, progress bar, "Start umwandeln")
// and passes its events in. Long work runs inside Click and Start, which report
// progress and pane changes through a CoreObserver as they go.
//
// Threads: every member is called from one thread at a time, with one
// exception: while Start runs (the window may run it on a worker thread),
// another thread may call Cancel() and nothing else. The observer's callbacks
// are made on the thread that runs Click or Start; during them that thread may
// read the core (pane_prefix, pane_size, the progress values), so a window
// that runs Start on a worker copies what it shows inside the callback and
// hands the copy to its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "appcore/status.h"
#include "convert/records.h"
#include "convert/source.h"

namespace appcore {

// The source kind the radio buttons choose: the engine's one kind.
using SourceKind = travoxa::SourceType;

// What a handler leaves for the user: nothing, or a message box of a kind,
// with the reason the front ends word it from and the message's data.
struct Outcome {
  enum class Box { kNone, kError, kWarning, kInformation };
  // What became of the old address book, said after a failure.
  enum class Book { kUnsaid, kKept, kNoneMade };
  Box box = Box::kNone;
  // The core's own German text of the message (UTF-8), for logs and tests;
  // the front ends word the message from `reason` (appcore/messages.h).
  std::string text;
  Reason reason = Reason::kNone;
  std::string subject;      // the file, folder or book the message names (UTF-8)
  std::string detail;       // the system's or engine's own words, without staging paths
  std::string letter;       // kDialectUnknown: the dialect letter found
  std::string member;       // the ZIP reasons: the archive's member concerned (UTF-8)
  std::int64_t count = 0;   // kRowsRefused: rows not written; kNothingConverted: skipped
  std::int64_t total = 0;   // kRowsRefused: rows of the conversion
  std::string first_error;  // kRowsRefused, kNothingConverted: the first row not written
  // kRowsRefused: of the skipped waypoints, those without the markers of the
  // dialect the user chose (`letter`).
  std::int64_t not_of_dialect = 0;
  Book book = Book::kUnsaid;

  static Outcome None() { return {}; }
  static Outcome Error(std::string t) { return Make(Box::kError, std::move(t)); }
  static Outcome Warning(std::string t) { return Make(Box::kWarning, std::move(t)); }
  static Outcome Information(std::string t) { return Make(Box::kInformation, std::move(t)); }
  // The box for a failed status: the framework's own errors (a file that cannot be
  // opened, a list index) as error boxes, refusals and folder or database failures
  // as warnings. The reason and its data are the status's.
  static Outcome FromStatus(const Status& status);

  Outcome&& Because(Reason r, std::string subject_text = {}, std::string detail_text = {}) && {
    reason = r;
    subject = std::move(subject_text);
    detail = std::move(detail_text);
    return std::move(*this);
  }
  // Whether the conversion ended with its book in place (fully or with rows
  // not written).
  bool succeeded() const {
    return (box == Box::kInformation && reason == Reason::kNone) || reason == Reason::kRowsRefused;
  }

 private:
  static Outcome Make(Box b, std::string t) {
    Outcome o;
    o.box = b;
    o.text = std::move(t);
    return o;
  }
};

// Called on the thread that runs Click or Start (see the note on threads above).
class CoreObserver {
 public:
  virtual ~CoreObserver() = default;
  virtual void ProgressChanged(int minimum, int maximum, int position) = 0;
  // The pane text changed; the window redraws it (as often as it sees fit).
  virtual void PaneChanged() = 0;
  virtual void StartEnabledChanged(bool enabled) = 0;
  // While a large source is read before it is converted: the bytes read and
  // the source's size. The progress bar's steps go on after it.
  virtual void ReadProgress(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
};

inline constexpr char kCancelledText[] =
    "Umwandeln abgebrochen. Das bisherige Adressbuch bleibt unverändert.";

class MainWindowCore {
 public:
  MainWindowCore() = default;
  virtual ~MainWindowCore() = default;
  MainWindowCore(const MainWindowCore&) = delete;
  MainWindowCore& operator=(const MainWindowCore&) = delete;

  // REQUIRES: `observer` outlives this core or is reset to nullptr first.
  void SetObserver(CoreObserver* observer) { observer_ = observer; }
  CoreObserver* observer() const { return observer_; }

  // The file list's filter: ".db" at start, then after the radio button clicked last.
  void SetSourceKind(SourceKind kind);
  const std::string& filter_extension() const { return filter_extension_; }
  // Whether the file list shows the item with this full path (UTF-8).
  bool AcceptsItem(std::string_view full_path, bool is_folder);
  const std::string& item_extension() const { return item_extension_; }

  // A click on a source file: load it, then prepare its address book in
  // `planner_folder` (the folder chosen in the left tree; empty when none).
  virtual Outcome Click(const std::filesystem::path& file, SourceKind kind,
                        const std::filesystem::path& planner_folder) = 0;
  // "Start umwandeln".
  virtual Outcome Start(SourceKind kind) = 0;

  // Asks the running Start to stop before its next waypoint; it then returns
  // the warning kCancelledText and leaves the old address book as it was. Safe
  // from any thread. Called while no Start runs, the request holds for the
  // next Start; the next Click clears it.
  void Cancel() { cancel_requested_.store(true, std::memory_order_relaxed); }
  bool cancel_requested() const { return cancel_requested_.load(std::memory_order_relaxed); }

  // Gives up the address book a Click prepared and Start has not yet put in
  // place: closes its databases and removes it; Start is disabled. The window
  // calls it when it closes; a Click does it itself before it prepares anew.
  virtual void DiscardStaging() {}

  bool start_enabled() const { return start_enabled_; }
  // The source text as the pane shows it (Windows-1252).
  virtual std::string_view pane_text() const { return pane_text_; }
  // At most the first `limit` bytes of the pane's text, and its whole size:
  // the window shows no more than a bounded beginning, so a core may answer
  // these without joining a long text.
  virtual std::string_view pane_prefix(std::size_t limit) const {
    return pane_text().substr(0, limit);
  }
  virtual std::size_t pane_size() const { return pane_text().size(); }
  int progress_minimum() const { return progress_minimum_; }
  int progress_maximum() const { return progress_maximum_; }
  int progress_position() const { return progress_position_; }
  const std::string& base_name() const { return base_name_; }
  const std::string& dialect_letter() const { return dialect_letter_; }
  int waypoint_count() const { return waypoint_count_; }

  // The hosts of the web links of the two dialects' listing sites.
  void SetListingHosts(std::string g_host, std::string o_host);
  const std::string& g_host() const { return hosts_.g_host; }
  const std::string& o_host() const { return hosts_.o_host; }

 protected:
  void SetStartEnabled(bool enabled);
  void SetProgressRange(int minimum, int maximum);
  void SetProgress(int position);
  void SetPaneText(std::string text);
  void NotifyPaneChanged();
  void NotifyReadProgress(std::uint64_t done, std::uint64_t total);
  void ClearCancelRequest() { cancel_requested_.store(false, std::memory_order_relaxed); }

  std::string base_name_;
  std::string dialect_letter_;
  int waypoint_count_ = 0;

 private:
  CoreObserver* observer_ = nullptr;
  std::atomic<bool> cancel_requested_{false};
  std::string filter_extension_ = ".db";
  std::string item_extension_;
  bool start_enabled_ = false;
  std::string pane_text_;
  int progress_minimum_ = 0;
  int progress_maximum_ = 100;
  int progress_position_ = 0;
  travoxa::ListingHosts hosts_;  // the engine's defaults until the window sets its own
};

// Where the templates of an installed or built program are: the first of
// `program_folder`, `program_folder`/../share/travoxa and
// `program_folder`/../templates that holds "travoxa.adr"; `program_folder` when
// none does.
std::filesystem::path FindTemplateRoot(const std::filesystem::path& program_folder);

}  // namespace appcore
