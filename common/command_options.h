// The options both tools take, in the form users know from other command-line
// tools: -h, --help and /? for the usage text, --version for the banner line
// with the package version. Any other argument that begins with '-' is an
// unknown option; no level or file name begins with '-', so none is lost.
#pragma once

#include <string>
#include <vector>

// What a tool prints about itself.
struct ToolTexts {
  const char* banner_line;  // the tool and its release, "PRANDO 1.30"
  const char* usage;        // the usage text, ending in a newline
};

// The banner that starts every run: a blank line, the banner line, a blank line.
std::string banner_of(const ToolTexts& texts);

struct CommandOption {
  enum class Kind { none, help, version, unknown };
  Kind kind = Kind::none;
  std::string argument;  // the argument as typed; empty for none
};

// The first argument, in command-line order, that is an option; Kind::none
// when there is none.
CommandOption find_option(const std::vector<std::string>& arguments);

// Acts on the first option of `arguments`, before anything else of the run:
// help ends the run with the banner and the usage text, exit status 0;
// version with the banner line and the package version, status 0; an
// unknown option with the banner, "Unknown option ARG!", a blank line and
// the usage text, status 1. Returns when no argument is an option. Opens no
// file.
void act_on_options(const std::vector<std::string>& arguments, const ToolTexts& texts);
