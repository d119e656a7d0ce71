#include "main_levels_file.h"

#include <cstddef>
#include <string_view>

#include "ascii_text.h"
#include "failure.h"
#include "file_comparison.h"
#include "file_replacement.h"
#include "platform.h"
#include "text_reader.h"
#include "text_writer.h"

namespace {

// A longer line of a level file is read as several pieces.
const size_t kPieceLimit = 249;

const std::string_view kStartOfLevel = ";-----START OF LEVEL";
const std::string_view kEndOfLevel = ";-----END OF LEVEL";

const size_t kPointersPerLine = 6;

// The heading, the level count and the table of pointers to the levels,
// labelled by position: level01, level02, ... level100 and on.
void write_heading(TextWriter& main_file, size_t level_count) {
  main_file.write(";-----MAIN LEVELS FILE (included by VURKAS.ASM).\n\n");
  main_file.write(Format("\t\t.equ\tLAST_LEV,%zu\t\t;Highest level in game.\n\n", level_count));
  main_file.write("lev_list:\t;List of pointers to level data.");
  for (size_t position = 1; position <= level_count; ++position) {
    if ((position - 1) % kPointersPerLine == 0) {
      main_file.write(Format("\n\t\t.drw\tlevel%02zu", position));
    } else {
      main_file.write(Format(",level%02zu", position));
    }
  }
  main_file.write("\n");
}

// The line number counts the body pieces of every level file so far; the
// message names the line after them.
[[noreturn]] void level_read_error(const std::string& level_path, long& line_number) {
  FatalReadError(3, level_path, line_number);
}

[[noreturn]] void main_file_write_error(int error, const std::string& output_path) {
  Fatal(2, Format("\nError %d writing file %s!\n", error, output_path.c_str()));
}

// The temporary file of the main levels file: its whole name with ".$$$"
// added, which no level file's temporary file (NAME.$$$) can be.
std::string temp_path_of(const std::string& output_path) { return output_path + ".$$$"; }

// Reads line 1 or line 2 of a level file, which must be there.
void read_head_line(TextReader& reader, std::string& piece, const std::string& level_path, long& line_number) {
  if (reader.read_piece(piece, kPieceLimit) != PieceRead::piece) level_read_error(level_path, line_number);
}

// Copies the pieces after line 2 up to and including the first that begins
// with the end line's text; nothing after it is read. A file without an end
// line is copied to its end.
void copy_body(TextReader& reader, TextWriter& main_file, const std::string& level_path, long& line_number) {
  std::string end_piece;
  switch (reader.copy_lines(&main_file, kPieceLimit, kEndOfLevel, end_piece, line_number)) {
    case CopyEnd::end_of_file:
      return;
    case CopyEnd::marker:
      main_file.write(end_piece);
      return;
    case CopyEnd::failed:
      level_read_error(level_path, line_number);
  }
}

// Joins the level file of `entry` as the level at `position`: its start
// comment, its new label and its body.
void append_level(TextWriter& main_file, const RunOutput& output, long& line_number, size_t position,
                  const std::string& entry) {
  std::string level_path = level_path_of(entry);
  int error = 0;
  platform::File file = platform::open_for_reading(level_path, error);
  if (!file.is_open()) Fatal(3, Format("\nError %d opening file %s!\n", error, level_path.c_str()));
  output.progress(Format("%-10s", entry.c_str()));
  TextReader reader(std::move(file));

  std::string piece;
  read_head_line(reader, piece, level_path, line_number);
  if (!begins_with(piece, kStartOfLevel)) Fatal(4, Format("\nFile %s is not a valid level file!\n", level_path.c_str()));
  main_file.write(Format("\n\n;-----START OF LEVEL (FROM \"%s\").\n", level_path.c_str()));
  read_head_line(reader, piece, level_path, line_number);  // the file's own label, replaced
  main_file.write(Format("level%02zu:\n", position));
  copy_body(reader, main_file, level_path, line_number);
  reader.close();
}

// The text of the main levels file, into `main_file`, with the names row.
void write_text(TextWriter& main_file, const BuildRequest& request, const RunOutput& output) {
  long line_number = 1;
  write_heading(main_file, request.level_list.size());
  for (size_t k = 0; k < request.level_list.size(); ++k) {
    append_level(main_file, output, line_number, k + 1, request.level_list[k]);
    // A full disk stops the run at the level it struck.
    if (main_file.error() != 0) main_file_write_error(main_file.error(), request.output_path);
  }
}

void replace_main_levels_file(const BuildRequest& request, const RunOutput& output) {
  const std::string& output_path = request.output_path;
  int error = 0;
  FileReplacement replacement;
  if (!replacement.open(temp_path_of(output_path), output_path, error)) {
    Fatal(2, Format("Error %d opening file %s!\n", error, output_path.c_str()));
  }
  write_text(replacement.writer(), request, output);
  FileReplacement::Step failed;
  if (!replacement.finish(failed, error)) {
    if (failed == FileReplacement::Step::renaming) {
      Fatal(2, Format("\nError %d renaming file %s to %s!\n", error, temp_path_of(output_path).c_str(),
                      output_path.c_str()));
    }
    main_file_write_error(error, output_path);
  }
  output.progress("\ndone.\n");
}

// A dry run's verdict on the main levels file: the text a real run would
// write is made by the same code and compared with the file on disk, read
// through a handle of its own, in place of being written.
void judge_main_levels_file(const BuildRequest& request, RunOutput& output) {
  const std::string& output_path = request.output_path;
  int error = 0;
  platform::File existing = platform::open_for_reading(output_path, error);
  if (!existing.is_open() && error != platform::kErrorNoSuchFile) {
    Fatal(2, Format("Error %d opening file %s!\n", error, output_path.c_str()));
  }
  bool exists = existing.is_open();
  FileComparison comparison(std::move(existing));
  TextWriter main_file(comparison);
  write_text(main_file, request, output);
  main_file.finish(false, error);
  if (comparison.error() != 0) {
    Fatal(2, Format("\nError %d reading file %s!\n", comparison.error(), output_path.c_str()));
  }
  output.progress("\n");
  if (exists) {
    output.compared(output_path, comparison);
  } else {
    output.would_create(output_path);
  }
}

}  // namespace

void write_main_levels_file(const BuildRequest& request, RunOutput& output) {
  output.progress(Format("Building main level file %s...\n", request.output_path.c_str()));
  if (output.writes()) {
    replace_main_levels_file(request, output);
  } else {
    judge_main_levels_file(request, output);
  }
}
