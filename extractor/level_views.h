// prando --show and --svg FILE: the grids that a run with the same
// arguments would write into the level files, read from the exports as
// they stand. Nothing but the picture is written and no converter is run;
// a stale export is drawn as it is, with a warning.
#pragma once

#include <string>
#include <vector>

#include "level_arguments.h"
#include "run_output.h"
#include "run_state.h"

struct LevelViews {
  bool show = false;         // the grids on standard output
  std::string picture_path;  // the SVG picture to write; empty for none
  bool unmatched = false;    // warn of the blocks that match no object, as a run does
};

// Reads `exports` in order with the selection of `line`, through `run`
// (whose output prints nothing but warnings), and shows or draws the
// grids as `views` asks; the picture is written in the mode of
// `picture_output`, refused where it would stand over an export, a drawing
// or a level file of the grids. Returns the run's exit status. Ends the run
// with status 10 when the grids shown cannot be written to standard output.
int view_levels(const LevelViews& views, const CommandLine& line, const std::vector<std::string>& exports,
                RunState& run, RunOutput& picture_output);
