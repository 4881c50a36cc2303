/*
 * Builds the German status-line hints, dialog questions and result summary that the window shows,
 * as UTF-8 strings. Each file or folder name goes through QuotedName and each count through
 * GermanNumber, both of which defer to the German messages, so quoting and number formatting are
 * the same in every text. The functions keep no state and can be called in any order.
 */
#include "appcore/window_texts.h"

#include "appcore/messages.h"

namespace appcore {

std::string QuotedName(std::string_view name) { return QuotedText(Language::kGerman, name); }

std::string GermanNumber(std::int64_t n) { return NumberText(Language::kGerman, n); }

// Once a planner folder is chosen, the start hint is the click-file hint itself, so the two texts
// cannot drift apart.
std::string HintAtStart(bool planner_chosen) {
  return planner_chosen ? HintClickFile()
                        : "Links den Ordner prog.mov des Routenplaners wählen, rechts die "
                          "heruntergeladene Datei anklicken.";
}

std::string HintClickFile() { return "Rechts die heruntergeladene Datei anklicken."; }

std::string HintChooseFileInList() { return "Bitte rechts in der Liste eine Datei anklicken."; }

std::string HintChosenWithoutPlanner(std::string_view name) {
  return "Die Datei " + QuotedName(name) +
         " ist gewählt. Jetzt links den Ordner prog.mov des Routenplaners wählen; dann wird sie "
         "vorbereitet.";
}

std::string HintNotPreparedChoosePlanner(std::string_view name) {
  return "Die Datei " + QuotedName(name) +
         " wurde nicht vorbereitet. Bitte links den Ordner prog.mov des Routenplaners wählen.";
}

std::string HintNotProgMov(std::string_view folder) {
  return "Der gewählte Ordner " + QuotedName(folder) +
         " heißt nicht prog.mov. Bitte links den Ordner prog.mov des Routenplaners wählen, oder "
         "die Datei noch einmal anklicken, um trotzdem hierhin zu schreiben.";
}

std::string HintPlannerFound(std::string_view folder) {
  return "Der Ordner prog.mov des Routenplaners wurde gefunden und gewählt: " + QuotedName(folder) +
         ". Rechts die heruntergeladene Datei anklicken.";
}

std::string HintPlannersFound(int count) {
  return std::to_string(count) +
         " Ordner prog.mov wurden gefunden; sie stehen links oben. Bitte den des Routenplaners "
         "wählen.";
}

std::string HintLoading(std::string_view name) { return QuotedName(name) + " wird geladen …"; }

std::string HintDialectNotChosen(std::string_view name) {
  return "Die Art der Datei " + QuotedName(name) +
         " wurde nicht gewählt; sie wird nicht umgewandelt. Zum Wählen die Datei noch einmal "
         "anklicken.";
}

std::string HintReady(std::string_view name, std::string_view book,
                      const std::vector<std::string>& members) {
  std::string in;
  // Members are joined with a comma and a space, each one quoted; with members a.gpx and b.gpx the
  // parenthesis names both. An empty list adds nothing, not even the parenthesis.
  for (const std::string& member : members) in += (in.empty() ? "" : ", ") + QuotedName(member);
  if (!in.empty()) in = " (darin " + in + ")";
  return "Bereit: " + QuotedName(name) + in + " wird in das Adressbuch " + QuotedName(book) +
         " umgewandelt. Jetzt „Start umwandeln“ drücken.";
}

std::string HintNotPreparedBecause(std::string_view name, std::string_view why) {
  return "Die Datei " + QuotedName(name) + " wurde nicht vorbereitet: " + std::string(why);
}

std::string HintConverting(std::string_view name) {
  return QuotedName(name) + " wird umgewandelt …";
}

std::string HintCancelling() { return "Das Umwandeln wird abgebrochen …"; }

std::string HintNotConvertedBecause(std::string_view name, std::string_view why, bool damaged) {
  // The reason follows as given. For a damaged file the sentence inviting a new click is left out,
  // since such a file is to be downloaded again first.
  std::string hint = "Nicht umgewandelt: " + std::string(why);
  if (!damaged)
    hint += " Zum neuen Versuch die Datei " + QuotedName(name) + " noch einmal anklicken.";
  return hint;
}

std::string HintDoneWithRowsRefused(std::string_view name) {
  return "Fertig, aber nicht jeder Cache wurde geschrieben (siehe Meldung). Ist die Datei " +
         QuotedName(name) + " unvollständig, sie noch einmal herunterladen.";
}

std::string HintDone(std::string_view name) {
  return "Fertig. Zum erneuten Umwandeln die Datei " + QuotedName(name) + " noch einmal anklicken.";
}

std::string ProgressText(std::int64_t position, std::int64_t total) {
  return GermanNumber(position) + " von " + GermanNumber(total) + " Caches";
}

std::string DialectQuestion(std::string_view name) {
  return "Von welcher Seite stammt die Datei " + QuotedName(name) + "?";
}

// A mixed file gets its own explanation; otherwise the text says whether the header named any site
// at all.
std::string DialectQuestionDetail(std::string_view letter, bool mixed) {
  if (mixed) {
    return "Die Datei enthält Wegpunkte von Geocaching und von Opencaching. Bitte die Art der "
           "Datei wählen: sie wird dann so umgewandelt.";
  }
  // The letter is the first of the site's name in the file's header link.
  const bool none = letter.find_first_not_of(" \t\r\n") == std::string_view::npos;
  const std::string which = none ? std::string("ihr Kopf nennt keine Seite, von der sie stammt")
                                 : "der Verweis in ihrem Kopf nennt eine Seite, deren Name mit " +
                                       QuotedName(letter) +
                                       " beginnt, und nicht Geocaching oder Opencaching";
  return "travoxa erkennt die Art der GPX-Datei nicht: " + which +
         ". Bitte die Art der Datei wählen: sie wird dann so umgewandelt.";
}

std::string NotProgMovQuestion(std::string_view folder) {
  return "Der gewählte Ordner " + QuotedName(folder) + " heißt nicht prog.mov.";
}

std::string NotProgMovQuestionDetail() {
  return "Der Routenplaner liest Adressbücher nur aus seinem Ordner prog.mov; ein Adressbuch in "
         "diesem Ordner sieht er nicht. Trotzdem hierhin schreiben?";
}

std::string ConversionSummary(std::string_view message, bool every_row, std::int64_t caches,
                              std::string_view book, std::string_view book_name) {
  std::string text(message);
  // With every_row the count sentence is added, singular only for exactly one cache: 1 gives "1
  // Cache wurde", while 0 or 2 take the plural. Otherwise only the book's path follows. Either way
  // the last line names book_name.
  if (every_row) {
    text += "\n\n" + GermanNumber(caches) + (caches == 1 ? " Cache wurde" : " Caches wurden") +
            " in das Adressbuch " + QuotedName(book) + " geschrieben.";
  } else {
    text += "\n\nAdressbuch: " + QuotedName(book);
  }
  text +=
      "\nDen Routenplaner starten: die Caches stehen im Adressbuch " + QuotedName(book_name) + ".";
  return text;
}

}  // namespace appcore
