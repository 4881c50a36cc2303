/*
 * Checks TJsTextSearch, which reports each start offset of Text through OnFound, whose cancel flag
 * stops the search. FindAll runs every search twice, once through Search() reading from Stream and
 * once through SearchBytes() over the same string, and requires both lists to be equal, so each
 * case covers both paths. The block tests place occurrences inside, across and exactly at
 * multiples of kBlockSize, where a match may be split between two reads.
 */
#include "textsearch/js_text_search.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace travoxa {
namespace {

// The reports of a search in a stream holding `data`; the search of the same
// bytes in memory must report the same.
std::vector<std::int32_t> FindAll(const std::string& text, const std::string& data,
                                  int cancel_after = 0) {
  // by_path[0] holds the stream results and by_path[1] the in-memory results; only the first is
  // returned, after the two are compared.
  std::vector<std::int32_t> by_path[2];
  for (int path = 0; path < 2; ++path) {
    std::istringstream in(data);
    TJsTextSearch search;
    search.Text = text;
    search.Stream = &in;
    std::vector<std::int32_t>& found = by_path[path];
    search.OnFound = [&](TJsTextSearch&, std::int32_t position, bool& cancel) {
      found.push_back(position);
      // A cancel_after of 0 never cancels; otherwise cancel is set on the report that brings the
      // count up to cancel_after.
      if (cancel_after > 0 && static_cast<int>(found.size()) == cancel_after) cancel = true;
    };
    if (path == 0)
      search.Search();
    else
      search.SearchBytes(data);
  }
  EXPECT_EQ(by_path[0], by_path[1]) << "in memory";
  return by_path[0];
}

struct Case {
  const char* name;
  std::string text;
  std::string data;
  std::vector<std::int32_t> expected;
};

TEST(JsTextSearch, FindsEveryOccurrenceOnce) {
  // "aa" in "aaa" gives 0 and 1, so overlapping matches count and the search cannot skip the whole
  // text after a hit; "aab" in "aaab" at 1 needs a fall-back after the partial match "aa" at 0.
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
  constexpr auto B = static_cast<std::int32_t>(TJsTextSearch::kBlockSize);
  // Across the first block's end, at the second block's end, across the third's end.
  const std::vector<std::int32_t> at = {100, B - 2, 2 * B - 4, 3 * B - 1};
  std::string data(static_cast<std::size_t>(4 * B), '.');
  for (std::int32_t p : at) data.replace(static_cast<std::size_t>(p), 4, "<wpt");
  EXPECT_EQ(FindAll("<wpt", data), at);
}

TEST(JsTextSearch, StraddlingWithFewBytesAfterTheBlock) {
  // Each case leaves 1..4 bytes of the stream behind the first block.
  for (std::size_t tail = 1; tail <= 4; ++tail) {
    std::string data(TJsTextSearch::kBlockSize + tail, '.');
    // The match ends at the stream's end: with tail 1 it starts at B-3, so three bytes lie in the
    // first block and one after it.
    const std::size_t at = data.size() - 4;
    data.replace(at, 4, "<wpt");
    EXPECT_EQ(FindAll("<wpt", data), (std::vector<std::int32_t>{static_cast<std::int32_t>(at)}))
        << "tail " << tail;
  }
}

TEST(JsTextSearch, EveryPositionAcrossManyBlocks) {
  // Dense occurrences over several blocks: compare with a plain scan.
  std::string data;
  while (data.size() < 3 * TJsTextSearch::kBlockSize)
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
  // No OnFound is set; the search must still consume the input, seen as eof or the read position
  // at 2B+9.
  std::istringstream in(std::string(2 * TJsTextSearch::kBlockSize + 9, 'a'));
  TJsTextSearch search;
  search.Text = "aa";
  search.Stream = &in;
  search.Search();
  EXPECT_TRUE(in.eof() ||
              in.tellg() == static_cast<std::streamoff>(2 * TJsTextSearch::kBlockSize + 9));
}

TEST(JsTextSearch, TooLongTextIsRefused) {
  std::istringstream in("abc");
  TJsTextSearch search;
  // 256 characters is refused with std::invalid_argument before any match is reported.
  search.Text = std::string(256, 'a');
  search.Stream = &in;
  EXPECT_THROW(search.Search(), std::invalid_argument);
}

}  // namespace
}  // namespace travoxa
