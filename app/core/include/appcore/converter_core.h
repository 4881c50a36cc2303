// The main window's core with the conversion engine and the two real database
// components. One way into a conversion for the window and the command line:
//
// - Load reads the source with the engine (base name, cleaning, waypoint
//   count, dialect letter) and checks it completely: readable, a dialect that
//   is known or chosen, a base name that gives a folder name. Nothing on disk
//   changes.
// - Click = Load, then the address book is prepared in a hidden staging
//   folder beside the old one (appcore/address_book.h): GEO00001.mdb opened
//   as EDB1, KEY00001.mdb as EDB2, KEYTAB.INI named, the book's lock held.
// - Start converts into the staging databases, closes them and puts the new
//   book in the old one's place in one step; on any failure, a cancel or a
//   conversion error the staging folder is removed and the old book is as it
//   was.
// - DryRun runs the very same conversion of what Load left into another sink
//   (the command line's printing sink).
//
// A ZIP file (a GPX source whose bytes begin as a ZIP file does, whatever its
// name) gives one book named after the ZIP file: its GPX members are
// converted one after the other into it, the cache files first, then the
// additional-waypoints files ("-wpts"), the G-dialect running number going
// on from file to file. Load reads every member the conversion will read
// once, in blocks (each checked whole, its waypoints counted), and keeps only
// how to read the first; the conversion reads each again, one at a time and
// in blocks as a GPX file is, so memory holds neither a member nor the
// archive. A refused archive (travoxa::ZipError)
// changes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appcore/address_book.h"
#include "appcore/main_window_core.h"
#include "convert/driver.h"
#include "convert/slots.h"
#include "convert/zip_archive.h"
#include "edb/edb.h"
#include "text/nfc.h"

namespace appcore {

// Today's date as "dd.mm.yyyy" from the system clock (local time).
std::string SystemDateText();

class ConverterCore : public MainWindowCore {
 public:
  // `template_root`: the folder holding "travoxa.adr" and "travoxa1.adr".
  explicit ConverterCore(std::filesystem::path template_root);
  // Closes both databases and discards a prepared book.
  ~ConverterCore() override;

  // Today's date for the current-month marker ("dd.mm.yyyy"); empty (the
  // default) takes the system date at each Start.
  void SetToday(std::string today) { today_ = std::move(today); }
  // A GPX source is converted as this dialect ("g" or "o") whatever its
  // dialect letter says, when set; empty (the default) follows the letter,
  // or, when it is none of g, G, o, the file's links and codes
  // (travoxa::DecideGpxDialect), and refuses a file they do not decide.
  void SetDialectOverride(std::string letter) { dialect_override_ = std::move(letter); }
  // The address book's name (UTF-8) instead of the source file's base name,
  // when set; it also gives a text database its dialect letter, as a file's
  // base name does. Load refuses a name CheckChosenBookName refuses. The name
  // is taken in NFC (text::ComposeNfc), as a file's base name is.
  void SetBookName(const std::string& name) { book_name_ = text::ComposeNfc(name); }
  // The source's bytes, read before (standard input): the next Load takes
  // them instead of reading its file, whose path then only names the source
  // in messages. A book name is needed with them.
  void SetSourceBytes(std::string bytes) { source_bytes_ = std::move(bytes); }
  // How a GPX file is read in blocks (travoxa::LoadGpxStreamed); tests make
  // the blocks tiny. The next Load follows it.
  void SetStreamOptions(travoxa::StreamOptions options) { stream_options_ = options; }
  // A ZIP file's additional-waypoints files ("-wpts": parking, stages) are
  // left out when set; the next Load follows it. Off by default.
  void SetCachesOnly(bool caches_only) { caches_only_ = caches_only; }
  bool caches_only() const { return caches_only_; }

  // The loading half of a click: reads and checks the source. Start stays
  // disabled; nothing on disk changes. Outcome::None() when the source can be
  // converted.
  Outcome Load(const std::filesystem::path& file, SourceKind kind);

  Outcome Click(const std::filesystem::path& file, SourceKind kind,
                const std::filesystem::path& planner_folder) override;
  Outcome Start(SourceKind kind) override;
  void DiscardStaging() override;

  // The conversion of what the last successful Load or Click left, into
  // `sink` instead of the databases (the dry run). Touches no file.
  Outcome DryRun(travoxa::StatementSink& sink);

