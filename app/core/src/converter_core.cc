#include "appcore/converter_core.h"

#include <ctime>
#include <exception>
#include <new>

#include "appcore/folder_ops.h"
#include "appcore/keytab.h"
#include "convert/number_text.h"
#include "convert/source.h"
#include "text/nfc.h"
#include "text/windows1252.h"

namespace appcore {

namespace fs = std::filesystem;

std::string SystemDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%d.%m.%Y", &local);
  return buffer;
}

namespace {

// Executes the driver's statements through the two database components; a
// statement the database refuses gives the provider's message as its error.
class DatabaseSink : public travoxa::StatementSink {
 public:
  DatabaseSink(edb::TEDB& geo, edb::TEDB& key) : geo_(geo), key_(key) {}
  travoxa::ExecOutcome ExecuteGeo(const std::string& sql) override { return Execute(geo_, sql); }
  travoxa::ExecOutcome ExecuteKey(const std::string& sql) override { return Execute(key_, sql); }
  // The two databases are separate connections to separate files.
  bool ExecutesBeside() const override { return true; }

 private:
  static travoxa::ExecOutcome Execute(edb::TEDB& db, const std::string& sql) {
    if (db.ExecuteSQL(sql)) return {};
    std::string error = db.Connection().LastError().Message;
    // Windows-1252, as every engine text.
    if (error.empty())
      error = "Die Datenbank \"" + db.DBDataSource() +
              "\" ist nicht ge\xF6"
              "ffnet";
    return {false, std::move(error)};
  }
  edb::TEDB& geo_;
  edb::TEDB& key_;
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

// The message followed by a sentence, as one line.
std::string Join(const std::string& message, std::string_view sentence) {
  if (message.empty()) return std::string(sentence);
  const char last = message.back();
  return message + (last == '.' || last == '!' || last == '?' ? " " : ". ") + std::string(sentence);
}

// The outcome with the sentence saying what became of the old address book.
Outcome WithBookSentence(Outcome outcome, bool had_old_book) {
  outcome.text = Join(outcome.text, BookKeptSentence(had_old_book));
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
  source_name_ = PathText(file);
  try {
    std::string bytes =
        loaded_from_memory_ ? std::move(*source_bytes_) : travoxa::ReadFileBytes(file);
    source_bytes_.reset();
    travoxa::LoadedSource source = travoxa::PrepareSource(
        std::move(bytes), file, kind, [this](int position) { SetProgress(position); });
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
  } catch (const travoxa::FileError& e) {
    return Outcome::FromStatus(Status::CannotOpen(e.what()));
  } catch (const travoxa::SourceError& e) {  // empty, or a GPX file without waypoints
    return Outcome::FromStatus(Status::Refused(e.what()));
  } catch (const std::bad_alloc&) {
    return Outcome::Error("Nicht genug Speicher, um \"" + PathText(file) + "\" zu laden.");
  }
  NotifyPaneChanged();
  const std::string dialect = EffectiveDialect();
  if (kind == SourceKind::kGpx && !travoxa::GpxDialectOfLetter(dialect)) {
    const bool mixed = gpx_dialect_.basis == travoxa::DialectBasis::kMixed;
    Outcome refused = Outcome::Error(text::Windows1252ToUtf8(
        mixed ? travoxa::MixedDialectMessage() : travoxa::UnknownDialectMessage(dialect)));
    refused.refusal = mixed ? Outcome::Refusal::kDialectMixed : Outcome::Refusal::kDialectUnknown;
    return refused;
  }
  const Status named = book_name_.empty() && !loaded_from_memory_ ? CheckBookName(base_name_, file)
                                                                  : CheckChosenBookName(book_name_);
  if (!named.ok()) return Outcome::FromStatus(named);
  loaded_ = true;
  return Outcome::None();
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
  Status s = Connect(Database::kEdb1, staged->folder() / kGeoDatabase);
  if (s.ok()) s = Connect(Database::kEdb2, staged->folder() / kKeyDatabase);
  if (s.ok()) SetProgress(p + 2);
  if (s.ok()) s = WriteKeytabNames(staged->folder() / kKeytab, text::Utf8ToWindows1252(base_name_));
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
        "Es ist kein Adressbuch zum Füllen vorbereitet. Bitte zuerst die Datei anklicken.");
  }
  const bool had_old_book = staged_->had_old_book();
  if (kind != loaded_kind_) {
    DiscardStaging();
    return WithBookSentence(
        Outcome::Warning("Die Art der Datei wurde nach dem Anklicken geändert. Bitte die Datei "
                         "erneut anklicken."),
        had_old_book);
  }
  DatabaseSink sink(edb1_, edb2_);
  const Outcome converted = Convert(sink);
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
  input.source_text = source_text_;
  input.dialect_letter = EffectiveDialect();
  input.waypoint_count = waypoint_count_;
  travoxa::ConversionSettings settings;
  settings.today = today_.empty() ? SystemDateText() : today_;
  settings.hosts.g_host = g_host();
  settings.hosts.o_host = o_host();

