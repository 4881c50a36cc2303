// Statements executed on lanes beside the conversion give the same rows,
// counts and first error as statements executed one after the other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "convert/driver.h"
#include "convert/source.h"

namespace travoxa {
namespace {

// A G-dialect file of n waypoints; those in `bad` have a latitude that is no
// number and are skipped.
std::string File(int n, const std::set<int>& bad) {
  std::string s =
      "<?xml version=\"1.0\"?>\n<gpx>\n  <url>http://www.geocaching.com</url>\n"
      "  <time>2024-01-01</time>\n  ";
  for (int i = 1; i <= n; ++i) {
    const std::string id = std::to_string(i);
    s += std::string("<wpt lat=\"") + (bad.count(i) ? "x" : "52.5") + "\" lon=\"13.25\">\n" +
         "    <time>2008-06-15T00:00:00Z</time>\n    <name>GC" + id +
         "</name>\n    <urlname>Cache " + id +
         "</urlname>\n    <type>Geocache|Traditional Cache</type>\n  </wpt>\n  ";
  }
  return s + "</gpx>\n";
}

// Keeps each database's statements apart (they may come on two threads) and
// refuses the statements of chosen waypoints, or throws at one.
class LaneSink : public StatementSink {
 public:
  explicit LaneSink(bool beside) : beside_(beside) {}
  std::set<int> refuse_geo, refuse_key;
  int throw_at_key = 0;
  std::vector<std::string> geo, key;
  std::atomic<bool> off_caller_thread{false};
  std::thread::id caller = std::this_thread::get_id();

  ExecOutcome ExecuteGeo(const std::string& sql) override {
    return Take(sql, geo, refuse_geo, 0, "geo");
  }
  ExecOutcome ExecuteKey(const std::string& sql) override {
    return Take(sql, key, refuse_key, throw_at_key, "key");
  }
  bool ExecutesBeside() const override { return beside_; }

