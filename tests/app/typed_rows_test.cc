// Rows handed to our engine as typed values (prepared inserts) write the very
// files the same rows give as SQL statements: every golden case and every
// shared fixture is converted both ways and the address books compared byte
// for byte, with the counts, the refusals and every message. (The end-to-end
// tests read the books back with mdb-export and mdb-reader.)
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ado/provider.h"
#include "appcore/converter_core.h"
#include "expect_intact.h"
#include "shared_fixtures.h"
#include "temp_folder.h"

namespace appcore {
namespace {

namespace fs = std::filesystem;

// The built-in engine behind a session that passes statements on and, when
// `rows` is set, prepared rows too (counting them); without it the provider
// takes statements only, as any provider but ours.
class CountingSession : public ado::Session {
 public:
  CountingSession(std::unique_ptr<ado::Session> inner, bool rows, std::atomic<long>& typed)
      : inner_(std::move(inner)), rows_(rows), typed_(typed) {}
  Result Execute(std::string_view sql, bool want_rows) override {
    return inner_->Execute(sql, want_rows);
  }
  std::optional<size_t> PrepareInsert(std::string_view table,
                                      const std::vector<std::string>& columns) override {
    if (!rows_) return std::nullopt;
    return inner_->PrepareInsert(table, columns);
  }
  Result ExecuteInsert(size_t prepared, std::span<const ado::InsertValue> values) override {
    ++typed_;
    return inner_->ExecuteInsert(prepared, values);
  }
  void Close() override { inner_->Close(); }

 private:
  std::unique_ptr<ado::Session> inner_;
  bool rows_;
  std::atomic<long>& typed_;
};

class CountingEngine : public ado::JetEngine {
 public:
  explicit CountingEngine(bool rows) : rows_(rows) { ado::SetJetEngine(this); }
  ~CountingEngine() override { ado::SetJetEngine(nullptr); }
  CountingEngine(const CountingEngine&) = delete;
  CountingEngine& operator=(const CountingEngine&) = delete;
  std::unique_ptr<ado::Session> Open(const std::string& path,
                                     const ado::JetOpenOptions& options) override {
    return std::make_unique<CountingSession>(ado::BuiltInJetEngine()->Open(path, options), rows_,
                                             typed);
  }
  std::unique_ptr<ado::Session> Create(const std::string& path,
                                       const std::string& password) override {
    return std::make_unique<CountingSession>(ado::BuiltInJetEngine()->Create(path, password), rows_,
                                             typed);
  }
  std::atomic<long> typed{0};

