#include "index_workload.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <variant>

#include "catalog.h"
#include "engine.h"
#include "errors.h"
#include "index/btree.h"
#include "index/index.h"
#include "index/index_page.h"
#include "index/key_encoding.h"
#include "jet/check.h"
#include "jet/database.h"
#include "text/utf16.h"

namespace jet::test {
namespace {

using Text = std::optional<std::string>;  // nullopt: NULL

struct ModelRow {
  int64_t id = 0;
  Text t, u, s;
  int64_t n = 0;
  double d = 0;
};

// The scripts texts are drawn from, as ranges of UTF-16 units.
struct Script {
  char16_t first, last;
};
constexpr Script kScripts[] = {
    {0x20, 0x7E},      // ASCII, with the apostrophe and the hyphen Jet keys apart
    {0xA0, 0xFF},      // Latin-1
    {0x100, 0x24F},    // Latin Extended-A and -B
    {0x370, 0x3FF},    // Greek
    {0x400, 0x4FF},    // Cyrillic
    {0x4E00, 0x9FFF},  // CJK
};
constexpr size_t kScriptCount = std::size(kScripts);

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  bool Chance(uint32_t percent) { return Below(100) < percent; }

  // 0-255 characters of one script, or of all of them mixed; a third are
  // long (200-255), as place and cache names with descriptions get.
  std::u16string RandomText() {
    const size_t length = Chance(33) ? 200 + Below(56) : Below(256);
    const size_t script = Below(kScriptCount + 1);
    std::u16string out;
    for (size_t i = 0; i < length; ++i) {
      const Script& s = kScripts[script < kScriptCount ? script : Below(kScriptCount)];
      out += static_cast<char16_t>(s.first + Below(uint32_t(s.last - s.first) + 1));
    }
    return out;
  }

  // An earlier text, its ASCII letters in another case (the same key).
  std::u16string OtherCase(std::u16string text) {
    for (char16_t& c : text) {
      if (c < 0x80 && std::isalpha(c) && Chance(50)) c ^= 0x20;
    }
    return text;
  }

  // Texts for column t: some NULL or empty, some repeated (equal keys),
  // many sharing a long prefix with an earlier one (prefix compression and
  // the splits that end it).
  // A listing link: its long prefix, shared by many keys, leaves them a few
  // bytes each on a page.
  static std::u16string Link(uint32_t number) {
    return u"http://www.geocaching.com/seek/cache_details.aspx?wp=GC" +
           text::Utf8ToUtf16(std::to_string(number)) + u"&Submit6=Find";
  }

  // `link`: the number of the link to give (a list's links in order), or
  // none for a random text (which is a link now and then too).
  Text TextFor(const std::vector<std::u16string>& earlier, bool repeat,
               std::optional<uint32_t> link) {
    if (Chance(8)) return std::nullopt;
    if (Chance(4)) return std::string();
    std::u16string text;
    if (link) {
      text = Link(*link);
    } else if (Chance(10)) {
      text = Link(Below(100000));
    } else if (!earlier.empty() && repeat && Chance(10)) {
      text = OtherCase(earlier[Below(uint32_t(earlier.size()))]);
    } else if (!earlier.empty() && Chance(25)) {
      const std::u16string& base = earlier[Below(uint32_t(earlier.size()))];
      text = base.substr(0, Below(uint32_t(base.size()) + 1));
      std::u16string tail = RandomText();
      text += tail.substr(0, std::min<size_t>(tail.size(), 255 - text.size()));
    } else {
      text = RandomText();
    }
    return text::Utf16ToUtf8(text);
  }

  // Short texts of a small alphabet: many rows share one (the compound
  // index then orders them by its next columns).
  Text ShortText() {
    if (Chance(10)) return std::nullopt;
    std::string out;
    const size_t length = Below(21);
    const char* letters[] = {"a", "B", "ä", "Ω", "Ж", "中", "-", "'", " "};
    while (text::Utf8ToUtf16(out).size() < length) out += letters[Below(std::size(letters))];
    return out;
  }

