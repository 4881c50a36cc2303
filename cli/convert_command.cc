// travoxa-cli convert: what a click on a source file and "Start umwandeln" do,
// with the statements printed instead of executed.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "appcore/address_book.h"
#include "appcore/converter_core.h"
#include "appcore/file_filter.h"
#include "appcore/folder_ops.h"
#include "commands.h"
#include "convert/driver.h"
#include "convert/number_text.h"
#include "convert/source.h"
#include "platform/system.h"
#include "terminal.h"
#include "text/path.h"

namespace travoxa::cli {

using appcore::Text;

namespace {

// How much the command says: errors only, one summary line per file, or the
// steps too.
enum class Verbosity { kQuiet, kNormal, kVerbose };

struct ConvertOptions {
  Verbosity verbosity = Verbosity::kNormal;
  bool dry_run = false;
  bool print_sql = false;
  bool force_folder = false;
  bool caches_only = false;  // a ZIP file's additional-waypoints files left out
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

int Usage(const std::string& message) { return UsageError("convert", message); }

// The planner folder named on the command line (UTF-8).
std::filesystem::path Planner(const ConvertOptions& o) { return text::PathFromText(o.planner); }

// Says what is wrong with the name of --name, or nothing.
std::optional<std::string> NameProblem(const std::string& name) {
  switch (appcore::BookNameProblemOf(name, true)) {
    case appcore::BookNameProblem::kNone:
      return std::nullopt;
    case appcore::BookNameProblem::kEmpty:
      return Say(Text::kNameEmpty);
    case appcore::BookNameProblem::kDot:
      return Say(Text::kNameDot, {name});
    case appcore::BookNameProblem::kSlash:
      return Say(Text::kNameSlash, {name});
    case appcore::BookNameProblem::kControlCharacter:
      return Say(Text::kNameControlCharacter);
    case appcore::BookNameProblem::kWindowsCharacter:
      return Say(Text::kNameWindowsCharacter, {name});
    case appcore::BookNameProblem::kTrailingBlankOrDot:
      return Say(Text::kNameTrailingBlankOrDot, {name});
    case appcore::BookNameProblem::kDeviceName:
      return Say(Text::kNameDevice, {name});
    case appcore::BookNameProblem::kTooLong:
      break;
  }
  return Say(Text::kNameTooLong,
             {std::to_string(name.size()), std::to_string(appcore::MaxBookNameBytes())});
}

bool IsDate(std::string_view s) {
  if (s.size() != 10 || s[2] != '.' || s[5] != '.') return false;
  for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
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
        return Usage(Say(Text::kQuietOrVerbose));
      o.verbosity = v;
    } else if (a == "--dry-run" && !has_value) {
      o.dry_run = true;
    } else if (a == "--print-sql" && !has_value) {
      o.print_sql = true;
    } else if (a == "--force-folder" && !has_value) {
      o.force_folder = true;
    } else if (a == "--caches-only" && !has_value) {
      o.caches_only = true;
    } else if (a == "--kind" || a == "--dialect" || a == "--today" || a == "--g-host" ||
               a == "--o-host" || a == "--planner" || a == "--templates" || a == "--name") {
      const auto v = take(a);
      if (!v) return Usage(Say(Text::kNeedsValue, {a}));
      if (a == "--name") {
        if (const auto problem = NameProblem(std::string(*v))) return Usage(*problem);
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
          return Usage(Say(Text::kKindValues));
      } else if (a == "--dialect") {
        if (*v != "g" && *v != "o") return Usage(Say(Text::kDialectValues));
        o.dialect = *v;
      } else if (a == "--today") {
        if (!IsDate(*v)) return Usage(Say(Text::kTodayFormat));
        o.today = *v;
      } else if (a == "--g-host") {
        o.hosts.g_host = *v;
      } else {
        o.hosts.o_host = *v;
      }
    } else if (a.starts_with("-") && a != "-") {
      return Usage(Say(Text::kUnknownOption, {args[i]}));
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) return Usage(Say(Text::kNoFile));
  if (o.dry_run == !o.planner.empty()) return Usage(Say(Text::kPlannerOrDryRun));
  if (o.print_sql && !o.dry_run) return Usage(Say(Text::kPrintSqlNeedsDryRun));
  if (!o.name.empty() && files.size() > 1) return Usage(Say(Text::kNameNeedsOneFile));
  for (const std::string_view file : files) {
    if (file == "-") {
      // Standard input has neither a name nor an extension.
      if (o.name.empty() || !o.kind) return Usage(Say(Text::kStdinNeedsNameAndKind));
    }
    const std::optional<SourceType> kind = o.kind ? o.kind : SourceTypeOfFileName(file);
    if (!kind) {
      return Usage(Say(Text::kUnknownKind, {file}));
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
  // A large file's reading by its bytes; the steps after it draw no less.
  void ReadProgress(std::uint64_t done, std::uint64_t total) override {
    if (total == 0) return;
    bar_.SetMaximum(1000);
    bar_.SetPosition(static_cast<std::int32_t>(std::min(done, total) * 999 / total));
  }

 private:
  ProgressBar& bar_;
};

std::filesystem::path ProgramFolder() {
  const std::filesystem::path self = platform::ProgramFile();
  return self.empty() ? std::filesystem::current_path() : self.parent_path();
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

// Seconds with two decimals, with the decimal separator of the language.
std::string SecondsText(std::chrono::steady_clock::duration elapsed) {
  const auto centis = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 10;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld%s%02lld", static_cast<long long>(centis / 100),
                Say(Text::kDecimalSeparator).c_str(), static_cast<long long>(centis % 100));
  return buffer;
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
  core.SetCachesOnly(o.caches_only);
  ProgressBar bar(!quiet);
  BarObserver observer(bar);
  core.SetObserver(&observer);
  appcore::Outcome outcome;
  bool converted = false;  // the conversion ran (the dry run or Start)
  try {
    if (file == "-") {
      // The whole of standard input, read before anything on disk changes,
      // with the limit of every source.
      std::string bytes;
      try {
        bytes = ReadStandardInputBytes(file);
      } catch (const FileTooLargeError& e) {
        PrintUtf8Message(e.what());
        if (!quiet) PrintUtf8Message(Say(Text::kSummaryNotConverted, {file}));
        return kExitFailed;
      } catch (const FileError&) {
        PrintUtf8Message(Say(Text::kStdinUnreadable, {std::strerror(errno)}));
        if (!quiet) PrintUtf8Message(Say(Text::kSummaryNotConverted, {file}));
        return kExitFailed;
      }
      core.SetSourceBytes(std::move(bytes));
    }
    // Two phases, as in the window: the click reads the file (and prepares
    // the book), Start converts it.
    bar.BeginPhase(Say(Text::kPhaseReading));
    const std::filesystem::path source = text::PathFromText(file);
    outcome = o.dry_run ? core.Load(source, kind) : core.Click(source, kind, Planner(o));
    if (outcome.box == appcore::Outcome::Box::kNone) {
      bar.Finish();
      if (verbose) {
        bar.Clear();
        PrintUtf8Message(
            kind == SourceType::kGpx
                ? Say(Text::kStepReadCounted,
                      {SayCount(core.waypoint_count(), Text::kWaypointOne, Text::kWaypointMany)})
                : Say(Text::kStepRead));
        if (const std::vector<std::string> members = core.zip_members(); !members.empty()) {
          std::string list;
          for (const std::string& member : members) list += (list.empty() ? "" : ", ") + member;
          PrintUtf8Message(Say(Text::kStepZipMembers, {list}));
        }
        if (!o.dry_run)
          PrintUtf8Message(Say(Text::kStepPrepared, {appcore::PathText(core.staging_folder())}));
      }
      bar.BeginPhase(Say(Text::kPhaseConverting));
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
    outcome = appcore::Outcome::Error(Say(Text::kOutOfMemory, {file}))
                  .Because(appcore::Reason::kOutOfMemory, file);
  }
  bar.Clear();
  const int code = ExitCodeOf(outcome, core);
  const appcore::ConverterCore::RowsWritten rows = core.rows_written();
  if (verbose && converted) {
    const auto rows_text = [&](std::int64_t n) {
      return o.dry_run ? SayCount(n, Text::kStatementOne, Text::kStatementMany)
                       : SayCount(n, Text::kRowWrittenOne, Text::kRowWrittenMany);
    };
    PrintUtf8Message(
        Say(Text::kStepTable, {"_INDEXDATA", appcore::kGeoDatabase, rows_text(rows.geo)}));
    PrintUtf8Message(
        Say(Text::kStepTable, {"geocaching", appcore::kKeyDatabase, rows_text(rows.key)}));
  }
  // The outcome's message in the run's language: errors and warnings always;
  // the success message only when something was written and the steps are
  // wanted.
  const std::string message =
      appcore::OutcomeMessage(Language(), outcome, appcore::Front::kCommandLine);
  if (code != kExitOk)
    PrintUtf8Message(message);
  else if (verbose && !o.dry_run)
    PrintUtf8Message("  " + message);
  if (verbose)
    PrintUtf8Message(
        Say(Text::kStepTime, {SecondsText(std::chrono::steady_clock::now() - started)}));
  if (quiet) return code;
  if (code == kExitFailed) {
    PrintUtf8Message(Say(Text::kSummaryNotConverted, {file}));
  } else if (o.dry_run) {
    // Nothing was written: the statements are counted, not the caches.
    const std::string statements =
        SayCount(rows.geo + rows.key, Text::kStatementOne, Text::kStatementMany);
    PrintUtf8Message(
        Say(o.print_sql ? Text::kSummaryPrinted : Text::kSummaryChecked, {file, statements}));
  } else {
    const std::int64_t caches = std::min(rows.geo, rows.key);
    const std::filesystem::path book = appcore::AddressBookFolder(Planner(o), core.base_name());
    PrintUtf8Message(
        Say(Text::kSummaryBook,
            {file, SayCount(caches, Text::kCacheOne, Text::kCacheMany), appcore::PathText(book)}));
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
  std::filesystem::path templates = text::PathFromText(o.templates);
  if (templates.empty()) templates = appcore::FindTemplateRoot(ProgramFolder());
  if (!o.force_folder && appcore::FolderExists(Planner(o)) &&
      !appcore::IsProgMovFolder(Planner(o))) {
    PrintUtf8Message(Say(Text::kNotProgMov, {o.planner}));
    if (o.verbosity != Verbosity::kQuiet) {
      for (const auto& [file, kind] : o.files)
        PrintUtf8Message(Say(Text::kSummaryNotConverted, {file}));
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
