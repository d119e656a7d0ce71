/*
 * Holds the texts toskaren prints about itself and turns the arguments left after option parsing
 * into a BuildRequest. build_level_list passes them to read_command_line with kToskarenRules,
 * reports the warnings that come back, then checks the result: it either returns the output path
 * and the level names or ends the run through print_usage. kUsage serves both print_usage and the
 * kToskarenTexts table, so a refused command and the table show the same wording.
 */
#include "command_line.h"

#include <cstddef>

#include "ascii_text.h"
#include "command_options.h"
#include "failure.h"
#include "level_arguments.h"
#include "toskaren_status.h"

namespace {

const char kUsage[] =
    "     This program is designed to build the main levels file LEVELS.INC\n"
    "that is included by VURKAS.ASM at assembly time.  The default name of\n"
    "LEVELS.INC may be changed by specifying the desired name as the first\n"
    "parameter.  The names of the various level files that are to be concatenated\n"
    "are specified on the command line.  Numbers may be used to specify file\n"
    "names of LEVELnn.LEV.  The levels will appear in the game in the same\n"
    "order that they are specified, and the game will have a total number of\n"
    "levels equal to the number specified.\n\n"
    "Usage:\n"
    "     toskaren [<filespec>[.INC]] n|n-n|name ...\n\n"
    "Examples:\n"
    "     toskaren 5 13 21-35\n"
    "     toskaren level01 back1 7-9 back2\n";

// The help text's lines of toskaren's own options (help_of adds the shared
// ones).
const char kModeOptions[] =
    "     -n, --dry-run   Write nothing: tell whether the main levels file would\n"
    "                     be created, would change or is up to date.\n"
    "     --check         The same, printing only when it is out of date; exit\n"
    "                     status 1 when it is, 0 when it is up to date.\n";

// Begins with 21 spaces, the column of the option descriptions, so that it reads as the
// continuation of a description and not as a new option.
const char kDependencies[] = "                     main levels file, made from the .LEV files joined.\n";

const char kEndOfOptions[] =
    "     --              End the options: what follows is a file or level\n"
    "                     name, even when it begins with '-'.\n";

// Plain text that nothing ties to the status constants: when a status changes its number or
// meaning, this list must be changed by hand.
const char kExitStatuses[] =
    "\nExit status:\n"
    "     0   The main levels file is complete; and after --help or --version.\n"
    "     1   No argument, no level, an unknown option, or help or version\n"
    "         text that cannot be written; with --check, the main levels file\n"
    "         would be created or changed.\n"
    "     2   The main levels file or the dependency file cannot be opened,\n"
    "         written or put in its place, or is another file of the run\n"
    "         (one of the level files named); or the file named as the main\n"
    "         levels file is not one, or the dependency file holds other\n"
    "         than make rules: it is refused and left as it is; or the\n"
    "         dependency file cannot name one of its files.\n"
    "     3   A .LEV file cannot be opened or read, or ends before its second\n"
    "         line.\n"
    "     4   A .LEV file is not a valid level file.\n"
    "     9   Out of memory.\n"
    "    10   A dry run's or a check's report cannot be written.\n";

}  // namespace

// Stands between the two unnamed namespaces because the header declares it extern: inside one it
// would be a different object, local to this file. The designated initializers must keep the order
// of the fields in ToolTexts.
const ToolTexts kToskarenTexts = {.tool = "toskaren",
                                  .banner_line = "TOSKAREN 1.00",
                                  .synopsis = "[OPTION]... [MAIN[.INC]] LEVEL...",
                                  .usage = kUsage,
                                  .mode_options = kModeOptions,
                                  .own_options = "",
                                  .dependencies = kDependencies,
                                  .end_of_options = kEndOfOptions,
                                  .exit_statuses = kExitStatuses,
                                  .options = {}};

namespace {

// The pattern pads to two digits, so 5 becomes LEVEL05 and 13 becomes LEVEL13, in line with the
// LEVELnn.LEV names the usage text promises.
const LevelListRules kToskarenRules = {"LEVEL%02d", true, ".INC"};

const char kDefaultOutputPath[] = "LEVELS.INC";

}  // namespace

void print_usage(const std::string& why) {
  // The function is declared [[noreturn]], so this call must not come back; build_level_list
  // relies on that and has no return after its checks.
  fatal(exit_status::kUsage, kUsage, {"", 0, why + " (see toskaren --help)"});
}

BuildRequest build_level_list(const ToolArguments& command, const RunOutput& output) {
  const std::vector<std::string>& arguments = command.arguments;
  if (arguments.empty()) print_usage(usage_reason("no level given", command));
  CommandLine line = read_command_line(arguments, kToskarenRules);
  // Warnings go out before the checks below, so a user whose arguments all ask for nothing still
  // sees the reason for each before the run ends.
  for (const std::string& warning : line.warnings) output.warning({"", 0, warning});
  if (!line.level_arguments_given) {
    print_usage(usage_reason("no level given after the main levels file's name", command));
  }
  // Differs from the check above: here level arguments were given, but none of them put a level in
  // the list.
  if (line.level_list.empty()) print_usage(usage_reason("no argument asks for a level", command));
  BuildRequest request;
  // The default has no folder, so without a named file the output is LEVELS.INC in the current
  // directory.
  request.output_path = line.file_named ? line.file_path : kDefaultOutputPath;
  // Moving empties the list for later use, so the check for an empty one has to come before this.
  request.level_list = std::move(line.level_list);
  return request;
}
