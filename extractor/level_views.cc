#include "level_views.h"

#include <cstdlib>

#include "drawing_export.h"
#include "exit_status.h"
#include "export_regeneration.h"
#include "failure.h"
#include "grid_view.h"
#include "level_file.h"
#include "level_grid.h"
#include "level_picture.h"
#include "object_colours.h"
#include "platform/platform.h"

namespace {

// What the exports read give the views: the grids in run order, and the
// name of every object loaded, so that colours fall alike in every
// picture of the same exports.
struct GridsRead {
  std::vector<LevelGrid> grids;
  std::vector<std::string> object_names;
};

void read_grids(const LevelViews& views, const CommandLine& line, const std::string& export_path, RunState& run,
                GridsRead& read) {
  if (export_is_stale(export_path)) {
    run.output.warning(
        {export_path, 0,
         formatted("older than %s; drawn as it stands, not regenerated", shown(drawing_of(export_path)).c_str())});
  }
  ExportState export_state;
  export_state.export_path = export_path;
  if (read_drawing_export(line, run, export_state) == ExportOutcome::nothing_requested) return;
  const ExportTables& tables = export_state.tables;
  for (const ObjectRecord& object : tables.object_table) read.object_names.push_back(object.name);
  ObjectLookup objects(tables.object_table);
  for (const BackgroundRecord& background : tables.background_table) {
    read.grids.push_back(grid_of(background, objects, export_path));
    if (views.unmatched) warn_of_unmatched_blocks(run.output, export_path, background, objects);
  }
}

void show_grids(const GridsRead& read, const ObjectColours& colours) {
  const CellColours style = cell_colours(platform::shows_colours(platform::StandardStream::output), std::getenv("NO_COLOR"),
                                         std::getenv("TERM"), std::getenv("COLORTERM"));
  print_output(grid_view(read.grids, colours, style));
  if (int error = flush_output(); error != 0) {
    fatal(exit_status::kReportNotWritten, "",
          {"", 0, "standard output cannot be written (" + error_text(error) + "): the grids shown are lost"});
  }
}

}  // namespace

int view_levels(const LevelViews& views, const CommandLine& line, const std::vector<std::string>& exports,
                RunState& run, RunOutput& picture_output) {
  GridsRead read;
  for (const std::string& export_path : exports) read_grids(views, line, export_path, run, read);
  const ObjectColours colours(read.object_names);
  if (views.show) show_grids(read, colours);
  if (views.picture_path.empty()) return run.output.completed_status();
  // The level files of the grids are files of the run, though none is
  // written: the picture may not take the place of one.
  for (const LevelGrid& grid : read.grids) {
    run.files.add(grid.level_path, RunFiles::Role::level_file, "the level file " + shown(grid.level_path));
  }
  write_level_picture(views.picture_path, level_picture(read.grids, colours), run.files, picture_output);
  return picture_output.completed_status();
}