  int64_t Number() {
    if (Chance(50)) return int64_t(Below(101)) - 50;
    return static_cast<int32_t>(rng_());
  }

 private:
  std::mt19937 rng_;
};

std::string Literal(const Text& t) {
  if (!t) return "NULL";
  std::string out = "'";
  for (char c : *t) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string DoubleText(double d) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", d);
  return buffer;
}

std::vector<uint8_t> UniqueTextKey(const Text& t) {
  std::vector<uint8_t> key;
  index::AppendColumnKey(key, index::KeyColumn{format::kText, true, 0},
                         t ? Value(*t) : Value(std::monostate{}));
  return key;
}

bool SameValue(const Value& got, const Text& want) {
  if (!want) return std::holds_alternative<std::monostate>(got);
  const auto* s = std::get_if<std::string>(&got);
  return s != nullptr && *s == *want;
}

// Byte keys in index order (std::vector's own comparison makes GCC 12 report
// a false -Wstringop-overread at -O3).
struct KeyLess {
  bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
    return index::CompareEntries(a, 0, b, 0) < 0;
  }
};

std::string RowName(const ModelRow& row) { return "row id " + std::to_string(row.id); }

// Every row as inserted, and found through every index from its root.
std::string VerifyRows(const std::string& path, const std::map<int64_t, ModelRow>& model) {
  OpenOptions options;
  options.read_only = true;
  std::unique_ptr<Engine> engine = Engine::OpenFile(path, options);
  TableDef& def = engine->Definition(static_cast<uint32_t>(engine->FindTable("r").id));
  PageStore& store = engine->pages();
  TableDef key_def = def;
  index::IndexMaintainer keys(store, key_def);
  std::vector<index::IndexTree> trees;
  for (const RealIndex& ri : def.real_indexes) {
    trees.emplace_back(store, def.tdef_page, ri.root_page, 0);
  }
  std::string failure;
  size_t rows = 0;
  std::vector<size_t> entries(def.real_indexes.size());
  ScanTable(store, def, [&](uint32_t row_pointer, std::vector<Value>&& values) {
    ++rows;
    if (!failure.empty()) return;
    const auto* id = std::get_if<int64_t>(&values[0]);
    auto it = id ? model.find(*id) : model.end();
    if (it == model.end()) {
      failure = "a row the model does not have";
      return;
    }
    const ModelRow& want = it->second;
    const auto* n = std::get_if<int64_t>(&values[4]);
    const auto* d = std::get_if<double>(&values[5]);
    if (!SameValue(values[1], want.t) || !SameValue(values[2], want.u) ||
        !SameValue(values[3], want.s) || !n || *n != want.n || !d || *d != want.d) {
      failure = RowName(want) + " reads back other values than were inserted";
      return;
    }
    for (size_t i = 0; i < trees.size(); ++i) {
      const std::vector<uint8_t> key = keys.KeyFor(i, values);
      ++entries[i];
      if (!trees[i].ContainsEntry(key, row_pointer)) {
        failure = RowName(want) + " is not found through index " + std::to_string(i);
        return;
      }
    }
  });
  if (!failure.empty()) return failure;
  if (rows != model.size()) {
    return "the table holds " + std::to_string(rows) + " rows, " + std::to_string(model.size()) +
           " were inserted";
  }
  for (size_t i = 0; i < trees.size(); ++i) {
    if (trees[i].Entries().size() != entries[i]) {
      return "index " + std::to_string(i) + " holds other entries than the rows";
    }
  }
  return "";
}

}  // namespace

