// The level file splice on any existing level file, with one fixed
// background. A run ends normally or with status 8; a failed run leaves the
// level file as it was and no temporary file; a rewrite is read back by a
// second run and comes out byte for byte the same. A check made first fails
// exactly when the run fails, and finds the file out of date exactly when
// the run changes it. The old block a check reads back (as --diff does) is
// there whenever the check succeeds, and after a rewrite it names every cell
// as the grid it was made from.
#include <cstddef>
#include <cstdint>
#include <string>

#include "background_encoder.h"
#include "failure.h"
#include "fuzz_support.h"
#include "level_file.h"
#include "level_grid.h"
#include "run_state.h"
#include "prando_status.h"

namespace {

// A background with a few objects placed and a palette pattern, so that the
// block holds names as well as EMPTY.
ExportState fixed_export() {
  ExportState run;
  run.export_path = "LEV01-10.TXT";
  BackgroundRecord background;
  background.name = "LEVEL02";
  for (size_t i = 0; i < background.tile_grid.size(); ++i) background.tile_grid[i] = static_cast<uint8_t>(i % 7);
  for (size_t i = 0; i < background.attribute_table.size(); ++i) {
    background.attribute_table[i] = static_cast<uint8_t>(i * 37);
  }
  run.tables.background_table.push_back(background);
  ObjectRecord brick;
  brick.name = "BRICK";
  brick.tiles = {0, 1, 4, 5};
  run.tables.object_table.push_back(brick);
  return run;
}

// The block of the fixed background, made once: the encoding is the same
// for every input.
const std::string& fixed_block() {
  static const ExportState export_state = fixed_export();
  static const std::string block =
      background_block(export_state.tables.background_table[0], ObjectLookup(export_state.tables.object_table));
  return block;
}

// The grid that the fixed block names.
const LevelGrid& fixed_grid() {
  static const ExportState export_state = fixed_export();
  static const LevelGrid grid = grid_of(export_state.tables.background_table[0],
                                        ObjectLookup(export_state.tables.object_table), export_state.export_path);
  return grid;
}

// True when the splice succeeded.
bool splice() {
  RunState run;
  run.output = RunOutput("prando", RunMode::write, false, false);
  try {
    put_block_in_level_file(run, "LEVEL02", fixed_block());
    return true;
  } catch (const Failure& failure) {
    fuzz::require(failure.status == prando_status::kLevelFileFailed, "a level file failure ends with status 8");
    return false;
  }
}

// A check of the level file: 1 when it is out of date, 0 when it is up to
// date, the failure's status when it fails; the old block read back into
// `old_block`.
int check(BlockNames* old_block = nullptr) {
  RunState run;
  run.output = RunOutput("prando", RunMode::check, false, false);
  try {
    put_block_in_level_file(run, "LEVEL02", fixed_block(), old_block);
  } catch (const Failure& failure) {
    return failure.status;
  }
  return run.output.completed_status();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::enter_scratch_directory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  fuzz::write_file("LEVEL02.LEV", data, size);
  BlockNames old_block;
  int verdict = check(&old_block);
  fuzz::require(fuzz::read_file("LEVEL02.LEV") == input, "a check leaves the level file as it was");
  fuzz::require(old_block.read == (verdict != prando_status::kLevelFileFailed),
                "a check that succeeds reads the old block back");
  bool rewritten = splice();
  fuzz::require((verdict == prando_status::kLevelFileFailed) == !rewritten, "a check fails exactly when the run fails");
  fuzz::require(!fuzz::file_exists("LEVEL02.$$$"), "no temporary file is left");
  std::string first = fuzz::read_file("LEVEL02.LEV");
  if (!rewritten) {
    fuzz::require(first == input, "a failed splice leaves the level file as it was");
    return 0;
  }
  fuzz::require((verdict == exit_status::kOutOfDate) == (first != input),
                "a check finds out of date exactly what the run changes");
  BlockNames new_block;
  fuzz::require(check(&new_block) == exit_status::kSuccess, "a rewritten level file is up to date");
  fuzz::require(new_block.read && new_block.names == fixed_grid().cells,
                "a rewritten level file's block reads back as its grid");
  fuzz::require(splice(), "a rewritten level file is read back");
  fuzz::require(fuzz::read_file("LEVEL02.LEV") == first, "a rewrite of a rewrite changes nothing");
  return 0;
}
