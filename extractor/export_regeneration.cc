#include "export_regeneration.h"

#include "failure.h"
#include "platform.h"
#include "process.h"
#include "run_output.h"

namespace {

// The drawing is newer than its export, or the export has no stamp. A
// drawing without a stamp never regenerates, whatever the export's state.
// Equal stamps do not regenerate: the export was made from this drawing.
bool drawing_is_newer(const platform::FileStamp& drawing, const platform::FileStamp& exported) {
  if (!drawing.known) return false;
  if (!exported.known) return true;
  if (drawing.seconds != exported.seconds) return drawing.seconds > exported.seconds;
  return drawing.nanoseconds > exported.nanoseconds;
}

// Replaces everything behind the '.' at `dot` by `extension`.
void replace_extension(std::string& work_path, size_t dot, const char* extension) {
  work_path.erase(dot + 1);
  work_path += extension;
}

}  // namespace

void update_export(const std::string& export_path, RunOutput& output) {
  std::string work_path = export_path;
  // The extension starts at the first '.' of the file's own name, so that
  // a dotted folder name does not name another drawing.
  size_t name_start = work_path.find_last_of(platform::kPathSeparators);
  size_t dot = work_path.find('.', name_start == std::string::npos ? 0 : name_start + 1);
  // The run plan gives every export an extension; a path without one has no
  // drawing to compare.
  if (dot == std::string::npos) return;

  replace_extension(work_path, dot, "DRW");
  platform::FileStamp drawing_stamp = platform::read_file_stamp(work_path);
  replace_extension(work_path, dot, "TXT");
  platform::FileStamp export_stamp = platform::read_file_stamp(work_path);
  if (!drawing_is_newer(drawing_stamp, export_stamp)) return;

  if (!output.writes()) {
    replace_extension(work_path, dot, "DRW");
    output.out_of_date(Format("%s would be regenerated from %s first; "
                              "its backgrounds are judged against the export as it stands.\n",
                              export_path.c_str(), work_path.c_str()));
    return;
  }
  output.progress(Format("Updating %s...\n", export_path.c_str()));
  work_path.erase(dot);
  // FENTALOR writes its export beside the drawing; nothing here checks that
  // it did, or that it could be started at all.
  std::string converter = platform::find_program("FENTALOR");
  if (!converter.empty()) platform::run_program(converter, {"FENTALOR", work_path});
  output.progress("\n");
}
