// prando's own options, beside those both tools take (command_options.h):
// --unmatched, --list, --export FILE (-e FILE, --export=FILE), --show,
// --svg FILE (--svg=FILE) and --diff.
#pragma once

#include <span>
#include <string>

#include "command_options.h"

struct PrandoOptions {
  bool unmatched = false;   // warn of the blocks that match no object
  bool list = false;        // list the backgrounds a run would take; write nothing
  std::string export_path;  // the export named by --export, as typed; empty when none
  bool show = false;         // draw the grids a run would write on standard output; write nothing
  std::string picture_path;  // --svg: the picture of those grids to write; empty when none
  bool diff = false;         // a dry run or a check names each cell it would change

  // --show or --svg: the run reads the exports as they stand, to show or
  // draw their grids, and writes no level file.
  bool views() const { return show || !picture_path.empty(); }
};

// The options, for ToolTexts, and their lines of the help text.
std::span<const ToolOption> prando_option_table();
extern const char kPrandoOptionLines[];

// What prando's own options ask for. Usage errors: --list, --show or --svg
// with -M, since they write no dependency file; --list with --show or
// --svg; --diff but in a dry run or a check, or with any of them.
PrandoOptions prando_options(const ToolArguments& command);
