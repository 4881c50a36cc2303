/*
 * Holds the main window's state apart from any widgets: the filter extension, listing hosts, start
 * switch, progress range and position, and pane text. Each setter stores its value first and only
 * then tells the observer, if one is set, so an observer that reads back sees the new state. It
 * also maps statuses and errno values onto outcomes and reasons, and finds the folder that holds
 * the templates.
 */
#include "appcore/main_window_core.h"

#include <cerrno>

#include "appcore/address_book.h"
#include "appcore/file_filter.h"
#include "appcore/folder_ops.h"

namespace appcore {

namespace fs = std::filesystem;

Outcome Outcome::FromStatus(const Status& status) {
  Outcome outcome;
  switch (status.code()) {
    case Status::Code::kOk:
      // Success carries no reason, so it returns before Because is applied.
      return None();
    case Status::Code::kCannotOpen:
    case Status::Code::kOutOfBounds:
      outcome = Error(status.message());
      break;
    case Status::Code::kRefused:
    case Status::Code::kIoError:
    case Status::Code::kConnectFailed:
      outcome = Warning(status.message());
      break;
  }
  return std::move(outcome).Because(status.reason(), status.subject(), status.detail());
}

Reason ReasonOfErrno(int error) {
  switch (error) {
    case ENOSPC:
#ifdef EDQUOT  // no disk quotas on Windows
    case EDQUOT:
#endif
    // A file that has grown past the system's size limit is reported like a full disk.
    case EFBIG:
      return Reason::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return Reason::kNoPermission;
    default:
      return Reason::kFileSystem;
  }
}

void MainWindowCore::SetSourceKind(SourceKind kind) {
  filter_extension_ = travoxa::FileExtensionOf(kind);
}

bool MainWindowCore::AcceptsItem(std::string_view full_path, bool is_folder) {
  // Records the item's extension as a side effect, even for folders and for rejected items.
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
  // Passes the stored position, so a new range shows the old position until SetProgress is called.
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

void MainWindowCore::NotifyReadProgress(std::uint64_t done, std::uint64_t total) {
  if (observer_) observer_->ReadProgress(done, total);
}

fs::path FindTemplateRoot(const fs::path& program_folder) {
  for (const fs::path& candidate : {program_folder, program_folder / ".." / "share" / "travoxa",
                                    program_folder / ".." / "templates"}) {
    // Candidates are tried in order and the first one holding kTemplateG wins; if none does, the
    // program folder is returned without normalising.
    if (FolderExists(candidate / kTemplateG)) return candidate.lexically_normal();
  }
  return program_folder;
}

}  // namespace appcore
