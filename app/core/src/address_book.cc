#include "appcore/address_book.h"

#include "appcore/folder_ops.h"
#include "appcore/keytab.h"
#include "text/windows1252.h"

namespace appcore {

namespace fs = std::filesystem;

fs::path AddressBookFolder(const fs::path& planner_folder, const std::string& base_name) {
  return planner_folder / fs::path(std::u8string(base_name.begin(), base_name.end()) + u8".adr");
}

Status CheckPlannerFolder(const fs::path& planner_folder) {
  if (planner_folder.empty()) {
    return Status::Refused(
        "Es ist kein Routenplaner-Ordner gewählt. Bitte links den Ordner prog.mov im "
        "Routenplanerverzeichnis einstellen.");
  }
  if (!FolderExists(planner_folder)) {
    return Status::Refused("Der Routenplaner-Ordner \"" + PathText(planner_folder) +
                           "\" existiert nicht.");
  }
  return Status::Ok();
}

Status PrepareAddressBook(const AddressBookRequest& request, AddressBookHooks& hooks) {
  if (Status s = CheckPlannerFolder(request.planner_folder); !s.ok()) return s;
  fs::path template_folder = request.template_folder;
  if (!template_folder.has_filename()) template_folder = template_folder.parent_path();
  if (!FolderExists(template_folder)) {
    return Status::Refused("Der Vorlagen-Ordner \"" + PathText(template_folder) +
                           "\" fehlt; das Adressbuch kann nicht angelegt werden.");
  }

  const fs::path target = AddressBookFolder(request.planner_folder, request.base_name);
  const int p = request.progress_start;

  if (FolderExists(target)) {
    hooks.ReleaseDatabases(target);
    if (Status s = DeleteFolder(target); !s.ok()) return s;
  }
  hooks.Progress(p + 1);

  if (Status s = CopyFolder(template_folder, request.planner_folder); !s.ok()) return s;
  hooks.Progress(p + 2);

  const fs::path copy = request.planner_folder / template_folder.filename();
  if (copy != target) {
    if (Status s = RenameFolder(copy, target); !s.ok()) return s;
  }
  hooks.Progress(p + 3);

  if (Status s = hooks.Connect(Database::kEdb1, target / kGeoDatabase); !s.ok()) return s;
  if (Status s = hooks.Connect(Database::kEdb2, target / kKeyDatabase); !s.ok()) return s;

  if (Status s = WriteKeytabNames(target / kKeytab, text::Utf8ToWindows1252(request.base_name));
      !s.ok()) {
    return s;
  }
  hooks.Progress(0);
  return Status::Ok();
}

}  // namespace appcore
