/*
 * Supports the engine tests: it creates temporary folders and small databases, finds where a test
 * table's pages lie, and runs the external readers mdb-export and mdb-reader through the shell.
 * FieldText prints engine values in the text form those readers produce, and ParseExport splits a
 * reader's output on the kFieldSep and kRowSep markers, so both sides become a Table of strings.
 * ExpectSameTable then gives GUID texts one spelling, sorts the rows and compares field by field
 * with a numeric tolerance. MdbReaderExport and MdbReaderDump give up when node or the mdb-reader
 * package is missing.
 */
#include "test_util.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include "engine.h"
#include "le.h"
#include "test_process.h"
#include "usage_map.h"

namespace jet::test {

std::string MdbFixturesDir() {
  std::filesystem::path dir = std::filesystem::path(TRAVOXA_FIXTURES_DIR) / "mdb";
  return std::filesystem::is_directory(dir) ? dir.string() : std::string();
}

TempDir::TempDir() {
  std::random_device rd;
  // The folder name comes from two draws of random_device, so tests running at the same time are
  // unlikely to share a folder.
  path_ = std::filesystem::temp_directory_path() /
          ("jet_test_" + std::to_string(rd()) + "_" + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::CopyFixture(const std::string& name) const {
  auto target = path_ / name;
  std::filesystem::copy_file(std::filesystem::path(MdbFixturesDir()) / name, target,
                             std::filesystem::copy_options::overwrite_existing);
  // Adding owner_write lets a test open the copy for writing even when the fixture file itself is
  // not writable.
  std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  return target.string();
}

std::string NewTestTable(const TempDir& dir, int rows) {
  const std::string path = (dir.path() / "punkte.mdb").string();
  auto db = Database::Create(path);
  db->Execute("CREATE TABLE Punkte (Kennung TEXT(50), Name TEXT(255), X LONG)");
  db->Execute("CREATE INDEX Kennung ON Punkte (Kennung)");
  for (int i = 0; i < rows; ++i) {
    char kennung[16];
    // "%04d" pads to four digits: row 7 gives "GC0007", with Name "Ort 7" and X 1007. The 16-byte
    // buffer holds "GC" plus any int.
    std::snprintf(kennung, sizeof kennung, "GC%04d", i);
    db->Execute(std::string("INSERT INTO Punkte (Kennung, Name, X) VALUES ('") + kennung +
                "', 'Ort " + std::to_string(i) + "', " + std::to_string(1000 + i) + ")");
  }
  db->Close();
  return path;
}

TableLayout InspectTestTable(const std::string& path) {
  OpenOptions options;
  options.read_only = true;
  auto db = Engine::OpenFile(path, options);
  TableLayout l;
  // The table must exist, and at(0) needs at least one real index; NewTestTable's table has the
  // one on Kennung.
  TableDef& def = db->Definition(static_cast<uint32_t>(db->FindTable("Punkte").id));
  l.tdef = def.tdef_page;
  l.data_pages = UsageMapPages(db->pages(), def.owned_map);
  l.index_root = def.real_indexes.at(0).root_page;
  PageStore& store = db->pages();
  uint32_t page = l.index_root;
  // Descends from the root through index node pages until it reaches a page of another type, which
  // is taken as the first leaf.
  while (store.ReadPage(page)[0] == format::kPageIndexNode) {
    // Down the first entry: its child page is its last four bytes (big-endian).
    auto bytes = store.ReadPage(page);
    uint32_t end = 1;
    while (!(bytes[format::kIndexBitmap + end / 8] & (1u << (end % 8)))) ++end;
    const uint8_t* child = &bytes[format::kIndexFirstEntry + end - 4];
    // Example: child bytes 00 00 01 2A give page 0x12A, that is 298.
    page = uint32_t{child[0]} << 24 | uint32_t{child[1]} << 16 | uint32_t{child[2]} << 8 | child[3];
  }
  // Leaves are collected by following each page's little-endian kIndexNext link until it is 0,
  // which gives TableLayout::leaves in chain order.
  for (; page != 0; page = le::Get32(&store.ReadPage(page)[format::kIndexNext])) {
    l.leaves.push_back(page);
  }
  db->Close();
  return l;
}

std::string Run(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 65536> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  int rc = pclose(pipe);
  if (status) *status = ::test::ExitCode(rc);
  return out;
}

bool HaveCommand(const std::string& name) {
  int status = 0;
  Run("command -v " + name + " >/dev/null 2>&1", &status);
  return status == 0;
}

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // A quote closes the quoted run, adds an escaped quote and reopens the run, so it's becomes
      // 'it'\''s'.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

namespace {

constexpr std::string_view kFieldSep = "<~F~>";
constexpr std::string_view kRowSep = "<~R~>";

// Turns a day count into "YYYY-MM-DD HH:MM:SS", the form MdbExport asks mdb-export for. The
// integer part is the date and the fraction the time of day: 39614.5 gives 2008-06-15 12:00:00.
std::string DateText(double days) {
  double whole = std::floor(days);
  double frac = std::fabs(days - whole);
  // For -1.25, floor would give -2 with 0.75 left over; ceil gives day -1 with a time of 06:00:00
  // instead.
  if (days < 0) {
    // Negative dates keep a positive time of day.
    whole = std::ceil(days);
    frac = std::fabs(days - whole);
  }
  long seconds = std::lround(frac * 86400.0);
  // Rounding can reach a full day: a fraction of 0.999999 gives 86400 seconds, which becomes
  // 00:00:00 of the next day.
  if (seconds >= 86400) {
    seconds -= 86400;
    whole += 1;
  }
  // Civil date from days since 1899-12-30.
  int64_t z = static_cast<int64_t>(whole) - 25569 + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = static_cast<int64_t>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02ld:%02ld:%02ld", static_cast<long long>(y), m,
                d, seconds / 3600, (seconds / 60) % 60, seconds % 60);
  return buf;
}

std::string Hex(const uint8_t* p, size_t n) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[p[i] >> 4]);
    out.push_back(kDigits[p[i] & 15]);
  }
  return out;
}

}  // namespace

