// The main levels file: the number of levels, the table of pointers to them,
// and the text of every level file relabelled with its place in the list.
#pragma once

#include <string>

#include "command_line.h"
#include "run_files.h"
#include "run_output.h"

// Writes request.output_path from the level files of request.level_list,
// with the progress row on standard output. Ends the run with status 2 when
// the main levels file cannot be opened or written, 3 when a level file
// cannot be opened or read, 4 when a level file lacks its start line. The
// new text goes through the temporary file OUTPUT.$$$ and replaces the main
// levels file only when it is complete, so a run that stops leaves the
// main levels file as it was. A dry run or a check writes nothing: after the
// same reading and the same failures, it prints "LEVELS.INC would be
// created.", "LEVELS.INC would change from line N." or "LEVELS.INC is up to
// date." (with the file's name). The main levels file may be none of the
// run's other `files` (a level file, the dependency file), and an existing
// one must be empty or a main levels file.
void write_main_levels_file(const BuildRequest& request, const RunFiles& files, RunOutput& output);
