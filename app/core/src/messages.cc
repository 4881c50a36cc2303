/*
 * Supplies every text the program shows, in German and English, from one constant catalogue
 * indexed by Text. The language comes from the locale variables. Message fills a text's numbered
 * placeholders, and NumberText and QuotedText format numbers and names in that language's style.
 * OutcomeMessage builds a whole user message from an Outcome: ReasonSentence picks the catalogue
 * text for the outcome's reason and front and fills it with the outcome's data. A sentence on what
 * became of the address book follows, then the system's detail. Every returned text is UTF-8, and
 * catalogue texts are views into static storage.
 */
#include "appcore/messages.h"

#include "convert/driver.h"
#include "convert/source.h"
#include "text/windows1252.h"

#include <array>
#include <cstdlib>

namespace appcore {

namespace {

// One catalogue row: a text identifier and its wording in each language, which may hold
// placeholders {1} to {9} that Message fills.
struct Entry {
  // Must equal the row's index in kCatalog; InOrder checks this at compile time so that
  // CatalogText can index by it directly.
  Text text;
  // German wording, used when the language is kGerman. It may use placeholders in a different
  // order or more often than the English one.
  std::string_view german;
  // English wording, used for every language other than kGerman.
  std::string_view english;
};

// Every text in both languages; the order is that of Text.
constexpr std::array<Entry, static_cast<std::size_t>(Text::kCount)> kCatalog = {{
    {Text::kUsageHead, "Aufruf: travoxa-cli BEFEHL [OPTIONEN]\n\nBefehle:\n",
     "Usage: travoxa-cli COMMAND [OPTIONS]\n\nCommands:\n"},
    {Text::kUsageTail,
     "\n'travoxa-cli help BEFEHL' oder 'travoxa-cli BEFEHL --help' zeigt die Optionen\n"
     "eines Befehls; '--' beendet die Optionen eines Befehls (für eine Datei, die wie\n"
     "eine Option heißt). 'travoxa-cli --version' zeigt die Version.\n"
     "Die Sprache folgt LC_ALL, LC_MESSAGES oder LANG (Deutsch für de*).\n",
     "\nRun 'travoxa-cli help COMMAND' or 'travoxa-cli COMMAND --help' for the\n"
     "options of a command; '--' ends the options of a command (for a file named\n"
     "like an option). 'travoxa-cli --version' prints the version.\n"
     "The language follows LC_ALL, LC_MESSAGES or LANG (German for de*).\n"},
    {Text::kSummaryConvert, "wandelt GPX-Dateien oder Textdatenbanken in Adressbücher um",
     "convert GPX files or text databases into address books"},
    {Text::kSummaryList, "gibt die Zeilen eines Adressbuchs aus",
     "print the rows of an address book"},
    {Text::kSummarySql, "führt Anweisungen auf einer Access-Datenbank aus",
     "run statements on an Access database"},
    {Text::kSummaryCheck, "prüft eine Access-Datenbank auf Schäden",
     "check an Access database for damage"},
    {Text::kUnknownCommand, "travoxa-cli: unbekannter Befehl '{1}'",
     "travoxa-cli: unknown command '{1}'"},
    {Text::kUsageError, "travoxa-cli {1}: {2}\n'travoxa-cli help {1}' zeigt den Aufruf.",
     "travoxa-cli {1}: {2}\nRun 'travoxa-cli {1} --help' for usage."},
    {Text::kConvertUsage,
     "Aufruf: travoxa-cli convert --planner ORDNER [OPTIONEN] DATEI...\n"
     "        travoxa-cli convert --dry-run [--print-sql] [OPTIONEN] DATEI...\n"
     "\n"
     "Lädt jede DATEI, wie ein Klick auf sie in der Dateiliste es tut, und wandelt\n"
     "sie dann um wie \"Start umwandeln\", eine nach der anderen. Mit --planner\n"
     "wird das Adressbuch \"<Name>.adr\" im Ordner ORDNER des Routenplaners (seinem\n"
     "prog.mov) neben dem alten aus der Vorlage gebaut, gefüllt und dann in einem\n"
     "Schritt an die Stelle des alten gesetzt; nach jedem Fehler ist das alte\n"
     "Adressbuch, wie es war. <Name> ist der Name der DATEI bis zu ihrem ersten\n"
     "Punkt, oder NAME von --name. Mit --dry-run berührt dieselbe Umwandlung keine\n"
     "Datei; mit --print-sql wird jede Anweisung, die ausgeführt würde, auf stdout\n"
     "ausgegeben, der Reihe nach, eine je Zeile, als ihre Windows-1252-Bytes.\n"
     "DATEI \"-\" ist die Standardeingabe (ganz gelesen, bevor etwas geschrieben\n"
     "wird; braucht --name und --kind).\n"
     "\n"
     "Eine ZIP-Datei (eine Pocket Query, ein Opencaching-Export) wird so gewählt,\n"
     "wie sie ist: ihre GPX-Dateien kommen in ein Adressbuch, das nach der\n"
     "ZIP-Datei heißt, erst die Caches, dann die Zusatzwegpunkte (\"-wpts\":\n"
     "Parkplätze, Stationen), die laufende Nummer geht weiter.\n"
     "\n"
     "Ohne -q oder -v sagt eine Zeile je DATEI auf stderr, was aus ihr wurde:\n"
     "\"DATEI: 2 Caches → prog.mov/NAME.adr\", beim Probelauf, wie viele\n"
     "Anweisungen ausgegeben oder geprüft wurden (geschrieben wird nichts), oder\n"
     "dass DATEI nicht umgewandelt wurde (nach der Meldung, die sagt, warum).\n"
     "\n"
     "Optionen:\n"
     "  --planner ORDNER     das Adressbuch in den Ordner ORDNER schreiben\n"
     "  --force-folder       auch in einen ORDNER schreiben, der nicht prog.mov heißt\n"
     "                       (der Routenplaner liest Adressbücher nur dort)\n"
     "  --caches-only        aus einer ZIP-Datei nur die Caches, ohne die\n"
     "                       Zusatzwegpunkte (\"-wpts\"-Dateien)\n"
     "  --name NAME          das Adressbuch NAME.adr nennen (nur mit einer DATEI;\n"
     "                       ohne Punkt)\n"
     "  --templates ORDNER   Ordner mit travoxa.adr und travoxa1.adr (Vorgabe: neben\n"
     "                       dem Programm, ../share/travoxa oder der Ordner\n"
     "                       templates des Builds)\n"
     "  --dry-run            nichts ausführen (Probelauf)\n"
     "  --print-sql          mit --dry-run: die Anweisungen auf stdout ausgeben\n"
     "  -q, --quiet          nur Fehler und Warnungen ausgeben\n"
     "  -v, --verbose        auch die Schritte ausgeben: Datei gelesen, Adressbuch\n"
     "                       vorbereitet, Zeilen je Tabelle, Dauer\n"
     "  --kind gpx|db        Art der Quelle (Vorgabe: nach der Endung der DATEI;\n"
     "                       .zip ist gpx)\n"
     "  --dialect g|o        eine GPX-Datei in dieser Art umwandeln, was ihr\n"
     "                       Kennbuchstabe, ihre Links und Codes auch sagen\n"
     "  --today TT.MM.JJJJ   das heutige Datum (Vorgabe: das Datum des Systems)\n"
     "  --g-host HOST        Host der Verweise der Art G (Vorgabe www.geocaching.com)\n"
     "  --o-host HOST        Host der Verweise der Art O (Vorgabe www.opencaching.de)\n"
     "  -h, --help           diese Hilfe zeigen\n"
     "  --                   Ende der Optionen: DATEI darf mit \"-\" beginnen\n"
     "\n"
     "Rückgabewerte (der schlechteste aller DATEIen: 1 vor 3 vor 0): 0 jede Anweisung\n"
     "wurde (oder würde) ausgeführt; 1 ein Fehler (Meldung auf stderr), auch eine\n"
     "leere Datei, eine GPX-Datei ohne Wegpunkte und jede Datei, aus der keine Zeile\n"
     "geschrieben würde (kein Wegpunkt umgewandelt, keine Zeile im Format einer\n"
     "Cache-Liste); 2 falscher Aufruf (nichts wird umgewandelt); 3\n"
     "fertig, aber einige Zeilen wurden nicht geschrieben: die Datenbank lehnte sie\n"
     "ab, oder ihre Wegpunkte ließen sich nicht einordnen (die Warnung auf stderr\n"
     "nennt, wie viele, und die erste).\n",
     "Usage: travoxa-cli convert --planner DIR [OPTIONS] FILE...\n"
     "       travoxa-cli convert --dry-run [--print-sql] [OPTIONS] FILE...\n"
     "\n"
     "Loads each FILE as a click on it in the file list does, then converts it as\n"
     "\"Start umwandeln\" does, one after the other. With --planner the address\n"
     "book \"<name>.adr\" in the route planner's folder DIR (its prog.mov) is built\n"
     "from the template folder beside the old one, filled, and then put in the old\n"
     "one's place in one step; after any error the old address book is as it was.\n"
     "<name> is FILE's name up to its first dot, or the NAME of --name. With\n"
     "--dry-run the same conversion touches no file; with --print-sql every\n"
     "statement that would be executed is printed on stdout, in order, one per\n"
     "line, as its Windows-1252 bytes. FILE \"-\" is standard input (read whole\n"
     "before anything is written; needs --name and --kind).\n"
     "\n"
     "A ZIP file (a pocket query, an Opencaching export) is taken as it is: its GPX\n"
     "files go into one book named after the ZIP file, the caches first, then the\n"
     "additional waypoints (\"-wpts\": parking, stages), the running number going on.\n"
     "\n"
     "Without -q or -v one line per FILE on stderr tells what became of it:\n"
     "\"FILE: 2 caches -> prog.mov/NAME.adr\", in a dry run how many statements\n"
     "were printed or checked (nothing is written), or that FILE was not\n"
     "converted (after the message saying why).\n"
     "\n"
     "Options:\n"
     "  --planner DIR        write the address books into the folder DIR\n"
     "  --force-folder       write into DIR even when it is not named prog.mov\n"
     "                       (the route planner reads address books only there)\n"
     "  --caches-only        from a ZIP file only the caches, without the additional\n"
     "                       waypoints (\"-wpts\" files)\n"
     "  --name NAME          name the book NAME.adr (one FILE only; no dot)\n"
     "  --templates DIR      folder holding travoxa.adr and travoxa1.adr (default:\n"
     "                       beside the program, ../share/travoxa, or the build's\n"
     "                       templates folder)\n"
     "  --dry-run            execute nothing\n"
     "  --print-sql          with --dry-run: print the statements on stdout\n"
     "  -q, --quiet          print errors and warnings only\n"
     "  -v, --verbose        print the steps too: file read, book prepared, rows\n"
     "                       written per table, time taken\n"
     "  --kind gpx|db        source kind (default: from FILE's extension; .zip is gpx)\n"
     "  --dialect g|o        convert a GPX file as this dialect whatever its\n"
     "                       dialect letter, links and codes say\n"
     "  --today DD.MM.YYYY   today's date (default: the system date)\n"
     "  --g-host HOST        listing host of G-dialect links (default www.geocaching.com)\n"
     "  --o-host HOST        listing host of O-dialect links (default www.opencaching.de)\n"
     "  -h, --help           show this help\n"
     "  --                   end of the options: FILE may begin with \"-\"\n"
     "\n"
     "Exit codes (the worst of all FILEs: 1 over 3 over 0): 0 every statement was\n"
     "(or would be) executed; 1 an error (message on stderr), also an empty file,\n"
     "a GPX file without waypoints and any file that would give no row (no waypoint\n"
     "converted, no line in the format of a cache list); 2 wrong usage (nothing is\n"
     "converted); 3 finished, but some rows were not\n"
     "written: the database refused them, or their waypoints could not be placed\n"
     "(the warning on stderr names how many and the first one).\n"},
    {Text::kListUsage,
     "Aufruf: travoxa-cli list [--partial] [--] ORDNER.adr\n"
     "\n"
     "Gibt die Zeilen eines Adressbuchs aus: erst jede Zeile der Tabelle _INDEXDATA\n"
     "in GEO00001.mdb, dann jede Zeile der Tabelle geocaching in KEY00001.mdb, in\n"
     "der gespeicherten Reihenfolge, eine Tabellenzeile je Ausgabezeile:\n"
     "\n"
     "  TABELLE<TAB>SPALTE=WERT<TAB>SPALTE=WERT...\n"
     "\n"
     "mit jeder Spalte der Tabelle in ihrer Reihenfolge. Texte als UTF-8 mit einem\n"
     "Backslash vor \\, und \\t, \\r, \\n für Tabulator, CR und LF; Zahlen als\n"
     "Dezimalzahlen (\".\" als Dezimalpunkt); NULL als \\N.\n"
     "\n"
     "Eine beschädigte Seite oder Zeile ist ein Fehler: dann wird nichts ausgegeben,\n"
     "mit --partial jede Zeile, die davor gelesen wurde.\n"
     "\n"
     "Rückgabewerte: 0 ausgegeben; 1 eine Datenbank kann nicht (ganz) gelesen werden\n"
     "(Meldung auf stderr); 2 falscher Aufruf.\n",
     "Usage: travoxa-cli list [--partial] [--] FOLDER.adr\n"
     "\n"
     "Prints the rows of an address book: first every row of table _INDEXDATA\n"
     "in GEO00001.mdb, then every row of table geocaching in KEY00001.mdb, in\n"
     "the order they are stored, one row per line:\n"
     "\n"
     "  TABLE<TAB>COLUMN=VALUE<TAB>COLUMN=VALUE...\n"
     "\n"
     "with every column of the table in its order. Texts are printed as UTF-8\n"
     "with a backslash before \\, and \\t, \\r, \\n for tab, CR and LF; numbers\n"
     "as decimal numbers (\".\" as decimal point); NULL as \\N.\n"
     "\n"
     "A damaged page or row is an error: nothing is printed then, or with\n"
     "--partial every row read before it.\n"
     "\n"
     "Exit codes: 0 printed; 1 a database cannot be read (whole) (message on\n"
     "stderr); 2 wrong usage.\n"},
    {Text::kSqlUsage,
     "Aufruf: travoxa-cli sql [--create] [--partial]\n"
     "                        [--password-file DATEI | --password PW] [--]\n"
     "                        DATEI.mdb [ANWEISUNG ...]\n"
     "\n"
     "Führt Anweisungen auf einer Access-Datenbank (Jet 4) aus: INSERT, SELECT,\n"
     "CREATE TABLE, CREATE INDEX, DROP TABLE, ALTER DATABASE PASSWORD. Ohne\n"
     "ANWEISUNG-Argumente liest es eine Anweisung je Zeile von der Standardeingabe.\n"
     "SELECT gibt CSV mit einer Kopfzeile aus. Anweisungen und Ausgabe sind UTF-8.\n"
     "\n"
     "  --create              DATEI.mdb zuerst anlegen (abgelehnt, wenn es sie gibt)\n"
     "  --partial             trifft ein SELECT auf eine beschädigte Seite oder Zeile,\n"
     "                        die Zeilen davor ausgeben (der Schaden bleibt ein Fehler)\n"
     "  --password-file DATEI das Passwort der Datenbank aus der ersten Zeile von\n"
     "                        DATEI (höchstens 4096 Bytes): das Passwort zum Öffnen;\n"
     "                        mit --create das Passwort der neuen Datei\n"
     "  --password PW         dasselbe auf der Befehlszeile: andere Benutzer dieses\n"
     "                        Rechners können es in der Prozessliste lesen, daher\n"
     "                        besser --password-file oder TRAVOXA_PASSWORD\n"
     "  --                    Ende der Optionen: DATEI.mdb darf mit \"-\" beginnen\n"
     "\n"
     "Umgebung: TRAVOXA_PASSWORD ist das Passwort, wenn keine Option eins angibt.\n",
     "Usage: travoxa-cli sql [--create] [--partial]\n"
     "                       [--password-file FILE | --password PW] [--]\n"
     "                       FILE.mdb [STATEMENT ...]\n"
     "\n"
     "Runs statements on an Access (Jet 4) database: INSERT, SELECT, CREATE TABLE,\n"
     "CREATE INDEX, DROP TABLE, ALTER DATABASE PASSWORD. Without STATEMENT\n"
     "arguments, reads one statement per line from standard input. SELECT prints\n"
     "CSV with a header line. Statements and output are UTF-8.\n"
     "\n"
     "  --create              create FILE.mdb first (refused when it exists)\n"
     "  --partial             when a SELECT meets a damaged page or row, print the\n"
     "                        rows before it (the damage is still an error)\n"
     "  --password-file FILE  read the database password from the first line of\n"
     "                        FILE (at most 4096 bytes): the password to open with;\n"
     "                        with --create, the password the new file gets\n"
     "  --password PW         the same, given on the command line: other users of\n"
     "                        this machine can read it in the list of processes,\n"
     "                        so prefer --password-file or TRAVOXA_PASSWORD\n"
     "  --                    end of the options: FILE.mdb may begin with \"-\"\n"
     "\n"
     "Environment: TRAVOXA_PASSWORD is the password when no option gives one.\n"},
    {Text::kCheckUsage,
     "Aufruf: travoxa-cli check [--password-file DATEI | --password PW] [--] DATEI.mdb\n"
     "\n"
     "Prüft eine Access-Datenbank (Jet) so, wie unser Jet-Kern sie liest: Seitenarten\n"
     "und Besitzer, die globale und jede Belegungstabelle der Tabellen, jede Zeile\n"
     "mit ihren langen Werten, die gespeicherten Zeilenzahlen, jeden Index gegen die\n"
     "Zeilen, die Ordnung und Präfix-Kompression der Indexschlüssel, die Felder des\n"
     "freien Platzes. Liest die Datei nur.\n"
     "\n"
     "Gibt \"ok\" aus, oder eine Zeile je Problem mit Tabelle und Seite.\n"
     "\n"
     "  --password-file DATEI das Passwort der Datenbank aus der ersten Zeile von DATEI\n"
     "                        (höchstens 4096 Bytes)\n"
     "  --password PW         dasselbe auf der Befehlszeile: andere Benutzer dieses\n"
     "                        Rechners können es in der Prozessliste lesen, daher\n"
     "                        besser --password-file oder TRAVOXA_PASSWORD\n"
     "  --                    Ende der Optionen: DATEI.mdb darf mit \"-\" beginnen\n"
     "\n"
     "Umgebung: TRAVOXA_PASSWORD ist das Passwort, wenn keine Option eins angibt.\n"
     "\n"
     "Rückgabewerte: 0 ok; 1 Probleme gefunden oder die Datei kann nicht gelesen\n"
     "werden (Meldung auf stderr); 2 falscher Aufruf.\n",
     "Usage: travoxa-cli check [--password-file FILE | --password PW] [--] FILE.mdb\n"
     "\n"
     "Checks an Access (Jet) database the way our engine reads it: page types and\n"
     "owners, the global and every table's usage maps, every row with its long\n"
     "values, the stored row counts, every index against the rows, index key order\n"
     "and prefix compression, the free-space fields. Reads the file only.\n"
     "\n"
     "Prints \"ok\", or one line per problem naming the table and page.\n"
     "\n"
     "  --password-file FILE  read the database password from the first line of\n"
     "                        FILE (at most 4096 bytes)\n"
     "  --password PW         the same, given on the command line: other users of\n"
     "                        this machine can read it in the list of processes,\n"
     "                        so prefer --password-file or TRAVOXA_PASSWORD\n"
     "  --                    end of the options: FILE.mdb may begin with \"-\"\n"
     "\n"
     "Environment: TRAVOXA_PASSWORD is the password when no option gives one.\n"
     "\n"
     "Exit codes: 0 ok; 1 problems found or the file cannot be read (message on\n"
     "stderr); 2 wrong usage.\n"},
    {Text::kNoFile, "keine DATEI angegeben", "no FILE given"},
    {Text::kPlannerOrDryRun, "entweder --planner ORDNER oder --dry-run angeben",
     "give either --planner DIR or --dry-run"},
    {Text::kPrintSqlNeedsDryRun, "--print-sql geht nur mit --dry-run",
     "--print-sql needs --dry-run"},
    {Text::kNameNeedsOneFile, "--name geht nur mit genau einer DATEI",
     "--name needs exactly one FILE"},
    {Text::kStdinNeedsNameAndKind, "'-' (Standardeingabe) braucht --name und --kind",
     "'-' (standard input) needs --name and --kind"},
    {Text::kUnknownKind,
     "die Art von '{1}' ist an der Endung nicht zu erkennen; bitte --kind angeben",
     "cannot tell the kind of '{1}' from its extension; use --kind"},
    {Text::kUnknownOption, "unbekannte Option '{1}'", "unknown option '{1}'"},
    {Text::kNeedsValue, "{1} braucht einen Wert", "{1} needs a value"},
    {Text::kKindValues, "--kind muss gpx oder db sein", "--kind must be gpx or db"},
    {Text::kDialectValues, "--dialect muss g oder o sein", "--dialect must be g or o"},
    {Text::kTodayFormat, "--today muss ein Datum TT.MM.JJJJ sein",
     "--today must be a date DD.MM.YYYY"},
    {Text::kQuietOrVerbose, "entweder -q oder -v angeben", "give either -q or -v"},
    {Text::kNameEmpty, "--name: der Name ist leer", "--name: the name is empty"},
    {Text::kNameDot,
     "--name '{1}': der Name eines Adressbuchs endet vor dem ersten Punkt; bitte einen Namen "
     "ohne Punkt wählen",
     "--name '{1}': the name of an address book ends before its first dot; choose a name "
     "without a dot"},
    {Text::kNameSlash, "--name '{1}': ein Name enthält kein \"/\" und kein \"\\\"",
     "--name '{1}': a name holds no \"/\" and no \"\\\""},
    {Text::kNameControlCharacter, "--name: der Name enthält Steuerzeichen",
     "--name: the name holds control characters"},
    {Text::kNameWindowsCharacter,
     "--name '{1}': ein Name enthält keines der Zeichen * ? : \" < > | (Windows erlaubt sie "
     "nicht; der Routenplaner könnte das Adressbuch nicht öffnen)",
     "--name '{1}': a name holds none of the characters * ? : \" < > | (Windows allows none "
     "of them; the route planner could not open the address book)"},
    {Text::kNameTrailingBlankOrDot,
     "--name '{1}': ein Name endet nicht mit einem Leerzeichen (Windows erlaubt es nicht; der "
     "Routenplaner könnte das Adressbuch nicht öffnen)",
     "--name '{1}': a name does not end with a blank (Windows does not allow it; the route "
     "planner could not open the address book)"},
    {Text::kNameDevice,
     "--name '{1}': unter Windows der Name eines Geräts (CON, PRN, AUX, NUL, COM1 bis COM9, "
     "LPT1 bis LPT9); der Routenplaner könnte das Adressbuch nicht öffnen",
     "--name '{1}': a device name on Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to "
     "LPT9); the route planner could not open the address book"},
    {Text::kNameTooLong, "--name: der Name ist zu lang ({1} Bytes, höchstens {2})",
     "--name: the name is too long ({1} bytes, at most {2})"},
    {Text::kPasswordOnce, "das Passwort nur einmal angeben: --password-file oder --password",
     "give the password once: --password-file or --password"},
    {Text::kPasswordFileTooLong,
     "Die Passwortdatei \"{1}\" ist länger als {2} Bytes und wird nicht gelesen: das Passwort "
     "steht in der ersten Zeile einer kurzen Datei.",
     "The password file \"{1}\" is longer than {2} bytes and is not read: the password is the "
     "first line of a short file."},
    {Text::kNotProgMov,
     "Der Ordner \"{1}\" heißt nicht prog.mov: der Routenplaner liest Adressbücher nur aus "
     "seinem Ordner prog.mov. Nichts wurde geschrieben. Bitte den Ordner prog.mov angeben, "
     "oder --force-folder, um trotzdem dorthin zu schreiben.",
     "The folder \"{1}\" is not named prog.mov: the route planner reads address books only "
     "from its folder prog.mov. Nothing was written. Give the folder prog.mov, or "
     "--force-folder to write there all the same."},
    {Text::kStdinUnreadable, "Die Standardeingabe kann nicht gelesen werden: {1}",
     "Standard input cannot be read: {1}"},
    {Text::kOutOfMemory, "Nicht genug Speicher, um \"{1}\" zu laden und umzuwandeln.",
     "Not enough memory to load and convert \"{1}\"."},
    {Text::kPhaseReading, "Einlesen", "reading"},
    {Text::kPhaseConverting, "Umwandeln", "converting"},
    {Text::kWaypointOne, "{1} Wegpunkt", "{1} waypoint"},
    {Text::kWaypointMany, "{1} Wegpunkte", "{1} waypoints"},
    {Text::kCacheOne, "{1} Cache", "{1} cache"},
    {Text::kCacheMany, "{1} Caches", "{1} caches"},
    {Text::kStatementOne, "{1} Anweisung", "{1} statement"},
    {Text::kStatementMany, "{1} Anweisungen", "{1} statements"},
    {Text::kRowWrittenOne, "{1} Zeile geschrieben", "{1} row written"},
    {Text::kRowWrittenMany, "{1} Zeilen geschrieben", "{1} rows written"},
    {Text::kStepRead, "  gelesen", "  read"},
    {Text::kStepReadCounted, "  gelesen: {1}", "  read: {1}"},
    {Text::kStepZipMembers, "  aus der ZIP-Datei, in dieser Reihenfolge: {1}",
     "  from the ZIP file, in this order: {1}"},
    {Text::kStepPrepared, "  Adressbuch vorbereitet: {1}", "  address book prepared: {1}"},
    {Text::kStepTable, "  {1} ({2}): {3}", "  {1} ({2}): {3}"},
    {Text::kStepTime, "  Dauer: {1} s", "  time: {1} s"},
    {Text::kDecimalSeparator, ",", "."},
    {Text::kSummaryBook, "{1}: {2} → {3}", "{1}: {2} -> {3}"},
    {Text::kSummaryPrinted, "{1}: {2} ausgegeben, nichts geschrieben",
     "{1}: {2} printed, nothing written"},
    {Text::kSummaryChecked, "{1}: {2} geprüft, nichts geschrieben",
     "{1}: {2} checked, nothing written"},
    {Text::kSummaryNotConverted, "{1}: nicht umgewandelt", "{1}: not converted"},
    {Text::kReasonSuccess, "Umwandeln erfolgreich beendet!", "Conversion finished successfully."},
    {Text::kReasonRowsRefused,
     "Umwandeln beendet, aber {1} von {2} Datensätzen wurden nicht geschrieben.",
     "Conversion finished, but {1} of {2} rows were not written."},
    {Text::kReasonRowsRefusedFirst,
     "Umwandeln beendet, aber {1} von {2} Datensätzen wurden nicht geschrieben. Erster Fehler: {3}",
     "Conversion finished, but {1} of {2} rows were not written."},
    {Text::kSkippedNotOpencaching,
     "Übersprungen, weil ohne Nummer, Code und Verknüpfung von Opencaching: {1}.",
     "Skipped for want of an Opencaching number, code or link: {1}."},
    {Text::kSkippedNotGeocaching, "Übersprungen, weil ohne Namen und Code: {1}.",
     "Skipped for want of a name or a code: {1}."},
    {Text::kReasonNoPlannerFolder,
     "Es ist kein Ordner prog.mov gewählt. Bitte links den Ordner prog.mov des Routenplaners "
     "wählen.",
     "No prog.mov folder is chosen. Choose the route planner's prog.mov folder."},
    {Text::kReasonPlannerFolderMissing,
     "Der Ordner {1} fehlt oder ist kein Ordner. Bitte den Ordner prog.mov des Routenplaners "
     "wählen; liegt er auf einem Datenträger, diesen zuerst einhängen.",
     "The folder {1} is missing or is not a folder. Choose the route planner's prog.mov folder; "
     "if it is on a removable disk, mount the disk first."},
    {Text::kReasonSourceUnreadable,
     "Die Datei {1} kann nicht gelesen werden. Bitte prüfen, ob es sie noch gibt, und sie noch "
     "einmal wählen.",
     "The file {1} cannot be read. Check that it is still there and choose it again."},
    {Text::kReasonSourceEmpty, "Die Datei {1} ist leer. Bitte die Datei noch einmal herunterladen.",
     "The file {1} is empty. Download it again."},
    {Text::kReasonNoWaypoints,
     "Die Datei {1} enthält keine Wegpunkte. Bitte prüfen, ob es die heruntergeladene "
     "Cache-Liste ist, oder sie noch einmal herunterladen.",
     "The file {1} holds no waypoints. Check that it is the downloaded cache list, or download "
     "it again."},
    {Text::kReasonDialectUnknown,
     "travoxa erkennt nicht, von welcher Seite die GPX-Datei {1} stammt. Bitte die Art der Datei "
     "wählen (Geocaching oder Opencaching).",
     "travoxa cannot tell which site the GPX file {1} comes from. Choose its kind (Geocaching "
     "or Opencaching)."},
    {Text::kReasonDialectUnknownOption,
     "travoxa erkennt nicht, von welcher Seite die GPX-Datei {1} stammt. Bitte die Art mit "
     "--dialect g (Geocaching) oder --dialect o (Opencaching) angeben.",
     "travoxa cannot tell which site the GPX file {1} comes from. Give its kind with --dialect g "
     "(Geocaching) or --dialect o (Opencaching)."},
    {Text::kReasonDialectMixed,
     "Die GPX-Datei {1} enthält Wegpunkte von Geocaching und von Opencaching; ihre Art ist nicht "
     "eindeutig. Bitte die Art der Datei wählen.",
     "The GPX file {1} holds waypoints of Geocaching and of Opencaching; its kind is not clear. "
     "Choose its kind."},
    {Text::kReasonDialectMixedOption,
     "Die GPX-Datei {1} enthält Wegpunkte von Geocaching und von Opencaching; ihre Art ist nicht "
     "eindeutig. Bitte die Art mit --dialect g (Geocaching) oder --dialect o (Opencaching) "
     "angeben.",
     "The GPX file {1} holds waypoints of Geocaching and of Opencaching; its kind is not clear. "
     "Give its kind with --dialect g (Geocaching) or --dialect o (Opencaching)."},
    {Text::kReasonNothingConverted,
     "In der Datei {1} ließ sich kein Wegpunkt umwandeln ({2} übersprungen). Vermutlich ist sie "
     "unvollständig: bitte die Datei noch einmal herunterladen.",
     "No waypoint of the file {1} could be converted ({2} skipped). It is probably incomplete: "
     "download it again."},
    {Text::kReasonNothingConvertedFirst,
     "In der Datei {1} ließ sich kein Wegpunkt umwandeln ({2} übersprungen; der erste: {3}). "
     "Vermutlich ist sie unvollständig: bitte die Datei noch einmal herunterladen.",
     "No waypoint of the file {1} could be converted ({2} skipped). It is probably incomplete: "
     "download it again."},
    {Text::kReasonNotOpencaching,
     "Kein Wegpunkt der Datei {1} ist als Opencaching-Wegpunkt zu erkennen ({2} übersprungen: "
     "ohne Nummer, Code und Verknüpfung von Opencaching); die Datei stammt wohl nicht von "
     "Opencaching. Bitte die Datei noch einmal anklicken und als Art „Geocaching-Datei“ wählen.",
     "No waypoint of the file {1} can be told as an Opencaching waypoint ({2} skipped: no "
     "Opencaching number, code or link); the file probably does not come from Opencaching. Click "
     "the file again and choose \"Geocaching-Datei\" as its kind."},
    {Text::kReasonNotOpencachingOption,
     "Kein Wegpunkt der Datei {1} ist als Opencaching-Wegpunkt zu erkennen ({2} übersprungen: "
     "ohne Nummer, Code und Verknüpfung von Opencaching); die Datei stammt wohl nicht von "
     "Opencaching. Bitte ohne --dialect o oder mit --dialect g umwandeln.",
     "No waypoint of the file {1} can be told as an Opencaching waypoint ({2} skipped: no "
     "Opencaching number, code or link); the file probably does not come from Opencaching. "
     "Convert it without --dialect o, or with --dialect g."},
    {Text::kReasonNotGeocaching,
     "Kein Wegpunkt der Datei {1} hat einen Namen oder Code ({2} übersprungen); die Datei stammt "
     "wohl nicht von Geocaching. Bitte die Datei noch einmal anklicken und als Art "
     "„Opencaching-Datei“ wählen.",
     "No waypoint of the file {1} has a name or a code ({2} skipped); the file probably does not "
     "come from Geocaching. Click the file again and choose \"Opencaching-Datei\" as its kind."},
    {Text::kReasonNotGeocachingOption,
     "Kein Wegpunkt der Datei {1} hat einen Namen oder Code ({2} übersprungen); die Datei stammt "
     "wohl nicht von Geocaching. Bitte ohne --dialect g oder mit --dialect o umwandeln.",
     "No waypoint of the file {1} has a name or a code ({2} skipped); the file probably does not "
     "come from Geocaching. Convert it without --dialect g, or with --dialect o."},
    {Text::kReasonNoLineConverted,
     "In der Datei {1} ließ sich keine Zeile umwandeln ({2} übersprungen). Bitte prüfen, ob es "
     "die heruntergeladene Liste ist, oder sie noch einmal herunterladen.",
     "No line of the file {1} could be converted ({2} skipped). Check that it is the downloaded "
     "list, or download it again."},
    {Text::kReasonNoLineConvertedFirst,
     "In der Datei {1} ließ sich keine Zeile umwandeln ({2} übersprungen; die erste: {3}). Bitte "
     "prüfen, ob es die heruntergeladene Liste ist, oder sie noch einmal herunterladen.",
     "No line of the file {1} could be converted ({2} skipped). Check that it is the downloaded "
     "list, or download it again."},
    {Text::kReasonNoLineInFormat,
     "Keine Zeile der Datei {1} hat das Format einer Cache-Liste: {2}. Bitte prüfen, ob es die "
     "heruntergeladene Liste ist.",
     "No line of the file {1} has the format of a cache list: a number, then the name in quotes, "
     "year, month, day, latitude and longitude in decimal degrees, kind and container in quotes, "
     "then the code; each field followed by a blank. Check that it is the downloaded list."},
    {Text::kReasonNoWaypointBehindHeader,
     "Kein Wegpunkt wurde umgewandelt: hinter dem Kopf der Datei {1} steht kein Wegpunkt. Bitte "
     "die Datei noch einmal herunterladen.",
     "No waypoint was converted: the file {1} holds no waypoint behind its header. Download the "
     "file again."},
    {Text::kReasonNoWaypointBehindHeaderO,
     "Kein Wegpunkt wurde umgewandelt: hinter dem Kopf der Datei {1} (bis zum ersten "
     "„</time>“) steht kein Wegpunkt. Bitte die Datei noch einmal herunterladen.",
     "No waypoint was converted: the file {1} holds no waypoint behind its header (up to its "
     "first \"</time>\"). Download the file again."},
    {Text::kReasonBadBookName,
     "Aus dem Namen {1} lässt sich kein Adressbuch benennen: vor dem ersten Punkt steht nichts, "
     "ein „/“ oder „\\“, ein Steuerzeichen, oder er ist zu lang. Bitte die Datei umbenennen.",
     "The name {1} gives no address book's name: nothing before its first dot, a \"/\" or "
     "\"\\\", a control character, or it is too long. Rename the file."},
    {Text::kReasonSourceInsideBook,
     "Die Datei {1} liegt im Adressbuch, das beim Umwandeln ersetzt wird, und ginge mit ihm "
     "verloren. Bitte die Datei zuerst an einen anderen Ort verschieben.",
     "The file {1} lies inside the address book that the conversion replaces and would be lost "
     "with it. Move the file somewhere else first."},
    {Text::kReasonTemplateMissing,
     "Die Vorlage des Adressbuchs {1} fehlt oder ist beschädigt. Bitte travoxa neu installieren.",
     "The address book's template {1} is missing or damaged. Reinstall travoxa."},
    {Text::kReasonDiskFull,
     "Auf dem Datenträger ist kein Platz mehr. Platz schaffen und noch einmal versuchen.",
     "The disk is full. Make room and try again."},
    {Text::kReasonNoPermission,
     "In den Ordner {1} darf travoxa nicht schreiben. Bitte die Rechte des Ordners prüfen oder "
     "den Ordner prog.mov des Routenplaners wählen.",
     "travoxa may not write into the folder {1}. Check the folder's permissions, or choose the "
     "route planner's prog.mov folder."},
    {Text::kReasonBookInUse,
     "Das Adressbuch {1} wird gerade von einem anderen Umwandeln geschrieben. Bitte warten, bis "
     "es fertig ist, und noch einmal versuchen.",
     "The address book {1} is being written by another conversion. Wait until it is done and "
     "try again."},
    {Text::kReasonBookHeldOpen,
     "Das Adressbuch {1} ist im Routenplaner geöffnet und kann nicht ersetzt werden. Bitte den "
     "Routenplaner schließen und noch einmal umwandeln.",
     "The address book {1} is open in the route planner and cannot be replaced. Close the route "
     "planner and convert again."},
    {Text::kReasonForeignLockFile,
     "Die Sperrdatei {1} des Adressbuchs ist ein Verweis oder keine gewöhnliche Datei; travoxa "
     "schreibt das Adressbuch nur mit einer eigenen Sperrdatei. Wenn gerade keine Umwandlung "
     "läuft, bitte die Sperrdatei löschen; travoxa legt sie dann neu an.",
     "The address book's lock file {1} is a link or not a plain file; travoxa writes the book "
     "only with a lock file of its own. When no conversion is running, delete the lock file; "
     "travoxa then makes it anew."},
    {Text::kReasonForeignLockOwner,
     "Die Sperrdatei {1} des Adressbuchs gehört einem anderen Benutzer und kann nicht gesperrt "
     "werden. Wenn gerade keine Umwandlung läuft, bitte die Sperrdatei vom Besitzer des Ordners "
     "prog.mov löschen lassen; travoxa legt sie dann neu an.",
     "The address book's lock file {1} belongs to another user and cannot be locked. When no "
     "conversion is running, have the owner of the prog.mov folder delete it; travoxa then "
     "makes it anew."},
    {Text::kReasonForeignEntry,
     "Im Ordner prog.mov steht {1} als symbolischer Verweis oder als Ordner eines anderen "
     "Benutzers, wo travoxa einen eigenen Ordner anlegt oder das Adressbuch erwartet. travoxa "
     "folgt keinem solchen Verweis und schreibt nichts hinein. Bitte {1} löschen (oder vom "
     "Besitzer des Ordners prog.mov löschen lassen) und noch einmal umwandeln.",
     "In the prog.mov folder, {1} is a symbolic link or another user's folder where travoxa "
     "makes a folder of its own or expects the address book. travoxa follows no such link and "
     "writes nothing into it. Delete {1} (or have the owner of the prog.mov folder delete it) "
     "and convert again."},
    {Text::kReasonStagingReplaced,
     "Der Arbeitsordner für das Adressbuch {1} wurde während des Umwandelns von jemand anderem "
     "umbenannt oder ersetzt; das neue Adressbuch wurde nicht eingesetzt. Andere Benutzer "
     "dürfen in den Ordner prog.mov schreiben: bitte das abstellen und noch einmal umwandeln.",
     "The working folder for the address book {1} was renamed or replaced by someone else during "
     "the conversion; the new address book was not put in place. Other users may write into the "
     "prog.mov folder: stop that and convert again."},
    {Text::kReasonCancelled, "Umwandeln abgebrochen.", "Conversion cancelled."},
    {Text::kReasonNotPrepared,
     "Es ist kein Adressbuch zum Füllen vorbereitet. Bitte zuerst die Datei anklicken.",
     "No address book is prepared. Choose the file first."},
    {Text::kReasonKindChanged,
     "Die Art der Datei wurde nach dem Anklicken geändert. Bitte die Datei erneut anklicken.",
     "The kind of the file changed after it was chosen. Choose the file again."},
    {Text::kReasonOutOfMemory,
     "Nicht genug Speicher, um {1} zu laden und umzuwandeln. Bitte andere Programme schließen "
     "und noch einmal versuchen.",
     "Not enough memory to load and convert {1}. Close other programs and try again."},
    {Text::kReasonConversionError,
     "Die Datei {1} enthält einen Wert, den travoxa nicht lesen kann; das Umwandeln wurde "
     "angehalten. Bitte die Datei noch einmal herunterladen.",
     "The file {1} holds a value travoxa cannot read; the conversion stopped. Download the file "
     "again."},
    {Text::kReasonFileSystem,
     "Im Ordner {1} konnte travoxa nicht schreiben. Bitte den Ordner prüfen und noch einmal "
     "versuchen.",
     "travoxa could not write in the folder {1}. Check the folder and try again."},
    {Text::kReasonDatabase,
     "Das Adressbuch im Ordner {1} konnte nicht geschrieben werden. Bitte noch einmal versuchen.",
     "The address book in the folder {1} could not be written. Try again."},
    {Text::kReasonNotASource,
     "Die Datei {1} ist weder eine GPX-Datei (*.gpx) noch eine *.db-Datei. travoxa wandelt nur "
     "diese beiden Arten um; bitte eine solche Datei wählen.",
     "The file {1} is neither a GPX file (*.gpx) nor a *.db file. travoxa converts only these "
     "two kinds; choose such a file."},
    {Text::kReasonZipDamaged,
     "Die ZIP-Datei {1} ist beschädigt. Bitte die Datei noch einmal herunterladen.",
     "The ZIP file {1} is damaged. Download it again."},
    {Text::kReasonZipMemberDamaged,
     "Die ZIP-Datei {1} ist beschädigt: die Datei {2} darin stimmt nicht mit ihrer Prüfsumme "
     "oder Größe überein. Bitte die Datei noch einmal herunterladen.",
     "The ZIP file {1} is damaged: the file {2} in it does not match its checksum or size. "
     "Download it again."},
    {Text::kReasonZipEncrypted,
     "Die Datei {2} in der ZIP-Datei {1} ist verschlüsselt; travoxa liest keine verschlüsselten "
     "Dateien. Bitte die ZIP-Datei ohne Passwort herunterladen oder selbst entpacken und die "
     "GPX-Datei wählen.",
     "The file {2} in the ZIP file {1} is encrypted; travoxa reads no encrypted files. Download "
     "the ZIP file without a password, or unpack it yourself and choose the GPX file."},
    {Text::kReasonZipMemberTooLarge,
     "Die Datei {2} in der ZIP-Datei {1} ist größer als {3}, die Grenze für eine Datei, die "
     "travoxa liest; sie wird nicht gelesen.",
     "The file {2} in the ZIP file {1} is larger than {3}, the limit for a file travoxa reads; "
     "it is not read."},
    {Text::kReasonZip64,
     "Die ZIP-Datei {1} hat das Format ZIP64 (für Archive über 4 GB oder mit mehr als 65.535 "
     "Dateien), das travoxa nicht liest. Bitte die GPX-Datei entpacken und sie wählen.",
     "The ZIP file {1} is in the ZIP64 format (for archives over 4 GB or with more than 65,535 "
     "files), which travoxa does not read. Unpack the GPX file and choose it."},
    {Text::kReasonZipMethod,
     "Die Datei {2} in der ZIP-Datei {1} ist mit einem Verfahren gepackt, das travoxa nicht "
     "liest; travoxa liest ungepackte und mit Deflate gepackte Dateien. Bitte die GPX-Datei "
     "entpacken und sie wählen.",
     "The file {2} in the ZIP file {1} is packed by a method travoxa does not read; travoxa "
     "reads files stored or packed with Deflate. Unpack the GPX file and choose it."},
    {Text::kReasonNoGpxMember, "Die ZIP-Datei {1} enthält keine GPX-Datei.",
     "The ZIP file {1} holds no GPX file."},
    {Text::kReasonNoCacheMember,
     "Die ZIP-Datei {1} enthält keine GPX-Datei mit Caches, nur Zusatzwegpunkte. Bitte die "
     "Zusatzwegpunkte aufnehmen (ohne --caches-only).",
     "The ZIP file {1} holds no GPX file with caches, only additional waypoints. Take the "
     "additional waypoints in (without --caches-only)."},
    {Text::kReasonForeignJournal,
     "Das Journal {1} neben der Datenbank ist ein Verweis oder keine gewöhnliche Datei. travoxa "
     "folgt ihm nicht und ersetzt es nicht; die Datenbank bleibt unverändert. Wenn kein Programm "
     "die Datenbank geöffnet hat, bitte das Journal löschen und noch einmal versuchen.",
     "The journal {1} beside the database is a link or not a plain file. travoxa neither follows "
     "nor replaces it; the database is left as it is. When no program has the database open, "
     "delete the journal and try again."},
    {Text::kReasonForeignJournalOwner,
     "Das Journal {1} neben der Datenbank gehört einem anderen Benutzer als dem Besitzer der "
     "Datenbank. travoxa spielt es nicht ein und ersetzt es nicht; die Datenbank bleibt "
     "unverändert. Wenn kein Programm die Datenbank geöffnet hat, bitte das Journal vom Besitzer "
     "der Datenbank löschen lassen und noch einmal versuchen.",
     "The journal {1} beside the database belongs to another user than the database's owner. "
     "travoxa neither plays it back nor replaces it; the database is left as it is. When no "
     "program has the database open, have the database's owner delete the journal and try "
     "again."},
    {Text::kReasonUnexpected,
     "Ein unerwarteter Fehler ist aufgetreten; der letzte Schritt wurde nicht zu Ende geführt. "
     "Bitte den Schritt wiederholen.",
     "An unexpected error occurred; the last step was not completed. Repeat the step."},
    {Text::kBookKept, "Das bisherige Adressbuch bleibt unverändert.",
     "The existing address book is unchanged."},
    {Text::kBookNoneMade, "Es wurde kein Adressbuch angelegt.", "No address book was made."},
}};

// Runs at compile time over every row, returning false at the first row whose text is not its own
// index. A swapped or missing row, or a row left value-initialised because the list is shorter
// than kCount, therefore stops the build.
constexpr bool InOrder() {
  for (std::size_t i = 0; i < kCatalog.size(); ++i)
    if (static_cast<std::size_t>(kCatalog[i].text) != i) return false;
  // Reached only when every row sits at the index of its own text.
  return true;
}
// Turns a misordered catalogue into a compile error instead of the wrong text shown at run time.
static_assert(InOrder(), "the catalog's entries follow the order of Text");

}  // namespace

// The first variable that is set and non-empty decides, in the order LC_ALL, LC_MESSAGES, LANG;
// later ones are not consulted. For example, with LC_ALL unset, LC_MESSAGES empty and LANG
// "de_AT.UTF-8", the result is German. With LC_ALL "C" and LANG "de_DE", it is English.
Language LanguageOf(const char* lc_all, const char* lc_messages, const char* lang) {
  for (const char* value : {lc_all, lc_messages, lang}) {
    // A null pointer means the variable is unset; an empty value is treated the same way and
    // passed over.
    if (value == nullptr || *value == '\0') continue;
    // The prefix test is case-sensitive and takes any value beginning with "de", so "de", "de_CH"
    // and "de_DE.UTF-8" give German, while "DE" or "en_US" give English.
    return std::string_view(value).starts_with("de") ? Language::kGerman : Language::kEnglish;
  }
  // With none of the three variables set, the texts are English.
  return Language::kEnglish;
}

// Reads the process environment at each call, so a change to the variables affects the next call.
Language LanguageFromEnvironment() {
  return LanguageOf(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

// Returns the raw wording with its placeholders still in it, as a view into the constant catalogue
// that stays valid for the whole program.
std::string_view CatalogText(Language language, Text text) {
  // at() throws std::out_of_range for a value at or beyond kCount, instead of reading past the
  // array.
  const Entry& entry = kCatalog.at(static_cast<std::size_t>(text));
  // Only kGerman selects the German wording; every other language gets English.
  return language == Language::kGerman ? entry.german : entry.english;
}

// Copies the pattern, replacing each {n} (n from 1 to 9) with the n-th argument. For example,
// kNeedsValue in English with {"--kind"} gives "--kind needs a value". A placeholder may appear
// more than once, as {1} does in kUsageError.
std::string Message(Language language, Text text, std::initializer_list<std::string_view> args) {
  const std::string_view pattern = CatalogText(language, text);
  std::string out;
  // The placeholders make the result differ in length from the pattern, so this is only a first
  // guess to save reallocations.
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A placeholder is exactly a brace, one digit from 1 to 9 and a closing brace. "{0}", "{10}"
    // or a brace near the end of the pattern are copied as they stand, and the bounds test keeps
    // pattern[i + 2] inside the view.
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 1] >= '1' &&
        pattern[i + 1] <= '9' && pattern[i + 2] == '}') {
      // Placeholders are numbered from 1, so {1} selects the first argument, at index 0.
      const std::size_t n = static_cast<std::size_t>(pattern[i + 1] - '1');
      // A placeholder with no matching argument is dropped without trace, and extra arguments are
      // ignored. This is why callers can pass the same three arguments to a text that uses only
      // two.
      if (n < args.size()) out += *(args.begin() + n);
      // Together with the loop's increment this skips all three characters of the placeholder.
      i += 2;
      continue;
    }
    // Every other byte, including the bytes of UTF-8 sequences, is copied unchanged.
    out += pattern[i];
  }
  return out;
}

