// prando's own options, beside those both tools take (command_options.h):
// --unmatched, --list, --export FILE (-e FILE, --export=FILE) and --diff.
#pragma once

#include <span>
#include <string>

#include "command_options.h"

struct PrandoOptions {
  bool unmatched = false;   // warn of the blocks that match no object
  bool list = false;        // list the backgrounds a run would take; write nothing
  std::string export_path;  // the export named by --export, as typed; empty when none
  bool diff = false;         // a dry run or a check names each cell it would change
};

// The options, for ToolTexts, and their lines of the help text.
std::span<const ToolOption> prando_option_table();
extern const char kPrandoOptionLines[];

// What prando's own options ask for. Usage errors: --list with -M, since a
// listing writes no dependency file; --diff but in a dry run or a check,
// or with --list.
PrandoOptions prando_options(const ToolArguments& command);
