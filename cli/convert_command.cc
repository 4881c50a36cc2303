// travoxa-cli convert: what a click on a source file and "Start umwandeln" do,
// with the statements printed instead of executed.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "appcore/converter_core.h"
#include "appcore/file_filter.h"
#include "appcore/folder_ops.h"
#include "commands.h"
#include "convert/driver.h"
#include "convert/number_text.h"
#include "convert/source.h"
#include "terminal.h"
#include "text/case.h"

namespace travoxa::cli {

const std::string_view kConvertUsage =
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
    "Without -q or -v one line per FILE on stderr tells what became of it:\n"
    "\"FILE: 2 Caches -> prog.mov/NAME.adr\", in a dry run how many statements\n"
    "were printed or checked (nothing is written), or that FILE was not\n"
    "converted (after the message saying why).\n"
    "\n"
    "Options:\n"
    "  --planner DIR        write the address books into the folder DIR\n"
    "  --force-folder       write into DIR even when it is not named prog.mov\n"
    "                       (the route planner reads address books only there)\n"
    "  --name NAME          name the book NAME.adr (one FILE only; no dot)\n"
    "  --templates DIR      folder holding travoxa.adr and travoxa1.adr (default:\n"
    "                       beside the program, ../share/travoxa, or the build's\n"
    "                       templates folder)\n"
    "  --dry-run            execute nothing\n"
    "  --print-sql          with --dry-run: print the statements on stdout\n"
    "  -q, --quiet          print errors and warnings only\n"
    "  -v, --verbose        print the steps too: file read, book prepared, rows\n"
    "                       written per table, time taken\n"
    "  --kind gpx|db        source kind (default: from FILE's extension)\n"
    "  --dialect g|o        convert a GPX file as this dialect whatever its\n"
    "                       dialect letter says\n"
    "  --today DD.MM.YYYY   today's date (default: the system date)\n"
    "  --g-host HOST        listing host of G-dialect links (default www.geocaching.com)\n"
    "  --o-host HOST        listing host of O-dialect links (default www.opencaching.de)\n"
    "  -h, --help           show this help\n"
    "  --                   end of the options: FILE may begin with \"-\"\n"
    "\n"
    "Exit codes (the worst of all FILEs: 1 over 3 over 0): 0 every statement was\n"
    "(or would be) executed; 1 an error (message on stderr), also an empty file,\n"
    "a GPX file without waypoints or one in which no waypoint could be converted;\n"
    "2 wrong usage (nothing is converted); 3 finished, but some rows were not\n"
    "written: the database refused them, or their waypoints could not be placed\n"
    "(the warning on stderr names how many and the first one).\n";

namespace {

// How much the command says: errors only, one summary line per file, or the
// steps too.
enum class Verbosity { kQuiet, kNormal, kVerbose };

struct ConvertOptions {
  Verbosity verbosity = Verbosity::kNormal;
  bool dry_run = false;
  bool print_sql = false;
  bool force_folder = false;
  std::optional<SourceType> kind;
  std::string dialect;
  std::string today;
  ListingHosts hosts;
  std::string planner;
  std::string templates;
  std::string name;  // --name: the book's name instead of the file's base name
  // The sources in order, each with its kind ("-": standard input).
  std::vector<std::pair<std::string, SourceType>> files;
};

int Usage(const std::string& message) {
  std::fprintf(stderr, "travoxa-cli convert: %s\nRun 'travoxa-cli convert --help' for usage.\n",
               message.c_str());
  return kExitUsage;
}

bool IsDate(std::string_view s) {
  if (s.size() != 10 || s[2] != '.' || s[5] != '.') return false;
  for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

std::optional<SourceType> KindFromExtension(std::string_view file) {
  const auto slash = file.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view ext = name.substr(dot);
  if (text::EqualIgnoringAsciiCase(ext, ".gpx")) return SourceType::kGpx;
  if (text::EqualIgnoringAsciiCase(ext, ".db")) return SourceType::kTextDatabase;
  return std::nullopt;
}

// Parses the options; returns an exit code when the usage is wrong.
std::optional<int> Parse(std::span<const std::string_view> args, ConvertOptions& o) {
  std::vector<std::string_view> files;
  bool operands_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (operands_only) {
      files.push_back(a);
      continue;
    }
    if (a == "--") {
      operands_only = true;
      continue;
    }
    std::string_view value;
    bool has_value = false;
    if (const auto eq = a.find('='); a.starts_with("--") && eq != std::string_view::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      has_value = true;
    }
    const auto take = [&](std::string_view name) -> std::optional<std::string_view> {
      if (has_value) return value;
      if (i + 1 >= args.size()) return std::nullopt;
      (void)name;
      return args[++i];
    };
    if ((a == "-q" || a == "--quiet" || a == "-v" || a == "--verbose") && !has_value) {
      const Verbosity v = a == "-q" || a == "--quiet" ? Verbosity::kQuiet : Verbosity::kVerbose;
      if (o.verbosity != Verbosity::kNormal && o.verbosity != v)
        return Usage("give either -q or -v");
      o.verbosity = v;
    } else if (a == "--dry-run" && !has_value) {
      o.dry_run = true;
    } else if (a == "--print-sql" && !has_value) {
      o.print_sql = true;
    } else if (a == "--force-folder" && !has_value) {
      o.force_folder = true;
    } else if (a == "--kind" || a == "--dialect" || a == "--today" || a == "--g-host" ||
               a == "--o-host" || a == "--planner" || a == "--templates" || a == "--name") {
      const auto v = take(a);
      if (!v) return Usage(std::string(a) + " needs a value");
      if (a == "--name") {
        if (const appcore::Status s = appcore::CheckChosenBookName(std::string(*v)); !s.ok())
          return Usage(s.message());
        o.name = *v;
      } else if (a == "--planner") {
        o.planner = *v;
      } else if (a == "--templates") {
        o.templates = *v;
      } else if (a == "--kind") {
        if (*v == "gpx")
          o.kind = SourceType::kGpx;
        else if (*v == "db")
          o.kind = SourceType::kTextDatabase;
        else
          return Usage("--kind must be gpx or db");
      } else if (a == "--dialect") {
        if (*v != "g" && *v != "o") return Usage("--dialect must be g or o");
        o.dialect = *v;
      } else if (a == "--today") {
        if (!IsDate(*v)) return Usage("--today must be a date DD.MM.YYYY");
        o.today = *v;
      } else if (a == "--g-host") {
        o.hosts.g_host = *v;
      } else {
        o.hosts.o_host = *v;
      }
    } else if (a.starts_with("-") && a != "-") {
      return Usage("unknown option '" + std::string(args[i]) + "'");
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) return Usage("no FILE given");
  if (o.dry_run == !o.planner.empty()) return Usage("give either --planner DIR or --dry-run");
  if (o.print_sql && !o.dry_run) return Usage("--print-sql needs --dry-run");
  if (!o.name.empty() && files.size() > 1) return Usage("--name needs exactly one FILE");
  for (const std::string_view file : files) {
    if (file == "-") {
      // Standard input has neither a name nor an extension.
      if (o.name.empty() || !o.kind) return Usage("'-' (standard input) needs --name and --kind");
    }
    const std::optional<SourceType> kind = o.kind ? o.kind : KindFromExtension(file);
    if (!kind) {
      return Usage("cannot tell the kind of '" + std::string(file) +
                   "' from its extension; use --kind");
    }
    o.files.emplace_back(file, *kind);
  }
  if (o.today.empty()) o.today = appcore::SystemDateText();
  return std::nullopt;
}

// Prints each statement instead of executing it; every one counts as executed.
class PrintingSink : public StatementSink {
 public:
  explicit PrintingSink(bool print) : print_(print) {}
  ExecOutcome ExecuteGeo(const std::string& sql) override { return Print(sql); }
  ExecOutcome ExecuteKey(const std::string& sql) override { return Print(sql); }

 private:
  ExecOutcome Print(const std::string& sql) {
    if (print_) {
      std::fwrite(sql.data(), 1, sql.size(), stdout);
      std::fputc('\n', stdout);
    }
    return {};
  }
  bool print_;
};

// Draws the core's progress on the terminal.
class BarObserver : public appcore::CoreObserver {
 public:
  explicit BarObserver(ProgressBar& bar) : bar_(bar) {}
  void ProgressChanged(int, int maximum, int position) override {
    bar_.SetMaximum(maximum);
    bar_.SetPosition(position);
  }
  void PaneChanged() override {}
  void StartEnabledChanged(bool) override {}

 private:
  ProgressBar& bar_;
};

std::filesystem::path ProgramFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : self.parent_path();
}

// The exit code for what the core's last conversion left: 0 when every
// statement was executed, 3 when it finished but rows were refused, 1 else.
int ExitCodeOf(const appcore::Outcome& outcome, const appcore::ConverterCore& core) {
  if (outcome.box == appcore::Outcome::Box::kInformation) return kExitOk;
  if (outcome.box == appcore::Outcome::Box::kWarning &&
      core.last_result().status == ConversionResult::Status::kFinished &&
      core.last_result().not_executed > 0) {
    return kExitRowsRefused;
  }
  return kExitFailed;
}

// "1 Cache", "2 Caches".
std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Seconds with two decimals, as a German or English reader writes them.
std::string SecondsText(std::chrono::steady_clock::duration elapsed) {
  const auto centis = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 10;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld,%02lld s", static_cast<long long>(centis / 100),
                static_cast<long long>(centis % 100));
  return buffer;
}

// The whole of standard input, read before anything on disk changes.
std::optional<std::string> ReadStandardInput() {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
    bytes.append(buffer, n);
    if (n < sizeof buffer) break;
  }
  if (std::ferror(stdin)) return std::nullopt;
  return bytes;
}

