/*
 * Checks the text helpers against tables of one-based start and count with the expected text; a
 * failing case prints its start and count.
 */
#include "convert/text_ops.h"

#include <gtest/gtest.h>

namespace travoxa::textops {
namespace {

TEST(TextOps, Pos) {
  EXPECT_EQ(Pos("b", "abcb"), 2);
  EXPECT_EQ(Pos("x", "abc"), 0);
  // An empty needle finds nothing, so Pos gives 0.
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(Pos("abc", "ab"), 0);
}

TEST(TextOps, CopyRules) {
  struct Case {
    std::int64_t start, count;
    const char* expected;
  } cases[] = {
      {1, 2, "ab"}, {0, 2, "ab"}, {-5, 3, "abc"}, {4, 1, "d"},    {5, 1, ""},
      {2, -1, ""},  {2, 0, ""},   {3, 99, "cd"},  {1, 4, "abcd"},
  };
  // Copy moves a start of 0 or below up to 1 ("-5,3" gives "abc") and cuts a count that runs past
  // the end.
  for (const auto& c : cases)
    EXPECT_EQ(Copy("abcd", c.start, c.count), c.expected) << c.start << "," << c.count;
}

TEST(TextOps, DeleteRules) {
  struct Case {
    std::int64_t start, count;
    const char* expected;
  } cases[] = {
      {1, 2, "cd"},    {0, 2, "abcd"}, {5, 1, "abcd"}, {2, 0, "abcd"},
      {2, -3, "abcd"}, {3, 99, "ab"},  {4, 1, "abc"},
  };
  // Unlike Copy, Delete leaves the text whole for start 0 ("0,2" keeps "abcd").
  for (const auto& c : cases) {
    std::string s = "abcd";
    Delete(s, c.start, c.count);
    EXPECT_EQ(s, c.expected) << c.start << "," << c.count;
  }
  std::string_view v = "abcd";
  // A count beyond the view's length empties it.
  DeleteFront(v, 9);
  EXPECT_EQ(v, "");
}

}  // namespace
}  // namespace travoxa::textops
