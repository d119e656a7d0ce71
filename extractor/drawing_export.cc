#include "drawing_export.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "ascii_text.h"
#include "dos_names.h"
#include "export_regeneration.h"
#include "failure.h"
#include "hex_field.h"
#include "open_failure.h"
#include "platform/platform.h"
#include "prando_status.h"
#include "text_reader.h"

namespace {

const size_t kPieceLimit = kPrandoPieceLimit;

bool is_lower_case_letter(char c) { return c >= 'a' && c <= 'z'; }

// Entry k of a data line: "H'" at column 4 + 5k, its number from 6 + 5k.
bool has_entry(std::string_view piece, size_t k) {
  size_t column = 4 + 5 * k;
  return column + 1 < piece.size() && piece[column] == 'H' && piece[column + 1] == '\'';
}

uint8_t entry_value(std::string_view piece, size_t k) {
  return static_cast<uint8_t>(hex_field(piece, 6 + 5 * k));
}

// A loaded name in its column of the names row, ten characters wide, as
// "%-10s" prints it: without printf, as it is made for every object.
std::string name_column(const std::string& name) {
  std::string column = name;
  if (column.size() < 10) column.append(10 - column.size(), ' ');
  return column;
}

// "before the line "MARKER"", where the reading stands between sections.
std::string before_line(std::string_view marker) { return "before the line \"" + std::string(marker) + "\""; }

// The first 8 characters of a header, cut before the first ':' among them.
std::string header_name(std::string_view piece) {
  std::string_view name = piece.substr(0, kNameLength);
  return std::string(name.substr(0, name.find(':')));
}

const std::string_view kBackgroundsMarker = ";*** BACKGROUNDS";
const std::string_view kObjectsMarker = ";*** OBJECTS";
const std::string_view kPalettesMarker = ";*** PALETTES";
const size_t kLongestMarker = kBackgroundsMarker.size();

// Every byte a piece that one of the stops below takes may begin with: a
// header's lower-case letter, a marker's ';'.
const std::string_view kStopBytes = "abcdefghijklmnopqrstuvwxyz;";

// These look at every piece passed over, so the first byte decides
// before any marker is compared.
bool starts_backgrounds(std::string_view start) {
  return !start.empty() && start[0] == ';' && begins_with(start, kBackgroundsMarker);
}

bool starts_header_or(std::string_view start, std::string_view marker) {
  if (start.empty()) return false;
  return is_lower_case_letter(start[0]) || (start[0] == ';' && begins_with(start, marker));
}

bool starts_header_or_objects(std::string_view start) { return starts_header_or(start, kObjectsMarker); }

bool starts_header_or_palettes(std::string_view start) { return starts_header_or(start, kPalettesMarker); }

// A name as a terminated string holds it: up to its first NUL byte.
std::string up_to_nul(const std::string& name) { return name.substr(0, name.find('\0')); }

class ExportReader {
 public:
  ExportReader(const CommandLine& line, RunState& run, ExportState& export_state)
      : line_(line), run_(run), export_(export_state) {}

  ExportOutcome read() {
    // One mark for each entry of the list, kept from export to export.
    run_.entry_found.resize(line_.level_list.size());
    int error = 0;
    platform::File file = platform::open_for_reading(export_.export_path, error);
    if (!file.is_open()) fail_to_open(error);
    opened_ = platform::identity_of(file);
    if (!platform::resolve_path(export_.export_path, opened_path_, error)) opened_path_ = export_.export_path;
    if (opened_.times_are_coarse() && !platform::text_digest(opened_path_, opened_, opened_digest_)) {
      export_changed();
    }
    reader_.emplace(std::move(file));
    run_.output.progress(formatted("Processing file %s...\n", shown(export_.export_path).c_str()));
    run_.output.progress("\nReading background data...\n");

    reading_ = before_line(kBackgroundsMarker);
    skip_to(starts_backgrounds);
    next_piece();

    reading_ = before_line(kObjectsMarker);
    read_backgrounds();
    if (!export_.any_selected) {
      reader_->close();
      check_unchanged();
      run_.output.progress("\nNO REQUESTED BACKGROUNDS FOUND IN THIS FILE!!\a\n");
      return ExportOutcome::nothing_requested;
    }
    run_.output.progress("\n\nReading object data...\n");
    reading_ = before_line(kPalettesMarker);
    read_objects();
    reader_->close();
    check_unchanged();
    run_.output.progress("\n\n");
    return ExportOutcome::loaded;
  }

 private:
  // Ends the run for an export that cannot be opened: what was looked for
  // where and, for one that is not there, what it would be made from.
  [[noreturn]] void fail_to_open(int error) {
    const std::string& path = export_.export_path;
    Diagnostic diagnostic{path, 0, "cannot open: " + error_text(error), open_failure_notes(path, error)};
    if (error == platform::kNoSuchFile) add_notes(diagnostic.notes, missing_export_notes(path, why_not_converted()));
    fatal(prando_status::kExportNotOpened, formatted("Error %d opening file %s!\n", error, shown(path).c_str()),
          std::move(diagnostic));
  }

