// Bringing a drawing export up to date with its drawing before it is read.
#pragma once

#include <string>
#include <vector>

#include "failure.h"
#include "run_output.h"

// Compares the stamp of the drawing beside `export_path` (its extension
// replaced by DRW) with that of the export beside it (extension TXT) and,
// when the drawing is newer or that export has no stamp, prints
// "Updating <export_path>..." and runs FENTALOR on the path without its
// extension, its folders spelled as they stand on disk. The extension is
// everything behind the first '.' of the last path component; a file name
// without a '.' has no drawing to compare (a '.' in a folder name does not
// count).
//
// Ends the run with status 6 when the export cannot be regenerated: FENTALOR
// is not on the search path, cannot be started, ends with a status other
// than 0 or by a signal, or leaves the export beside the drawing missing,
// or untouched and still older than the drawing; no level file is then made
// from this export. An export that FENTALOR wrote anew (its identity
// changed while FENTALOR ran) is taken even when it is still older than a
// drawing dated in the future, with a warning that says by how much.
//
// A dry run or a check runs nothing and reports the export as out of date:
// "<export_path> would be regenerated from <drawing> first; its backgrounds
// are judged against the export as it stands."; it ends with status 6 when
// FENTALOR is not on the search path, as the real run would.
void update_export(const std::string& export_path, RunOutput& output);

// The drawing that update_export compares with `export_path`: the path
// with the extension DRW; empty for a path without one.
std::string drawing_of(const std::string& export_path);

// The export beside the drawing of `export_path` is there, and the drawing
// is newer, so that update_export would run FENTALOR on it. Runs nothing.
bool export_is_stale(const std::string& export_path);

// The notes for an export that is not there, after where it was looked for:
// the drawing it is made from, when that is missing too or when this run
// made nothing from it (`not_converted` says why: "a dry run runs no
// converter: a real run makes it first"; nullptr for a real run), and how
// to name another export.
std::vector<Note> missing_export_notes(const std::string& export_path, const char* not_converted);
