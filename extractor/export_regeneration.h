// Bringing a drawing export up to date with its drawing before it is read.
#pragma once

#include <string>

#include "run_output.h"

// Compares the stamp of the drawing beside `export_path` (its extension
// replaced by DRW) with that of the export beside it (extension TXT) and,
// when the drawing is newer or that export has no stamp, prints
// "Updating <export_path>..." and runs FENTALOR on the path without its
// extension, its folders spelled as they stand on disk. A dry run or a
// check runs nothing and reports the export as out of date: "<export_path> would be regenerated from <drawing> first; its
// backgrounds are judged against the export as it stands." The extension is everything behind the first '.' of the last
// path component; a file name without a '.' has no drawing to compare
// (a '.' in a folder name does not count). Never ends the run: whether FENTALOR could be run, and how it ended,
// is not looked at; the export is then read as it stands.
void update_export(const std::string& export_path, RunOutput& output);
