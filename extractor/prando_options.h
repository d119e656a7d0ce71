// prando's own options, beside those both tools take (command_options.h):
// --unmatched, --list and --export FILE (-e FILE, --export=FILE).
#pragma once

#include <span>
#include <string>

#include "command_options.h"

struct PrandoOptions {
  bool unmatched = false;   // warn of the blocks that match no object
  bool list = false;        // list the backgrounds a run would take; write nothing
  std::string export_path;  // the export named by --export, as typed; empty when none
};

// The options, for ToolTexts, and their lines of the help text.
std::span<const ToolOption> prando_option_table();
extern const char kPrandoOptionLines[];

// What prando's own options ask for. --list with -M is a usage error: a
// listing writes no dependency file.
PrandoOptions prando_options(const ToolArguments& command);
