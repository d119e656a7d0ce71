// Dependency files, as make and ninja read them: the targets, a colon and
// the prerequisites, long lines continued with a backslash, names quoted
// in the one form both read (a blank as "\ ", '$' as "$$", '#' as "\#",
// ':' as "\:"). A name that no form carries to both is refused. With -MP
// each prerequisite gets an empty rule of its own, so that a build whose
// prerequisite was removed does not stop for want of a rule to make it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run_files.h"
#include "run_output.h"
#include "text_reader.h"

// What the command line asks for: -M FILE, -MT and -MQ (repeatable), -MP.
struct DependencyOptions {
  std::string path;                  // empty: no dependency file
  std::vector<std::string> targets;  // in place of the run's own, as they go into the file
  std::vector<std::string> quoted_targets;  // those of -MQ as given, which the file must carry as they are
  bool phony_prerequisites = false;
};

// The names of a dependency file's rule, as the run names the files.
struct RuleNames {
  std::vector<std::string> targets;  // the run's own targets, taken when -MT and -MQ name none
  std::vector<std::string> prerequisites;
};

// Where a name stands in a rule: make reads a target otherwise than a
// prerequisite ('%' makes a pattern of it, a leading '.' may make a special
// target). With -MP each prerequisite is a target too.
enum class RulePlace { target, prerequisite };

// The name as it stands on disk (found ignoring case), or as given when its
// folder cannot be listed.
std::string as_on_disk(const std::string& path);

// Why make and ninja would not both read `name` back as it is from a rule
// where it stands at `place`, whatever the quoting: "it holds '*'", "it
// holds a newline", "it ends in '\\'"; empty when both read it back.
std::string name_problem(std::string_view name, RulePlace place);

// `name` with the characters that make and ninja read specially quoted, in
// the form both read back (for a name without a problem at its place).
std::string quoted_for_make(std::string_view name);

// The text of the file: `targets` (as they are written) depend on
// `prerequisites` (quoted here), each named once, in the order given; no
// rule when there is no target.
std::string dependency_text(const std::vector<std::string>& targets, const std::vector<std::string>& prerequisites,
                            bool phony_prerequisites);

// True when `reader` reads nothing but make rules, as the tools write them:
// rules of names, a colon and names, lines continued with a backslash,
// empty lines. An empty file holds none.
bool holds_only_make_rules(TextReader& reader);

// Adds the dependency file that `options` ask for, if any, to the run's
// files and applies its guards at once, before anything is written: it may
// be none of the run's other files, nor an existing file that holds other
// than make rules, and it must be able to name the targets of -MQ (an -MT
// target may hold no newline) and the names of `known`, those the run
// knows before it starts. Ends the run with `failure_status` when it fails
// them. A dry run or a check writes no dependency file, and asks for no
// guard.
void plan_dependency_file(const DependencyOptions& options, const RuleNames& known, RunFiles& files,
                          const RunOutput& output, int failure_status);

// In a real run writes the file that `options` ask for, if any, through the
// same replacement as every output (left as it is when its text is
// unchanged): its targets are those of -MT and -MQ, else those of `names`.
// The names of `names` are written as they stand on disk, quoted, so that
// make finds them where case matters. A dry run or a check writes nothing.
// Ends the run with `failure_status` when the file cannot be written, or
// cannot name one of its names (nothing is written then); it may be none
// of the run's other `files`.
void write_dependency_file(const DependencyOptions& options, const RuleNames& names, const RunFiles& files,
                           RunOutput& output, int failure_status);
