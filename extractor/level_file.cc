#include "level_file.h"

#include <string_view>

#include "ascii_text.h"
#include "dos_names.h"
#include "failure.h"
#include "file_replacement.h"
#include "level_markers.h"
#include "prando_status.h"
#include "text_reader.h"
#include "text_writer.h"

namespace {

const size_t kPieceLimit = kPrandoPieceLimit;
// A rewrite keeps every byte of the level file: one behind a Ctrl-Z, which
// reading takes as the end of the text, would be lost, so such a file is
// refused as unreadable. A Ctrl-Z that ends the file still ends its text.
const TextReader::CtrlZ kLevelFileCtrlZ = TextReader::CtrlZ::ends_text_only_at_end;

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

// The lists of a new level file, empty, before its end line.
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
    "\n";

}  // namespace

std::string template_head(const std::string& name) {
  return std::string(kStartOfLevel) + ".\n" + lower_case(name) + ":\n" + kDifficultyText;
}

std::string template_tail() { return kListText + std::string(kEndOfLevel) + ".\n"; }

namespace {

// The read error of a level file (status 8) for a read that failed: bytes
// after a Ctrl-Z, or the system's error, where the reading stood.
[[noreturn]] void level_read_failure(const TextReader& reader, const std::string& level_path, long& line_number) {
  std::string text = reader.text_after_ctrl_z()
                         ? "bytes follow a Ctrl-Z, which ends the text; rewriting the file would drop them"
                         : "cannot read: " + error_text(reader.error());
  fatal_read_error(prando_status::kLevelFileFailed, level_path, line_number, {level_path, reader.line(), text});
}

}  // namespace

void splice_level_file(TextReader& reader, TextWriter* out, std::string_view block, const std::string& level_path,
                       long& line_number) {
  std::string marker_piece;
  // The text before the block. A file that ends without a start marker line
  // is refused whether or not its last line has a line end: writing the
  // block behind a last line without one would glue the marker onto it.
  switch (reader.copy_lines(out, kPieceLimit, kBackgroundStart, marker_piece, line_number)) {
    case CopyEnd::marker:
      break;
    case CopyEnd::failed:
      level_read_failure(reader, level_path, line_number);
    case CopyEnd::end_of_file:
      fatal_read_error(prando_status::kLevelFileFailed, level_path, line_number,
                     {level_path, 0,
                      reader.last_line() == 0
                          ? "the file is empty"
                          : formatted("no line begins \"%s\"", std::string(kBackgroundStart).c_str())});
  }
  const long start_line = reader.piece_line();
  // The old block, passed over up to and including its end marker line.
  switch (reader.copy_lines(nullptr, kPieceLimit, kBackgroundEnd, marker_piece, line_number)) {
    case CopyEnd::marker:
      break;
    case CopyEnd::failed:
      level_read_failure(reader, level_path, line_number);
    case CopyEnd::end_of_file:
      fatal_read_error(prando_status::kLevelFileFailed, level_path, line_number,
                     {level_path, start_line,
                      formatted("\"%s\" is missing after line %ld", std::string(kBackgroundEnd).c_str(), start_line)});
  }
  if (out != nullptr) out->write(block);
  // The text after the block, to the end of the file.
  if (reader.copy_lines(out, kPieceLimit, "", marker_piece, line_number) == CopyEnd::failed) {
    level_read_failure(reader, level_path, line_number);
  }
}

namespace {

// The messages of a level file's failures (status 8) where they are its
// own (file_replacement.cc has the others).
const FailureWords kLevelFileFailures[] = {
    {ReplacementProblem::Step::own_file, "Error: level file {target} is {other}!\n"},
    {ReplacementProblem::Step::reading_target, "\nError reading file {target} on line {line}!\n"},
};

// The level file of one background: its old text with the new block, or
// the template around it; one progress line in a real run.
class LevelFileText final : public OutputText {
 public:
  LevelFileText(const RunOutput& output, const std::string& name, std::string_view block, BlockNames* old_block)
      : output_(output), name_(name), block_(block), level_path_(level_file_of(name)), old_block_(old_block) {}

  RunFiles::Role role() const override { return RunFiles::Role::level_file; }
  // A read failure names the line after the pieces read.
  OutputWords words() const override {
    return {.status = prando_status::kLevelFileFailed, .table = kLevelFileFailures, .line = line_number_ + 1};
  }
  bool made_from_target() const override { return true; }

  void found(bool target_exists) override {
    if (output_.writes()) {
      output_.progress(formatted(target_exists ? "Reading %s..." : "Creating %s...", shown(level_path_).c_str()));
    }
  }

  void make(TargetFile& target, TextWriter& out, Making making) override {
    line_number_ = 1;
    if (!target.exists()) {
      out.write(template_head(name_));
      out.write(block_);
      out.write(template_tail());
      return;
    }
    TextReader reader = target.reader(kLevelFileCtrlZ);
    splice_level_file(reader, &out, block_, level_path_, line_number_);
    reader.close();
    if (making == Making::first && output_.writes()) output_.progress("\b\b\b, writing...");
    if (old_block_ != nullptr && !output_.writes()) read_old_block(target);
  }

 private:
  // The names of the block the file holds, read once more from its start:
  // the reading above has just found the block whole.
  void read_old_block(TargetFile& target) {
    TextReader reader = target.reader(kLevelFileCtrlZ);
    old_block_->read = read_block_names(reader, old_block_->names);
    reader.close();
    if (!old_block_->read) {
      output_.warning({level_path_, 0, "cannot read its background block again to tell the cells that change"});
    }
  }

  const RunOutput& output_;
  const std::string& name_;
  std::string_view block_;
  std::string level_path_;
  BlockNames* old_block_;
  long line_number_ = 1;
};

}  // namespace

FilePlace put_block_in_level_file(RunState& run, const std::string& name, std::string_view block,
                                  BlockNames* old_block) {
  if (old_block != nullptr) *old_block = {};
  LevelFileText text(run.output, name, block, old_block);
  FilePlace place = replace_file(level_file_of(name), temporary_file_of(name), text, run.files, run.output);
  if (run.output.writes()) run.output.progress("\b\b\b, done.\n");
  return place;
}

void warn_of_unmatched_blocks(const RunOutput& output, const std::string& export_path,
                              const BackgroundRecord& background, const ObjectLookup& objects) {
  for (const UnmatchedBlocks& blocks : unmatched_blocks(background, objects)) {
    output.warning(
        {export_path, background.header_line,
         formatted("%s: %d block%s of tiles H'%02X H'%02X H'%02X H'%02X, palette %d, match%s no object and "
                   "%s EMPTY; the first is in row %d, column %d",
                   shown(background.name).c_str(), blocks.count, blocks.count == 1 ? "" : "s", blocks.tiles[0],
                   blocks.tiles[1], blocks.tiles[2], blocks.tiles[3], blocks.attribute, blocks.count == 1 ? "es" : "",
                   blocks.count == 1 ? "is" : "are", blocks.first_row + 1, blocks.first_column + 1)});
  }
}
