#include "appcore/converter_core.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <exception>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ado/ado.h"
#include "appcore/folder_ops.h"
#include "appcore/keytab.h"
#include "convert/number_text.h"
#include "convert/source.h"
#include "platform/system.h"
#include "text/nfc.h"
#include "text/windows1252.h"

namespace appcore {

namespace fs = std::filesystem;

std::string SystemDateText() {
  const std::time_t now = std::time(nullptr);
  const std::tm local = platform::LocalTime(now);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%d.%m.%Y", &local);
  return buffer;
}

namespace {

// What a provider's status code says of a failed write.
Reason ReasonOfProviderCode(std::int32_t code) {
  if (code == ado::kHrDiskFull) return Reason::kDiskFull;
  if (code == ado::kHrAccessDenied) return Reason::kNoPermission;
  return Reason::kDatabase;
}

// A provider's text (UTF-8) with the staging folder named as the book it was
// to become: the user never sees our hidden folder.
std::string WithoutStaging(std::string text, const fs::path& staging, const fs::path& book) {
  const std::string hidden = PathText(staging);
  const std::string shown = PathText(book);
  if (hidden.empty()) return text;
  for (std::size_t at = text.find(hidden); at != std::string::npos;
       at = text.find(hidden, at + shown.size()))
    text.replace(at, hidden.size(), shown);
  return text;
}

// The same for both paths of the staging folder: its name, and the path
// that reaches it through its open handle (which the engine's texts name).
std::string WithoutStaging(std::string text, const StagedBook& staged) {
  return WithoutStaging(WithoutStaging(std::move(text), staged.reach(), staged.book()),
                        staged.folder(), staged.book());
}

// Writes the driver's rows through the two database components: as values
// of a prepared insert where the provider takes them so (our engine), else
// as statements; a row the database refuses gives the provider's message as
// its error.
class DatabaseSink : public travoxa::StatementSink {
 public:
  DatabaseSink(edb::TEDB& geo, edb::TEDB& key) : geo_{geo}, key_{key} {}
  travoxa::ExecOutcome ExecuteGeo(const std::string& sql) override {
    return Outcome(geo_.db, geo_.db.ExecuteSQL(sql));
  }
  travoxa::ExecOutcome ExecuteKey(const std::string& sql) override {
    return Outcome(key_.db, key_.db.ExecuteSQL(sql));
  }
  bool TakesRows() const override { return true; }
  travoxa::ExecOutcome InsertRow(travoxa::AddressDatabase database,
                                 const travoxa::RecordRow& row) override {
    Side& side = database == travoxa::AddressDatabase::kGeo ? geo_ : key_;
    const std::optional<std::size_t> prepared = side.Prepared(*row.shape);
    if (!prepared) {
      travoxa::FormatStatement(row, side.sql);
      return Outcome(side.db, side.db.ExecuteSQL(side.sql));
    }
    for (std::size_t i = 0; i < row.size(); ++i) side.values[i] = {row.IsNumber(i), row.values[i]};
    return Outcome(side.db,
                   side.db.ExecuteInsert(*prepared, std::span(side.values.data(), row.size())));
  }
  // The two databases are separate connections to separate files.
  bool ExecutesBeside() const override { return true; }
  // A write the file system refused for want of space or of permission:
  // every further row would fail the same way, so the conversion stops.
  Reason write_failure() const { return write_failure_; }
  const std::string& write_failure_text() const { return write_failure_text_; }

 private:
  // One database with its prepared inserts, used by one thread at a time.
  struct Side {
    edb::TEDB& db;
    // Per row shape: the prepared insert, or nothing where the provider
    // takes statements only.
    std::vector<std::pair<const travoxa::RowShape*, std::optional<std::size_t>>> prepared{};
    std::array<ado::InsertValue, travoxa::kMaxRowValues> values{};
    std::string sql{};
    std::optional<std::size_t> Prepared(const travoxa::RowShape& shape) {
      for (const auto& [known, id] : prepared)
        if (known == &shape) return id;
      const std::vector<std::string> columns(shape.columns.begin(), shape.columns.end());
      return prepared.emplace_back(&shape, db.PrepareInsert(std::string(shape.table), columns))
          .second;
    }
  };

