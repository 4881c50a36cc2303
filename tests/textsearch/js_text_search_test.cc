#include "textsearch/js_text_search.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace travoxa {
namespace {

std::vector<std::int32_t> FindAll(const std::string& text, const std::string& data,
                                  int cancel_after = 0) {
  std::istringstream in(data);
  TJsTextSearch search;
  search.Text = text;
  search.Stream = &in;
  std::vector<std::int32_t> found;
  search.OnFound = [&](TJsTextSearch&, std::int32_t position, bool& cancel) {
    found.push_back(position);
    if (cancel_after > 0 && static_cast<int>(found.size()) == cancel_after) cancel = true;
  };
  search.Search();
  return found;
}

struct Case {
  const char* name;
  std::string text;
  std::string data;
  std::vector<std::int32_t> expected;
};

TEST(JsTextSearch, FindsEveryOccurrenceOnce) {
  const std::vector<Case> cases = {
      {"overlapping", "aa", "aaa", {0, 1}},
      {"repeated prefix", "aab", "aaab", {1}},
      {"self overlap", "abab", "xababab", {1, 3}},
      {"at start and end", "<wpt", "<wpt xx <wpt", {0, 8}},
      {"case matters", "<wpt", "<WPT <Wpt", {}},
      {"empty stream", "<wpt", "", {}},
      {"empty text", "", "abc", {}},
      {"stream shorter than text", "<wpt", "<wp", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FindAll(c.text, c.data), c.expected) << c.name;
}

TEST(JsTextSearch, OccurrencesAtBlockBoundaries) {
  std::string data(10000, '.');
  for (int at : {100, 4094, 8184}) data.replace(static_cast<std::size_t>(at), 4, "<wpt");
  EXPECT_EQ(FindAll("<wpt", data), (std::vector<std::int32_t>{100, 4094, 8184}));
}

TEST(JsTextSearch, StraddlingWithFewBytesAfterTheBlock) {
  // Block 0 covers 0..4095; each case leaves 1..4 bytes of the stream behind it.
  for (std::size_t tail = 1; tail <= 4; ++tail) {
    std::string data(4096 + tail, '.');
    const std::size_t at = data.size() - 4;
    data.replace(at, 4, "<wpt");
    EXPECT_EQ(FindAll("<wpt", data), (std::vector<std::int32_t>{static_cast<std::int32_t>(at)}))
        << "tail " << tail;
  }
}

TEST(JsTextSearch, EveryPositionAcrossManyBlocks) {
  // Dense occurrences over several blocks: compare with a plain scan.
  std::string data;
  for (int i = 0; i < 5000; ++i) data += (i % 7 == 0) ? "<wpt" : (i % 3 ? "<w" : "x");
  std::vector<std::int32_t> expected;
  for (std::size_t p = data.find("<wpt"); p != std::string::npos; p = data.find("<wpt", p + 1))
    expected.push_back(static_cast<std::int32_t>(p));
  EXPECT_EQ(FindAll("<wpt", data), expected);
}

TEST(JsTextSearch, CancelStopsAfterFirstReport) {
  EXPECT_EQ(FindAll("a", "aaaa", 1), (std::vector<std::int32_t>{0}));
}

TEST(JsTextSearch, WithoutHandlerReadsToTheEnd) {
  std::istringstream in(std::string(9000, 'a'));
  TJsTextSearch search;
  search.Text = "aa";
  search.Stream = &in;
  search.Search();
  EXPECT_TRUE(in.eof() || in.tellg() == 9000);
}

TEST(JsTextSearch, TooLongTextIsRefused) {
  std::istringstream in("abc");
  TJsTextSearch search;
  search.Text = std::string(256, 'a');
  search.Stream = &in;
  EXPECT_THROW(search.Search(), std::invalid_argument);
}

}  // namespace
}  // namespace travoxa
