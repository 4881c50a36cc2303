#include "appcore/main_window_core.h"

#include "appcore/file_filter.h"
#include "appcore/folder_ops.h"

namespace appcore {

namespace fs = std::filesystem;

Outcome Outcome::FromStatus(const Status& status) {
  switch (status.code()) {
    case Status::Code::kOk:
      return None();
    case Status::Code::kCannotOpen:
    case Status::Code::kOutOfBounds:
      return Error(status.message());
    case Status::Code::kRefused:
    case Status::Code::kIoError:
    case Status::Code::kConnectFailed:
      return Warning(status.message());
  }
  return Error(status.message());
}

void MainWindowCore::SetSourceKind(SourceKind kind) {
  filter_extension_ = kind == SourceKind::kGpx ? ".gpx" : ".db";
}

bool MainWindowCore::AcceptsItem(std::string_view full_path, bool is_folder) {
  item_extension_ = std::string(ItemExtension(full_path));
  return AcceptsListItem(full_path, is_folder, filter_extension_);
}

void MainWindowCore::SetListingHosts(std::string g_host, std::string o_host) {
  hosts_.g_host = std::move(g_host);
  hosts_.o_host = std::move(o_host);
}

void MainWindowCore::SetStartEnabled(bool enabled) {
  start_enabled_ = enabled;
  if (observer_) observer_->StartEnabledChanged(enabled);
}

void MainWindowCore::SetProgressRange(int minimum, int maximum) {
  progress_minimum_ = minimum;
  progress_maximum_ = maximum;
  if (observer_) observer_->ProgressChanged(minimum, maximum, progress_position_);
}

void MainWindowCore::SetProgress(int position) {
  progress_position_ = position;
  if (observer_) observer_->ProgressChanged(progress_minimum_, progress_maximum_, position);
}

void MainWindowCore::SetPaneText(std::string text) {
  pane_text_ = std::move(text);
  NotifyPaneChanged();
}

void MainWindowCore::NotifyPaneChanged() {
  if (observer_) observer_->PaneChanged();
}

FolderPreparingCore::FolderPreparingCore(fs::path template_root)
    : template_root_(std::move(template_root)) {}

namespace {

// 1-based position of `needle` in `text`, 0 when absent.
std::size_t Pos(std::string_view needle, std::string_view text) {
  const std::size_t at = text.find(needle);
  return at == std::string_view::npos ? 0 : at + 1;
}

// The character at 1-based position `pos`, empty beyond the end.
std::string CharAt(std::string_view text, std::size_t pos) {
  if (pos < 1 || pos > text.size()) return {};
  return std::string(1, text[pos - 1]);
}

std::size_t CountOccurrences(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

Status FolderPreparingCore::LoadSource(const fs::path& file, SourceKind kind,
                                       std::string* template_name, int* progress_reached) {
  const std::u8string name = file.filename().u8string();
  base_name_ = BaseName(std::string(name.begin(), name.end()));
  std::string text;
  if (Status s = ReadWholeFile(file, &text); !s.ok()) return s;
  SetProgressRange(0, 7);
  SetProgress(0);
  if (kind == SourceKind::kTextDatabase) {
    SetPaneText(std::move(text));
    SetProgress(1);
    dialect_letter_ = base_name_.substr(0, 2);
    *template_name = dialect_letter_ == "GC" ? kTemplateG : kTemplateOther;
    *progress_reached = 1;
    return Status::Ok();
  }
  // GPX: the dialect letter is the twelfth character of the first url element
  // (the first letter of the listing site's name), read after the first
  // description element was cut down to its end tag.
  std::string t = text;
  const std::size_t d = Pos("<description", t);
  const std::size_t e = Pos("</description>", t);
  if (d > 0 && e > d) t.erase(d - 1, e - d);
  dialect_letter_ = CharAt(t, Pos("<url>", t) + 16);
  if (dialect_letter_ == "1") dialect_letter_ = CharAt(t, Pos("<name>", t) + 6);
  waypoint_count_ = static_cast<int>(CountOccurrences(text, "<wpt"));
  SetPaneText(std::move(t));
  SetProgress(7);
  *template_name = (dialect_letter_ == "g" || dialect_letter_ == "G") ? kTemplateG : kTemplateOther;
  *progress_reached = 7;
  return Status::Ok();
}

Outcome FolderPreparingCore::Click(const fs::path& file, SourceKind kind,
                                   const fs::path& planner_folder) {
  ClearCancelRequest();
  // Refuse before anything changes when there is no route-planner folder.
  if (Status s = CheckPlannerFolder(planner_folder); !s.ok()) return Outcome::FromStatus(s);
  // From here on a click that does not reach its end leaves Start disabled: the
  // pane and the address book no longer belong together.
  SetStartEnabled(false);
  std::string template_name;
  int reached = 0;
  if (Status s = LoadSource(file, kind, &template_name, &reached); !s.ok()) {
    return Outcome::FromStatus(s);
  }
  AddressBookRequest request;
  request.planner_folder = planner_folder;
  request.base_name = base_name_;
  request.template_folder = template_root_ / template_name;
  request.progress_start = reached;
  if (Status s = PrepareAddressBook(request, *this); !s.ok()) return Outcome::FromStatus(s);
  SetStartEnabled(true);
  return Outcome::None();
}

Outcome FolderPreparingCore::Start(SourceKind kind) {
  SetStartEnabled(false);
  return RunConversion(kind);
}

Outcome FolderPreparingCore::RunConversion(SourceKind) {
  return Outcome::Warning(
      "Diese Ausgabe von travoxa enthält noch keine Umwandlung; das Adressbuch wurde "
      "angelegt, bleibt aber leer.");
}

void FolderPreparingCore::ReleaseDatabases(const fs::path&) {}

Status FolderPreparingCore::Connect(Database, const fs::path& mdb) {
  if (!FolderExists(mdb.parent_path())) {
    return Status::ConnectFailed("Die Datenbank \"" + PathText(mdb) +
                                 "\" kann nicht geöffnet werden: ihr Ordner fehlt.");
  }
  return Status::Ok();
}

void FolderPreparingCore::Progress(int position) { SetProgress(position); }

fs::path FindTemplateRoot(const fs::path& program_folder) {
  for (const fs::path& candidate : {program_folder, program_folder / ".." / "share" / "travoxa",
                                    program_folder / ".." / "templates"}) {
    if (FolderExists(candidate / kTemplateG)) return candidate.lexically_normal();
  }
  return program_folder;
}

}  // namespace appcore
