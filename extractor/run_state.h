// The state of one run of the level extraction tool: the plan the command
// line makes, which is only read from then on; what the run keeps from
// export to export; and the state of the export being processed, made anew
// for each.
#pragma once

#include <string>
#include <vector>

#include "export_tables.h"
#include "level_arguments.h"
#include "run_output.h"

// What the command line asks of the run: the export named, the level list
// and the decade exports, plus the options that shape the run.
struct RunPlan {
  CommandLine line;
  bool report_unmatched = false;  // warn of the blocks that match no object
  bool list_only = false;         // list the backgrounds taken; read nothing else, write nothing
};

// What the run keeps from export to export.
struct RunState {
  // The run mode; everything the run prints but its failures goes through it.
  RunOutput output;
  std::vector<bool> entry_found;  // entry k of the level list named a background of an export read
  bool export_processed = false;  // set by the first export processed, never cleared
  // For the dependency file: the level files made, rewritten or found
  // unchanged, and the exports read and drawings looked at, in run order.
  std::vector<std::string> level_files_done;
  std::vector<std::string> files_read;
};

// The export being processed.
struct ExportState {
  std::string export_path;  // upper case, always holds a '.'
  long line_number = 1;     // the pieces read from the export, plus one
  bool any_selected = false;
  ExportTables tables;
};