  travoxa::DriverCallbacks callbacks;
  callbacks.progress_maximum = [this](std::int32_t maximum) { SetProgressRange(0, maximum); };
  callbacks.progress_position = [this](std::int32_t position) { SetProgress(position); };
  bool pane_written = false;
  callbacks.working_text_changed = [this, &pane_written](const travoxa::WorkingTextView& view) {
    working_head_.assign(view.head);
    working_rest_ = view.rest;
    pane_written = true;
    NotifyPaneChanged();
  };
  callbacks.cancelled = [this] { return cancel_requested(); };

  last_result_ = {};
  rows_written_ = {};
  CountingSink counted(sink, rows_written_);
  converting_ = true;
  Outcome outcome;
  try {
    last_result_ = travoxa::RunConversion(input, settings, slots_, counted, callbacks);
    if (last_result_.status == travoxa::ConversionResult::Status::kCancelled) {
      ClearCancelRequest();
      outcome = Outcome::Warning(text::Windows1252ToUtf8(travoxa::kCancelledMessage));
    } else {
      outcome = OutcomeOf(last_result_.message);
      if (const std::string named = NoRowsText(last_result_.no_rows, source_name_); !named.empty())
        outcome.text = named;
    }
  } catch (const travoxa::ConversionError& e) {
    outcome = Outcome::Error(text::Windows1252ToUtf8(e.what()));
  }
  converting_ = false;
  // The pane keeps what the conversion last wrote into it: nothing after a
  // finished GPX conversion, the text still to convert after an error.
  if (pane_written) {
    std::string left = working_head_;
    left.append(working_rest_);
    source_text_ = std::move(left);
  }
  working_head_.clear();
  working_rest_ = {};
  working_joined_.clear();
  working_joined_.shrink_to_fit();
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
  for (edb::TEDB* db : {&edb1_, &edb2_}) {
    if (!db->Close() && error.empty()) {
      error = "Die Datenbank \"" + db->DBDataSource() + "\" konnte nicht geschlossen werden: " +
              text::Windows1252ToUtf8(db->Connection().LastError().Message);
    }
  }
  return error.empty() ? Status::Ok() : Status::IoError(error);
}

Status ConverterCore::Connect(Database database, const fs::path& mdb) {
  edb::TEDB& db = database == Database::kEdb1 ? edb1_ : edb2_;
  bool connected = false;
  std::string error;
  try {
    // The staging databases are nobody else's until the swap: written without
    // a rollback journal, their pages once, at Close.
    db.SetDBPrivateFile(true);
    connected = db.Connect(edb::db_MSAccess, mdb.string(), "", "", "", false, true, "", false);
    if (!connected) error = text::Windows1252ToUtf8(db.Connection().LastError().Message);
  } catch (const std::exception& e) {
    error = text::Windows1252ToUtf8(e.what());
  }
  if (connected) return Status::Ok();
  return Status::ConnectFailed("Die Datenbank \"" + PathText(mdb) +
                               "\" kann nicht geöffnet werden: " + error);
}

}  // namespace appcore