  // While a conversion runs: the shortened working text (head and rest
  // joined). Otherwise the source text as the last conversion left it: empty
  // after a finished GPX conversion, the text still to convert after one that
  // stopped, the loaded text after a text database.
  std::string_view pane_text() const override;
  std::string_view pane_prefix(std::size_t limit) const override;
  std::size_t pane_size() const override;

  edb::TEDB& EDB1() { return edb1_; }
  edb::TEDB& EDB2() { return edb2_; }
  // What the last conversion did: statements handed over and how many of them
  // the databases refused.
  const travoxa::ConversionResult& last_result() const { return last_result_; }
  // Rows the last conversion wrote (the dry run: statements its sink took),
  // per database: GEO00001.mdb (_INDEXDATA) and KEY00001.mdb (geocaching).
  struct RowsWritten {
    std::int64_t geo = 0;
    std::int64_t key = 0;
  };
  const RowsWritten& rows_written() const { return rows_written_; }
  // The members of the ZIP file the last Load read, in the order of the
  // conversion (UTF-8 names, with their folders); empty for other sources.
  std::vector<std::string> zip_members() const;
  // Why the last Load refused a ZIP file; nothing when it did not.
  std::optional<travoxa::ZipProblem> zip_problem() const { return zip_problem_; }
  // The staging folder of the prepared book; empty when none is prepared.
  std::filesystem::path staging_folder() const;
  const std::filesystem::path& template_root() const { return template_root_; }

 private:
  // The dialect letter the conversion follows: the chosen one for GPX, when
  // set; else the letter, or the one the file's evidence decided.
  std::string EffectiveDialect() const;
  Status PrepareBook(const std::filesystem::path& planner_folder, int progress_start);
  Status Connect(Database database, const std::filesystem::path& mdb);
  // Closes both databases; the first failure (a file not written) is returned.
  Status CloseDatabases();
  // Runs the driver on what the last Load left, into `sink`.
  Outcome Convert(travoxa::StatementSink& sink);
  // Reads the ZIP file's members (zip_ is open): the parts to convert, the
  // first of them prepared. Throws the SourceErrors that refuse it.
  travoxa::LoadedSource LoadZip(const std::filesystem::path& file,
                                const std::function<void(int)>& progress);
  // A member of the ZIP file read and prepared as a GPX file; nothing when it
  // holds no waypoint (it is passed over).
  std::optional<travoxa::LoadedSource> PrepareZipMember(
      std::size_t member, const std::function<void(int)>& progress = {}) const;

  std::filesystem::path template_root_;
  bool loaded_ = false;  // a Load succeeded since the last conversion
  SourceKind loaded_kind_ = SourceKind::kGpx;
  // Windows-1252, as loaded and cleaned; of a GPX file read in blocks only
  // its beginning (travoxa::kPaneHeadBytes).
  std::string source_text_;
  // A GPX file read in blocks: how to read it for the conversion.
  std::shared_ptr<const travoxa::GpxStream> stream_;
  travoxa::StreamOptions stream_options_;
  travoxa::WaypointSlots slots_;
  edb::TEDB edb1_;
  edb::TEDB edb2_;
  std::unique_ptr<StagedBook> staged_;
  std::string today_;
  std::string dialect_override_;
  travoxa::DialectDecision gpx_dialect_;  // of the last GPX Load
  std::string book_name_;
  std::optional<std::string> source_bytes_;
  std::filesystem::path connect_book_;  // the book the databases being opened belong to
  // During Start: whether the databases refused a write for want of space or
  // permission (the conversion then stops).
  std::function<bool()> write_failure_;
  bool loaded_from_memory_ = false;  // the last Load took bytes given before
  bool caches_only_ = false;
  // The ZIP file the last Load read, and the members it converts in order,
  // each with its waypoint count; the first is in source_text_.
  struct ZipPart {
    std::size_t member;
    travoxa::WaypointCount count;
  };
  std::unique_ptr<travoxa::ZipArchive> zip_;
  std::vector<ZipPart> zip_parts_;
  std::optional<travoxa::ZipProblem> zip_problem_;
  std::string source_name_;  // the loaded source as messages name it (UTF-8)
  travoxa::ConversionResult last_result_;
  RowsWritten rows_written_;
  // The working text during a conversion.
  bool converting_ = false;
  std::string working_head_;
  std::string_view working_rest_;
  mutable std::string working_joined_;
};

}  // namespace appcore