std::string FieldText(const Value& v, uint8_t type) {
  if (std::holds_alternative<std::monostate>(v)) return "<NULL>";
  if (auto* b = std::get_if<bool>(&v)) return *b ? "1" : "0";
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) {
    char buf[64];
    // Type 6 prints with 7 significant digits and every other double with 15; ExpectSameTable
    // still compares numbers with a tolerance.
    std::snprintf(buf, sizeof buf, type == 6 ? "%.7g" : "%.15g", *d);
    return buf;
  }
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* b = std::get_if<Bytes>(&v)) return Hex(b->data(), b->size());
  if (auto* t = std::get_if<DateTime>(&v)) return DateText(t->days);
  if (auto* g = std::get_if<Guid>(&v)) {
    const uint8_t* x = g->bytes;
    // The bytes of the first three groups are reversed and the last eight bytes are kept: EA 59 A4
    // 6F 8A EE A4 3C 89 4E DB 77 E1 60 35 5E print as {6FA459EA-EE8A-3CA4-894E-DB77E160355E}.
    uint8_t text_order[16] = {x[3], x[2], x[1],  x[0],  x[5],  x[4],  x[7],  x[6],
                              x[8], x[9], x[10], x[11], x[12], x[13], x[14], x[15]};
    std::string h = Hex(text_order, 16);
    return "{" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" +
           h.substr(16, 4) + "-" + h.substr(20) + "}";
  }
  if (auto* m = std::get_if<Decimal>(&v)) return m->text;
  return "?";
}

namespace {

// Splits the text on kRowSep, then each row on kFieldSep. A row without a field separator becomes
// one field, empty fields are kept, and empty text gives no rows. A separator at the very end adds
// no empty row, because start then equals the text's size.
Table ParseExport(const std::string& text) {
  Table rows;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(kRowSep, start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> row;
    std::string line = text.substr(start, end - start);
    size_t f = 0;
    for (;;) {
      size_t g = line.find(kFieldSep, f);
      row.push_back(line.substr(f, g == std::string::npos ? std::string::npos : g - f));
      if (g == std::string::npos) break;
      f = g + kFieldSep.size();
    }
    rows.push_back(std::move(row));
    start = end + kRowSep.size();
  }
  return rows;
}

}  // namespace

Table MdbExport(const std::string& file, const std::string& table) {
  // The header row and quoting are off, NULL prints as "<NULL>" like FieldText, and the separators
  // match kFieldSep and kRowSep. Standard error is discarded, so a failing run yields an empty or
  // partial Table.
  return ParseExport(
      Run("mdb-export -H -Q -b hex -0 '<NULL>' -d '<~F~>' -R '<~R~>' "
          "-D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' " +
          ShellQuote(file) + " " + ShellQuote(table) + " 2>/dev/null"));
}

