// Bringing a drawing export up to date with its drawing before it is read.
#pragma once

#include <string>

// Compares the stamp of the drawing beside `export_path` (its extension
// replaced by DRW) with that of the export beside it (extension TXT) and,
// when the drawing is newer or that export has no stamp, prints
// "Updating <export_path>..." and runs FENTALOR on the path without its
// extension. The extension is everything behind the first '.' of the last
// path component; a file name without a '.' has no drawing to compare
// (a '.' in a folder name does not count). Never ends the run: whether FENTALOR could be run, and how it ended,
// is not looked at; the export is then read as it stands.
void update_export(const std::string& export_path);
