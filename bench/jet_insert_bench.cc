// Runs the same 100,000 address-book INSERT statements (50,000 waypoints,
// one `_INDEXDATA` and one `geocaching` row each) through our Jet engine and
// through SQLite (sqlite3_exec, one transaction) and prints both times and
// their ratio.
//   jet_insert_bench [WORK_DIR]
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "jet/database.h"

namespace {

// The address-book tables as the templates lay them out, with their indexes.
const char* kTables[] = {
    "CREATE TABLE _INDEXDATA (X LONG, Y LONG, GEOFLAGS LONG, Kennung TEXT(50), Name TEXT(255), "
    "Strasse TEXT(50))",
    "CREATE INDEX Kennung ON _INDEXDATA (Kennung)",
    "CREATE TABLE geocaching (Kennung TEXT(50), intern_XKoord TEXT(30), intern_YKoord TEXT(30), "
    "Name TEXT(255), Art TEXT(100), test TEXT(100), Eingestellt TEXT(20), Homepage TEXT(255), "
    "lat TEXT(1), lon TEXT(1))",
    "CREATE INDEX Kennung_g ON geocaching (Kennung)",
};

std::vector<std::string> Statements(int waypoints) {
  std::vector<std::string> out;
  out.reserve(2 * static_cast<size_t>(waypoints));
  for (int i = 0; i < waypoints; ++i) {
    std::string n = std::to_string(100000 + i);
    std::string x = std::to_string(1400000 + (i * 37) % 200000);
    std::string y = std::to_string(6800000 + (i * 53) % 200000);
    std::string name = "Am Teich " + n;
    std::string code = std::to_string(i % 10);
    out.push_back("INSERT INTO _INDEXDATA (X, Y, GEOFLAGS, Kennung, Name, Strasse) VALUES ('" + x +
                  "', '" + y + "', 22491609, '" + n + "', '" + name + "', '" + code + "')");
    out.push_back(
        "INSERT INTO geocaching (Kennung, intern_XKoord, intern_YKoord, Name, Art, test, "
        "Eingestellt, Homepage, lat, lon) VALUES ('" +
        n + "', '52," + std::to_string(i % 60) + "', '13," + std::to_string(i % 60) + "', '" +
        name +
        "', 'Traditional Cache', 'Regular', '15.06.2008', "
        "'http://www.geocaching.com/seek/cache_details.aspx?wp=GC" +
        n + "&Submit6=Find', 'E', 'N')");
  }
  return out;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "jet_insert_bench";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::vector<std::string> statements = Statements(50000);

  double jet_seconds = 0;
  try {
    auto db = jet::Database::Create((dir / "bench.mdb").string());
    for (const char* ddl : kTables) db->Execute(ddl);
    auto start = std::chrono::steady_clock::now();
    for (const std::string& sql : statements) db->Execute(sql);
    db->Close();
    jet_seconds = Seconds(start);
  } catch (const jet::JetError& e) {
    std::fprintf(stderr, "jet: %s\n", e.description().c_str());
    return 1;
  }

  sqlite3* lite = nullptr;
  if (sqlite3_open((dir / "bench.sqlite").string().c_str(), &lite) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: cannot open\n");
    return 1;
  }
  char* error = nullptr;
  for (const char* ddl : kTables) sqlite3_exec(lite, ddl, nullptr, nullptr, &error);
  auto start = std::chrono::steady_clock::now();
  sqlite3_exec(lite, "BEGIN", nullptr, nullptr, &error);
  for (const std::string& sql : statements) {
    if (sqlite3_exec(lite, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
      return 1;
    }
  }
  sqlite3_exec(lite, "COMMIT", nullptr, nullptr, &error);
  sqlite3_close(lite);
  double sqlite_seconds = Seconds(start);

  std::printf("statements: %zu\n", statements.size());
  std::printf("jet engine (each statement written through, synced at close): %.3f s\n",
              jet_seconds);
  std::printf("sqlite3_exec (one transaction):                               %.3f s\n",
              sqlite_seconds);
  std::printf("ratio jet / sqlite: %.2f\n", jet_seconds / sqlite_seconds);
  fs::remove_all(dir);
  return 0;
}
