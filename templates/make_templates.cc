// Makes the two address-book template folders that ship beside the programs:
//   travoxa.adr   for G-dialect GPX sources and text databases named "GC...",
//   travoxa1.adr  for O-dialect GPX sources and the other text databases.
// Each holds GEO00001.mdb (table _INDEXDATA), KEY00001.mdb (table geocaching)
// and KEYTAB.INI. The databases are made by our own Jet engine.
//
// Usage: travoxa-make-templates OUTPUT_FOLDER
// Replaces the two folders inside OUTPUT_FOLDER; each is built under a
// temporary name and renamed when complete.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jet/database.h"

namespace {

namespace fs = std::filesystem;

struct Template {
  const char* folder;
  bool container_column;  // geocaching.test
};

// Both have the container column: G-dialect GPX sources leave it empty, but
// text databases named "GC..." write it and are converted into travoxa.adr;
// without the column every one of their geocaching rows would be refused.
constexpr Template kTemplates[] = {{"travoxa.adr", true}, {"travoxa1.adr", true}};

// The map table: projected position, flags, waypoint number, name, type code.
constexpr const char* kIndexDataTable[] = {
    "CREATE TABLE _INDEXDATA (X LONG, Y LONG, GEOFLAGS LONG, "
    "Kennung TEXT(50) WITH COMPRESSION, Name TEXT(255) WITH COMPRESSION, "
    "Strasse TEXT(50) WITH COMPRESSION)",
    "CREATE INDEX Kennung ON _INDEXDATA (Kennung)",
};

std::vector<std::string> GeocachingTable(bool container_column) {
  return {
      std::string("CREATE TABLE geocaching (Kennung TEXT(50) WITH COMPRESSION, "
                  "intern_XKoord TEXT(30) WITH COMPRESSION, "
                  "intern_YKoord TEXT(30) WITH COMPRESSION, Name TEXT(255) WITH COMPRESSION, "
                  "Art TEXT(100) WITH COMPRESSION, ") +
          (container_column ? "test TEXT(100) WITH COMPRESSION, " : "") +
          "Eingestellt TEXT(20) WITH COMPRESSION, Homepage TEXT(255) WITH COMPRESSION, "
          "lat TEXT(1) WITH COMPRESSION, lon TEXT(1) WITH COMPRESSION)",
      "CREATE INDEX Kennung ON geocaching (Kennung)",
  };
}

// KEYTAB.INI: how the route planner joins and shows the two tables. Lines 19
// and 20 receive the address book's names when it is prepared.
std::vector<std::string> Keytab(bool container_column) {
  return {
      "[Keytab]",
      "Version=1",
      "KeyDatabase=KEY00001.mdb",
      "KeyTable=geocaching",
      "KeyField=Kennung",
      "GeoDatabase=GEO00001.mdb",
      "GeoTable=_INDEXDATA",
      "GeoKeyField=Kennung",
      "XField=X",
      "YField=Y",
      "FlagsField=GEOFLAGS",
      "NameField=Name",
      "SymbolField=Strasse",
      std::string("Fields=Kennung,Name,Art,") + (container_column ? "test," : "") +
          "Eingestellt,Homepage,intern_XKoord,intern_YKoord,lat,lon",
      "LinkField=Homepage",
      "CodePage=1252",
      "",
      "[Names]",
      "VisibleName=",
      "LongvisibleName=",
  };
}

void MakeDatabase(const fs::path& path, const std::vector<std::string>& statements) {
  auto db = jet::Database::Create(path.string());
  for (const std::string& s : statements) db->Execute(s);
  db->Close();
}

void MakeTemplate(const fs::path& output, const Template& t) {
  const fs::path target = output / t.folder;
  const fs::path temp = output / (std::string(t.folder) + ".tmp");
  fs::remove_all(temp);
  fs::create_directories(temp);
  MakeDatabase(temp / "GEO00001.mdb",
               std::vector<std::string>(std::begin(kIndexDataTable), std::end(kIndexDataTable)));
  MakeDatabase(temp / "KEY00001.mdb", GeocachingTable(t.container_column));
  {
    std::ofstream ini(temp / "KEYTAB.INI", std::ios::binary);
    for (const std::string& line : Keytab(t.container_column)) ini << line << "\r\n";
    if (!ini.flush()) throw std::runtime_error("cannot write " + (temp / "KEYTAB.INI").string());
  }
  fs::remove_all(target);
  fs::rename(temp, target);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: travoxa-make-templates OUTPUT_FOLDER\n");
    return 2;
  }
  try {
    fs::create_directories(argv[1]);
    for (const Template& t : kTemplates) MakeTemplate(argv[1], t);
  } catch (const jet::JetError& e) {
    std::fprintf(stderr, "travoxa-make-templates: %s\n", e.description().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "travoxa-make-templates: %s\n", e.what());
    return 1;
  }
  return 0;
}
