#include "appcore/keytab.h"

#include <gtest/gtest.h>

#include <vector>

#include "temp_folder.h"

namespace appcore {
namespace {

using apptest::NumberedLines;
using apptest::ReadFile;
using apptest::WriteFile;

// A final line end adds no empty line, so "a\r\n\r\n" gives two lines. "a\n\r" shows that LF
// followed by CR is two line ends rather than one pair, so it gives "a" and "".
TEST(KeytabTest, LinesEndAtCrLfOrCrLf) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\n\r", {"a", ""}},
      {"\r\n", {""}},
      {"a\r\n\r\n", {"a", ""}},
  };
  // Streaming the text names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

TEST(KeytabTest, SetsLines19And20AndEndsEveryLineWithCrLf) {
  apptest::TempFolder dir;
  const auto ini = dir.path() / "KEYTAB.INI";
  // Mixed line ends, and no line end after the last line.
  std::string text;
  for (int i = 1; i <= 25; ++i) {
    text += "Line" + std::to_string(i);
    if (i < 25) text += (i % 3 == 0) ? "\n" : (i % 3 == 1) ? "\r\n" : "\r";
  }
  WriteFile(ini, text);

  ASSERT_TRUE(WriteKeytabNames(ini, "Tour").ok());

  std::string expected;
  for (int i = 1; i <= 25; ++i) {
    // Lines are counted from 1 here, so the replaced lines are indexes 18 and 19 of SplitLines.
    if (i == 19) {
      expected += "VisibleName=Tour\r\n";
    } else if (i == 20) {
      expected += "LongvisibleName=Tour\r\n";
    } else {
      expected += "Line" + std::to_string(i) + "\r\n";
    }
  }
  EXPECT_EQ(ReadFile(ini), expected);
  // The file is rewritten without a temporary file being left behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "KEYTAB.INI.tmp"));
}

// The file is written in place: a text shorter than the template's leaves
// nothing of it behind.
TEST(KeytabTest, ShorterTextLeavesNothingOfTheLongerOne) {
  apptest::TempFolder dir;
  const auto ini = dir.path() / "KEYTAB.INI";
  std::string text = NumberedLines(18);
  text += "VisibleName=" + std::string(300, 'x') + "\r\nLongvisibleName=" + std::string(300, 'y') +
          "\r\nLast\r\n";
  WriteFile(ini, text);
  ASSERT_TRUE(WriteKeytabNames(ini, "Tour").ok());
  EXPECT_EQ(ReadFile(ini),
            NumberedLines(18) + "VisibleName=Tour\r\nLongvisibleName=Tour\r\nLast\r\n");
}

TEST(KeytabTest, EmptyNameLeavesNothingBehindTheEqualsSign) {
  apptest::TempFolder dir;
  const auto ini = dir.path() / "KEYTAB.INI";
  WriteFile(ini, NumberedLines(20));
  ASSERT_TRUE(WriteKeytabNames(ini, "").ok());
  const auto lines = SplitLines(ReadFile(ini));
  // Exactly 20 lines remain, so an empty name neither adds nor drops a line.
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[18], "VisibleName=");
  EXPECT_EQ(lines[19], "LongvisibleName=");
}

TEST(KeytabTest, TooFewLinesIsAListIndexErrorAndTheFileStaysAsItWas) {
  struct Case {
    int lines;
    const char* message;
  } cases[] = {
      {0, "List index out of bounds (18)"},
      {18, "List index out of bounds (18)"},
      {19, "List index out of bounds (19)"},
  };
  for (const Case& c : cases) {
    apptest::TempFolder dir;
    const auto ini = dir.path() / "KEYTAB.INI";
    // LF line ends make the "unchanged" check meaningful, since any rewrite would turn them into
    // CR LF.
    const std::string before = NumberedLines(c.lines, "\n");
    WriteFile(ini, before);
    const Status s = WriteKeytabNames(ini, "Tour");
    EXPECT_EQ(s.code(), Status::Code::kOutOfBounds);
    EXPECT_EQ(s.message(), c.message);
    EXPECT_EQ(ReadFile(ini), before);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "KEYTAB.INI.tmp"));
  }
}

TEST(KeytabTest, MissingFileCannotBeOpened) {
  apptest::TempFolder dir;
  // The folder Tour.adr is never created, so the file cannot be opened.
  const auto ini = dir.path() / "Tour.adr" / "KEYTAB.INI";
  const Status s = WriteKeytabNames(ini, "Tour");
  EXPECT_EQ(s.code(), Status::Code::kCannotOpen);
  // The message must begin with the quoted path followed by ". "; rfind at position 0 tests that
  // prefix.
  EXPECT_EQ(s.message().rfind("Cannot open file \"" + ini.string() + "\". ", 0), 0u) << s.message();
}

}  // namespace
}  // namespace appcore
