// Reading a drawing export: the requested backgrounds and all objects, in one
// pass, one line piece at a time.
#pragma once

#include <string>

#include "level_arguments.h"
#include "run_state.h"

enum class ExportOutcome {
  loaded,             // at least one background is in the tables
  nothing_requested,  // no background passed the selection
};

// Reads the export named by export_state.export_path into its tables, the
// backgrounds the command line asks for and every object, marking in
// run.entry_found the entries of the level list that name a background.
// Ends the run when the export cannot be opened (status 2), read or used
// (3), or holds a requested background with an invalid header (5).
ExportOutcome read_drawing_export(const CommandLine& line, RunState& run, ExportState& export_state);
