#include "level_file.h"

#include <string_view>

#include "ascii_text.h"
#include "failure.h"
#include "file_comparison.h"
#include "file_replacement.h"
#include "level_arguments.h"
#include "text_reader.h"
#include "text_writer.h"

namespace {

const size_t kPieceLimit = 119;
// A rewrite keeps every byte of the level file: one behind a Ctrl-Z, which
// reading takes as the end of the text, would be lost, so such a file is
// refused as unreadable. A Ctrl-Z that ends the file still ends its text.
const TextReader::CtrlZ kLevelFileCtrlZ = TextReader::CtrlZ::ends_text_only_at_end;
const std::string_view kBlockStart = ";-----START OF BACKGROUND DATA";
const std::string_view kBlockEnd = ";-----END OF BACKGROUND";

// The level settings of a new level file: three difficulty levels.
const char kDifficultyText[] =
    "\t\t;Difficulty level 1.\n"
    "\t\t.drw\t999\t\t;Time to complete.\n"
    "\t\t.db\t1\t\t;Gem quota.\n"
    "\t\t.db\t1,3,RIGHT\t;Robot start X,Y & direction.\n"
    "\t\t.db\t30,13\t\t;Exit square position.\n"
    "\n"
    "\t\t;Difficulty level 2.\n"
    "\t\t.drw\t999\t\t;Time to complete.\n"
    "\t\t.db\t1\t\t;Gem quota.\n"
    "\t\t.db\t1,3,RIGHT\t;Robot start X,Y & direction.\n"
    "\t\t.db\t30,13\t\t;Exit square position.\n"
    "\n"
    "\t\t;Difficulty level 3.\n"
    "\t\t.drw\t999\t\t;Time to complete.\n"
    "\t\t.db\t1\t\t;Gem quota.\n"
    "\t\t.db\t1,3,RIGHT\t;Robot start X,Y & direction.\n"
    "\t\t.db\t30,13\t\t;Exit square position.\n"
    "\n";

// The lists of a new level file, empty, and its end line.
const char kListText[] =
    "\n"
    ";-----HIDDEN OBJECTS LIST.\n"
    ";Format:\t.db\t0,0,0\t\t\t;Object #, X, Y.\n"
    "\n"
    "\t\t.db\th'ff\t\t\t;End of list marker.\n"
    "\n"
    ";-----CREATURE LIST.\n"
    ";Format:\t.db\t0,0,0,0\t\t\t;Creature #, X, Y, direction.\n"
    "\n"
    "\t\t.db\th'ff\t\t\t;End of list marker.\n"
    "\n"
    ";-----END OF LEVEL.\n";

}  // namespace

std::string template_head(const std::string& name) {
  return ";-----START OF LEVEL.\n" + lower_case(name) + ":\n" + kDifficultyText;
}

std::string template_tail() { return kListText; }

void splice_level_file(TextReader& reader, TextWriter* out, std::string_view block, const std::string& level_path,
                       long& line_number) {
  std::string marker_piece;
  // The text before the block. A file that ends without a start marker line
  // is refused whether or not its last line has a line end: writing the
  // block behind a last line without one would glue the marker onto it.
  if (reader.copy_lines(out, kPieceLimit, kBlockStart, marker_piece, line_number) != CopyEnd::marker) {
    FatalReadError(8, level_path, line_number);
  }
  // The old block, passed over up to and including its end marker line.
  if (reader.copy_lines(nullptr, kPieceLimit, kBlockEnd, marker_piece, line_number) != CopyEnd::marker) {
    FatalReadError(8, level_path, line_number);
  }
  if (out != nullptr) out->write(block);
  // The text after the block, to the end of the file.
  if (reader.copy_lines(out, kPieceLimit, "", marker_piece, line_number) == CopyEnd::failed) {
    FatalReadError(8, level_path, line_number);
  }
}

namespace {

// Opens the level file to be rewritten; a File that is not open means that
// there is none. A file that exists but cannot be read keeps its text: it
// is not replaced by the template.
platform::File open_level_file(const std::string& level_path) {
  int error = 0;
  platform::File file = platform::open_for_reading(level_path, error);
  if (!file.is_open() && error != platform::kErrorNoSuchFile) {
    Fatal(8, Format("Error %d opening file %s!\n", error, level_path.c_str()));
  }
  return file;
}

// Writes the new text of the level file (the old one with the new block,
// or the template when there is none) into its temporary file NAME.$$$ and
// puts it in place.
void rewrite_level_file(RunState& run, const std::string& name, std::string_view block) {
  std::string level_path = name + ".LEV";
  std::string temp_path = name + ".$$$";

  // The temporary file is claimed first, so that a run that waits for
  // another run on the same level file reads the level file only once that
  // run has put its text in place; the new text then goes straight into
  // the temporary file as the old one is read. When the temporary file
  // cannot be had, the level file is still read to its end, so that a read
  // error is reported first, as it would be if the file had been read
  // before the temporary file was opened.
  FileReplacement replacement;
  int error = 0;
  int temp_error = 0;
  bool temp_open = replacement.open(temp_path, level_path, temp_error);
  TextWriter* out = temp_open ? &replacement.writer() : nullptr;
  platform::File existing = open_level_file(level_path);
  bool exists = existing.is_open();
  run.output.progress(Format(exists ? "Reading %s..." : "Creating %s...", level_path.c_str()));
  if (exists) {
    TextReader reader(std::move(existing), kLevelFileCtrlZ);
    splice_level_file(reader, out, block, level_path, run.line_number);
    reader.close();
    run.output.progress("\b\b\b, writing...");
  }
  if (!temp_open) Fatal(8, Format("Error %d opening file %s for write!\n", temp_error, temp_path.c_str()));
  if (!exists) {
    out->write(template_head(name));
    out->write(block);
    out->write(template_tail());
  }
  FileReplacement::Step failed;
  if (!replacement.finish(failed, error)) {
    switch (failed) {
      case FileReplacement::Step::writing:
        Fatal(8, Format("Error %d writing file %s!\n", error, temp_path.c_str()));
      case FileReplacement::Step::renaming:
        Fatal(8, Format("Error %d renaming file %s to %s!\n", error, temp_path.c_str(), level_path.c_str()));
      case FileReplacement::Step::flushing_folder:
        Fatal(8, Format("Error %d writing file %s!\n", error, level_path.c_str()));
    }
  }
  run.output.progress("\b\b\b, done.\n");
}

// A dry run's verdict on the level file: the text a real run would write is
// made by the same splice and compared with the file, read a second time,
// in place of being written. No temporary file is opened.
void judge_level_file(RunState& run, const std::string& name, platform::File existing, std::string_view block) {
  std::string level_path = name + ".LEV";
  if (!existing.is_open()) {
    run.output.would_create(level_path);
    return;
  }
  FileComparison comparison(open_level_file(level_path));
  TextWriter out(comparison);
  TextReader reader(std::move(existing), kLevelFileCtrlZ);
  splice_level_file(reader, &out, block, level_path, run.line_number);
  reader.close();
  int ignored = 0;
  out.finish(false, ignored);
  if (comparison.error() != 0) FatalReadError(8, level_path, run.line_number);
  run.output.compared(level_path, comparison);
}

}  // namespace

void update_level_file(RunState& run, size_t slot, const ObjectLookup& objects) {
  const BackgroundRecord& background = run.tables.background_table[slot];
  run.line_number = 1;
  std::string block = background_block(background, objects);
  if (run.output.writes()) {
    rewrite_level_file(run, background.name, block);
  } else {
    judge_level_file(run, background.name, open_level_file(background.name + ".LEV"), block);
  }
}
