// Reading a drawing export: the requested backgrounds and all objects, in one
// pass, one line piece at a time.
#pragma once

#include <string>

#include "run_state.h"

enum class ExportOutcome {
  loaded,             // at least one background is in the tables
  nothing_requested,  // no background passed the selection
};

// Reads the export named by run.export_path into run.tables. Ends the run
// when the export cannot be opened (status 2), read or used (3), or holds a
// requested background with an invalid header (5).
ExportOutcome read_drawing_export(RunState& run);
