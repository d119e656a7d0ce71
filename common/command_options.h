// The options both tools take, in the form users know from other command-line
// tools: -h, --help and /? for the help text, -V and --version for the
// version, -n or --dry-run and --check for the run mode, -q or --quiet for a
// run that prints only its failures. -M FILE (or -MF FILE), -MT TARGET, -MQ
// TARGET and -MP ask for a dependency file; they take their argument from
// the next word (or, for -MT and -MQ, from the same word) and never combine
// with other letters. A tool adds options of its own (ToolOption): a long
// option, with a word of its own besides where it has one, whose argument
// is the next word or follows '='. A long option may be shortened to a
// prefix that begins no other (--dry for --dry-run, --exp for --export), as
// getopt_long allows; -M and its kin are never shortened. Short options
// combine (-nq), and -- ends the options, so that a later argument that
// begins with '-' is a level or file name. Any other argument before --
// that begins with '-' is an unknown option.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "dependency_file.h"
#include "run_mode.h"

// An option of one tool alone.
struct ToolOption {
  int id;                  // the tool's own name for it
  const char* long_name;   // "--export"
  const char* word;        // another word for it, "-e"; empty for none
  bool takes_argument;
};

// What a tool prints about itself, and the options of its own. The help
// text's option lines that both tools share are written once, by help_of;
// each tool gives the lines that differ, each ending in a newline.
struct ToolTexts {
  const char* tool;           // the program's name, "prando"
  const char* banner_line;    // the tool and its release, "PRANDO 1.30"
  const char* synopsis;       // the arguments after the name, "[OPTION]... [LEVEL]..."
  const char* usage;          // the usage text, ending in a newline
  const char* mode_options;   // -n, --dry-run and --check: what they tell of
  const char* own_options;    // the help lines of the tool's own options; empty for none
  const char* dependencies;   // the line after -M's first: what the dependency file names
  const char* end_of_options;  // the -- option: what follows it
  const char* exit_statuses;  // "\nExit status:\n" and the statuses, for the help text
  std::span<const ToolOption> options;  // the tool's own options
};

// What --help prints: "Usage: TOOL SYNOPSIS", the options, the exit
// statuses, a blank line and the usage text.
std::string help_of(const ToolTexts& texts);

// What --version prints: "TOOL (level-tools) VERSION", the banner line, the
// copyright and the licence, a line each.
std::string version_of(const ToolTexts& texts);

// The banner that starts every run: a blank line, the banner line, a blank line.
std::string banner_of(const ToolTexts& texts);

struct CommandOption {
  enum class Kind {
    none, help, version, unknown, dry_run, check, quiet, unmatched, end_of_options,
    dependency_file, dependency_target, dependency_quoted_target, dependency_phony,
    own,                // one of the tool's own options
    missing_argument,   // an option that takes an argument stands last
    ambiguous,          // a long option's prefix that begins several
    needless_argument,  // "--NAME=VALUE" of an option that takes no argument
  };
  Kind kind = Kind::none;
  std::string argument;  // as typed: "-h" of a group's letter h, an unknown letter's whole group; empty for none
  // The argument of -M, -MT, -MQ and of the tool's own options that take
  // one; for ambiguous the candidates, "--export, --explain"; for
  // needless_argument the option's whole name.
  std::string value = {};
  const ToolOption* own = nullptr;  // Kind::own: which
  bool value_in_next_word = false;  // the option takes the next word as its argument
};

// The first option, in command-line order, that ends the run (help,
// version, unknown, or one that lacks its argument; the letters of combined short options in their
// order); Kind::none when there is none. The other options do not end a
// run and are passed over.
CommandOption find_option(const std::vector<std::string>& arguments, const ToolTexts& texts);

// One of the tool's own options as given, with its argument.
struct OwnOption {
  int id;
  std::string value;  // empty for an option without an argument
};

// The command line once the options are taken out.
struct ToolArguments {
  RunMode mode = RunMode::write;
  bool quiet = false;  // print nothing on standard output but failures
  DependencyOptions dependencies;
  std::vector<OwnOption> own;          // the tool's own options, in command-line order
  std::vector<std::string> arguments;  // the others, in command-line order
};

// `why` a command line asks for nothing, as a usage error says it: where -M
// took what looks like a level argument or the name of an export, a level
// file or a main levels file, the reason adds "-M took 1 as the dependency
// file's name".
std::string usage_reason(const std::string& why, const ToolArguments& command);

// Acts on the first option that ends the run, before anything else of the
// run, whatever other options stand with it: help ends the run with the
// help text, exit status 0; version with the version text, status 0 (1,
// with an error, when the text cannot be written); an unknown option with
// nothing on standard output and, on standard error, "TOOL: unknown option
// ARG" and a line pointing at TOOL --help, status 1; an ambiguous prefix
// ("option --ex is ambiguous; possibilities: --export, --explain") and
// "--NAME=VALUE" for an option that takes no argument alike.
// Opens no file. Otherwise takes the options out of the arguments,
// wherever they stand before "--" and however often: --check makes the run
// a check, even with -n beside it; -n or --dry-run alone a dry run. A
// combination that asks for nothing sound, or an option without its
// argument, is a usage error as an unknown option is (status 1): -MT, -MQ
// or -MP without -M; -M (or -MF) twice; one of the tool's own options that
// takes an argument, twice.
ToolArguments read_options(const std::vector<std::string>& arguments, const ToolTexts& texts);