std::optional<Table> MdbReaderExport(const std::string& file, const std::string& table,
                                     const std::string& password) {
  std::string source = TRAVOXA_SOURCE_DIR;
  if (!HaveCommand("node") || !std::filesystem::exists(source + "/node_modules/mdb-reader")) {
    return std::nullopt;
  }
  int status = 0;
  std::string out = Run("node " + ShellQuote(source + "/tests/jet/mdbreader_export.mjs") + " " +
                            ShellQuote(file) + " " + ShellQuote(table) + " " + ShellQuote(password),
                        &status);
  EXPECT_EQ(status, 0) << "mdb-reader failed on " << file << " " << table;
  return ParseExport(out);
}

Table EmptyAsNull(Table rows) {
  for (auto& row : rows) {
    for (auto& field : row) {
      if (field.empty()) field = "<NULL>";
    }
  }
  return rows;
}

Table EngineExport(Database& db, const std::string& table) {
  // The name is bracket-quoted so names with spaces work; r.records is used unchecked, so the
  // statement must return rows.
  ExecResult r = db.Execute("SELECT * FROM [" + table + "]");
  Table rows;
  for (const auto& row : r.records->rows) {
    std::vector<std::string> fields;
    for (size_t i = 0; i < row.size(); ++i)
      fields.push_back(FieldText(row[i], r.records->columns[i].type));
    rows.push_back(std::move(fields));
  }
  return rows;
}

namespace {

// GUIDs print as "{6FA459EA-...}" here, as the hexadecimal of such a text
// (with its last hyphen missing) in mdb-export's binary mode and as
// "6fa459ea-..." in mdb-reader: compare their 32 hexadecimal digits.
std::string CanonicalGuid(const std::string& s) {
  std::string text = s;
  // A GUID in binary mode is the hex of its braced text: at least 70 hex digits, beginning with
  // the hex of "{" and ending with that of "}". Such a string is first decoded back to characters,
  // pair by pair.
  if (s.size() >= 70 && s.size() % 2 == 0 && s.rfind("7B", 0) == 0 &&
      s.compare(s.size() - 2, 2, "7D") == 0) {
    text.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
      text.push_back(static_cast<char>(std::stoi(s.substr(i, 2), nullptr, 16)));
    }
  }
  // Only texts of 32 to 38 characters qualify. Braces and hyphens are dropped, and any other
  // non-hex character leaves the field unchanged. Exactly 32 digits become "GUID " plus the digits
  // in uppercase, so "6fa459ea-ee8a-3ca4-894e-db77e160355e" gives "GUID 6FA459EA…". Both tables
  // pass through the same mapping, so equal fields stay equal.
  if (text.size() < 32 || text.size() > 38) return s;
  std::string digits;
  for (char c : text) {
    if (c == '{' || c == '}' || c == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return s;
    digits.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return digits.size() == 32 ? "GUID " + digits : s;
}

bool AsNumber(const std::string& s, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(s.c_str(), &end);
  // The whole string must be consumed: "1.5" is a number, while "1.5 x" and "" are not.
  return end == s.c_str() + s.size();
}

}  // namespace

void ExpectSameTable(const Table& expected_in, const Table& actual_in, const std::string& what) {
  // Row order is the order of a table scan, which differs between readers
  // for rows that moved to other pages: compare sorted.
  Table expected = expected_in, actual = actual_in;
  for (Table* t : {&expected, &actual}) {
    for (auto& row : *t) {
      for (auto& field : row) field = CanonicalGuid(field);
    }
  }
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  ASSERT_EQ(expected.size(), actual.size()) << what << ": row count";
  for (size_t r = 0; r < expected.size(); ++r) {
    ASSERT_EQ(expected[r].size(), actual[r].size()) << what << ": row " << r << " field count";
    for (size_t f = 0; f < expected[r].size(); ++f) {
      const std::string& e = expected[r][f];
      const std::string& a = actual[r][f];
      if (e == a) continue;
      double x, y;
      if (AsNumber(e, &x) && AsNumber(a, &y) &&
          std::fabs(x - y) <= 1e-6 * std::max(1.0, std::fabs(x))) {
        continue;
      }
      ADD_FAILURE() << what << ": row " << r << " field " << f << ": mdb-export \"" << e
                    << "\", engine \"" << a << "\"";
    }
  }
}

std::string MdbReaderDump(const std::string& file, const std::string& table,
                          const std::string& password) {
  std::string source = TRAVOXA_SOURCE_DIR;
  if (!HaveCommand("node") || !std::filesystem::exists(source + "/node_modules/mdb-reader")) {
    return "";
  }
  std::string cmd = "node " + ShellQuote(source + "/tools/mdbreader/dump.mjs") + " " +
                    ShellQuote(file) + " --table " + ShellQuote(table);
  if (!password.empty()) cmd += " --password " + ShellQuote(password);
  return Run(cmd + " 2>&1");
}

}  // namespace jet::test