  // Why the run made nothing from the export's drawing first; nullptr for a
  // real run, which did when the drawing was newer.
  const char* why_not_converted() const {
    if (export_.listing) return "--list runs no converter: a run without --list makes it first";
    switch (run_.output.mode()) {
      case RunMode::dry_run:
        return "a dry run runs no converter: a real run makes it first";
      case RunMode::check:
        return "a check runs no converter: a real run makes it first";
      case RunMode::write:
        break;
    }
    return nullptr;
  }

  // Every piece read counts as a line; a read that returns nothing ends the
  // run with the read error.
  void next_piece() {
    switch (reader_->read_piece(piece_, kPieceLimit)) {
      case PieceRead::piece:
        break;
      case PieceRead::failed:
        export_read_error(reader_->line(), "cannot read: " + error_text(reader_->error()));
      case PieceRead::nothing:
        if (reader_->last_line() == 0) export_read_error(0, "the file is empty");
        export_read_error(reader_->last_line(), "the file ends " + reading_);
    }
    ++export_.line_number;
  }

  // The next piece of tile, attribute or object data (`what`: "a tile data
  // line of LEVEL05"), which must begin ".DB".
  void next_data_piece(const std::string& what) {
    next_piece();
    if (begins_with(piece_, ".DB")) return;
    if (!reader_->piece_begins_line()) {
      export_read_error(reader_->piece_line(),
                        what + " is longer than 118 characters: the rest of it is read as a line of its own, "
                               "and begins with \"" + shown_start(piece_) + "\" instead of \".DB\"");
    }
    export_read_error(reader_->piece_line(), what + " begins with \".DB\", found " + found_start(piece_));
  }

  // What was read is one version of the export: the name still leads to
  // the file opened, with the same size and times (and, where the times
  // are too coarse to tell, the same text). A converter's child still
  // writing it, or another program rewriting it, would otherwise give
  // backgrounds of one version and objects of another.
  void check_unchanged() {
    if (!(platform::identity_at(opened_path_) == opened_)) export_changed();
    std::uint64_t digest = 0;
    if (opened_.times_are_coarse() &&
        (!platform::text_digest(opened_path_, opened_, digest) || digest != opened_digest_)) {
      export_changed();
    }
  }

  [[noreturn]] void export_changed() {
    fatal(prando_status::kExportNotRead,
          formatted("\nError: %s changed while it was being read; nothing is taken from it!\n",
                    shown(export_.export_path).c_str()),
          {export_.export_path, 0, "another program changed it while it was read; run again once it is complete"});
  }

  // The read error of the export, with what was wrong on which line of it
  // (0: no line) on standard error.
  [[noreturn]] void export_read_error(long line, const std::string& text) {
    fatal_read_error(prando_status::kExportNotRead, export_.export_path, export_.line_number,
                     {export_.export_path, line, text});
  }

  // The first characters of a piece as a message shows them: at most three,
  // up to its newline, escaped as every name in a message.
  static std::string shown_start(const std::string& piece) {
    std::string start = piece.substr(0, 3);
    return shown(start.substr(0, start.find('\n')));
  }

  static std::string found_start(const std::string& piece) {
    std::string start = shown_start(piece);
    return start.empty() ? "an empty line" : "\"" + start + "\"";
  }

  // Whether the level list asks for the background `name`; the entries
  // that name it are marked as found.
  bool is_requested(const std::string& name) {
    if (!line_.level_arguments_given) return true;
    bool requested = false;
    for (size_t k = 0; k < line_.level_list.size(); ++k) {
      if (!equal_ignoring_case(up_to_nul(name), line_.level_list[k])) continue;
      requested = true;
      run_.entry_found[k] = true;
    }
    return requested;
  }

  // A background's level file is NAME.LEV in the current directory: a name
  // that would put it elsewhere, or that a NUL byte would cut short, is as
  // invalid as a header with the wrong numbers.
  static bool is_file_name(const std::string& name) {
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
  }

  // A control character (a byte below 32, or 127) would make a file name
  // that steers a terminal when it is listed: as invalid as a '/'.
  static bool holds_control_character(const std::string& name) {
    for (char c : name) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
  }

  // Passes over the pieces that matter to nobody (unrequested backgrounds,
  // comment blocks) in bulk, up to the next one `is_stop` picks out. They
  // count as lines all the same.
  void skip_to(bool (*is_stop)(std::string_view)) {
    reader_->skip_to_piece(is_stop, kStopBytes, kLongestMarker, kPieceLimit, export_.line_number);
  }

  void read_backgrounds() {
    for (;;) {
      skip_to(starts_header_or_objects);
      next_piece();
      if (is_lower_case_letter(piece_[0])) {
        read_background_header();
      } else if (begins_with(piece_, kObjectsMarker)) {
        return;
      }
    }
  }