// A click on FILE and "Start umwandeln" through the window's core: into the
// route planner's folder, or (dry run) into the printing sink. Returns the
// file's exit code.
int ConvertFile(const ConvertOptions& o, const std::filesystem::path& templates,
                const std::string& file, SourceType kind) {
  const auto started = std::chrono::steady_clock::now();
  const bool quiet = o.verbosity == Verbosity::kQuiet;
  const bool verbose = o.verbosity == Verbosity::kVerbose;
  appcore::ConverterCore core(templates);
  core.SetListingHosts(o.hosts.g_host, o.hosts.o_host);
  core.SetToday(o.today);
  core.SetDialectOverride(o.dialect);
  core.SetBookName(o.name);
  ProgressBar bar(!quiet);
  BarObserver observer(bar);
  core.SetObserver(&observer);
  appcore::Outcome outcome;
  bool converted = false;  // the conversion ran (the dry run or Start)
  try {
    if (file == "-") {
      std::optional<std::string> bytes = ReadStandardInput();
      if (!bytes) {
        PrintUtf8Message("Die Standardeingabe kann nicht gelesen werden: " +
                         std::string(std::strerror(errno)));
        if (!quiet) PrintUtf8Message(file + ": nicht umgewandelt");
        return kExitFailed;
      }
      core.SetSourceBytes(std::move(*bytes));
    }
    // Two phases, as in the window: the click reads the file (and prepares
    // the book), Start converts it.
    bar.BeginPhase("reading");
    outcome = o.dry_run ? core.Load(file, kind) : core.Click(file, kind, o.planner);
    if (outcome.box == appcore::Outcome::Box::kNone) {
      bar.Finish();
      if (verbose) {
        bar.Clear();
        PrintUtf8Message(kind == SourceType::kGpx
                             ? "  gelesen: " + Count(core.waypoint_count(), "Wegpunkt", "Wegpunkte")
                             : std::string("  gelesen"));
        if (!o.dry_run)
          PrintUtf8Message("  Adressbuch vorbereitet: " + appcore::PathText(core.staging_folder()));
      }
      bar.BeginPhase("converting");
      converted = true;
      if (o.dry_run) {
        PrintingSink sink(o.print_sql);
        outcome = core.DryRun(sink);
        std::fflush(stdout);
      } else {
        outcome = core.Start(kind);
      }
      // The conversion ran to its end, also when rows were refused.
      if (core.last_result().status == ConversionResult::Status::kFinished &&
          outcome.box != appcore::Outcome::Box::kError)
        bar.Finish();
    }
  } catch (const std::bad_alloc&) {
    outcome = appcore::Outcome::Error("Nicht genug Speicher, um \"" + file +
                                      "\" zu laden und umzuwandeln.");
  }
  bar.Clear();
  const int code = ExitCodeOf(outcome, core);
  const appcore::ConverterCore::RowsWritten rows = core.rows_written();
  if (verbose && converted) {
    const auto rows_text = [&](std::int64_t n) {
      return o.dry_run ? Count(n, "Anweisung", "Anweisungen")
                       : Count(n, "Zeile", "Zeilen") + " geschrieben";
    };
    PrintUtf8Message("  _INDEXDATA (GEO00001.mdb): " + rows_text(rows.geo));
    PrintUtf8Message("  geocaching (KEY00001.mdb): " + rows_text(rows.key));
  }
  // The core's own message: errors and warnings always; the success message
  // only when something was written and the steps are wanted.
  if (code != kExitOk)
    PrintUtf8Message(outcome.text);
  else if (verbose && !o.dry_run)
    PrintUtf8Message("  " + outcome.text);
  if (verbose)
    PrintUtf8Message("  Dauer: " + SecondsText(std::chrono::steady_clock::now() - started));
  if (quiet) return code;
  if (code == kExitFailed) {
    PrintUtf8Message(file + ": nicht umgewandelt");
  } else if (o.dry_run) {
    // Nothing was written: the statements are counted, not the caches.
    PrintUtf8Message(
        file + ": " + Count(rows.geo + rows.key, "Anweisung", "Anweisungen") +
        (o.print_sql ? " ausgegeben, nichts geschrieben" : " geprüft, nichts geschrieben"));
  } else {
    const std::int64_t caches = std::min(rows.geo, rows.key);
    const std::filesystem::path book =
        std::filesystem::path(o.planner) / (core.base_name() + ".adr");
    PrintUtf8Message(file + ": " + Count(caches, "Cache", "Caches") + " → " +
                     appcore::PathText(book));
  }
  return code;
}

