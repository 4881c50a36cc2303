// Runs the same 100,000 address-book INSERT statements (50,000 waypoints,
// one `_INDEXDATA` and one `geocaching` row each) through our Jet engine,
// once with each statement written through with its rollback journal and
// once as a private file (no journal, pages written once at close), and
// through SQLite (sqlite3_exec, one transaction); prints the times and the
// ratios to SQLite. Each run ends with the file synced to the disk.
//   jet_insert_bench [WORK_DIR [journal|private|sqlite [ROUNDS]]]
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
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

// Wall and CPU (user + system) seconds of one run.
struct Timing {
  double wall = 0;
  double cpu = 0;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class Stopwatch {
 public:
  Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(CpuSeconds()) {}
  Timing Stop() const {
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(),
            CpuSeconds() - cpu_};
  }

 private:
  std::chrono::steady_clock::time_point wall_;
  double cpu_;
};

// Our engine: both tables made first (not timed), then every INSERT and the
// close, which syncs the file.
Timing RunJet(const std::filesystem::path& path, const std::vector<std::string>& statements,
              bool private_file) {
  std::filesystem::remove(path);
  jet::Database::Create(path.string())->Close();
  jet::OpenOptions options;
  options.private_file = private_file;
  auto db = jet::Database::Open(path.string(), options);
  for (const char* ddl : kTables) db->Execute(ddl);
  Stopwatch watch;
  for (const std::string& sql : statements) db->Execute(sql);
  db->Close();
  return watch.Stop();
}

// SQLite: the same tables, every INSERT inside one transaction (its commit
// syncs the file).
Timing RunSqlite(const std::filesystem::path& path, const std::vector<std::string>& statements) {
  std::filesystem::remove(path);
  sqlite3* lite = nullptr;
  if (sqlite3_open(path.string().c_str(), &lite) != SQLITE_OK) {
    throw std::runtime_error("sqlite: cannot open");
  }
  char* error = nullptr;
  for (const char* ddl : kTables) sqlite3_exec(lite, ddl, nullptr, nullptr, &error);
  Stopwatch watch;
  sqlite3_exec(lite, "BEGIN", nullptr, nullptr, &error);
  for (const std::string& sql : statements) {
    if (sqlite3_exec(lite, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      throw std::runtime_error(std::string("sqlite: ") + (error ? error : "?"));
    }
  }
  sqlite3_exec(lite, "COMMIT", nullptr, nullptr, &error);
  sqlite3_close(lite);
  return watch.Stop();
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path dir =
      argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "jet_insert_bench";
  const std::string only = argc > 2 ? argv[2] : "";  // journal, private or sqlite
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::vector<std::string> statements = Statements(50000);

  // The runs take turns, so that a busy machine slows each alike; the best
  // of the rounds counts.
  const char* names[] = {"journal", "private", "sqlite"};
  Timing best[3];
  try {
    for (int round = 0; round < rounds; ++round) {
      for (int k = 0; k < 3; ++k) {
        if (!only.empty() && only != names[k]) continue;
        const Timing t = k == 2
                             ? RunSqlite(dir / "bench.sqlite", statements)
                             : RunJet(dir / (std::string(names[k]) + ".mdb"), statements, k == 1);
        if (round == 0 || t.wall < best[k].wall) best[k].wall = t.wall;
        if (round == 0 || t.cpu < best[k].cpu) best[k].cpu = t.cpu;
      }
    }
  } catch (const jet::JetError& e) {
    std::fprintf(stderr, "jet: %s\n", e.description().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }

  std::printf("statements: %zu, best of %d rounds (wall s / CPU s)\n", statements.size(), rounds);
  const char* labels[] = {"jet engine, journal (each statement written through)",
                          "jet engine, private file (written at close)         ",
                          "sqlite3_exec (one transaction)                      "};
  for (int k = 0; k < 3; ++k) {
    if (only.empty() || only == names[k]) {
      std::printf("%s: %6.3f / %6.3f\n", labels[k], best[k].wall, best[k].cpu);
    }
  }
  if (only.empty()) {
    std::printf("ratio journal / sqlite: wall %.2f, CPU %.2f\n", best[0].wall / best[2].wall,
                best[0].cpu / best[2].cpu);
    std::printf("ratio private / sqlite: wall %.2f, CPU %.2f\n", best[1].wall / best[2].wall,
                best[1].cpu / best[2].cpu);
  }
  fs::remove_all(dir);
  return 0;
}
