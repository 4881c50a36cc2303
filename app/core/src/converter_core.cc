#include "appcore/converter_core.h"

#include <ctime>
#include <exception>
#include <new>

#include "appcore/folder_ops.h"
#include "convert/number_text.h"
#include "convert/source.h"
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

}  // namespace

ConverterCore::ConverterCore(fs::path template_root)
    : FolderPreparingCore(std::move(template_root)) {}

ConverterCore::~ConverterCore() {
  edb1_.Close();
  edb2_.Close();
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

Status ConverterCore::LoadSource(const fs::path& file, SourceKind kind, std::string* template_name,
                                 int* progress_reached) {
  SetProgressRange(0, 7);
  SetProgress(0);
  int reached = 0;
  try {
    travoxa::LoadedSource source =
        travoxa::LoadSourceFile(file, kind, [this, &reached](int position) {
          reached = position;
          SetProgress(position);
        });
    base_name_ = std::move(source.base_name);
    dialect_letter_ = std::move(source.dialect_letter);
    if (source.waypoint_count) waypoint_count_ = *source.waypoint_count;
    source_text_ = std::move(source.text);
    // The engine names the template as a path piece ("\travoxa.adr").
    std::string_view name = source.template_name;
    while (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.remove_prefix(1);
    *template_name = std::string(name);
  } catch (const travoxa::FileError& e) {
    return Status::CannotOpen(e.what());
  } catch (const travoxa::SourceError& e) {  // empty, or a GPX file without waypoints
    return Status::Refused(e.what());
  } catch (const std::bad_alloc&) {
    return Status::CannotOpen("Nicht genug Speicher, um \"" + PathText(file) + "\" zu laden.");
  }
  NotifyPaneChanged();
  *progress_reached = reached;
  return Status::Ok();
}

Outcome ConverterCore::RunConversion(SourceKind kind) {
  travoxa::ConversionInput input;
  input.type = kind;
  input.source_text = source_text_;
  input.dialect_letter = dialect_letter_;
  if (kind == SourceKind::kGpx && !dialect_override_.empty() && dialect_letter_ != "g" &&
      dialect_letter_ != "G" && dialect_letter_ != "o") {
    input.dialect_letter = dialect_override_;
  }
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

  DatabaseSink sink(edb1_, edb2_);
  last_result_ = {};
  converting_ = true;
  Outcome outcome;
  try {
    last_result_ = travoxa::RunConversion(input, settings, slots_, sink, callbacks);
    if (last_result_.status == travoxa::ConversionResult::Status::kCancelled) {
      ClearCancelRequest();
      outcome = Outcome::Warning(kCancelledText);
    } else {
      outcome = OutcomeOf(last_result_.message);
    }
  } catch (const travoxa::ConversionError& e) {
    outcome = Outcome::Error(text::Windows1252ToUtf8(e.what()));
  }
  converting_ = false;
  // The pane keeps what the conversion last wrote into it: nothing after a
  // finished GPX conversion, the text still to convert after an error. The
  // next Start needs a new click, which loads the source again.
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

void ConverterCore::ReleaseDatabases(const fs::path&) {
  // Both components hold files of the address book only; the click opens
  // them again on the fresh copy.
  edb1_.Close();
  edb2_.Close();
}

Status ConverterCore::Connect(Database database, const fs::path& mdb) {
  edb::TEDB& db = database == Database::kEdb1 ? edb1_ : edb2_;
  bool connected = false;
  std::string error;
  try {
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
