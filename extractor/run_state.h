// The state of one run of the level extraction tool: what the run keeps
// from export to export, and the state of the export being processed, made
// anew for each.
#pragma once

#include <string>
#include <vector>

#include "export_tables.h"
#include "run_files.h"
#include "run_output.h"

// What the run keeps from export to export.
struct RunState {
  // The run mode; everything the run prints but its failures goes through it.
  RunOutput output;
  // The exports, drawings, level files and outputs of the run, so that no
  // output is written over another of them.
  RunFiles files;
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
  bool listing = false;     // read for --list, which runs no converter first
  ExportTables tables;
};