 private:
  ExecOutcome Take(const std::string& sql, std::vector<std::string>& into,
                   const std::set<int>& refuse, int throw_at, const char* db) {
    if (std::this_thread::get_id() != caller) off_caller_thread = true;
    // The waypoint's number is in its name "Cache <n>".
    const std::size_t at = sql.find("'Cache ");
    const int n = at == std::string::npos ? -1 : std::stoi(sql.substr(at + 7));
    if (n == throw_at) throw std::runtime_error("disk gone at " + std::to_string(n));
    into.push_back(sql);
    if (refuse.count(n)) return {false, std::string(db) + " refused " + std::to_string(n)};
    return {};
  }
  bool beside_;
};

ConversionResult Convert(const std::string& file, StatementSink& sink,
                         std::atomic<int>* cancel_after = nullptr) {
  const LoadedSource source = PrepareSource(file, "a.gpx", SourceType::kGpx);
  ConversionInput input;
  input.type = SourceType::kGpx;
  input.source_text = source.text;
  input.dialect_letter = source.dialect_letter;
  input.waypoint_count = source.waypoint_count.value_or(0);
  ConversionSettings settings;
  settings.today = "13.12.2024";
  DriverCallbacks callbacks;
  if (cancel_after) callbacks.cancelled = [cancel_after] { return (*cancel_after)-- <= 0; };
  WaypointSlots slots;
  return RunConversion(input, settings, slots, sink, callbacks);
}

// The lanes give what one thread gives, one statement after the other. 1,500
// waypoints are more than a lane queues, so the conversion waits for room. A
// short list is executed on the caller's thread (starting the lanes would cost
// more than its rows); a longer one begins there and goes on in the lanes, and
// refusals on either side of that change keep their order.
TEST(StatementLanes, SameResultAsOneAfterTheOther) {
  struct Case {
    const char* what;
    int n;
    std::set<int> bad, refuse_geo, refuse_key;
    bool lanes;
  };
  const Case cases[] = {
      {"all written", 1500, {}, {}, {}, true},
      {"a skip before a refusal", 1500, {3}, {900}, {}, true},
      {"a refusal before a skip", 1500, {1200}, {}, {40}, true},
      {"the second database refuses first", 1500, {}, {9}, {5}, true},
      {"the first database refuses first", 1500, {}, {5}, {5, 700}, true},
      {"many of each", 1500, {2, 600, 1499}, {100, 101, 1500}, {1, 777}, true},
      {"one waypoint", 1, {}, {}, {}, false},
      {"as many as run here", 16, {2}, {}, {16}, false},
      {"one more than run here", 17, {}, {17}, {}, true},
      {"refusals on both sides of the change", 40, {30}, {20}, {3}, true},
      {"refusals at the change", 40, {5}, {16, 17}, {39}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = File(c.n, c.bad);
    LaneSink serial(false), beside(true);
    for (LaneSink* s : {&serial, &beside}) {
      s->refuse_geo = c.refuse_geo;
      s->refuse_key = c.refuse_key;
    }
    const ConversionResult a = Convert(file, serial);
    const ConversionResult b = Convert(file, beside);
    EXPECT_FALSE(serial.off_caller_thread);
    EXPECT_EQ(beside.off_caller_thread, c.lanes);
    EXPECT_EQ(b.status, a.status);
    EXPECT_EQ(b.statements, a.statements);
    EXPECT_EQ(b.not_executed, a.not_executed);
    EXPECT_EQ(b.skipped, a.skipped);
    EXPECT_EQ(b.first_error, a.first_error);
    EXPECT_EQ(b.message.text, a.message.text);
    EXPECT_EQ(beside.geo, serial.geo);
    EXPECT_EQ(beside.key, serial.key);
    EXPECT_EQ(a.statements, 2 * c.n);
    EXPECT_EQ(a.not_executed, static_cast<std::int64_t>(2 * c.bad.size() + c.refuse_geo.size() +
                                                        c.refuse_key.size()));
  }
}

TEST(StatementLanes, WhatTheSinkThrowsEndsTheConversion) {
  LaneSink sink(true);
  sink.throw_at_key = 700;
  try {
    Convert(File(1500, {}), sink);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk gone at 700");
  }
  // Nothing after the failed statement went into that database.
  EXPECT_EQ(sink.key.size(), 699u);
}

TEST(StatementLanes, CancelWaitsForTheStatementsHandedOver) {
  LaneSink sink(true);
  std::atomic<int> waypoints{1000};
  const ConversionResult r = Convert(File(1500, {}), sink, &waypoints);
  EXPECT_EQ(r.status, ConversionResult::Status::kCancelled);
  EXPECT_EQ(r.statements, 2000);
  EXPECT_EQ(sink.geo.size(), 1000u);
  EXPECT_EQ(sink.key.size(), 1000u);
}

// A sink that takes rows and now and then pauses in the middle of one, so
// that the conversion fills the lane's queue meanwhile: the row it holds
// keeps its values until it returns, and the rows arrive as they do one
// after the other.
TEST(StatementLanes, ARowKeepsItsValuesWhileTheSinkHoldsIt) {
  class RowSink : public StatementSink {
   public:
    explicit RowSink(bool beside) : beside_(beside) {}
    std::vector<std::string> rows[2];
    std::atomic<int> changed{0};
    ExecOutcome ExecuteGeo(const std::string&) override { return {}; }
    ExecOutcome ExecuteKey(const std::string&) override { return {}; }
    bool TakesRows() const override { return true; }
    bool ExecutesBeside() const override { return beside_; }
    ExecOutcome InsertRow(AddressDatabase database, const RecordRow& row) override {
      std::vector<std::string>& into = rows[database == AddressDatabase::kGeo ? 0 : 1];
      std::string joined;
      for (std::size_t i = 0; i < row.size(); ++i) joined += row.values[i] + '|';
      if (beside_ && into.size() % 97 == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      std::string after;
      for (std::size_t i = 0; i < row.size(); ++i) after += row.values[i] + '|';
      if (after != joined) ++changed;
      into.push_back(joined);
      return {};
    }

   private:
    bool beside_;
  };
  const std::string file = File(1500, {});
  RowSink serial(false), beside(true);
  for (RowSink* sink : {&serial, &beside}) EXPECT_EQ(Convert(file, *sink).statements, 3000);
  EXPECT_EQ(beside.changed, 0);
  for (int db = 0; db < 2; ++db) {
    ASSERT_EQ(serial.rows[db].size(), 1500u);
    EXPECT_EQ(beside.rows[db], serial.rows[db]);
  }
}

}  // namespace
}  // namespace travoxa
