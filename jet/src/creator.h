// Creator of new, empty Jet 4 databases: page 0 with its encoded header and a
// system catalog (MSysObjects, MSysACEs, MSysQueries, MSysRelationships) laid
// out as Access 2000 lays out its own empty database. Also the page-0 password
// field, which is masked with the creation date and RC4-coded.
// Depends on the table-definition structs and the TDEF encoder only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "table_def.h"

namespace jet {

struct NewDatabaseOptions {
  std::string password;                 // Windows-1252, at most 20 characters; empty: none
  std::optional<double> creation_date;  // Access date; default: now, local time
};

// The bytes of a new empty database. Throws std::invalid_argument for a
// password longer than 20 characters.
std::vector<uint8_t> BuildEmptyDatabase(const NewDatabaseOptions& options = {});

// Writes a new empty database at path: to a temporary name beside it, synced,
// then renamed. Throws JetError "Database already exists." when something is
// at path, and JetError with the system's reason when it cannot write.
void CreateDatabaseFile(const std::string& path, const NewDatabaseOptions& options = {});

// The four Jet system tables as the creator lays them out (columns in number
// order, indexes, usage-map references, TDEF pages 2..5).
std::vector<TableDef> SystemTableDesigns();

// Page 0 helpers (Jet 4). The page is given as stored in the file.
// XORs the RC4-coded region 0x18..0x97 (coding and decoding are the same).
void XorHeaderRegion(std::span<uint8_t> page0);
// The database password (Windows-1252), empty when none is set.
std::string DecodeDatabasePassword(std::span<const uint8_t> page0);
// Stores password (empty: none), masked with the page's creation date.
// Throws std::invalid_argument for more than 20 characters or characters
// Windows-1252 cannot hold.
void EncodeDatabasePassword(std::span<uint8_t> page0, const std::string& password);

// Now as an Access date (days since 30.12.1899, local time).
double AccessDateNow();

// The SIDs Jet stores as owners and in access-control entries.
inline constexpr uint8_t kSidAdmins[] = {0xA6, 0x33};  // owner of user objects
inline constexpr uint8_t kSidEngine[] = {0xA7, 0x31};  // owner of Jet's own objects

}  // namespace jet
