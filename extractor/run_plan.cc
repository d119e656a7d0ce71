#include "run_plan.h"

#include <algorithm>

#include "ascii_text.h"
#include "background_encoder.h"
#include "command_options.h"
#include "dependency_file.h"
#include "dos_names.h"
#include "drawing_export.h"
#include "export_regeneration.h"
#include "failure.h"
#include "level_arguments.h"
#include "level_file.h"
#include "platform/platform.h"
#include "prando_status.h"

namespace {

const char kUsage[] =
    "     This program is designed to read .TXT files output from the FENTALOR\n"
    "program.  It will parse the file(s) specified and convert any requested\n"
    "backgrounds in the file into the correct data format, then it will insert\n"
    "this data into the appropriate .LEV files (leaving the non-background\n"
    "portions of the .LEV files intact).  The TOSKAREN program may then be\n"
    "used to concatenate the .LEV files into the LEVELS.INC file that is read\n"
    "by the VURKAS.ASM file at assembly time.\n"
    "     Optionally, the names of desired backgrounds may be specified, and\n"
    "only they will be extracted from the .TXT file (otherwise, all backgrounds\n"
    "in the file will be extracted).  Also, numbers may be specified and the\n"
    "program will assume background names of LEVELnn, and will automatically\n"
    "look for any LEVnn-nn.TXT files needed.\n\n"
    "Usage:\n"
    "     prando [<filespec>[.TXT]] [[n|n-n|name] ...]\n\n"
    "Examples:\n"
    "     prando 5 13 21-35\n"
    "     prando vurkas back1 back2\n";

// The options, printed after the usage text by -h, --help and /?.
const char kOptions[] =
    "\nOptions:\n"
    "     -n, --dry-run   Write nothing and run nothing: tell for each .LEV file\n"
    "                     whether it would be created, would change or is up\n"
    "                     to date.\n"
    "     --check         The same, printing only what is out of date; exit\n"
    "                     status 1 when anything is, 0 when all is up to date.\n"
    "     -q, --quiet     Print nothing but failures.\n"
    "     --unmatched     Warn, for each background, of the blocks that match\n"
    "                     no object and become EMPTY.\n"
    "     --list          List each background taken as NAME, LEVEL FILE, EXPORT.\n"
    "     -e, --export F  Name the export F by any path; numbers then select.\n"
    "     -M FILE         Write a dependency file; -MT, -MQ, -MP as with gcc.\n"
    "     -V, --version   Print the version.\n"
    "     -h, --help, /?  Print this text.\n"
    "     --              End the options: what follows is an export, a level\n"
    "                     or a name, even when it begins with '-'.\n"
    "Short options combine: -nq.  Failures and warnings are also told on\n"
    "standard error, as FILE:LINE: error: TEXT.\n";

const ToolTexts kPrandoTexts = {"prando", "PRANDO 1.30", kUsage, kOptions, true};

const LevelListRules kPrandoRules = {"level%02d", false, ".TXT"};

// Ends the run with the usage text, exit status 1, saying why on standard
// error.
[[noreturn]] void print_usage(const char* why) {
  fatal(exit_status::kUsage, kUsage, {"", 0, formatted("%s (see prando --help)", why)});
}

// Warns of the level arguments that ask for nothing, which the run drops,
// and of those read otherwise than typed.
void warn_of_rejected(const CommandLine& line, const RunOutput& output) {
  for (const std::string& warning : line.warnings) output.warning({"", 0, warning});
}

// A first argument that looks like an export but does not begin with a
// letter is a background name; the user most likely meant an export.
void warn_of_export_taken_as_name(const std::vector<std::string>& arguments, const RunOutput& output) {
  const std::string& first = arguments.front();
  bool looks_like_export = first.find('/') != std::string::npos || first.find('\\') != std::string::npos ||
                           (first.size() >= 4 && equal_ignoring_case(first.substr(first.size() - 4), ".TXT"));
  if (first.empty() || is_ascii_letter(first[0]) || !looks_like_export) return;
  output.warning({"", 0,
                  formatted("%s is taken as a background name, not an export: name an export by its path with "
                            "--export %s",
                            first.c_str(), first.c_str())});
}

// The export that --export names: the path as typed, with ".TXT" when its
// file name has no extension.
std::string named_export_path(const std::string& typed) {
  std::string path = typed;
  if (path.find('.', platform::name_start(path)) == std::string::npos) path += ".TXT";
  return path;
}

// --list: one line a background a run would take, "name<TAB>LEVEL
// FILE<TAB>export", and nothing else; the export is read as it stands.
void list_export(const RunPlan& plan, RunState& run, const std::string& export_path) {
  if (export_is_stale(export_path)) {
    std::string drawing_path = drawing_of(export_path);
    run.output.warning(
        {export_path, 0, formatted("older than %s; listed as it stands, not regenerated", drawing_path.c_str())});
  }
  ExportState export_state;
  export_state.export_path = export_path;
  if (read_drawing_export(plan, run, export_state) == ExportOutcome::nothing_requested) return;
  for (const BackgroundRecord& background : export_state.tables.background_table) {
    print_output(formatted("%s\t%s\t%s\n", lower_case(background.name).c_str(),
                           level_file_of(background.name).c_str(), export_path.c_str()));
  }
}

// Warns, at the end of a run, of the backgrounds asked for by name or number
// that no export read holds, once each.
void warn_of_backgrounds_not_found(const RunPlan& plan, const RunState& run) {
  std::vector<std::string> missing;
  for (size_t k = 0; k < plan.level_list.size(); ++k) {
    if (run.entry_found[k]) continue;
    if (std::find(missing.begin(), missing.end(), plan.level_list[k]) == missing.end()) {
      missing.push_back(plan.level_list[k]);
    }
  }
  if (missing.empty()) return;
  std::string names;
  for (const std::string& name : missing) names += (names.empty() ? "\"" : ", \"") + name + "\"";
  run.output.warning({"", 0, formatted("no export read holds %s", names.c_str())});
}

std::string decade_export_name(int decade) {
  int first = 10 * decade + 1;
  int last = decade == 9 ? 99 : 10 * decade + 10;
  return formatted("LEV%02d-%02d.TXT", first, last);
}

// The plan of the command line: what to read and what to ask for.
RunPlan plan_of(const CommandLine& line, const ToolArguments& command) {
  RunPlan plan;
  plan.export_named = line.file_named;
  plan.export_path = line.file_path;
  plan.selection_given = line.level_arguments_given;
  plan.level_list = line.level_list;
  plan.decade_flags = line.decade_flags;
  plan.report_unmatched = command.unmatched;
  plan.list_only = command.list;
  return plan;
}

}  // namespace

