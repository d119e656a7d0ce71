// The state of one run of the level extraction tool, handed by reference to
// each step that uses it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "export_tables.h"
#include "run_output.h"

struct RunState {
  // The run mode, from the command line; everything the run prints but its
  // failures goes through it.
  RunOutput output;

  // Filled from the command line.
  std::string export_path;  // upper case, always holds a '.'
  bool export_named = false;
  bool selection_given = false;  // the level list filters the backgrounds
  std::vector<std::string> level_list;
  std::vector<bool> entry_found;  // entry k of level_list named a background of an export read
  std::array<bool, 10> decade_flags{};
  bool report_unmatched = false;  // warn of the blocks that match no object

  // Set by the first export processed and never cleared.
  bool export_processed = false;

  // Per export; line_number also counts the pieces of each level file.
  long line_number = 1;
  bool any_selected = false;
  ExportTables tables;
};