IndexWorkloadResult RunIndexWorkload(const std::string& path, const IndexWorkload& workload) {
  IndexWorkloadResult result;
  Generator gen(workload.seed);
  std::unique_ptr<Database> db = Database::Create(path);
  // Column order = the order VerifyRows reads them in.
  db->Execute("CREATE TABLE r (id LONG, t TEXT(255), u TEXT(255), s TEXT(20), n LONG, d DOUBLE)");
  for (const char* index : {
           "CREATE UNIQUE INDEX pk ON r (id)",  // number, unique, in random order
           "CREATE INDEX t_asc ON r (t)",
           "CREATE INDEX t_desc ON r (t DESC)",
           "CREATE UNIQUE INDEX u_unique ON r (u)",  // text, unique: duplicates refused
           "CREATE INDEX n_desc ON r (n DESC)",
           "CREATE INDEX compound ON r (s, t DESC, n)",
           "CREATE INDEX d_asc ON r (d)",
       }) {
    db->Execute(index);
  }

  // Ids in random order, all different.
  std::vector<int64_t> ids(static_cast<size_t>(workload.rows));
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = int64_t(i) * 7 - 3 * int64_t{workload.rows};
  std::shuffle(ids.begin(), ids.end(), std::mt19937(workload.seed));

  std::map<int64_t, ModelRow> model;
  std::set<std::vector<uint8_t>, KeyLess> unique_keys;  // of u, NULL excluded
  std::vector<std::u16string> earlier_t, earlier_u;
  const std::string duplicate = errors::DuplicateKey().description();
  for (int i = 0; i < workload.rows; ++i) {
    ModelRow row;
    row.id = ids[static_cast<size_t>(i)];
    // The first rows hold the links of a list, in order, so that whole
    // pages hold nothing else; later keys end their shared prefix.
    std::optional<uint32_t> link;
    if (i < workload.rows / 6) link = 100000 + uint32_t(i);
    row.t = gen.TextFor(earlier_t, true, link);
    row.u = gen.TextFor(earlier_u, true, link);
    row.s = gen.ShortText();
    row.n = gen.Number();
    row.d = static_cast<double>(int64_t(gen.Below(2000001)) - 1000000) / 1000;
    // Printed with three decimals, read back as the nearest double.
    row.d = std::stod(DoubleText(row.d));
    const std::string sql = "INSERT INTO r (id, t, u, s, n, d) VALUES (" + std::to_string(row.id) +
                            ", " + Literal(row.t) + ", " + Literal(row.u) + ", " + Literal(row.s) +
                            ", " + std::to_string(row.n) + ", " + DoubleText(row.d) + ")";
    const std::vector<uint8_t> u_key = UniqueTextKey(row.u);
    const bool refuse = row.u && unique_keys.contains(u_key);
    bool stored = true;
    try {
      db->Execute(sql);
      if (refuse) {
        result.failure = "insert " + std::to_string(i) + " (" + RowName(row) +
                         "): a duplicate of the unique index was accepted";
        return result;
      }
    } catch (const JetError& e) {
      if (!refuse || e.description() != duplicate) {
        result.failure =
            "insert " + std::to_string(i) + " (" + RowName(row) + ") refused: " + e.description();
        return result;
      }
      ++result.refused;
      stored = false;
    }
    if (stored) {
      if (row.t) earlier_t.push_back(text::Utf8ToUtf16(*row.t));
      if (row.u) {
        earlier_u.push_back(text::Utf8ToUtf16(*row.u));
        unique_keys.insert(u_key);
      }
      model.emplace(row.id, std::move(row));
    }
    if ((i + 1) % workload.check_every == 0) {
      ++result.checks;
      const std::string report = CheckReport(Check(path));
      if (report != "ok") {
        result.failure = "check after insert " + std::to_string(i) + ": " + report;
        return result;
      }
    }
  }
  db->Close();
  ++result.checks;
  const std::string report = CheckReport(Check(path));
  if (report != "ok") {
    result.failure = "check at the end: " + report;
    return result;
  }
  result.stored = static_cast<int>(model.size());
  result.failure = VerifyRows(path, model);
  return result;
}

}  // namespace jet::test
