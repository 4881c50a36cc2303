// The command line's message catalog: the language of a run, and texts that
// hold the same placeholders in both languages.
#include "appcore/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace appcore {
namespace {

TEST(MessagesTest, LanguageFromTheLocaleVariables) {
  struct Case {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    Language language;
  } cases[] = {
      {nullptr, nullptr, nullptr, Language::kEnglish},
      {nullptr, nullptr, "de_DE.UTF-8", Language::kGerman},
      {nullptr, nullptr, "de", Language::kGerman},
      {nullptr, nullptr, "C", Language::kEnglish},
      {nullptr, nullptr, "en_GB.UTF-8", Language::kEnglish},
      {nullptr, nullptr, "fr_FR.UTF-8", Language::kEnglish},
      {nullptr, "de_AT.UTF-8", "C", Language::kGerman},
      {"C", "de_AT.UTF-8", "de_DE.UTF-8", Language::kEnglish},
      {"de_CH.UTF-8", "C", "C", Language::kGerman},
      // Set but empty does not count: the next one decides.
      {"", "", "de_DE.UTF-8", Language::kGerman},
      {"", "C", "de_DE.UTF-8", Language::kEnglish},
      {"", "", "", Language::kEnglish},
      {nullptr, nullptr, "DE_de", Language::kEnglish},  // the locale names are lower case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + "/" +
                 (c.lc_messages ? c.lc_messages : "-") + "/" + (c.lang ? c.lang : "-"));
    EXPECT_EQ(LanguageOf(c.lc_all, c.lc_messages, c.lang), c.language);
  }
}

// The placeholders "{1}".."{9}" of a text.
std::set<char> Placeholders(std::string_view text) {
  std::set<char> found;
  for (std::size_t i = 0; i + 2 < text.size(); ++i)
    if (text[i] == '{' && text[i + 1] >= '1' && text[i + 1] <= '9' && text[i + 2] == '}')
      found.insert(text[i + 1]);
  return found;
}

TEST(MessagesTest, EveryTextInBothLanguagesWithTheSamePlaceholders) {
  for (int i = 0; i < static_cast<int>(Text::kCount); ++i) {
    SCOPED_TRACE(i);
    const Text text = static_cast<Text>(i);
    const std::string_view german = CatalogText(Language::kGerman, text);
    const std::string_view english = CatalogText(Language::kEnglish, text);
    EXPECT_FALSE(german.empty());
    EXPECT_FALSE(english.empty());
    // The first row not written is named in the engine's German words, which
    // an English text leaves out.
    const bool german_datum = text == Text::kReasonRowsRefusedFirst ||
                              text == Text::kReasonNothingConvertedFirst ||
                              text == Text::kReasonNoLineConvertedFirst;
    std::set<char> expected = Placeholders(english);
    if (german_datum) expected.insert('3');
    // The cache list's format is the engine's German description.
    if (text == Text::kReasonNoLineInFormat) expected.insert('2');
    EXPECT_EQ(Placeholders(german), expected) << german << "\n" << english;
  }
}

