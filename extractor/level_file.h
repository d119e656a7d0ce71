// Level source files: the background block of NAME.LEV is replaced, every
// other byte of the file is kept; a missing file is made from a template.
#pragma once

#include <string>

#include "background_encoder.h"
#include "run_state.h"
#include "text_reader.h"

// The surviving text of a level file: the text before its background block
// followed by the text after it; `split_point` bytes stand before the block.
struct LevelText {
  std::string level_text;
  size_t split_point = 0;
};

// The text of a new level file for the background `name`.
LevelText make_level_template(const std::string& name);

// Reads an existing level file, dropping its first background block, and
// counts its pieces in `line_number`. Ends the run with status 8 on a read
// failure, on a file without a start marker line, or without an end marker
// line after it.
void read_level_file(TextReader& reader, const std::string& level_path, long& line_number, LevelText& text);

// Rewrites (or creates) the level file of background `slot` through its
// temporary file NAME.$$$, printing its progress line.
void update_level_file(RunState& run, size_t slot, const ObjectLookup& objects);