  travoxa::ExecOutcome Outcome(edb::TEDB& db, bool ok) {
    if (ok) return {};
    const Reason reason = ReasonOfProviderCode(db.Connection().LastError().Code);
    if (reason != Reason::kDatabase && write_failure_ == Reason::kNone) {
      write_failure_ = reason;
      write_failure_text_ = text::Windows1252ToUtf8(db.Connection().LastError().Message);
    }
    std::string error = db.Connection().LastError().Message;
    // Windows-1252, as every engine text.
    if (error.empty())
      error = "Die Datenbank \"" + db.DBDataSource() +
              "\" ist nicht ge\xF6"
              "ffnet";
    return {false, std::move(error)};
  }
  Side geo_;
  Side key_;
  Reason write_failure_ = Reason::kNone;
  std::string write_failure_text_;
};

// Hands every statement on and counts, per database, the ones taken.
class CountingSink : public travoxa::StatementSink {
 public:
  CountingSink(travoxa::StatementSink& sink, ConverterCore::RowsWritten& rows)
      : sink_(sink), rows_(rows) {}
  travoxa::ExecOutcome ExecuteGeo(const std::string& sql) override {
    return Count(sink_.ExecuteGeo(sql), rows_.geo);
  }
  travoxa::ExecOutcome ExecuteKey(const std::string& sql) override {
    return Count(sink_.ExecuteKey(sql), rows_.key);
  }
  bool TakesRows() const override { return sink_.TakesRows(); }
  travoxa::ExecOutcome InsertRow(travoxa::AddressDatabase database,
                                 const travoxa::RecordRow& row) override {
    return Count(sink_.InsertRow(database, row),
                 database == travoxa::AddressDatabase::kGeo ? rows_.geo : rows_.key);
  }
  // The counts of the two databases are separate.
  bool ExecutesBeside() const override { return sink_.ExecutesBeside(); }

 private:
  static travoxa::ExecOutcome Count(travoxa::ExecOutcome outcome, std::int64_t& rows) {
    if (outcome.ok) ++rows;
    return outcome;
  }
  travoxa::StatementSink& sink_;
  ConverterCore::RowsWritten& rows_;
};

Outcome OutcomeOf(const travoxa::FinalMessage& message) {
  std::string text = text::Windows1252ToUtf8(message.text);
  switch (message.kind) {
    case travoxa::MessageKind::kInformation:
      return Outcome::Information(std::move(text));
    case travoxa::MessageKind::kWarning:
      return Outcome::Warning(std::move(text));
    case travoxa::MessageKind::kError:
      break;
  }
  return Outcome::Error(std::move(text));
}

// The outcome of a finished, stopped or refused run of the driver, with its reason.
Outcome OutcomeOf(const travoxa::ConversionResult& result, const std::string& source, bool lines) {
  Outcome outcome = OutcomeOf(result.message);
  outcome.subject = source;
  switch (result.status) {
    case travoxa::ConversionResult::Status::kFinished:
      if (result.not_executed > 0) {
        outcome.reason = Reason::kRowsRefused;
        outcome.count = result.not_executed;
        outcome.total = result.statements;
        outcome.first_error = text::Windows1252ToUtf8(result.first_error);
        outcome.not_of_dialect = result.not_of_dialect;
      }
      break;
    case travoxa::ConversionResult::Status::kUnknownDialect:
      outcome.reason = Reason::kDialectUnknown;
      break;
    case travoxa::ConversionResult::Status::kCancelled:
      outcome.reason = Reason::kCancelled;
      break;
    case travoxa::ConversionResult::Status::kNothingConverted:
      switch (result.no_rows) {
        case travoxa::ConversionResult::NoRows::kNoLineInFormat:
          outcome.reason = Reason::kNoLineInFormat;
          break;
        case travoxa::ConversionResult::NoRows::kNoWaypointFound:
          outcome.reason = Reason::kNoWaypointBehindHeader;
          break;
        case travoxa::ConversionResult::NoRows::kNone:
        case travoxa::ConversionResult::NoRows::kEverySkipped:
          // Every waypoint lacked the chosen dialect's markers: the file is
          // of the other kind, not damaged.
          outcome.reason = lines ? Reason::kNoLineConverted
                           : result.not_of_dialect == result.skipped && result.skipped > 0
                               ? Reason::kNotOfChosenDialect
                               : Reason::kNothingConverted;
          outcome.count = result.skipped;
          outcome.first_error = text::Windows1252ToUtf8(result.first_error);
          break;
      }
      break;
  }
  return outcome;
}

// A refused ZIP file, with the reason the front ends word it by; the
// member concerned is the message's detail.
Outcome ZipRefusal(const travoxa::ZipError& e, const fs::path& file) {
  Reason reason = Reason::kZipDamaged;
  switch (e.problem()) {
    case travoxa::ZipProblem::kDamaged:
      break;
    case travoxa::ZipProblem::kEncrypted:
      reason = Reason::kZipEncrypted;
      break;
    case travoxa::ZipProblem::kMemberTooLarge:
      reason = Reason::kZipMemberTooLarge;
      break;
    case travoxa::ZipProblem::kZip64:
      reason = Reason::kZip64;
      break;
    case travoxa::ZipProblem::kUnsupportedMethod:
      reason = Reason::kZipMethod;
      break;
    case travoxa::ZipProblem::kNoGpxMember:
      reason = Reason::kNoGpxMember;
      break;
    case travoxa::ZipProblem::kOnlyAdditionalWaypoints:
      reason = Reason::kNoCacheMember;
      break;
  }
  Outcome refused = Outcome::FromStatus(Status::Refused(e.what())).Because(reason, PathText(file));
  refused.member = e.member();
  return refused;
}

// The message followed by a sentence, as one line.
std::string Join(const std::string& message, std::string_view sentence) {
  if (message.empty()) return std::string(sentence);
  const char last = message.back();
  return message + (last == '.' || last == '!' || last == '?' ? " " : ". ") + std::string(sentence);
}

// The outcome with the sentence saying what became of the old address book.
Outcome WithBookSentence(Outcome outcome, bool had_old_book) {
  outcome.text = Join(outcome.text, BookKeptSentence(had_old_book));
  outcome.book = had_old_book ? Outcome::Book::kKept : Outcome::Book::kNoneMade;
  return outcome;
}

// The error of a conversion that wrote no row, naming the source, for the
// reasons whose message names it; empty for the others.
std::string NoRowsText(travoxa::ConversionResult::NoRows reason, const std::string& source) {
  switch (reason) {
    case travoxa::ConversionResult::NoRows::kNoLineInFormat:
      return "Keine Zeile der Datei \"" + source + "\" hat das Format einer Cache-Liste: " +
             text::Windows1252ToUtf8(travoxa::kCacheListFormat) + ".";
    case travoxa::ConversionResult::NoRows::kNoWaypointFound:
    case travoxa::ConversionResult::NoRows::kEverySkipped:
    case travoxa::ConversionResult::NoRows::kNone:
      break;
  }
  return {};
}

bool BookExists(const fs::path& book) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(book, ec));
}

}  // namespace

