// What both windows show the same way: the source pane's text and the flow's
// numbers, kinds and summary.
#include <gtest/gtest.h>

#include <string>

#include "appcore/pane_text.h"
#include "appcore/window_texts.h"
#include "text/utf16.h"

namespace appcore {
namespace {

std::string Utf8(const std::u16string& units) { return text::Utf16ToUtf8(units); }

TEST(PaneTextTest, Utf8AndWindows1252) {
  // "Tübingen" in UTF-8, and with a sequence cut off by a limit.
  EXPECT_TRUE(
      LooksLikeUtf8("T\xC3\xBC"
                    "bingen"));
  EXPECT_TRUE(LooksLikeUtf8("T\xC3"));
  EXPECT_FALSE(
      LooksLikeUtf8("T\xFC"
                    "bingen"));
  EXPECT_EQ(Utf8(PaneText("T\xC3\xBC"
                          "bingen",
                          9, 100, true)),
            "Tübingen");
  EXPECT_EQ(Utf8(PaneText("T\xFC"
                          "bingen",
                          8, 100, false)),
            "Tübingen");
  // A cut sequence at the end of what is shown is left out, not made U+FFFD.
  EXPECT_EQ(Utf8(PaneText("T\xC3", 9, 2, true)).substr(0, 1), "T");
}

TEST(PaneTextTest, ALongTextEndsWithAWholeLineAndANote) {
  const std::string source = "eins\nzwei\ndrei\n";
  const std::string shown = Utf8(PaneText(source.substr(0, 12), source.size(), 12, true));
  EXPECT_EQ(shown.substr(0, 10), "eins\nzwei\n");
  EXPECT_EQ(shown.find("drei"), std::string::npos);
  EXPECT_NE(shown.find("die ersten 10 von 15 Bytes"), std::string::npos);
}

TEST(WindowTextsTest, NumbersAndQuotes) {
  EXPECT_EQ(GermanNumber(0), "0");
  EXPECT_EQ(GermanNumber(999), "999");
  EXPECT_EQ(GermanNumber(1000), "1.000");
  EXPECT_EQ(GermanNumber(100000), "100.000");
  EXPECT_EQ(GermanNumber(-1234567), "-1.234.567");
  EXPECT_EQ(ProgressText(12345, 100000), "12.345 von 100.000 Caches");
  EXPECT_EQ(QuotedName("a.gpx"), "„a.gpx“");
}

TEST(WindowTextsTest, SummaryNamesTheBookAndWhatWasWritten) {
  const std::string done = ConversionSummary("Umwandeln erfolgreich beendet!", true, 1,
                                             "/p/prog.mov/Liste.adr", "Liste");
  EXPECT_EQ(done,
            "Umwandeln erfolgreich beendet!\n\n1 Cache wurde in das Adressbuch "
            "„/p/prog.mov/Liste.adr“ geschrieben.\nDen Routenplaner starten: die Caches stehen "
            "im Adressbuch „Liste“.");
  EXPECT_NE(ConversionSummary("x", true, 2500, "b", "B").find("2.500 Caches wurden"),
            std::string::npos);
  // Rows refused: no count of caches written.
  const std::string warned = ConversionSummary("Nicht alles", false, 7, "b", "B");
  EXPECT_EQ(warned.find("geschrieben"), std::string::npos);
  EXPECT_NE(warned.find("Adressbuch: „b“"), std::string::npos);
}

TEST(WindowTextsTest, HintsSayWhyAndWhatNext) {
  EXPECT_EQ(HintNotConvertedBecause("a.gpx", "Die Platte ist voll.", false),
            "Nicht umgewandelt: Die Platte ist voll. Zum neuen Versuch die Datei „a.gpx“ noch "
            "einmal anklicken.");
  // A damaged file is downloaded again, not clicked again.
  EXPECT_EQ(HintNotConvertedBecause("a.gpx", "Kein Cache.", true),
            "Nicht umgewandelt: Kein Cache.");
  EXPECT_NE(DialectQuestionDetail("x", false).find("mit „x“ beginnt"), std::string::npos);
  EXPECT_NE(DialectQuestionDetail(" ", false).find("nennt keine Seite"), std::string::npos);
  EXPECT_NE(DialectQuestionDetail("", true).find("von Geocaching und von Opencaching"),
            std::string::npos);
}

}  // namespace
}  // namespace appcore
