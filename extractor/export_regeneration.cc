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

// What FENTALOR is given for the drawing `drawing_path`, whose file name
// starts at `name_start` and whose extension at `dot`: the drawing's folders
// as they stand on disk, so that a converter that takes names as they are
// given finds them, then the file name as built, without its extension.
std::string converter_argument(const std::string& drawing_path, size_t name_start, size_t dot) {
  std::string folders = drawing_path.substr(0, name_start);
  std::string resolved;
  int error = 0;
  if (platform::resolve_path(drawing_path, resolved, error)) {
    size_t separator = resolved.find_last_of(platform::kPathSeparators);
    folders = separator == std::string::npos ? "" : resolved.substr(0, separator + 1);
  }
  return folders + drawing_path.substr(name_start, dot - name_start);
}

}  // namespace

void update_export(const std::string& export_path, RunOutput& output) {
  std::string work_path = export_path;
  // The extension starts at the first '.' of the file's own name, so that
  // a dotted folder name does not name another drawing.
  size_t separator = work_path.find_last_of(platform::kPathSeparators);
  size_t name_start = separator == std::string::npos ? 0 : separator + 1;
  size_t dot = work_path.find('.', name_start);
  // The run plan gives every export an extension; a path without one has no
  // drawing to compare.
  if (dot == std::string::npos) return;

  replace_extension(work_path, dot, "DRW");
  platform::FileStamp drawing_stamp = platform::read_file_stamp(work_path);
  replace_extension(work_path, dot, "TXT");
  platform::FileStamp export_stamp = platform::read_file_stamp(work_path);
  if (!drawing_is_newer(drawing_stamp, export_stamp)) return;

  replace_extension(work_path, dot, "DRW");
  if (!output.writes()) {
    output.out_of_date(Format("%s would be regenerated from %s first; "
                              "its backgrounds are judged against the export as it stands.\n",
                              export_path.c_str(), work_path.c_str()));
    return;
  }
  output.progress(Format("Updating %s...\n", export_path.c_str()));
  // FENTALOR writes its export beside the drawing; nothing here checks that
  // it did, or that it could be started at all.
  std::string converter = platform::find_program("FENTALOR");
  if (!converter.empty()) {
    platform::run_program(converter, {"FENTALOR", converter_argument(work_path, name_start, dot)});
  }
  output.progress("\n");
}