// How bad an exit code is: an error (1) is worse than rows not written (3),
// which is worse than success (0).
int Worse(int a, int b) {
  const auto rank = [](int code) { return code == kExitFailed ? 2 : code == kExitRowsRefused; };
  return rank(b) > rank(a) ? b : a;
}

// Converts each file in order, each into its own book; the exit code is the
// worst of all.
int Convert(const ConvertOptions& o) {
  std::filesystem::path templates = o.templates;
  if (templates.empty()) templates = appcore::FindTemplateRoot(ProgramFolder());
  if (!o.force_folder && appcore::FolderExists(o.planner) && !appcore::IsProgMovFolder(o.planner)) {
    PrintUtf8Message("Der Ordner \"" + appcore::PathText(o.planner) +
                     "\" heißt nicht prog.mov: der Routenplaner liest Adressbücher nur aus "
                     "seinem Ordner prog.mov. Nichts wurde geschrieben. Bitte den Ordner "
                     "prog.mov angeben, oder --force-folder, um trotzdem dorthin zu schreiben.");
    if (o.verbosity != Verbosity::kQuiet) {
      for (const auto& [file, kind] : o.files) PrintUtf8Message(file + ": nicht umgewandelt");
    }
    return kExitFailed;
  }
  if (o.print_sql) {
    // Before the first output: the statements go out in large writes.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  }
  int code = kExitOk;
  for (const auto& [file, kind] : o.files)
    code = Worse(code, ConvertFile(o, templates, file, kind));
  return code;
}

}  // namespace

int RunConvert(std::span<const std::string_view> args) {
  ConvertOptions options;
  if (const auto code = Parse(args, options)) return *code;
  return Convert(options);
}

}  // namespace travoxa::cli