ConverterCore::ConverterCore(fs::path template_root) : template_root_(std::move(template_root)) {}

ConverterCore::~ConverterCore() {
  static_cast<void>(CloseDatabases());
  staged_.reset();
}

std::string_view ConverterCore::pane_text() const {
  if (!converting_) return source_text_;
  if (working_head_.empty()) return working_rest_;
  working_joined_.assign(working_head_);
  working_joined_.append(working_rest_);
  return working_joined_;
}

std::string_view ConverterCore::pane_prefix(std::size_t limit) const {
  if (!converting_) return std::string_view(source_text_).substr(0, limit);
  if (working_head_.size() >= limit) return std::string_view(working_head_).substr(0, limit);
  if (working_head_.empty()) return working_rest_.substr(0, limit);
  // Only the shown beginning is joined, never the whole remaining text.
  working_joined_.assign(working_head_);
  working_joined_.append(working_rest_.substr(0, limit - working_head_.size()));
  return working_joined_;
}

std::size_t ConverterCore::pane_size() const {
  // Of a file read in blocks the pane holds the beginning; the file's size
  // tells how much more there is.
  if (!converting_ && stream_ && source_text_.size() >= travoxa::kPaneHeadBytes)
    return static_cast<std::size_t>(
        std::max<std::uint64_t>(source_text_.size(), stream_->source->size()));
  if (!converting_) return source_text_.size();
  return working_head_.size() + working_rest_.size();
}

fs::path ConverterCore::staging_folder() const { return staged_ ? staged_->folder() : fs::path(); }

std::string ConverterCore::EffectiveDialect() const {
  if (loaded_kind_ != SourceKind::kGpx) return dialect_letter_;
  if (!dialect_override_.empty()) return dialect_override_;
  return travoxa::ConversionLetter(dialect_letter_, gpx_dialect_);
}

