// The picture of levels (prando --svg FILE): one SVG file that draws the
// grid of each background a run would take, 11 rows of 30 coloured cells
// under the background's name, with a legend of the objects drawn. Each
// cell is a <rect> that names its row, column and object (data-row,
// data-column, data-object) and has a <title> shown on hover; each
// background is a <g> whose id is its name. The picture is scaled to fit
// wherever it is shown (a viewBox, no fixed size).
#pragma once

#include <string>
#include <vector>

#include "level_grid.h"
#include "object_colours.h"
#include "run_files.h"
#include "run_output.h"
#include "text_reader.h"

// The SVG text of the picture of `grids`, in the order given, coloured by
// `colours`.
std::string level_picture(const std::vector<LevelGrid>& grids, const ObjectColours& colours);

// True when `existing` may be replaced by a picture: it is empty or an SVG
// or XML file, as far as its first characters tell.
bool holds_a_picture(TextReader& existing);

// Writes `text` at `path` through the replacement every output takes, in
// the mode of `output`: refused (status 8) when `path` is another of the
// run's `files`, or an existing file that is no picture.
void write_level_picture(const std::string& path, const std::string& text, const RunFiles& files, RunOutput& output);