// Each reason's message: a German sentence that names the cause and the next
// step, what became of the old book, then the system's words in parentheses;
// the same in English without a German word.
TEST(MessagesTest, OutcomeMessagesFromTheReason) {
  Outcome full =
      Outcome::Error("ignored").Because(Reason::kDiskFull, "/p/prog.mov", "Disk or network error");
  full.book = Outcome::Book::kKept;
  EXPECT_EQ(OutcomeMessage(Language::kGerman, full, Front::kWindow),
            "Auf dem Datenträger ist kein Platz mehr. Platz schaffen und noch einmal versuchen. "
            "Das bisherige Adressbuch bleibt unverändert.\n(Disk or network error)");
  EXPECT_EQ(OutcomeMessage(Language::kEnglish, full, Front::kCommandLine),
            "The disk is full. Make room and try again. The existing address book is "
            "unchanged.\n(Disk or network error)");
  Outcome dialect = Outcome::Error("x").Because(Reason::kDialectUnknown, "a.gpx");
  EXPECT_EQ(OutcomeMessage(Language::kGerman, dialect, Front::kCommandLine).find("--dialect g"),
            OutcomeMessage(Language::kGerman, dialect, Front::kCommandLine).find("--dialect"));
  EXPECT_EQ(OutcomeMessage(Language::kGerman, dialect, Front::kWindow).find("--dialect"),
            std::string::npos);
  Outcome rows = Outcome::Warning("x").Because(Reason::kRowsRefused, "a.gpx");
  rows.count = 2;
  rows.total = 100000;
  rows.first_error = "Wegpunkt 2 (GC2): Breite fehlt";
  EXPECT_EQ(OutcomeMessage(Language::kGerman, rows, Front::kWindow),
            "Umwandeln beendet, aber 2 von 100.000 Datensätzen wurden nicht geschrieben. Erster "
            "Fehler: Wegpunkt 2 (GC2): Breite fehlt");
  EXPECT_EQ(OutcomeMessage(Language::kEnglish, rows, Front::kCommandLine),
            "Conversion finished, but 2 of 100,000 rows were not written.");
  EXPECT_EQ(OutcomeMessage(Language::kGerman, Outcome::None(), Front::kWindow), "");
  // A dialect the file does not carry: the window asks to choose the other
  // kind, the command line names the other --dialect.
  Outcome foreign = Outcome::Error("x").Because(Reason::kNotOfChosenDialect, "Harz.gpx");
  foreign.letter = "o";
  foreign.count = 1200;
  foreign.book = Outcome::Book::kNoneMade;
  EXPECT_EQ(OutcomeMessage(Language::kGerman, foreign, Front::kCommandLine),
            "Kein Wegpunkt der Datei „Harz.gpx“ ist als Opencaching-Wegpunkt zu erkennen (1.200 "
            "übersprungen: ohne Nummer, Code und Verknüpfung von Opencaching); die Datei stammt "
            "wohl nicht von Opencaching. Bitte ohne --dialect o oder mit --dialect g umwandeln. Es "
            "wurde kein Adressbuch angelegt.");
  EXPECT_NE(OutcomeMessage(Language::kEnglish, foreign, Front::kCommandLine)
                .find("(1,200 skipped: no Opencaching number, code or link)"),
            std::string::npos);
  EXPECT_NE(OutcomeMessage(Language::kGerman, foreign, Front::kWindow)
                .find("als Art „Geocaching-Datei“ wählen"),
            std::string::npos);
  // Some waypoints of another site: the rows' warning counts them. (The
  // letter is built, not assigned from a literal: GCC 12 reports a false
  // -Wrestrict for that here.)
  rows.letter = std::string(1, 'o');
  rows.not_of_dialect = 1;
  EXPECT_EQ(OutcomeMessage(Language::kGerman, rows, Front::kWindow),
            "Umwandeln beendet, aber 2 von 100.000 Datensätzen wurden nicht geschrieben. Erster "
            "Fehler: Wegpunkt 2 (GC2): Breite fehlt. Übersprungen, weil ohne Nummer, Code und "
            "Verknüpfung von Opencaching: 1.");
  rows.letter = std::string(1, 'g');
  EXPECT_EQ(OutcomeMessage(Language::kEnglish, rows, Front::kCommandLine),
            "Conversion finished, but 2 of 100,000 rows were not written. Skipped for want of a "
            "name or a code: 1.");
  foreign.letter = "g";
  EXPECT_NE(OutcomeMessage(Language::kEnglish, foreign, Front::kCommandLine)
                .find("has a name or a code (1,200 skipped); the file probably does not come from "
                      "Geocaching. Convert it without --dialect g, or with --dialect o."),
            std::string::npos);
  EXPECT_NE(OutcomeMessage(Language::kGerman, foreign, Front::kWindow)
                .find("als Art „Opencaching-Datei“ wählen"),
            std::string::npos);
}

TEST(MessagesTest, NumbersWithTheLanguagesSeparator) {
  EXPECT_EQ(NumberText(Language::kGerman, 100000), "100.000");
  EXPECT_EQ(NumberText(Language::kEnglish, 1234567), "1,234,567");
  EXPECT_EQ(NumberText(Language::kGerman, 999), "999");
  EXPECT_EQ(NumberText(Language::kGerman, -1000), "-1.000");
  EXPECT_EQ(NumberText(Language::kGerman, 0), "0");
}

TEST(MessagesTest, PlaceholdersAndCounts) {
  EXPECT_EQ(Message(Language::kEnglish, Text::kSummaryBook, {"a.gpx", "2 caches", "p/a.adr"}),
            "a.gpx: 2 caches -> p/a.adr");
  EXPECT_EQ(Message(Language::kGerman, Text::kNameTooLong, {"300", "251"}),
            "--name: der Name ist zu lang (300 Bytes, höchstens 251)");
  // A value that looks like a placeholder stays as it is.
  EXPECT_EQ(Message(Language::kEnglish, Text::kUnknownOption, {"{2}"}), "unknown option '{2}'");
  EXPECT_EQ(CountText(Language::kGerman, 1, Text::kCacheOne, Text::kCacheMany), "1 Cache");
  EXPECT_EQ(CountText(Language::kGerman, 0, Text::kCacheOne, Text::kCacheMany), "0 Caches");
  EXPECT_EQ(CountText(Language::kEnglish, 2, Text::kCacheOne, Text::kCacheMany), "2 caches");
}

}  // namespace
}  // namespace appcore