 private:
  bool rows_;
};

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A conversion as the command line's arguments ask for it.
struct Request {
  fs::path file;
  std::string today = "13.12.2024";
  std::string dialect, g_host, o_host;
  bool caches_only = false;
};

// Reads a golden case's "args" (convert [options] file name).
Request RequestOf(const fs::path& folder) {
  std::istringstream args(Bytes(folder / "args"));
  Request r;
  std::string word, name;
  args >> word;  // "convert"
  while (args >> word) {
    if (word == "--today") {
      args >> r.today;
    } else if (word == "--dialect") {
      args >> r.dialect;
    } else if (word == "--g-host") {
      args >> r.g_host;
    } else if (word == "--o-host") {
      args >> r.o_host;
    } else if (word == "--caches-only") {
      r.caches_only = true;
    } else if (!word.starts_with("--")) {
      name += (name.empty() ? "" : " ") + word;
    }
  }
  r.file = folder / name;
  return r;
}

// What one conversion gave: its outcomes, counts and the book's files.
struct Converted {
  std::string click, start;
  long long statements = 0, not_executed = 0, skipped = 0, geo = 0, key = 0;
  std::string first_error, message;
  std::string geo_file, key_file, keytab;
  long typed_rows = 0;
};

std::string Said(const Outcome& o) {
  return std::to_string(static_cast<int>(o.box)) + "/" +
         std::to_string(static_cast<int>(o.reason)) + " " + o.text + " | " + o.first_error + " | " +
         std::to_string(o.count) + "/" + std::to_string(o.total);
}

Converted Convert(const Request& r, bool typed, const fs::path& scratch) {
  CountingEngine engine(typed);
  const fs::path planner = scratch / "prog.mov";
  fs::create_directories(planner);
  ConverterCore core(TRAVOXA_TEMPLATES_DIR);
  core.SetToday(r.today);
  if (!r.dialect.empty()) core.SetDialectOverride(r.dialect);
  if (!r.g_host.empty() || !r.o_host.empty())
    core.SetListingHosts(r.g_host.empty() ? "www.geocaching.com" : r.g_host,
                         r.o_host.empty() ? "www.opencaching.de" : r.o_host);
  core.SetCachesOnly(r.caches_only);
  const SourceKind kind =
      r.file.extension() == ".db" ? SourceKind::kTextDatabase : SourceKind::kGpx;
  Converted c;
  const Outcome clicked = core.Click(r.file, kind, planner);
  c.click = Said(clicked);
  if (clicked.box == Outcome::Box::kNone) c.start = Said(core.Start(kind));
  const travoxa::ConversionResult& result = core.last_result();
  c.statements = result.statements;
  c.not_executed = result.not_executed;
  c.skipped = result.skipped;
  c.first_error = result.first_error;
  c.message = result.message.text;
  c.geo = core.rows_written().geo;
  c.key = core.rows_written().key;
  c.typed_rows = engine.typed;
  for (const auto& entry : fs::directory_iterator(planner)) {
    if (entry.path().extension() != ".adr") continue;
    const fs::path& book = entry.path();
    c.geo_file = Bytes(book / kGeoDatabase);
    c.key_file = Bytes(book / kKeyDatabase);
    c.keytab = Bytes(book / kKeytab);
    travoxa::test::ExpectIntact((book / kGeoDatabase).string());
    travoxa::test::ExpectIntact((book / kKeyDatabase).string());
  }
  return c;
}

// Converts both ways and compares; returns the typed conversion.
Converted ExpectSameBothWays(const Request& r, const fs::path& scratch) {
  SCOPED_TRACE(r.file.string());
  const Converted text = Convert(r, false, scratch / "text");
  Converted typed = Convert(r, true, scratch / "typed");
  EXPECT_EQ(typed.click, text.click);
  EXPECT_EQ(typed.start, text.start);
  EXPECT_EQ(typed.statements, text.statements);
  EXPECT_EQ(typed.not_executed, text.not_executed);
  EXPECT_EQ(typed.first_error, text.first_error);
  EXPECT_EQ(typed.message, text.message);
  EXPECT_EQ(typed.geo, text.geo);
  EXPECT_EQ(typed.key, text.key);
  EXPECT_EQ(typed.keytab, text.keytab);
  // Byte for byte (a difference is not printed: the files are large).
  EXPECT_TRUE(typed.geo_file == text.geo_file) << "GEO00001.mdb differs";
  EXPECT_TRUE(typed.key_file == text.key_file) << "KEY00001.mdb differs";
  // The statements' way really took statements, the other one rows.
  EXPECT_EQ(text.typed_rows, 0);
  EXPECT_EQ(typed.typed_rows, typed.statements - 2 * typed.skipped) << "rows handed over as values";
  return typed;
}

TEST(TypedRows, GoldenCasesWriteTheSameBooksAsStatements) {
  apptest::TempFolder dir;
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(TRAVOXA_TEST_DATA)) {
    if (!fs::exists(entry.path() / "args")) continue;
    ExpectSameBothWays(RequestOf(entry.path()), dir.path() / entry.path().filename());
    ++cases;
  }
  EXPECT_GT(cases, 10);
}

TEST(TypedRows, SharedFixturesWriteTheSameBooksAsStatements) {
  const fs::path folder = fs::path(TRAVOXA_FIXTURES_DIR) / "gpx";
  if (!fs::is_directory(folder)) TRAVOXA_SHARED_MISSING("shared fixtures not found: " << folder);
  apptest::TempFolder dir;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".gpx" && ext != ".db") continue;
    Request r;
    r.file = entry.path();
    ExpectSameBothWays(r, dir.path() / entry.path().stem());
  }
}

// Rows the databases refuse (a text longer than its column), a skipped
// waypoint, quotes and Windows-1252 letters in the values: the same refusals,
// messages and files both ways.
TEST(TypedRows, RefusalsAndSpecialTextsAsStatements) {
  apptest::TempFolder dir;
  const std::string long_name(300, 'x');
  const std::string long_number(60, '7');
  struct Case {
    const char* name;
    std::string text;
    long long refused, skipped;  // rows not written, waypoints skipped
  };
  const Case cases[] = {
      {"Liste.db",
       "4711 \"Am Teich\" 2008 06 15 52.5 13.25 \"Traditional Cache\" \"Regular\" GC1A2B3 "
       "\"A\"\r\n" +
           long_number +
           " \"Zu lang\" 2008 06 15 52.5 13.25 \"Traditional Cache\" \"Regular\" GC1 \"C\"\r\n"
           "4713 \"M\xFChle's \xC4rger\" 2009 07 16 48.5 9.05 \"Multi-cache\" \"Small\" GC1A2B4 "
           "\"B\"\r\n",
       2, 0},
      {"Lang.gpx",
       "<?xml version=\"1.0\"?>\n<gpx>\n"
       "<wpt lat=\"52.5\" lon=\"13.25\"><time>2008-06-15</time><name>GC1</name>"
       "<urlname>Eins</urlname></wpt>\n"
       "<wpt lat=\"52.5\" lon=\"13.25\"><time>2008-06-15</time><name>GC2</name><urlname>" +
           long_name +
           "</urlname></wpt>\n"
           "<wpt lat=\"abc\" lon=\"13.25\"><time>2008-06-15</time><name>GC3</name>"
           "<urlname>Drei</urlname></wpt>\n"
           "<wpt lat=\"-33.9\" lon=\"-70.5\"><name>GC4</name><urlname>Caf\xE9 \"Vier\" '4'"
           "</urlname><type>Unknown Cache</type></wpt>\n</gpx>\n",
       4, 1},
  };
  for (const Case& c : cases) {
    Request r;
    r.file = dir.path() / "Downloads" / c.name;
    apptest::WriteFile(r.file, c.text);
    const Converted typed = ExpectSameBothWays(r, dir.path() / c.name);
    EXPECT_EQ(typed.not_executed, c.refused) << c.name;
    EXPECT_EQ(typed.skipped, c.skipped) << c.name;
  }
}

}  // namespace
}  // namespace appcore
