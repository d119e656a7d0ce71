#include "main_levels_file.h"

#include <cstddef>
#include <string_view>

#include "ascii_text.h"
#include "dos_names.h"
#include "failure.h"
#include "file_replacement.h"
#include "level_markers.h"
#include "open_failure.h"
#include "platform/platform.h"
#include "text_reader.h"
#include "text_writer.h"
#include "toskaren_status.h"

namespace {

// A longer line of a level file is read as several pieces.
const size_t kPieceLimit = kToskarenPieceLimit;

const size_t kPointersPerLine = 6;

// The first line of every main levels file.
const std::string_view kHeadingLine = ";-----MAIN LEVELS FILE (included by VURKAS.ASM).\n";

// The label of the level at `position`: level01, level02, ... level100.
std::string level_label(size_t position) {
  std::string number = std::to_string(position);
  return "level" + (number.size() < 2 ? "0" + number : number);
}

// The heading, the level count and the table of pointers to the levels,
// labelled by position: level01, level02, ... level100 and on.
void write_heading(TextWriter& main_file, size_t level_count) {
  main_file.write(kHeadingLine);
  main_file.write("\n");
  main_file.write(formatted("\t\t.equ\tLAST_LEV,%zu\t\t;Highest level in game.\n\n", level_count));
  main_file.write("lev_list:\t;List of pointers to level data.");
  for (size_t position = 1; position <= level_count; ++position) {
    main_file.write((position - 1) % kPointersPerLine == 0 ? "\n\t\t.drw\t" : ",");
    main_file.write(level_label(position));
  }
  main_file.write("\n");
}

// The line number counts the body pieces of every level file so far; the
// message names the line after them. Standard error tells what was wrong on
// which line of this file.
[[noreturn]] void level_read_error(const std::string& level_path, long& line_number, long line,
                                   const std::string& text) {
  fatal_read_error(toskaren_status::kLevelFileNotRead, level_path, line_number, {level_path, line, text});
}

[[noreturn]] void level_read_failure(const TextReader& reader, const std::string& level_path, long& line_number) {
  level_read_error(level_path, line_number, reader.line(), "cannot read: " + error_text(reader.error()));
}

// The messages of the main levels file's failures (status 2) where they
// are its own (file_replacement.cc has the others). Those after the levels'
// row begin on a line of their own; {lead} does so for the steps that may
// come before it as well.
const FailureWords kMainFileFailures[] = {
    {ReplacementProblem::Step::own_file, "{lead}Error: main level file {target} is {other}!\n"},
    {ReplacementProblem::Step::foreign_file, "{lead}Error: {target} is not a main levels file; it is left as it is!\n"},
    {ReplacementProblem::Step::target_read_only, "{lead}Error {error} opening file {target}!\n"},
    {ReplacementProblem::Step::claiming, "{lead}Error {error} opening file {target}!\n"},
    {ReplacementProblem::Step::reading_target, "\nError {error} reading file {target}!\n"},
    {ReplacementProblem::Step::writing, "\nError {error} writing file {target}!\n"},
    {ReplacementProblem::Step::none, "\nError {error} writing file {target}!\n"},
};

// Reads line 1 or line 2 of a level file, which must be there.
void read_head_line(TextReader& reader, std::string& piece, const std::string& level_path, long& line_number) {
  switch (reader.read_piece(piece, kPieceLimit)) {
    case PieceRead::piece:
      return;
    case PieceRead::failed:
      level_read_failure(reader, level_path, line_number);
    case PieceRead::nothing:
      if (reader.last_line() == 0) level_read_error(level_path, line_number, 0, "the file is empty");
      level_read_error(level_path, line_number, reader.last_line(),
                       "the file ends after its first line; the label line is missing");
  }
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
      level_read_failure(reader, level_path, line_number);
  }
}

// What makes the level file of `entry` when it is not there: prando, from
// the background of that name ("prando 7" for LEVEL07, from LEV01-10.TXT).
Note making_of_level_file(const std::string& entry) {
  const std::string background = lower_case(entry);
  const bool numbered = entry.size() == 7 && begins_with(entry, "LEVEL") && entry[5] >= '0' && entry[5] <= '9' &&
                        entry[6] >= '0' && entry[6] <= '9' && entry.substr(5) != "00";
  if (!numbered) {
    return {"", formatted("prando makes it from the background %s of an export: prando EXPORT %s",
                          shown(background).c_str(), shown(background).c_str())};
  }
  const int level = (entry[5] - '0') * 10 + (entry[6] - '0');
  const int first = (level - 1) / 10 * 10 + 1;
  const int last = first == 91 ? 99 : first + 9;
  return {"", formatted("prando makes it from the background %s of LEV%02d-%02d.TXT: prando %d", background.c_str(),
                        first, last, level)};
}

