// Preparing the address book for a clicked source file: the folder
// "<base name>.adr" in the route planner's "prog.mov" folder is made fresh from
// the template folder, its two databases are opened and KEYTAB.INI gets the names.
#pragma once

#include <filesystem>
#include <string>

#include "appcore/status.h"

namespace appcore {

// File names inside an address-book folder.
inline constexpr char kGeoDatabase[] = "GEO00001.mdb";
inline constexpr char kKeyDatabase[] = "KEY00001.mdb";
inline constexpr char kKeytab[] = "KEYTAB.INI";

// Template folder names; the G-dialect sources use the first.
inline constexpr char kTemplateG[] = "travoxa.adr";
inline constexpr char kTemplateOther[] = "travoxa1.adr";

// The two database components of the window.
enum class Database { kEdb1, kEdb2 };

// What the preparation needs from the world outside the file system.
class AddressBookHooks {
 public:
  virtual ~AddressBookHooks() = default;
  // Both databases must let go of every file inside `folder` (which is about to
  // be deleted).
  virtual void ReleaseDatabases(const std::filesystem::path& folder) = 0;
  // Opens `database` on the Access file `mdb` (created empty when missing).
  // Returns the provider's error text on failure.
  virtual Status Connect(Database database, const std::filesystem::path& mdb) = 0;
  // The progress bar's position.
  virtual void Progress(int position) = 0;
};

struct AddressBookRequest {
  std::filesystem::path planner_folder;   // the route planner's "prog.mov"; may be empty
  std::string base_name;                  // file-system text (UTF-8); may be empty
  std::filesystem::path template_folder;  // e.g. program folder / "travoxa.adr"
  int progress_start = 0;                 // position reached by loading (1 or 7)
};

// The address-book folder for a base name: planner / (base name + ".adr").
std::filesystem::path AddressBookFolder(const std::filesystem::path& planner_folder,
                                        const std::string& base_name);

// Ok when `planner_folder` names an existing folder; a refusal saying what is
// wrong otherwise (no folder chosen, or a folder that does not exist).
Status CheckPlannerFolder(const std::filesystem::path& planner_folder);

// Runs the preparation: delete an old address book of that name (after the
// databases let go of it), copy the template folder into the planner folder,
// rename the copy, connect EDB1 and EDB2, set the KEYTAB.INI names, progress 0.
// Stops at the first failure and returns it; Start may be enabled only on Ok.
// Refuses, touching nothing, when the planner folder is empty or not an existing
// folder, or when the template folder is missing.
Status PrepareAddressBook(const AddressBookRequest& request, AddressBookHooks& hooks);

}  // namespace appcore