Outcome ConverterCore::Load(const fs::path& file, SourceKind kind) {
  ClearCancelRequest();
  SetStartEnabled(false);
  loaded_ = false;
  loaded_kind_ = kind;
  // Names are coded in NFC (KEYTAB.INI, the folder name): a letter given as a
  // base letter and a combining mark would be "?" followed by the letter in
  // Windows-1252, and a folder the planner's users cannot type.
  base_name_ = book_name_.empty() ? text::ComposeNfc(travoxa::BaseNameOf(PathText(file.filename())))
                                  : book_name_;
  SetProgressRange(0, 7);
  SetProgress(0);
  gpx_dialect_ = {};
  loaded_from_memory_ = source_bytes_.has_value();
  zip_.reset();
  zip_parts_.clear();
  zip_problem_.reset();
  stream_.reset();
  source_name_ = PathText(file);
  try {
    std::optional<std::string> given = std::move(source_bytes_);
    source_bytes_.reset();
    const auto progress = [this](int position) { SetProgress(position); };
    travoxa::LoadedSource source;
    // A ZIP file is known by its first bytes, whatever its name.
    if (kind == SourceKind::kGpx &&
        (given ? travoxa::StartsLikeZip(*given) : travoxa::FileStartsLikeZip(file))) {
      zip_ = given ? travoxa::ZipArchive::FromBytes(std::move(*given), file)
                   : travoxa::ZipArchive::Open(file);
      source = LoadZip(file, progress);
    } else if (kind == SourceKind::kGpx && !given) {
      // Read in blocks: memory stays bounded whatever the file's size.
      source = travoxa::LoadGpxStreamed(
          file, progress,
          [this](std::uint64_t done, std::uint64_t total) { NotifyReadProgress(done, total); },
          stream_options_);
    } else {
      std::string bytes = given ? std::move(*given) : travoxa::ReadFileBytes(file);
      source = travoxa::PrepareSource(std::move(bytes), file, kind, progress);
    }
    base_name_ = text::ComposeNfc(source.base_name);
    dialect_letter_ = std::move(source.dialect_letter);
    gpx_dialect_ = source.gpx_dialect;
    if (!book_name_.empty()) {
      base_name_ = book_name_;
      if (kind == SourceKind::kTextDatabase)
        dialect_letter_ = travoxa::TextDatabaseDialectLetter(base_name_);
    }
    if (source.waypoint_count) waypoint_count_ = *source.waypoint_count;
    source_text_ = std::move(source.text);
    stream_ = std::move(source.stream);
  } catch (const travoxa::FileError& e) {
    zip_.reset();
    return Outcome::FromStatus(Status::CannotOpen(e.what()))
        .Because(Reason::kSourceUnreadable, PathText(file), e.reason());
  } catch (const travoxa::ZipError& e) {
    zip_.reset();
    zip_problem_ = e.problem();
    return ZipRefusal(e, file);
  } catch (const travoxa::EmptySourceError& e) {
    zip_.reset();
    return Outcome::FromStatus(Status::Refused(e.what()))
        .Because(Reason::kSourceEmpty, PathText(file));
  } catch (const travoxa::SourceError& e) {  // a GPX file (or ZIP file) without waypoints
    zip_.reset();
    return Outcome::FromStatus(Status::Refused(e.what()))
        .Because(Reason::kNoWaypoints, PathText(file));
  } catch (const std::bad_alloc&) {
    zip_.reset();
    return Outcome::Error("Nicht genug Speicher, um \"" + PathText(file) + "\" zu laden.")
        .Because(Reason::kOutOfMemory, PathText(file));
  }
  NotifyPaneChanged();
  const std::string dialect = EffectiveDialect();
  if (kind == SourceKind::kGpx && !travoxa::GpxDialectOfLetter(dialect)) {
    const bool mixed = gpx_dialect_.basis == travoxa::DialectBasis::kMixed;
    Outcome refused =
        Outcome::Error(text::Windows1252ToUtf8(mixed ? travoxa::MixedDialectMessage()
                                                     : travoxa::UnknownDialectMessage(dialect)))
            .Because(mixed ? Reason::kDialectMixed : Reason::kDialectUnknown, PathText(file));
    refused.letter = text::Windows1252ToUtf8(dialect);
    return refused;
  }
  const Status named = book_name_.empty() && !loaded_from_memory_ ? CheckBookName(base_name_, file)
                                                                  : CheckChosenBookName(book_name_);
  if (!named.ok()) return Outcome::FromStatus(named);
  loaded_ = true;
  return Outcome::None();
}

