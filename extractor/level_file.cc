#include "level_file.h"

#include <string_view>

#include "ascii_text.h"
#include "dos_names.h"
#include "failure.h"
#include "file_replacement.h"
#include "prando_status.h"
#include "text_reader.h"
#include "text_writer.h"

namespace {

const size_t kPieceLimit = kPrandoPieceLimit;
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
  switch (reader.copy_lines(out, kPieceLimit, kBlockStart, marker_piece, line_number)) {
    case CopyEnd::marker:
      break;
    case CopyEnd::failed:
      level_read_failure(reader, level_path, line_number);
    case CopyEnd::end_of_file:
      fatal_read_error(prando_status::kLevelFileFailed, level_path, line_number,
                     {level_path, 0,
                      reader.last_line() == 0
                          ? "the file is empty"
                          : formatted("no line begins \"%s\"", std::string(kBlockStart).c_str())});
  }
  const long start_line = reader.piece_line();
  // The old block, passed over up to and including its end marker line.
  switch (reader.copy_lines(nullptr, kPieceLimit, kBlockEnd, marker_piece, line_number)) {
    case CopyEnd::marker:
      break;
    case CopyEnd::failed:
      level_read_failure(reader, level_path, line_number);
    case CopyEnd::end_of_file:
      fatal_read_error(prando_status::kLevelFileFailed, level_path, line_number,
                     {level_path, start_line,
                      formatted("\"%s\" is missing after line %ld", std::string(kBlockEnd).c_str(), start_line)});
  }
  if (out != nullptr) out->write(block);
  // The text after the block, to the end of the file.
  if (reader.copy_lines(out, kPieceLimit, "", marker_piece, line_number) == CopyEnd::failed) {
    level_read_failure(reader, level_path, line_number);
  }
}

namespace {

// The messages of a level file's failures (status 8), by step.
const FailureWords kLevelFileFailures[] = {
    {ReplacementProblem::Step::finding_target, "Error {error} opening file {target}!\n"},
    {ReplacementProblem::Step::link_refused, "Error {error} opening file {target}!\n"},
    {ReplacementProblem::Step::opening_target, "Error {error} opening file {target}!\n"},
    {ReplacementProblem::Step::reading_target, "\nError reading file {target} on line {line}!\n"},
    {ReplacementProblem::Step::target_read_only, "Error {error} opening file {target} for write!\n"},
    {ReplacementProblem::Step::claiming, "Error {error} opening file {temp} for write!\n"},
    {ReplacementProblem::Step::waiting, "Error: {target} is held by another run; gave up waiting for it!\n"},
    {ReplacementProblem::Step::writing, "Error {error} writing file {temp}!\n"},
    {ReplacementProblem::Step::target_changed,
     "Error: {target} changed while it was being rewritten; it is left as it is!\n"},
    {ReplacementProblem::Step::renaming, "Error {error} renaming file {temp} to {target}!\n"},
    {ReplacementProblem::Step::none, "Error {error} writing file {target}!\n"},
};

// Ends the run where writing the level file stopped; a read failure names
// the line after `line_number`.
[[noreturn]] void level_file_failure(const ReplacementProblem& problem, const std::string& level_path,
                                     const std::string& temp_path, long line_number) {
  fatal_replacement_failure(prando_status::kLevelFileFailed, kLevelFileFailures, problem,
                            {level_path, temp_path, "", line_number + 1});
}

// --unmatched: for each pattern of the background that matches no object,
// a warning at its header in the export.
void warn_of_unmatched_blocks(const RunState& run, const std::string& export_path, const BackgroundRecord& background,
                              const ObjectLookup& objects) {
  for (const UnmatchedBlocks& blocks : unmatched_blocks(background, objects)) {
    run.output.warning(
        {export_path, background.header_line,
         formatted("%s: %d block%s of tiles H'%02X H'%02X H'%02X H'%02X, palette %d, match%s no object and "
                   "%s EMPTY; the first is in row %d, column %d",
                   shown(background.name).c_str(), blocks.count, blocks.count == 1 ? "" : "s", blocks.tiles[0],
                   blocks.tiles[1], blocks.tiles[2], blocks.tiles[3], blocks.attribute, blocks.count == 1 ? "es" : "",
                   blocks.count == 1 ? "is" : "are", blocks.first_row + 1, blocks.first_column + 1)});
  }
}

}  // namespace

void update_level_file(const RunPlan& plan, RunState& run, const ExportState& export_state, size_t slot,
                       const ObjectLookup& objects) {
  const BackgroundRecord& background = export_state.tables.background_table[slot];
  put_block_in_level_file(run, background.name, background_block(background, objects));
  if (plan.report_unmatched) warn_of_unmatched_blocks(run, export_state.export_path, background, objects);
}

namespace {

// Reads the level file through `file` and splices `block` into the text it
// writes; a read error ends the run.
void splice_target(FileReplacement& file, std::string_view block, const std::string& level_path,
                   const std::string& temp_path, long& line_number) {
  int error = 0;
  platform::File existing = file.open_target(error);
  if (!existing.is_open()) {
    level_file_failure({ReplacementProblem::Step::opening_target, error}, level_path, temp_path, line_number);
  }
  TextReader reader(std::move(existing), kLevelFileCtrlZ);
  reader.copy_reads_to(file.comparison_of_reads());
  splice_level_file(reader, file.writer(), block, level_path, line_number);
  reader.close();
}

}  // namespace

void put_block_in_level_file(RunState& run, const std::string& name, std::string_view block) {
  const std::string level_path = level_file_of(name);
  const std::string temp_path = temporary_file_of(name);
  long line_number = 1;
  const bool writes = run.output.writes();

  // Judged from the very bytes the splice reads (see file_replacement.h); a
  // claim that fails for a missing level file follows the progress line.
  FileReplacement file(run.output.mode(), level_path, temp_path, FileReplacement::Judging::from_tool_reads);
  ReplacementProblem problem = file.open();
  using Step = ReplacementProblem::Step;
  if (problem.step == Step::finding_target || problem.step == Step::link_refused ||
      problem.step == Step::opening_target) {
    level_file_failure(problem, level_path, temp_path, line_number);
  }
  bool exists = file.target_exists();
  if (writes) run.output.progress(formatted(exists ? "Reading %s..." : "Creating %s...", shown(level_path).c_str()));
  if (exists) {
    splice_target(file, block, level_path, temp_path, line_number);
    if (writes) run.output.progress("\b\b\b, writing...");
  }
  if (problem.failed()) level_file_failure(problem, level_path, temp_path, line_number);
  if (!exists) {
    TextWriter* out = file.writer();
    out->write(template_head(name));
    out->write(block);
    out->write(template_tail());
  }
  problem = file.finish();
  if (problem.failed()) level_file_failure(problem, level_path, temp_path, line_number);
  if (file.text_wanted_again()) {
    line_number = 1;
    splice_target(file, block, level_path, temp_path, line_number);
    problem = file.finish();
    if (problem.failed()) level_file_failure(problem, level_path, temp_path, line_number);
  }
  if (writes) {
    run.output.progress("\b\b\b, done.\n");
  } else {
    file.report_verdict(run.output);
  }
}
