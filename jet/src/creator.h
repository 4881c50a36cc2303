// Creator of new, empty Jet 4 databases (Database::Create): page 0 with its
// encoded header and a system catalog (MSysObjects, MSysACEs, MSysQueries,
// MSysRelationships) laid out as Access 2000 lays out its own empty database.
// The file is made in memory by the engine's own writers (page cache, table
// definitions, usage maps, index roots, rows with their index entries) and
// put on disk in one step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "table_def.h"

namespace jet {

struct NewDatabaseOptions {
  std::string password;                 // UTF-8, at most 20 characters; empty: none
  std::optional<double> creation_date;  // Access date; default: now, local time
};

// The bytes of a new empty database: pages 0 and 1 as the start of an
// in-memory file, then every table through the engine's writers, each page
// at the place Access gives it. Throws JetError "Not a valid password." for a
// password longer than 20 characters.
std::vector<uint8_t> BuildEmptyDatabase(const NewDatabaseOptions& options = {});

// Writes a new empty database at path: to a temporary name beside it, synced,
// then renamed. Throws JetError "Database already exists." when something is
// at path, and JetError with the system's reason when it cannot write.
void CreateDatabaseFile(const std::string& path, const NewDatabaseOptions& options = {});

// The four Jet system tables as the creator lays them out (columns in number
// order, indexes, usage-map references, TDEF pages 2..5).
std::vector<TableDef> SystemTableDesigns();

// Now as an Access date (days since 30.12.1899, local time).
double AccessDateNow();

// The SIDs Jet stores as owners and in access-control entries.
inline constexpr uint8_t kSidAdmins[] = {0xA6, 0x33};  // owner of user objects
inline constexpr uint8_t kSidEngine[] = {0xA7, 0x31};  // owner of Jet's own objects

}  // namespace jet