std::optional<travoxa::LoadedSource> ConverterCore::PrepareZipMember(
    std::size_t member, const std::function<void(int)>& progress) const {
  const travoxa::ZipMember& m = zip_->members()[member];
  // Messages name the member inside the archive: "…/1234567.zip/1234567.gpx".
  const fs::path named = zip_->file() / m.name;
  try {
    // Inflated as it is read, in blocks, as a file is.
    return travoxa::LoadGpxStreamed(zip_->MemberBytes(m), named, progress, {}, stream_options_);
  } catch (const travoxa::EmptySourceError&) {
  } catch (const travoxa::NoWaypointsError&) {
  }
  return std::nullopt;  // a member without waypoints (an empty "-wpts" file) is passed over
}

travoxa::LoadedSource ConverterCore::LoadZip(const fs::path& file,
                                             const std::function<void(int)>& progress) {
  const std::vector<travoxa::ZipMember>& members = zip_->members();
  const std::vector<std::size_t> order = travoxa::GpxMembersInOrder(members, caches_only_);
  if (order.empty()) {
    const bool waypoints_only = caches_only_ && !travoxa::GpxMembersInOrder(members, false).empty();
    throw travoxa::ZipError(file, waypoints_only ? travoxa::ZipProblem::kOnlyAdditionalWaypoints
                                                 : travoxa::ZipProblem::kNoGpxMember);
  }
  // Every refusal the directory tells comes before the first member is read.
  for (const std::size_t i : order) zip_->CheckReadable(members[i]);
  // Each member is read once in blocks, its CRC checked and its waypoints
  // counted: memory holds a block, never a member.
  std::vector<std::optional<travoxa::WaypointCount>> counts(order.size());
  std::optional<travoxa::LoadedSource> first;
  for (std::size_t k = order.size(); k-- > 0;) {
    if (k > 0) {  // read and counted only; prepared when it is converted
      counts[k] =
          travoxa::GpxWaypointCount(*zip_->MemberBytes(members[order[k]]), stream_options_.block);
      continue;
    }
    first = PrepareZipMember(order[k], progress);
    if (first) counts[k] = first->waypoint_count.value_or(0);
  }
  std::int64_t total = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (!counts[k]) continue;
    zip_parts_.push_back({order[k], *counts[k]});
    total += *counts[k];
  }
  if (zip_parts_.empty()) throw travoxa::NoWaypointsError(file);
  // The first member held no waypoint: the first that does is read again.
  if (!first) first = PrepareZipMember(zip_parts_.front().member, progress);
  if (!first) throw travoxa::NoWaypointsError(file);
  first->base_name = travoxa::BaseNameOf(PathText(file.filename()));
  first->waypoint_count = static_cast<travoxa::WaypointCount>(
      std::min<std::int64_t>(total, std::numeric_limits<travoxa::WaypointCount>::max()));
  return std::move(*first);
}

std::vector<std::string> ConverterCore::zip_members() const {
  std::vector<std::string> names;
  for (const ZipPart& part : zip_parts_) names.push_back(zip_->members()[part.member].name);
  return names;
}

Outcome ConverterCore::Click(const fs::path& file, SourceKind kind, const fs::path& planner) {
  DiscardStaging();
  // Refuse before anything is read when there is no route-planner folder.
  if (Status s = CheckPlannerFolder(planner); !s.ok()) return Outcome::FromStatus(s);
  Outcome loaded = Load(file, kind);
  // From here on every refusal says what became of the old book.
  const auto refuse = [&](Outcome outcome) {
    loaded_ = false;
    return WithBookSentence(std::move(outcome), !base_name_.empty() && BookExists(AddressBookFolder(
                                                                           planner, base_name_)));
  };
  if (loaded.box != Outcome::Box::kNone) return refuse(std::move(loaded));
  const fs::path book = AddressBookFolder(planner, base_name_);
  // Bytes read before cannot be lost with the old book.
  if (!loaded_from_memory_) {
    if (Status s = CheckSourceOutsideBook(file, book); !s.ok())
      return refuse(Outcome::FromStatus(s));
  }
  const int reached = kind == SourceKind::kGpx ? 7 : 1;
  if (Status s = PrepareBook(planner, reached); !s.ok()) return refuse(Outcome::FromStatus(s));
  SetStartEnabled(true);
  return Outcome::None();
}