// Ends the run for a level file that cannot be opened: what was looked for
// where and, for one that is not there, what makes it.
[[noreturn]] void fail_to_open_level_file(const std::string& level_path, const std::string& entry, int error) {
  Diagnostic diagnostic{level_path, 0, "cannot open: " + error_text(error), open_failure_notes(level_path, error)};
  if (error == platform::kNoSuchFile && !entry.empty()) diagnostic.notes.push_back(making_of_level_file(entry));
  fatal(toskaren_status::kLevelFileNotRead, formatted("\nError %d opening file %s!\n", error, shown(level_path).c_str()),
        std::move(diagnostic));
}

// Joins the level file of `entry` as the level at `position`: its start
// comment, its new label and its body.
void append_level(TextWriter& main_file, const RunOutput& output, long& line_number, size_t position,
                  const std::string& entry) {
  std::string level_path = level_file_of(entry);
  int error = 0;
  // Opened at once where it stands as named, a regular file; otherwise
  // found as every name is (ignoring case, through links).
  platform::File file;
  platform::Entry seen;
  platform::FileIdentity identity;
  if (!platform::open_regular_at(level_path, file, seen, identity)) file = platform::open_for_reading(level_path, error);
  if (!file.is_open()) fail_to_open_level_file(level_path, entry, error);
  // The row of names, each in a column of ten as "%-10s" prints it.
  std::string column = shown(entry);
  if (column.size() < 10) column.append(10 - column.size(), ' ');
  output.progress(column);
  TextReader reader(std::move(file));

  std::string piece;
  read_head_line(reader, piece, level_path, line_number);
  if (!begins_with(piece, kStartOfLevel)) {
    fatal(toskaren_status::kNotALevelFile, formatted("\nFile %s is not a valid level file!\n", shown(level_path).c_str()),
          {level_path, 1,
           formatted("not a level file: its first line does not begin \"%s\"", std::string(kStartOfLevel).c_str())});
  }
  main_file.write("\n\n");
  main_file.write(kStartOfLevel);
  main_file.write(" (FROM \"" + level_path + "\").\n");
  read_head_line(reader, piece, level_path, line_number);  // the file's own label, replaced
  main_file.write(level_label(position) + ":\n");
  copy_body(reader, main_file, level_path, line_number);
  reader.close();
}

// The text of the main levels file, into `main_file`, with the names row.
void write_text(TextWriter& main_file, const BuildRequest& request, const RunOutput& output) {
  long line_number = 1;
  write_heading(main_file, request.level_list.size());
  // A write that fails (a full disk) is told once the whole text is made,
  // after any failure of reading a level file, as the writing of a text
  // made once comes with its reading.
  for (size_t k = 0; k < request.level_list.size(); ++k) {
    append_level(main_file, output, line_number, k + 1, request.level_list[k]);
  }
}

// The main levels file of a run: its text made from the level files, the
// levels' row shown the first time. A file that is neither empty nor a
// main levels file is somebody's work under the output's name (a level file
// typed as the first argument, say): it is left as it is.
class MainLevelsText final : public OutputText {
 public:
  MainLevelsText(const BuildRequest& request, const RunOutput& output) : request_(request), output_(output) {}

  RunFiles::Role role() const override { return RunFiles::Role::main_levels_file; }
  OutputWords words() const override {
    return {.status = toskaren_status::kMainLevelsFileFailed,
            .table = kMainFileFailures,
            .lead = row_shown_ ? "\n" : "",
            .not_its_kind = {"", 1,
                             formatted("not a main levels file: its first line is not \"%s\"; it is left as it is",
                                       std::string(kHeadingLine.substr(0, kHeadingLine.size() - 1)).c_str())}};
  }

  bool checks_kind() const override { return true; }
  bool is_own_kind(TextReader& existing) override {
    std::string first_line;
    return existing.read_piece(first_line, kPieceLimit) != PieceRead::piece || first_line == kHeadingLine;
  }

  // The verdict of a dry run stands on a line of its own after the row.
  void verdict_follows() override { output_.progress("\n"); }

  // The text made again after a claim reads the level files once more,
  // without the row.
  void make(TargetFile&, TextWriter& out, Making making) override {
    if (making == Making::first) {
      row_shown_ = true;
      write_text(out, request_, output_);
    } else {
      write_text(out, request_, RunOutput("toskaren", output_.mode(), true, false));
    }
  }

 private:
  const BuildRequest& request_;
  const RunOutput& output_;
  bool row_shown_ = false;
};

}  // namespace

void write_main_levels_file(const BuildRequest& request, const RunFiles& files, RunOutput& output) {
  const std::string& output_path = request.output_path;
  output.progress(formatted("Building main level file %s...\n", shown(output_path).c_str()));
  MainLevelsText text(request, output);
  replace_file(output_path, temporary_file_of(output_path), text, files, output);
  if (output.writes()) output.progress("\ndone.\n");
}
