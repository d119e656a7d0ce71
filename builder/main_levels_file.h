// The main levels file: the number of levels, the table of pointers to them,
// and the text of every level file relabelled with its place in the list.
#pragma once

#include <string>

#include "build_request.h"

// Writes request.output_path from the level files of request.level_list,
// with the progress row on standard output. Ends the run with status 2 when
// the main levels file cannot be opened or written, 3 when a level file
// cannot be opened or read, 4 when a level file lacks its start line; what
// was written to the main levels file before such a stop stays there.
void write_main_levels_file(const BuildRequest& request);