void process_export(const RunPlan& plan, RunState& run, const std::string& export_path) {
  ExportState export_state;
  export_state.export_path = export_path;
  run.export_processed = true;
  if (plan.list_only) {
    list_export(plan, run, export_path);
    return;
  }
  update_export(export_path, run.output);
  std::string drawing_path = drawing_of(export_path);
  if (!drawing_path.empty() && platform::entry_exists(drawing_path)) run.files_read.push_back(drawing_path);
  ExportOutcome outcome = read_drawing_export(plan, run, export_state);
  run.files_read.push_back(export_path);
  if (outcome == ExportOutcome::nothing_requested) return;
  ObjectLookup objects(export_state.tables.object_table);
  for (size_t slot = 0; slot < export_state.tables.background_table.size(); ++slot) {
    update_level_file(plan, run, export_state, slot, objects);
    run.level_files_done.push_back(level_file_of(export_state.tables.background_table[slot].name));
  }
}

int run_prando(const std::vector<std::string>& command_line) {
  ToolArguments command = read_options(command_line, kPrandoTexts);
  const std::vector<std::string>& arguments = command.arguments;
  RunState run;
  // A listing prints its lines and nothing else: no banner, no progress.
  run.output = RunOutput(kPrandoTexts.tool, command.mode, command.quiet || command.list);
  run.output.progress(banner_of(kPrandoTexts));
  const bool export_given = !command.export_path.empty();
  if (arguments.empty() && !export_given) print_usage("no export, level or name given");
  CommandLine line = read_command_line(arguments, kPrandoRules, !export_given);
  if (export_given) {
    // The export named by its path is the one meant: the level numbers
    // select its backgrounds and ask for no decade export besides.
    line.file_named = true;
    line.file_path = named_export_path(command.export_path);
    line.decade_flags = {};
  }
  warn_of_rejected(line, run.output);
  if (!arguments.empty()) warn_of_export_taken_as_name(arguments, run.output);
  const RunPlan plan = plan_of(line, command);
  run.entry_found.assign(plan.level_list.size(), false);
  if (plan.selection_given && plan.level_list.empty()) print_usage("no argument asks for a level or a background");

  if (plan.export_named) process_export(plan, run, plan.export_path);
  for (int decade = 0; decade < 10; ++decade) {
    if (!plan.decade_flags[static_cast<size_t>(decade)]) continue;
    if (run.export_processed) run.output.progress("\n\n");
    process_export(plan, run, decade_export_name(decade));
  }
  if (plan.selection_given) warn_of_backgrounds_not_found(plan, run);
  write_dependency_file(command.dependencies, run.level_files_done, run.files_read, run.output,
                        prando_status::kLevelFileFailed);
  return run.output.completed_status();
}
