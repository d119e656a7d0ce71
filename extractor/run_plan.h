// The spine of the level extraction tool: the command line, the choice of
// drawing exports and the processing of each.
#pragma once

#include <string>
#include <vector>

#include "run_state.h"

// Runs the tool on the user's arguments (without the program name); returns
// the exit status of a run that completes (see RunOutput::completed_status).
int run_prando(const std::vector<std::string>& command_line);

// Processes the export `export_path`: regeneration, reading, and the level
// file of every loaded background.
void process_export(const RunPlan& plan, RunState& run, const std::string& export_path);
