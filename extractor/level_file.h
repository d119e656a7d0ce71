// Level source files: the background block of NAME.LEV is replaced, every
// other byte of the file is kept; a missing file is made from a template.
#pragma once

#include <string>
#include <string_view>

#include "background_encoder.h"
#include "export_tables.h"
#include "level_grid.h"
#include "run_files.h"
#include "run_state.h"
#include "text_reader.h"
#include "text_writer.h"

// The text of a new level file for the background `name`: the head (start
// line, label, settings) before its background block, the tail (the lists
// and the end line) after it.
std::string template_head(const std::string& name);
std::string template_tail();

// Copies an existing level file to `out` (or only reads it, when `out` is
// null) with its first background block replaced by `block`, and counts its
// pieces in `line_number`. Ends the run with status 8 on a read failure, on
// a file without a start marker line, or without an end marker line after
// it; the text is streamed, so nothing of the file is held.
void splice_level_file(TextReader& reader, TextWriter* out, std::string_view block, const std::string& level_path,
                       long& line_number);

// Rewrites (or creates) the level file of the background `name` with
// `block` as its background block, counting the pieces it reads of it in a
// line counter of its own, through its temporary file NAME.$$$, printing its
// progress line. A dry run or a check writes nothing and opens no temporary
// file: it prints "NAME.LEV would be created.", "NAME.LEV would change from
// line N." (N: the line of the new text where it first differs) or
// "NAME.LEV is up to date.", after the same reading and the same failures as
// a real run; there, with `old_block`, the names of the file's background
// block as it stands are read into it (read_block_names), none for a file
// that would be created. Returns where the level file stands.
FilePlace put_block_in_level_file(RunState& run, const std::string& name, std::string_view block,
                                  BlockNames* old_block = nullptr);

// --unmatched: for each pattern of `background` that matches no object, a
// warning at its header in the export.
void warn_of_unmatched_blocks(const RunOutput& output, const std::string& export_path,
                              const BackgroundRecord& background, const ObjectLookup& objects);