  void read_background_header() {
    std::string name = header_name(piece_);
    if (!is_requested(name)) return;
    export_.any_selected = true;
    uint16_t first = hex_field(piece_, 16);
    uint16_t width = hex_field(piece_, 21);
    int height = static_cast<uint8_t>(hex_field(piece_, 26));
    std::string shown_name = shown(upper_case(up_to_nul(name)));
    if (first != 1 || width != 64 || (height != 30 && height != 26)) {
      invalid_level_data(formatted("the header of %s holds 1, 40 and 1E or 1A (hexadecimal) at columns 16, 21 and 26; "
                                "found %X, %X and %X",
                                shown_name.c_str(), first, width, static_cast<unsigned>(height)));
    }
    if (!is_file_name(name)) {
      invalid_level_data("the background name \"" + shown_start(name) + "...\" is no file name: it holds a '/', "
                         "a '\\' or a NUL byte");
    }
    if (holds_control_character(name)) {
      invalid_level_data("the background name \"" + shown(name) + "\" holds a control character: it names no file");
    }
    BackgroundRecord& record = export_.tables.background_table.emplace_back();
    record.name = upper_case(name);
    record.header_line = reader_->piece_line();
    reading_ = "in the tile data of " + shown(record.name);
    read_tile_data(record, height);
    reading_ = "in the attribute data of " + shown(record.name);
    read_attribute_data(record, height);
    reading_ = before_line(kObjectsMarker);
    run_.output.progress(name_column(shown(record.name)));
  }

  [[noreturn]] void invalid_level_data(const std::string& text) {
    fatal(prando_status::kInvalidLevelData, formatted("Invalid level data (line %ld)!\n", export_.line_number),
          {export_.export_path, reader_->piece_line(), text});
  }

  // The drawing is 64 tiles wide; columns 2-61 and the 22 rows above the
  // bottom two are kept. Entries outside that window are counted only.
  void read_tile_data(BackgroundRecord& record, int height) {
    int x = -2;
    int y = 24 - height;
    const std::string what = "a tile data line of " + shown(record.name);
    for (;;) {
      next_data_piece(what);
      for (size_t k = 0; has_entry(piece_, k); ++k) {
        if (x >= 0 && x < kGridColumns && y >= 0 && y < kGridRows) {
          record.tile_grid[static_cast<size_t>(kGridColumns * y + x)] = entry_value(piece_, k);
        }
        if (++x > 61) {
          x = -2;
          if (++y > 23) return;
        }
      }
    }
  }

  // For height 30 the first row of 16 areas lies above the kept window.
  void read_attribute_data(BackgroundRecord& record, int height) {
    int i = height == 30 ? -16 : 0;
    const std::string what = "an attribute data line of " + shown(record.name);
    for (;;) {
      next_data_piece(what);
      for (size_t k = 0; has_entry(piece_, k); ++k) {
        if (i >= 0) record.attribute_table[static_cast<size_t>(i)] = entry_value(piece_, k);
        if (++i >= kAttributeCount) return;
      }
    }
  }

  void read_objects() {
    for (;;) {
      skip_to(starts_header_or_palettes);
      next_piece();
      if (is_lower_case_letter(piece_[0])) {
        read_object();
      } else if (begins_with(piece_, kPalettesMarker)) {
        return;
      }
    }
  }

  void read_object() {
    if (hex_field(piece_, 16) != 1 || hex_field(piece_, 21) != 2 || hex_field(piece_, 26) != 2) return;
    ObjectRecord object;
    object.name = upper_case(up_to_nul(header_name(piece_)));
    reading_ = "in object " + shown(object.name);
    read_object_line(object, 1, 2);
    object.tiles[0] = entry_value(piece_, 0);
    object.tiles[1] = entry_value(piece_, 1);
    read_object_line(object, 2, 2);
    object.tiles[2] = entry_value(piece_, 0);
    object.tiles[3] = entry_value(piece_, 1);
    read_object_line(object, 3, 1);
    object.attribute = entry_value(piece_, 0);
    reading_ = before_line(kPalettesMarker);
    run_.output.progress(name_column(shown(object.name)));
    export_.tables.object_table.push_back(std::move(object));
  }

  // Data line `number` (1 to 3) of `object`, with "H'" for its `entries`
  // entries at columns 4 and 9.
  void read_object_line(const ObjectRecord& object, int number, size_t entries) {
    const std::string what = "data line " + std::to_string(number) + " of object " + shown(object.name);
    next_data_piece(what);
    for (size_t k = 0; k < entries; ++k) {
      if (!has_entry(piece_, k)) {
        export_read_error(reader_->piece_line(), formatted("%s holds no \"H'\" at column %zu (columns count from 0)",
                                                           what.c_str(), 4 + 5 * k));
      }
    }
  }

  const CommandLine& line_;
  RunState& run_;
  ExportState& export_;
  std::optional<TextReader> reader_;
  platform::FileIdentity opened_;
  std::string opened_path_;  // the export's name as it stands on disk
  std::uint64_t opened_digest_ = 0;  // where its times are coarse
  std::string piece_;
  // What the reader is in the middle of, for the end of the file there:
  // "in the tile data of LEVEL05".
  std::string reading_;
};

}  // namespace

ExportOutcome read_drawing_export(const CommandLine& line, RunState& run, ExportState& export_state) {
  return ExportReader(line, run, export_state).read();
}
