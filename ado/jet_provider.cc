// The Jet provider's engine: our jet::Database, its errors turned into provider errors.
// The engine speaks Unicode (UTF-8), the layer Windows-1252, as the Jet provider
// hands an ANSI client's texts to Jet: every text crosses here once, statements
// and passwords on the way in, record-set texts and error texts on the way out
// ("?" for a character the code page lacks). File names are UTF-8 on both sides.
#include <cstdio>
#include <string>

#include "ado/provider.h"
#include "jet/database.h"
#include "text/utf8.h"
#include "text/windows1252.h"

namespace ado {
namespace {

ProviderError FromJet(const jet::JetError& error) {
  return ProviderError(text::Utf8ToWindows1252(error.description()), error.source(),
                       error.hresult());
}

// A field as the text a record set shows; NULL is nullopt.
std::optional<std::string> Text(const jet::Value& value) {
  struct Visitor {
    std::optional<std::string> operator()(std::monostate) const { return std::nullopt; }
    std::optional<std::string> operator()(bool b) const { return b ? "True" : "False"; }
    std::optional<std::string> operator()(int64_t i) const { return std::to_string(i); }
    std::optional<std::string> operator()(double d) const { return Number(d); }
    std::optional<std::string> operator()(const std::string& s) const {
      return text::Utf8ToWindows1252(s);
    }
    std::optional<std::string> operator()(const jet::Bytes& b) const {
      return std::string(b.begin(), b.end());
    }
    std::optional<std::string> operator()(const jet::DateTime& t) const { return Number(t.days); }
    std::optional<std::string> operator()(const jet::Guid& g) const {
      std::string out = "{";
      static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
      for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", g.bytes[kOrder[i]]);
        out += hex;
      }
      return out + "}";
    }
    std::optional<std::string> operator()(const jet::Decimal& d) const { return d.text; }
    static std::string Number(double d) {
      char text[32];
      std::snprintf(text, sizeof text, "%.15g", d);
      return text;
    }
  };
  return std::visit(Visitor{}, value);
}

class JetSession : public Session {
 public:
  explicit JetSession(std::unique_ptr<jet::Database> db) : db_(std::move(db)) {}

  Result Execute(std::string_view sql, bool want_rows) override {
    try {
      // An ASCII statement (most of them) is the same text in UTF-8.
      jet::ExecResult r = text::AsciiPrefixLength(sql) == sql.size()
                              ? db_->Execute(sql)
                              : db_->Execute(text::Windows1252ToUtf8(sql));
      Result result;
      result.records_affected = r.records_affected;
      if (r.records && want_rows) {
        Rows rows;
        for (const auto& column : r.records->columns)
          rows.fields.push_back(text::Utf8ToWindows1252(column.name));
        for (const auto& row : r.records->rows) {
          auto& out = rows.values.emplace_back();
          for (const auto& value : row) out.push_back(Text(value));
        }
        result.rows = std::move(rows);
      }
      return result;
    } catch (const jet::JetError& e) {
      throw FromJet(e);
    }
  }

  std::optional<size_t> PrepareInsert(std::string_view table,
                                      const std::vector<std::string>& columns) override {
    std::vector<std::string> names;
    names.reserve(columns.size());
    for (const std::string& c : columns) names.push_back(text::Windows1252ToUtf8(c));
    try {
      return db_->PrepareInsert(text::Windows1252ToUtf8(table), names);
    } catch (const jet::JetError& e) {
      throw FromJet(e);
    }
  }

  // The values cross into Unicode as a statement's text does: ASCII values as
  // they are, the others converted (into room kept for the next row). Either
  // way the text is UTF-8, which the engine then need not check again.
  Result ExecuteInsert(size_t prepared, std::span<const InsertValue> values) override {
    cells_.resize(values.size());
    converted_.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      std::string_view v = values[i].text;
      if (text::AsciiPrefixLength(v) != v.size()) {
        converted_[i] = text::Windows1252ToUtf8(v);
        v = converted_[i];
      }
      cells_[i] = {values[i].number ? jet::Cell::Kind::kNumber : jet::Cell::Kind::kText, v, true};
    }
    try {
      const jet::ExecResult r = db_->ExecuteInsert(prepared, cells_);
      Result result;
      result.records_affected = r.records_affected;
      return result;
    } catch (const jet::JetError& e) {
      throw FromJet(e);
    }
  }

  void Close() override {
    try {
      db_->Close();
    } catch (const jet::JetError& e) {
      throw FromJet(e);
    }
  }

 private:
  std::unique_ptr<jet::Database> db_;
  std::vector<jet::Cell> cells_;
  std::vector<std::string> converted_;
};

class OurJetEngine : public JetEngine {
 public:
  std::unique_ptr<Session> Open(const std::string& path, const JetOpenOptions& options) override {
    try {
      jet::OpenOptions o;
      o.password = text::Windows1252ToUtf8(options.password);
      o.exclusive = options.exclusive;
      o.read_only = options.read_only;
      o.private_file = options.private_file;
      o.owner_syncs = options.owner_syncs;
      return std::make_unique<JetSession>(jet::Database::Open(path, o));
    } catch (const jet::JetError& e) {
      throw FromJet(e);
    }
  }
  std::unique_ptr<Session> Create(const std::string& path, const std::string& password) override {
    try {
      jet::CreateOptions o;
      o.password = text::Windows1252ToUtf8(password);
      return std::make_unique<JetSession>(jet::Database::Create(path, o));
    } catch (const jet::JetError& e) {
      throw FromJet(e);
    }
  }
};

}  // namespace

JetEngine* BuiltInJetEngine() {
  static OurJetEngine engine;
  return &engine;
}

}  // namespace ado
