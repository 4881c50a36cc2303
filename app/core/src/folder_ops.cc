#include "appcore/folder_ops.h"

#include <system_error>

#include "convert/source.h"

namespace appcore {

namespace fs = std::filesystem;

Status ReadWholeFile(const fs::path& file, std::string* bytes) {
  try {
    *bytes = travoxa::ReadFileBytes(file);
  } catch (const travoxa::FileError& e) {
    return Status::CannotOpen(e.what());
  }
  return Status::Ok();
}

bool FolderExists(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

Status CopyFolder(const fs::path& source_folder, const fs::path& into) {
  const fs::path source =
      source_folder.has_filename() ? source_folder : source_folder.parent_path();
  if (!FolderExists(source)) {
    return Status::IoError("Der Vorlagen-Ordner \"" + PathText(source) +
                           "\" fehlt; das Adressbuch kann nicht angelegt werden.");
  }
  const fs::path destination = into / source.filename();
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (!ec) {
    fs::copy(source, destination,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  }
  if (ec) {
    return Status::IoError("Der Ordner \"" + PathText(source) + "\" konnte nicht nach \"" +
                           PathText(destination) + "\" kopiert werden: " + ec.message());
  }
  return Status::Ok();
}

Status RenameFolder(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!FolderExists(from)) {
    return Status::IoError("Der Ordner \"" + PathText(from) +
                           "\" kann nicht umbenannt werden: er existiert nicht.");
  }
  fs::rename(from, to, ec);
  if (ec) {
    return Status::IoError("Der Ordner \"" + PathText(from) + "\" konnte nicht in \"" +
                           PathText(to) + "\" umbenannt werden: " + ec.message());
  }
  return Status::Ok();
}

Status DeleteFolder(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) {
    return Status::IoError("Der Ordner \"" + PathText(folder) +
                           "\" konnte nicht gelöscht werden: " + ec.message());
  }
  return Status::Ok();
}

}  // namespace appcore
