// The options both tools take, in the form users know from other command-line
// tools: -h, --help and /? for the usage text, --version for the banner line
// with the package version, -n or --dry-run and --check for the run mode.
// Any other argument that begins with '-' is an unknown option; no level or
// file name begins with '-', so none is lost.
#pragma once

#include <string>
#include <vector>

#include "run_mode.h"

// What a tool prints about itself.
struct ToolTexts {
  const char* banner_line;  // the tool and its release, "PRANDO 1.30"
  const char* usage;        // the usage text, ending in a newline
  const char* options;      // printed after the usage text by -h alone
};

// The banner that starts every run: a blank line, the banner line, a blank line.
std::string banner_of(const ToolTexts& texts);

struct CommandOption {
  enum class Kind { none, help, version, unknown, dry_run, check };
  Kind kind = Kind::none;
  std::string argument;  // the argument as typed; empty for none
};

// The first argument, in command-line order, that is an option ending the
// run (help, version or unknown); Kind::none when there is none. The mode
// options do not end a run and are passed over.
CommandOption find_option(const std::vector<std::string>& arguments);

// Acts on the first option of `arguments` that ends the run, before anything
// else of the run, whatever mode options stand with it: help ends the run
// with the banner, the usage text and the options text, exit status 0;
// version with the banner line and the package version, status 0; an
// unknown option with the banner, "Unknown option ARG!", a blank line and
// the usage text, status 1. Returns when no argument is an option. Opens no
// file.
void act_on_options(const std::vector<std::string>& arguments, const ToolTexts& texts);

// The command line once the options are taken out.
struct ToolArguments {
  RunMode mode = RunMode::write;
  std::vector<std::string> arguments;  // the others, in command-line order
};

// Acts on the options as act_on_options does, then takes -n, --dry-run and
// --check out of the arguments, wherever they stand and however often:
// --check makes the run a check, even with -n beside it; -n or --dry-run
// alone a dry run.
ToolArguments read_options(const std::vector<std::string>& arguments, const ToolTexts& texts);