Status ConverterCore::PrepareBook(const fs::path& planner, int p) {
  // The engine names the template as a path piece ("\travoxa.adr").
  std::string template_name = travoxa::TemplateName(loaded_kind_, EffectiveDialect());
  template_name.erase(0, template_name.find_first_not_of("\\/"));
  StagingRequest request;
  request.planner_folder = planner;
  request.base_name = base_name_;
  request.template_folder = template_root_ / template_name;
  std::unique_ptr<StagedBook> staged;
  if (Status s = StagedBook::Begin(request, &staged); !s.ok()) return s;
  SetProgress(p + 1);
  connect_book_ = staged->book();
  // Through the open staging folder: whatever happens to its name in a
  // planner folder that others may write, the files opened are its own.
  const fs::path staging = staged->reach();
  Status s = Connect(Database::kEdb1, staging / kGeoDatabase);
  if (s.ok()) s = Connect(Database::kEdb2, staging / kKeyDatabase);
  if (s.ok()) SetProgress(p + 2);
  if (s.ok()) {
    s = WriteKeytabNames(staging / kKeytab, text::Utf8ToWindows1252(base_name_));
    // A KEYTAB.INI that cannot be read or is too short came with the template.
    if (s.code() == Status::Code::kCannotOpen || s.code() == Status::Code::kOutOfBounds) {
      std::string detail = s.message();
      s = std::move(s).WithReason(Reason::kTemplateMissing, PathText(request.template_folder),
                                  std::move(detail));
    } else if (!s.ok() && s.subject().empty()) {
      const Reason reason = s.reason();
      std::string detail = s.detail();
      s = std::move(s).WithReason(reason, PathText(planner), std::move(detail));
    }
  }
  if (!s.ok()) {
    static_cast<void>(CloseDatabases());
    return s;  // `staged` removes the staging folder
  }
  SetProgress(p + 3);
  SetProgress(0);
  staged_ = std::move(staged);
  return Status::Ok();
}

Outcome ConverterCore::Start(SourceKind kind) {
  SetStartEnabled(false);
  if (!staged_ || !loaded_) {
    return Outcome::Warning(
               "Es ist kein Adressbuch zum Füllen vorbereitet. Bitte zuerst die Datei anklicken.")
        .Because(Reason::kNotPrepared);
  }
  const bool had_old_book = staged_->had_old_book();
  if (kind != loaded_kind_) {
    DiscardStaging();
    return WithBookSentence(
        Outcome::Warning("Die Art der Datei wurde nach dem Anklicken geändert. Bitte die Datei "
                         "erneut anklicken.")
            .Because(Reason::kKindChanged),
        had_old_book);
  }
  DatabaseSink sink(edb1_, edb2_);
  write_failure_ = [&sink] { return sink.write_failure() != Reason::kNone; };
  Outcome converted = Convert(sink);
  write_failure_ = nullptr;
  if (sink.write_failure() != Reason::kNone) {
    // A full disk (or a refused write) ends the conversion: no book is put in place.
    converted = Outcome::Error(sink.write_failure_text())
                    .Because(sink.write_failure(), PathText(staged_->book().parent_path()),
                             WithoutStaging(sink.write_failure_text(), *staged_));
  }
  const bool finished = converted.box != Outcome::Box::kError &&
                        last_result_.status == travoxa::ConversionResult::Status::kFinished;
  if (!finished) {
    DiscardStaging();
    return WithBookSentence(converted, had_old_book);
  }
  // Every row is written or refused and counted: the new book replaces the old.
  const Status closed = CloseDatabases();
  const Status committed = closed.ok() ? staged_->Commit() : closed;
  staged_.reset();
  if (!committed.ok()) return WithBookSentence(Outcome::FromStatus(committed), had_old_book);
  return converted;
}

Outcome ConverterCore::DryRun(travoxa::StatementSink& sink) {
  if (!loaded_) return Outcome::Warning("Es ist keine Datei geladen.");
  return Convert(sink);
}

