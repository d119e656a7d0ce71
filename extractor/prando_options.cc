/*
 * Turns prando's own options, which arrive as pairs of id and value, into a PrandoOptions and
 * refuses the combinations that contradict each other. kOptions ties each spelling to an id, and
 * prando_options ties each id to a field. The checks come after all options are gathered, so their
 * order on the command line does not matter to them. A new option needs an id, a row, a case and
 * help lines.
 */
#include "prando_options.h"

#include "exit_status.h"
#include "failure.h"

namespace {

enum OptionId { kUnmatched, kList, kExport, kShow, kSvg, kDiff };

const ToolOption kOptions[] = {
    {kUnmatched, "--unmatched", "", false},
    {kList, "--list", "", false},
    {kExport, "--export", "-e", true},
    {kShow, "--show", "", false},
    {kSvg, "--svg", "", true},
    {kDiff, "--diff", "", false},
};

}  // namespace

// A const at namespace scope is local to its source file by default; the extern declaration in the
// included header is what lets other files link to this one.
const char kPrandoOptionLines[] =
    "     --unmatched     Warn, for each background, of the blocks that match\n"
    "                     no object and become EMPTY.\n"
    "     -e, --export FILE\n"
    "                     Read the export FILE, named by any path; the drawing\n"
    "                     is looked for beside it, and level numbers select\n"
    "                     among its backgrounds.\n"
    "     --list          Write nothing and run nothing: print, for each\n"
    "                     background of the exports, its name, its .LEV file\n"
    "                     and its export, separated by tabs.\n"
    "     --show          Write nothing and run nothing: draw the grid each\n"
    "                     background would get, a row of 30 cells a line,\n"
    "                     with a legend; coloured on a terminal.\n"
    "     --svg FILE      Write FILE, an SVG picture of those grids, and\n"
    "                     nothing else; run nothing.\n"
    "     --diff          With -n or --check: name each cell of a .LEV file\n"
    "                     that would change, with its old and new object.\n";

std::span<const ToolOption> prando_option_table() { return kOptions; }

PrandoOptions prando_options(const ToolArguments& command) {
  PrandoOptions options;
  for (const OwnOption& option : command.own) {
    switch (option.id) {
      case kUnmatched:
        options.unmatched = true;
        break;
      case kList:
        options.list = true;
        break;
      case kExport:
        options.export_path = option.value;
        break;
      case kShow:
        options.show = true;
        break;
      case kSvg:
        options.picture_path = option.value;
        break;
      case kDiff:
        options.diff = true;
        break;
    }
  }
  // The option to name in messages, or null when the run is an ordinary one; --show with --svg is
  // reported as --show.
  const char* looking = options.list ? "--list" : options.show ? "--show" : options.views() ? "--svg" : nullptr;
  if (looking != nullptr && !command.dependencies.path.empty()) {
    fatal_usage_error(exit_status::kUsage, formatted("option %s writes no dependency file", looking));
  }
  // --show and --svg may be given together; only --list excludes both.
  if (options.list && options.views()) {
    fatal_usage_error(exit_status::kUsage, "option --list goes with neither --show nor --svg");
  }
  // Tested before the mode, so that --diff --show is told of the clash rather than to add -n.
  if (options.diff && looking != nullptr) {
    fatal_usage_error(exit_status::kUsage,
                      formatted("option --diff goes with a run that judges .LEV files, not with %s", looking));
  }
  if (options.diff && command.mode == RunMode::write) {
    fatal_usage_error(exit_status::kUsage, "option --diff needs -n or --check");
  }
  return options;
}
