// Small readers of a dependency file, one by make's rules and one by
// ninja's, written from what the two tools document and do, for the fuzz
// target that writes names into rules and reads them back. They read the
// rules a dependency file holds and nothing else: the make reader says so
// where make would read the text otherwise than as names of files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct ReadRule {
  std::vector<std::string> targets;
  std::vector<std::string> prerequisites;
};

// The text as GNU make reads it into rules. Lines that end in an odd number
// of backslashes go on in the next, the blanks around the break become one
// blank; the blanks at a line's end are dropped. A backslash run before
// '#', ':' and a blank is halved, and the character is the name's own when
// the run was odd; other backslashes stay. "$$" is '$'. `otherwise` is
// empty when every line is a rule of names, else it says what make would
// take instead: a comment, a recipe, a variable, an assignment, a
// directive, a pattern, a static pattern, a double-colon rule, order-only
// prerequisites, a wildcard, a home folder, an archive member, a special
// target. (make also drops a leading "./" from a name, as ninja does; it
// names the same file, and the reader leaves the name as written.)
struct MakeReading {
  std::vector<ReadRule> rules;
  std::string otherwise;
};
MakeReading read_as_make(std::string_view text);

// The text as ninja's reader of depfiles takes it: a name is a run of
// plain characters (letters, digits and "+,/_:.~()}{%=@[]!-" and the bytes
// from 0x80) and of escapes: 2N+1 backslashes and a blank are N
// backslashes and a blank; 2N backslashes and a blank end the name after
// 2N backslashes; a backslash run before '#' or before a ':' that no blank
// or line end follows loses one backslash; "$$" is '$'; a backslash before
// any other character stays, with it. Every other character ends the name.
// A name that ends in ':' ends the targets; a line end ends the rule.
// Targets already read as prerequisites make a rule of -MP, whose own
// prerequisites are refused. `error` is what ninja would stop with.
struct NinjaReading {
  std::vector<std::string> outputs;
  std::vector<std::string> inputs;
  std::string error;
};
NinjaReading read_as_ninja(std::string_view text);

}  // namespace fuzz