// Picks the singular text only for exactly 1, so 0, 2 and negative counts take the plural. For
// example, (kEnglish, 2, kCacheOne, kCacheMany) gives "2 caches", and (kGerman, 1, kCacheOne,
// kCacheMany) gives "1 Cache".
std::string CountText(Language language, std::int64_t n, Text one, Text many) {
  // The count is formatted with the language's digit grouping before it is put into the text.
  return Message(language, n == 1 ? one : many, {NumberText(language, n)});
}

// Writes the integer in decimal with a group separator every three digits from the right. For
// example, 1234567 gives "1.234.567" in German and "1,234,567" in English, -1000 gives "-1,000" in
// English, and 999 gives "999".
std::string NumberText(Language language, std::int64_t n) {
  // Negates in unsigned arithmetic, which is defined modulo 2^64, so the most negative int64 value
  // yields its true magnitude, which the signed negation could not represent.
  const unsigned long long magnitude =
      n < 0 ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  // The digits without sign; the sign is added separately so that it never gets a separator after
  // it.
  const std::string digits = std::to_string(magnitude);
  // Zero gives just "0", since only values below zero get the minus sign.
  std::string out = n < 0 ? "-" : "";
  // German groups thousands with a dot and English with a comma, the reverse of their
  // kDecimalSeparator entries.
  const char separator = language == Language::kGerman ? '.' : ',';
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before digit i when the digits still to come, counting digit i, are a
    // multiple of three. With "1234567" (7 digits) that is at i = 1 (6 left) and i = 4 (3 left);
    // the first digit never gets one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

// Wraps a name in the language's quotation marks: German gets a low opening and a high closing
// double quote, English gets plain double quotes on both sides. So "a.gpx" becomes „a.gpx“ in
// German and "a.gpx" in English.
std::string QuotedText(Language language, std::string_view name) {
  // The German marks are multi-byte UTF-8 sequences, so open and close are views of several bytes,
  // not single chars.
  const std::string_view open = language == Language::kGerman ? "„" : "\"";
  const std::string_view close = language == Language::kGerman ? "“" : "\"";
  std::string out;
  // The exact byte length of the result, so the appends below need no reallocation.
  out.reserve(open.size() + name.size() + close.size());
  out.append(open).append(name).append(close);
  return out;
}

namespace {

// The catalogue's text for an outcome's reason, with its data.
std::string ReasonSentence(Language language, const Outcome& outcome, Front front) {
  // An empty subject stays empty rather than becoming a pair of bare quotes. Every reason sentence
  // that names a file or folder therefore gets it already quoted in the message's language.
  const std::string subject =
      outcome.subject.empty() ? std::string() : QuotedText(language, outcome.subject);
  // Binds the language so that each case names only the text and its arguments.
  const auto say = [&](Text text, std::initializer_list<std::string_view> args) {
    return Message(language, text, args);
  };
  // Each reason maps to one text, or to a choice between texts based on first_error, letter,
  // member or front. Reasons that name nothing pass no arguments.
  switch (outcome.reason) {
    case Reason::kNone:
      // kNone is success; OutcomeMessage still builds this sentence unless the outcome's box is
      // kNone.
      return say(Text::kReasonSuccess, {});
    case Reason::kRowsRefused: {
      // Always passes refused count, total and first error. The variant without a first error
      // leaves the third argument unused, because Message drops unused arguments. For example, 2
      // refused out of 1500 in English gives "Conversion finished, but 2 of 1,500 rows were not
      // written."
      std::string sentence = say(
          outcome.first_error.empty() ? Text::kReasonRowsRefused : Text::kReasonRowsRefusedFirst,
          {NumberText(language, outcome.count), NumberText(language, outcome.total),
           outcome.first_error});
      // Waypoints of another site in a file whose kind the user chose.
      if (outcome.not_of_dialect > 0) {
        // The sentence may end with the first error's own text, which need not end with a period,
        // so one is added before a second sentence follows.
        if (sentence.back() != '.') sentence += '.';
        sentence += ' ';
        // letter "o" selects the Opencaching wording; any other letter, an empty one included,
        // selects the Geocaching wording.
        sentence +=
            say(outcome.letter == "o" ? Text::kSkippedNotOpencaching : Text::kSkippedNotGeocaching,
                {NumberText(language, outcome.not_of_dialect)});
      }
      return sentence;
    }
    case Reason::kNoPlannerFolder:
      return say(Text::kReasonNoPlannerFolder, {});
    case Reason::kPlannerFolderMissing:
      // The folder's name arrives already quoted through subject, so the catalogue texts carry no
      // quotation marks of their own around {1}.
      return say(Text::kReasonPlannerFolderMissing, {subject});
    case Reason::kSourceUnreadable:
      return say(Text::kReasonSourceUnreadable, {subject});
    case Reason::kSourceEmpty:
      return say(Text::kReasonSourceEmpty, {subject});
    case Reason::kNoWaypoints:
      return say(Text::kReasonNoWaypoints, {subject});
    case Reason::kDialectUnknown:
      // The command-line front gets the wording that names the --dialect option; every other front
      // gets the wording that asks the user to choose the kind in the window.
      return say(front == Front::kCommandLine ? Text::kReasonDialectUnknownOption
                                              : Text::kReasonDialectUnknown,
                 {subject});
    case Reason::kDialectMixed:
      return say(front == Front::kCommandLine ? Text::kReasonDialectMixedOption
                                              : Text::kReasonDialectMixed,
                 {subject});
    case Reason::kNoLineInFormat:
      // The format description is passed converted from Windows-1252 to UTF-8, because every
      // catalogue text and every returned message is UTF-8.
      return say(Text::kReasonNoLineInFormat,
                 {subject, text::Windows1252ToUtf8(travoxa::kCacheListFormat)});
    case Reason::kNoWaypointBehindHeader:
      // Only letter "o" selects the wording that explains where the header ends; every other
      // letter gets the plain wording.
      return say(outcome.letter == "o" ? Text::kReasonNoWaypointBehindHeaderO
                                       : Text::kReasonNoWaypointBehindHeader,
                 {subject});
    case Reason::kForeignLockFile:
      return say(Text::kReasonForeignLockFile, {subject});
    case Reason::kForeignLockOwner:
      return say(Text::kReasonForeignLockOwner, {subject});
    case Reason::kForeignEntry:
      return say(Text::kReasonForeignEntry, {subject});
    case Reason::kStagingReplaced:
      return say(Text::kReasonStagingReplaced, {subject});
    case Reason::kNoLineConverted:
      // Passes the skipped count as {2} and the first error as {3}; the texts without a first
      // error leave {3} unused.
      return say(outcome.first_error.empty() ? Text::kReasonNoLineConverted
                                             : Text::kReasonNoLineConvertedFirst,
                 {subject, NumberText(language, outcome.count), outcome.first_error});
    case Reason::kNothingConverted:
      // The same choice as for kNoLineConverted, made on first_error, for waypoints instead of
      // lines.
      return say(outcome.first_error.empty() ? Text::kReasonNothingConverted
                                             : Text::kReasonNothingConvertedFirst,
                 {subject, NumberText(language, outcome.count), outcome.first_error});
    case Reason::kNotOfChosenDialect: {
      // Two independent choices, site letter and front, give four texts. For example, letter "o"
      // on the command line gives kReasonNotOpencachingOption.
      const bool cli = front == Front::kCommandLine;
      // As elsewhere, only "o" means Opencaching, and every other letter is taken as Geocaching.
      const Text text =
          outcome.letter == "o"
              ? (cli ? Text::kReasonNotOpencachingOption : Text::kReasonNotOpencaching)
              : (cli ? Text::kReasonNotGeocachingOption : Text::kReasonNotGeocaching);
      return say(text, {subject, NumberText(language, outcome.count)});
    }
    case Reason::kBadBookName:
      return say(Text::kReasonBadBookName, {subject});
    case Reason::kSourceInsideBook:
      return say(Text::kReasonSourceInsideBook, {subject});
    case Reason::kTemplateMissing:
      return say(Text::kReasonTemplateMissing, {subject});
    case Reason::kDiskFull:
      // A full disk is reported without naming the folder, so the subject is not passed.
      return say(Text::kReasonDiskFull, {});
    case Reason::kNoPermission:
      return say(Text::kReasonNoPermission, {subject});
    case Reason::kBookInUse:
      return say(Text::kReasonBookInUse, {subject});
    case Reason::kBookHeldOpen:
      return say(Text::kReasonBookHeldOpen, {subject});
    case Reason::kCancelled:
      return say(Text::kReasonCancelled, {});
    case Reason::kNotPrepared:
      return say(Text::kReasonNotPrepared, {});
    case Reason::kKindChanged:
      return say(Text::kReasonKindChanged, {});
    case Reason::kOutOfMemory:
      return say(Text::kReasonOutOfMemory, {subject});
    case Reason::kConversionError:
      return say(Text::kReasonConversionError, {subject});
    case Reason::kFileSystem:
      return say(Text::kReasonFileSystem, {subject});
    case Reason::kDatabase:
      return say(Text::kReasonDatabase, {subject});
    case Reason::kNotASource:
      return say(Text::kReasonNotASource, {subject});
    case Reason::kZipDamaged:
      // An empty member means the archive as a whole is damaged; otherwise the sentence also
      // names, quoted, the member that failed its checksum or size.
      if (outcome.member.empty()) return say(Text::kReasonZipDamaged, {subject});
      return say(Text::kReasonZipMemberDamaged, {subject, QuotedText(language, outcome.member)});
    case Reason::kZipEncrypted:
      return say(Text::kReasonZipEncrypted, {subject, QuotedText(language, outcome.member)});
    case Reason::kZipMemberTooLarge:
      // The third argument states the byte limit that every source file is held to, formatted by
      // the conversion library.
      return say(Text::kReasonZipMemberTooLarge,
                 {subject, QuotedText(language, outcome.member),
                  travoxa::ByteLimitText(travoxa::kMaxSourceBytes)});
    case Reason::kZip64:
      return say(Text::kReasonZip64, {subject});
    case Reason::kZipMethod:
      return say(Text::kReasonZipMethod, {subject, QuotedText(language, outcome.member)});
    case Reason::kNoGpxMember:
      return say(Text::kReasonNoGpxMember, {subject});
    case Reason::kNoCacheMember:
      return say(Text::kReasonNoCacheMember, {subject});
    case Reason::kForeignJournal:
      return say(Text::kReasonForeignJournal, {subject});
    case Reason::kForeignJournalOwner:
      return say(Text::kReasonForeignJournalOwner, {subject});
    case Reason::kUnexpected:
      return say(Text::kReasonUnexpected, {});
  }
  // Reached only if outcome.reason holds a value that no case above names; such an outcome is
  // reported as a general file-system failure with its subject.
  return say(Text::kReasonFileSystem, {subject});
}

}  // namespace

// Builds the full message: the reason sentence, then a sentence on the address book when the
// outcome says one, then the detail in parentheses on a new line. For example, kDiskFull with book
// kKept and detail "No space left on device" gives "The disk is full. Make room and try again. The
// existing address book is unchanged." followed by a line "(No space left on device)".
std::string OutcomeMessage(Language language, const Outcome& outcome, Front front) {
  // An outcome that asks for no box gets no text at all, not even the success sentence.
  if (outcome.box == Outcome::Box::kNone) return {};
  // Front only affects which wording of the reason is chosen; the book sentence and the detail are
  // the same for every front.
  std::string message = ReasonSentence(language, outcome, front);
  // kUnsaid adds nothing; the other two add one fixed sentence from the catalogue, separated by a
  // single blank.
  switch (outcome.book) {
    case Outcome::Book::kUnsaid:
      break;
    case Outcome::Book::kKept:
      // CatalogText is used directly because these sentences have no placeholders.
      message.append(" ").append(CatalogText(language, Text::kBookKept));
      break;
    case Outcome::Book::kNoneMade:
      message.append(" ").append(CatalogText(language, Text::kBookNoneMade));
      break;
  }
  // The system's or engine's own words, after the sentence that explains them.
  if (!outcome.detail.empty()) message.append("\n(").append(outcome.detail).append(")");
  // The result is UTF-8 and may span two lines when a detail is present; an outcome with an empty
  // detail yields a single line.
  return message;
}

}  // namespace appcore
