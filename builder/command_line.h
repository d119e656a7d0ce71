// The command line of the main levels file builder: an optional name for the
// main levels file, then the levels to join, in the order of the game.
#pragma once

#include <string>
#include <vector>

#include "command_options.h"
#include "run_output.h"

// What toskaren prints about itself, and its options (command_options.h).
extern const ToolTexts kToskarenTexts;

// What a run is asked to build; each entry stands for its level file,
// level_file_of(entry).
struct BuildRequest {
  std::string output_path;              // the main levels file, upper case
  std::vector<std::string> level_list;  // level names, upper case, in order
};

// Ends the run with the usage text and exit status 1, saying `why` on
// standard error.
[[noreturn]] void print_usage(const std::string& why);

// Reads the user's arguments (the options taken out) into the main levels
// file name and the level list. Ends the run with the usage text when there
// is no argument, no level argument, or none of them is accepted; warns of
// each level argument that asks for nothing.
BuildRequest build_level_list(const ToolArguments& command, const RunOutput& output);
