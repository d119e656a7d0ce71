/*
 * Turns the user's arguments into a plan and carries it out, one drawing export after another.
 * run_prando reads the options, then the level arguments, and hands process_export first the
 * export named and then the export of each flagged decade. For each of them the export is brought
 * up to date, read into tables of its own, and its backgrounds are written to their level files.
 * RunState passes through all of it, so what one export settles, such as which entries of the
 * level list were found, is still known when the run closes with its warnings.
 */
#include "run_plan.h"

#include <algorithm>

#include "background_encoder.h"
#include "command_options.h"
#include "drawing_export.h"
#include "export_regeneration.h"
#include "failure.h"
#include "level_arguments.h"
#include "level_file.h"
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
    "     -V, --version   Print the version.\n"
    "     -h, --help, /?  Print this text.\n"
    "     --              End the options: what follows is an export, a level\n"
    "                     or a name, even when it begins with '-'.\n"
    "Short options combine: -nq.  Failures and warnings are also told on\n"
    "standard error, as FILE:LINE: error: TEXT.\n";

const ToolTexts kPrandoTexts = {"prando", "PRANDO 1.30", kUsage, kOptions, true};

// The pattern names a level given by number: 5 becomes level05, which is what the level list then
// holds.
const LevelListRules kPrandoRules = {"level%02d", false, ".TXT"};

// Ends the run with the usage text, exit status 1, saying why on standard
// error.
[[noreturn]] void print_usage(const char* why) {
  fatal(exit_status::kUsage, kUsage, {"", 0, formatted("%s (see prando --help)", why)});
}

// Warns of the level arguments that ask for nothing, which the run drops.
void warn_of_rejected(const CommandLine& line, const RunOutput& output) {
  for (const RejectedArgument& rejected : line.rejected) output.warning({"", 0, rejection_text(rejected)});
}

// Warns, at the end of a run, of the backgrounds asked for by name or number
// that no export read holds, once each.
void warn_of_backgrounds_not_found(const RunPlan& plan, const RunState& run) {
  // A vector searched by hand keeps the order of the command line. Names are compared exactly, so
  // two that differ in case are both told.
  std::vector<std::string> missing;
  for (size_t k = 0; k < plan.level_list.size(); ++k) {
    // entry_found and level_list run in parallel: index k means the same entry in both.
    if (run.entry_found[k]) continue;
    if (std::find(missing.begin(), missing.end(), plan.level_list[k]) == missing.end()) {
      missing.push_back(plan.level_list[k]);
    }
  }
  if (missing.empty()) return;
  std::string names;
  // The first name opens with a quote and later ones with a comma before it, giving "back1",
  // "back2".
  for (const std::string& name : missing) names += (names.empty() ? "\"" : ", \"") + name + "\"";
  run.output.warning({"", 0, formatted("no export read holds %s", names.c_str())});
}

// Decade 0 gives LEV01-10.TXT and decade 8 gives LEV81-90.TXT. Decade 9 stops at 99, giving
// LEV91-99.TXT, since a level number has two digits.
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
  return plan;
}

}  // namespace

// The order matters: the export is regenerated before it is read, and the object lookup is built
// from the filled object table. One lookup then serves every background of the export.
void process_export(const RunPlan& plan, RunState& run, const std::string& export_path) {
  ExportState export_state;
  export_state.export_path = export_path;
  // Set before anything can return early, so an export that held nothing requested still counts
  // when run_prando spaces its progress lines.
  run.export_processed = true;
  update_export(export_path, run.output);
  // Nothing requested here is no failure: no level file is touched and the run goes on with the
  // next export.
  if (read_drawing_export(plan, run, export_state) == ExportOutcome::nothing_requested) return;
  ObjectLookup objects(export_state.tables.object_table);
  for (size_t slot = 0; slot < export_state.tables.background_table.size(); ++slot) {
    update_level_file(plan, run, export_state, slot, objects);
  }
  // What the export's files said goes out now, in one write, before the
  // next export's converter or its failure.
  run.output.send();
}

int run_prando(const std::vector<std::string>& command_line) {
  ToolArguments command = read_options(command_line, kPrandoTexts);
  const std::vector<std::string>& arguments = command.arguments;
  RunState run;
  // The output needs the mode and the quiet option, so the options are read first. The banner goes
  // out before the arguments are judged and therefore precedes a usage failure.
  run.output = RunOutput(kPrandoTexts.tool, command.mode, command.quiet);
  run.output.progress(banner_of(kPrandoTexts));
  if (arguments.empty()) print_usage("no export, level or name given");
  CommandLine line = read_command_line(arguments, kPrandoRules);
  warn_of_rejected(line, run.output);
  const RunPlan plan = plan_of(line, command);
  // Sized before any export is processed, because warn_of_backgrounds_not_found indexes it by
  // level list entry.
  run.entry_found.assign(plan.level_list.size(), false);
  // Level arguments were given but none survived. An empty list alone is no error: it is also what
  // a run with just an export has.
  if (plan.selection_given && plan.level_list.empty()) print_usage("no argument asks for a level or a background");

  if (plan.export_named) process_export(plan, run, plan.export_path);
  // Flag k stands for levels 10k+1 to 10k+10. With flags 0, 1 and 3 set, the run takes
  // LEV01-10.TXT, LEV11-20.TXT and LEV31-40.TXT in that order.
  for (int decade = 0; decade < 10; ++decade) {
    if (!plan.decade_flags[static_cast<size_t>(decade)]) continue;
    if (run.export_processed) run.output.progress("\n\n");
    process_export(plan, run, decade_export_name(decade));
  }
  // Only after the last export, since an entry missing from one may be found in a later one.
  if (plan.selection_given) warn_of_backgrounds_not_found(plan, run);
  return run.output.completed_status();
}
