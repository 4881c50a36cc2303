// travoxa-cli convert: what a click on a source file and "Start umwandeln" do,
// with the statements printed instead of executed.
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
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
    "Usage: travoxa-cli convert --planner DIR [OPTIONS] FILE\n"
    "       travoxa-cli convert --dry-run [--print-sql] [OPTIONS] FILE\n"
    "\n"
    "Loads FILE as a click on it in the file list does, then converts it as\n"
    "\"Start umwandeln\" does. With --planner the address book \"<name>.adr\"\n"
    "in the route planner's folder DIR (its prog.mov) is built from the template\n"
    "folder beside the old one, filled, and then put in the old one's place in\n"
    "one step; after any error the old address book is as it was. With --dry-run\n"
    "the same conversion touches no file; with --print-sql every statement that\n"
    "would be executed is printed, in order, one per line, as its Windows-1252\n"
    "bytes.\n"
    "\n"
    "Options:\n"
    "  --planner DIR        write the address book into the folder DIR\n"
    "  --force-folder       write into DIR even when it is not named prog.mov\n"
    "                       (the route planner reads address books only there)\n"
    "  --templates DIR      folder holding travoxa.adr and travoxa1.adr (default:\n"
    "                       beside the program, ../share/travoxa, or the build's\n"
    "                       templates folder)\n"
    "  --dry-run            execute nothing\n"
    "  --print-sql          with --dry-run: print the statements on stdout\n"
    "  --kind gpx|db        source kind (default: from FILE's extension)\n"
    "  --dialect g|o        convert a GPX file as this dialect whatever its\n"
    "                       dialect letter says\n"
    "  --today DD.MM.YYYY   today's date (default: the system date)\n"
    "  --g-host HOST        listing host of G-dialect links (default www.geocaching.com)\n"
    "  --o-host HOST        listing host of O-dialect links (default www.opencaching.de)\n"
    "  -h, --help           show this help\n"
    "  --                   end of the options: FILE may begin with \"-\"\n"
    "\n"
    "Exit codes: 0 every statement was (or would be) executed; 1 an error\n"
    "(message on stderr), also an empty file, a GPX file without waypoints or\n"
    "one in which no waypoint could be converted; 2 wrong usage; 3 finished,\n"
    "but some rows were not written: the database refused them, or their\n"
    "waypoints could not be placed (the warning on stderr names how many and\n"
    "the first one).\n";

namespace {

struct ConvertOptions {
  bool dry_run = false;
  bool print_sql = false;
  bool force_folder = false;
  std::optional<SourceType> kind;
  std::string dialect;
  std::string today;
  ListingHosts hosts;
  std::string planner;
  std::string templates;
  std::string file;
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
    if (a == "--dry-run" && !has_value) {
      o.dry_run = true;
    } else if (a == "--print-sql" && !has_value) {
      o.print_sql = true;
    } else if (a == "--force-folder" && !has_value) {
      o.force_folder = true;
    } else if (a == "--kind" || a == "--dialect" || a == "--today" || a == "--g-host" ||
               a == "--o-host" || a == "--planner" || a == "--templates") {
      const auto v = take(a);
      if (!v) return Usage(std::string(a) + " needs a value");
      if (a == "--planner") {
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
  if (files.size() != 1) return Usage(files.empty() ? "no FILE given" : "more than one FILE given");
  if (o.dry_run == !o.planner.empty()) return Usage("give either --planner DIR or --dry-run");
  if (o.print_sql && !o.dry_run) return Usage("--print-sql needs --dry-run");
  o.file = files.front();
  if (!o.kind) o.kind = KindFromExtension(o.file);
  if (!o.kind)
    return Usage("cannot tell the kind of '" + o.file + "' from its extension; use --kind");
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
    if (maximum != maximum_) bar_.SetMaximum(maximum_ = maximum);
    bar_.SetPosition(position);
  }
  void PaneChanged() override {}
  void StartEnabledChanged(bool) override {}

 private:
  ProgressBar& bar_;
  int maximum_ = -1;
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

// A click on FILE and "Start umwandeln" through the window's core: into the
// route planner's folder, or (dry run) into the printing sink.
int Convert(const ConvertOptions& o) {
  std::filesystem::path templates = o.templates;
  if (templates.empty()) templates = appcore::FindTemplateRoot(ProgramFolder());
  if (!o.force_folder && appcore::FolderExists(o.planner) && !appcore::IsProgMovFolder(o.planner)) {
    PrintUtf8Message("Der Ordner \"" + appcore::PathText(o.planner) +
                     "\" heißt nicht prog.mov: der Routenplaner liest Adressbücher nur aus "
                     "seinem Ordner prog.mov. Nichts wurde geschrieben. Bitte den Ordner "
                     "prog.mov angeben, oder --force-folder, um trotzdem dorthin zu schreiben.");
    return kExitFailed;
  }
  appcore::ConverterCore core(templates);
  core.SetListingHosts(o.hosts.g_host, o.hosts.o_host);
  core.SetToday(o.today);
  core.SetDialectOverride(o.dialect);
  ProgressBar bar;
  BarObserver observer(bar);
  core.SetObserver(&observer);
  const SourceType kind = *o.kind;
  appcore::Outcome outcome;
  try {
    if (o.dry_run) {
      outcome = core.Load(o.file, kind);
      if (outcome.box == appcore::Outcome::Box::kNone) {
        static char buffer[1 << 16];
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
        PrintingSink sink(o.print_sql);
        outcome = core.DryRun(sink);
        std::fflush(stdout);
      }
    } else {
      outcome = core.Click(o.file, kind, o.planner);
      if (outcome.box == appcore::Outcome::Box::kNone) outcome = core.Start(kind);
    }
  } catch (const std::bad_alloc&) {
    outcome = appcore::Outcome::Error("Nicht genug Speicher, um \"" + o.file +
                                      "\" zu laden und umzuwandeln.");
  }
  bar.Clear();
  PrintUtf8Message(outcome.text);
  return ExitCodeOf(outcome, core);
}

}  // namespace

int RunConvert(std::span<const std::string_view> args) {
  ConvertOptions options;
  if (const auto code = Parse(args, options)) return *code;
  return Convert(options);
}

}  // namespace travoxa::cli