Outcome ConverterCore::Convert(travoxa::StatementSink& sink) {
  loaded_ = false;  // the next conversion needs a new click, which loads the source again
  travoxa::ConversionInput input;
  input.type = loaded_kind_;
  input.dialect_letter = EffectiveDialect();
  input.dialect_chosen = loaded_kind_ == SourceKind::kGpx && !dialect_override_.empty();
  travoxa::ConversionSettings settings;
  settings.today = today_.empty() ? SystemDateText() : today_;
  settings.hosts.g_host = g_host();
  settings.hosts.o_host = o_host();

  // The files of a ZIP file share one bar: its range is all their waypoints,
  // each file's positions follow those of the files before.
  const bool zip = zip_ != nullptr && !zip_parts_.empty();
  std::int32_t progress_offset = 0;
  travoxa::DriverCallbacks callbacks;
  callbacks.progress_maximum = [this, zip](std::int32_t maximum) {
    SetProgressRange(0, zip ? waypoint_count_ : maximum);
  };
  callbacks.progress_position = [this, zip, &progress_offset](std::int32_t position) {
    // Each file's run ends by setting the bar to 0: the bar of a ZIP file
    // keeps its place until the next file starts, and ends at 0 after the last.
    if (zip && position == 0 && progress_position() > progress_offset) return;
    SetProgress(progress_offset + position);
  };
  bool pane_written = false;
  callbacks.working_text_changed = [this, &pane_written](const travoxa::WorkingTextView& view) {
    working_head_.assign(view.head);
    working_rest_ = view.rest;
    pane_written = true;
    NotifyPaneChanged();
  };
  callbacks.cancelled = [this] {
    return cancel_requested() || (write_failure_ && write_failure_());
  };

  last_result_ = {};
  rows_written_ = {};
  CountingSink counted(sink, rows_written_);
  // A file read in blocks is read again through a window of its own; the
  // pane's views into it stay valid until the pane keeps what is left.
  std::unique_ptr<travoxa::SourceWindow> window;
  if (stream_) {
    window = std::make_unique<travoxa::SourceWindow>(*stream_);
    input.stream = window.get();
  }
  converting_ = true;
  Outcome outcome;
  try {
    travoxa::ConversionResult total, nothing;
    std::int64_t written = 0;  // waypoints handed to the sink, over all files
    for (std::size_t part = 0;; ++part) {
      input.source_text = source_text_;
      input.waypoint_count = zip ? zip_parts_[part].count : waypoint_count_;
      travoxa::ConversionResult r =
          travoxa::RunConversion(input, settings, slots_, counted, callbacks);
      if (!zip || zip_parts_.size() == 1) {
        total = std::move(r);
        break;
      }
      total.statements += r.statements;
      total.not_executed += r.not_executed;
      total.skipped += r.skipped;
      total.not_of_dialect += r.not_of_dialect;
      written += r.statements / 2 - r.skipped;
      if (total.first_error.empty() && r.not_executed > 0) total.first_error = r.first_error;
      if (r.status == travoxa::ConversionResult::Status::kCancelled) {
        total.status = r.status;
        total.message = std::move(r.message);
        break;
      }
      if (part == 0) nothing = r;  // the first file's reason, should no file give a row
      if (part + 1 == zip_parts_.size()) {
        if (written == 0 && total.skipped > 0) {
          total.status = travoxa::ConversionResult::Status::kNothingConverted;
          total.no_rows = travoxa::ConversionResult::NoRows::kEverySkipped;
          total.message = {
              travoxa::MessageKind::kError,
              travoxa::NothingConvertedMessage(false, total.skipped, total.first_error)};
        } else if (written == 0) {
          total.status = travoxa::ConversionResult::Status::kNothingConverted;
          total.no_rows = nothing.no_rows;
          total.message = std::move(nothing.message);
        } else {
          total.message =
              travoxa::FinalMessageFor(total.statements, total.not_executed, total.first_error);
        }
        break;
      }
      // The next file goes on where this one ended: numbers and bar.
      input.first_number += static_cast<std::int32_t>(r.statements / 2);
      progress_offset += zip_parts_[part].count;
      // Freed before the next member is read (assigning an empty string would
      // keep the capacity).
      std::string().swap(source_text_);
      std::optional<travoxa::LoadedSource> next = PrepareZipMember(zip_parts_[part + 1].member);
      if (!next) {  // the archive changed since it was loaded
        throw travoxa::NoWaypointsError(zip_->file() /
                                        zip_->members()[zip_parts_[part + 1].member].name);
      }
      source_text_ = std::move(next->text);
      stream_ = std::move(next->stream);
      input.stream = nullptr;
      window.reset();
      if (stream_) {
        window = std::make_unique<travoxa::SourceWindow>(*stream_);
        input.stream = window.get();
      }
    }
    last_result_ = std::move(total);
    if (last_result_.status == travoxa::ConversionResult::Status::kCancelled) {
      ClearCancelRequest();
      outcome = Outcome::Warning(text::Windows1252ToUtf8(travoxa::kCancelledMessage))
                    .Because(Reason::kCancelled, source_name_);
    } else {
      outcome = OutcomeOf(last_result_, source_name_, loaded_kind_ == SourceKind::kTextDatabase);
      outcome.letter = text::Windows1252ToUtf8(EffectiveDialect());
      if (const std::string named = NoRowsText(last_result_.no_rows, source_name_); !named.empty())
        outcome.text = named;
    }
  } catch (const travoxa::ConversionError& e) {
    outcome = Outcome::Error(text::Windows1252ToUtf8(e.what()))
                  .Because(Reason::kConversionError, source_name_, e.what());
  } catch (const travoxa::ZipError& e) {  // a member of the ZIP file read again
    outcome = ZipRefusal(e, zip_->file());
    outcome.box = Outcome::Box::kError;
  } catch (const travoxa::SourceError& e) {  // the ZIP file changed since it was loaded
    outcome = Outcome::Error(e.what()).Because(Reason::kSourceUnreadable, source_name_);
  }
  converting_ = false;
  // The pane keeps what the conversion last wrote into it: nothing after a
  // finished GPX conversion, the text still to convert after an error.
  if (pane_written) {
    std::string left = working_head_;
    left.append(working_rest_);
    source_text_ = std::move(left);
    stream_.reset();
  }
  working_head_.clear();
  working_rest_ = {};
  working_joined_.clear();
  working_joined_.shrink_to_fit();
  if (zip) SetProgress(0);
  NotifyPaneChanged();
  return outcome;
}

