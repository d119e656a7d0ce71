#include "level_file.h"

#include <string_view>

#include "ascii_text.h"
#include "failure.h"
#include "file_replacement.h"
#include "level_arguments.h"
#include "text_reader.h"
#include "text_writer.h"

namespace {

const size_t kPieceLimit = 119;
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

LevelText make_level_template(const std::string& name) {
  LevelText text;
  text.level_text = ";-----START OF LEVEL.\n" + lower_case(name) + ":\n" + kDifficultyText;
  text.split_point = text.level_text.size();
  text.level_text += kListText;
  return text;
}

void read_level_file(TextReader& reader, const std::string& level_path, long& line_number, LevelText& text) {
  auto level_read_error = [&]() { FatalReadError(8, level_path, line_number); };
  std::string piece;
  // The text before the block. A file that ends without a start marker line
  // is refused whether or not its last line has a line end: writing the
  // block behind a last line without one would glue the marker onto it.
  std::string& kept = text.level_text;
  for (;;) {
    size_t piece_start = kept.size();
    if (reader.end_met() || reader.append_piece(kept, kPieceLimit) != PieceRead::piece) level_read_error();
    ++line_number;
    if (reader.piece_begins_line() && begins_with(std::string_view(kept).substr(piece_start), kBlockStart)) {
      kept.resize(piece_start);
      break;
    }
  }
  text.split_point = kept.size();
  // The old block, dropped up to and including its end marker line.
  for (;;) {
    if (reader.end_met() || reader.read_piece(piece, kPieceLimit) != PieceRead::piece) level_read_error();
    ++line_number;
    if (reader.piece_begins_line() && begins_with(piece, kBlockEnd)) break;
  }
  // The text after the block, to the end of the file.
  while (!reader.end_met()) {
    PieceRead read = reader.append_piece(kept, kPieceLimit);
    if (read == PieceRead::failed) level_read_error();
    if (read == PieceRead::nothing) break;
    ++line_number;
  }
}

void update_level_file(RunState& run, size_t slot, const ObjectLookup& objects) {
  const BackgroundRecord& background = run.tables.background_table[slot];
  std::string level_path = background.name + ".LEV";
  std::string temp_path = background.name + ".$$$";
  run.line_number = 1;

  LevelText text;
  int error = 0;
  platform::File file = platform::open_for_reading(level_path, error);
  if (file.is_open()) {
    Print(Format("Reading %s...", level_path.c_str()));
    // The surviving text is never longer than the file: one allocation
    // holds it, however long the lists are. The size is only a hint (the
    // text ends at a Ctrl-Z, and a sparse file can claim terabytes), so the
    // reservation is capped and a longer text grows past it as it is read.
    const long long kReserveCeiling = 64LL * 1024 * 1024;
    long long size = platform::file_size(file);
    if (size > 0) text.level_text.reserve(static_cast<size_t>(size < kReserveCeiling ? size : kReserveCeiling));
    TextReader reader(std::move(file));
    read_level_file(reader, level_path, run.line_number, text);
    reader.close();
    Print("\b\b\b, writing...");
  } else if (error == platform::kErrorNoSuchFile) {
    text = make_level_template(background.name);
    Print(Format("Creating %s...", level_path.c_str()));
  } else {
    // A file that exists but cannot be read keeps its text: it is not
    // replaced by the template.
    Fatal(8, Format("Error %d opening file %s!\n", error, level_path.c_str()));
  }

  FileReplacement replacement;
  if (!replacement.open(temp_path, level_path, error)) {
    Fatal(8, Format("Error %d opening file %s for write!\n", error, temp_path.c_str()));
  }
  TextWriter& writer = replacement.writer();
  std::string_view surviving = text.level_text;
  writer.write(surviving.substr(0, text.split_point));
  writer.write(background_block(background, objects));
  writer.write(surviving.substr(text.split_point));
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
  Print("\b\b\b, done.\n");
}