void ConverterCore::DiscardStaging() {
  static_cast<void>(CloseDatabases());  // the files are removed with the staging folder
  staged_.reset();
  if (start_enabled()) SetStartEnabled(false);
}

Status ConverterCore::CloseDatabases() {
  std::string error;
  std::string detail;
  Reason reason = Reason::kDatabase;
  for (edb::TEDB* db : {&edb1_, &edb2_}) {
    if (!db->Close() && error.empty()) {
      detail = text::Windows1252ToUtf8(db->Connection().LastError().Message);
      reason = ReasonOfProviderCode(db->Connection().LastError().Code);
      error =
          "Die Datenbank \"" + db->DBDataSource() + "\" konnte nicht geschlossen werden: " + detail;
    }
  }
  if (error.empty()) return Status::Ok();
  if (!staged_) return Status::IoError(error).WithReason(reason, {}, detail);
  return Status::IoError(error).WithReason(reason, PathText(staged_->book().parent_path()),
                                           WithoutStaging(detail, *staged_));
}

Status ConverterCore::Connect(Database database, const fs::path& mdb) {
  edb::TEDB& db = database == Database::kEdb1 ? edb1_ : edb2_;
  bool connected = false;
  std::string error;
  try {
    // The staging databases are nobody else's until the swap: written without
    // a rollback journal, their pages once, at Close. Close does not sync
    // them: the book's commit syncs every staged file and the staging folder
    // before the swap (StagedBook::Commit), and until the swap a crash leaves
    // only a staging folder that the next preparation removes, so that one
    // sync is all the new book needs.
    db.SetDBPrivateFile(true);
    db.SetDBPrivateFileSyncedByOwner(true);
    connected = db.Connect(edb::db_MSAccess, PathText(mdb), "", "", "", false, true, "", false);
    if (!connected) error = text::Windows1252ToUtf8(db.Connection().LastError().Message);
  } catch (const std::exception& e) {
    error = text::Windows1252ToUtf8(e.what());
  }
  if (connected) return Status::Ok();
  const Reason reason = ReasonOfProviderCode(db.Connection().LastError().Code);
  return Status::ConnectFailed("Die Datenbank \"" + PathText(mdb) +
                               "\" kann nicht geöffnet werden: " + error)
      .WithReason(reason, PathText(connect_book_.parent_path()),
                  WithoutStaging(error, mdb.parent_path(), connect_book_));
}

}  // namespace appcore
