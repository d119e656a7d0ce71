#include "export_regeneration.h"

#include "ascii_text.h"
#include "failure.h"
#include "open_failure.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "prando_status.h"
#include "run_output.h"

namespace {

// The file at `path` as open_for_reading finds it (ignoring case, a
// regular file only), with its modification time at the file system's full
// precision, looked at without opening it: an export is opened once, by
// its reading. None (exists false) where no regular file stands.
platform::FileIdentity stamp_of(const std::string& path) { return platform::identity_found(path); }

// The drawing is newer than its export, or the export has no stamp. A
// drawing without a stamp never regenerates, whatever the export's state.
// Equal stamps do not regenerate: the export was made from this drawing.
bool drawing_is_newer(const platform::FileIdentity& drawing, const platform::FileIdentity& exported) {
  if (!drawing.exists) return false;
  if (!exported.exists) return true;
  if (drawing.modified_seconds != exported.modified_seconds) {
    return drawing.modified_seconds > exported.modified_seconds;
  }
  return drawing.modified_nanoseconds > exported.modified_nanoseconds;
}

// Replaces everything behind the '.' at `dot` by `extension`.
void replace_extension(std::string& work_path, size_t dot, const char* extension) {
  work_path.erase(dot + 1);
  work_path += extension;
}

// The real run, a dry run and a check alike end here when there is no
// converter to run.
[[noreturn]] void fail_for_missing_converter(const std::string& export_path, const std::string& drawing_path) {
  fatal(prando_status::kExportNotRegenerated,
        formatted("Error: the converter FENTALOR is not on the search path; %s cannot be regenerated from %s!\n",
                  shown(export_path).c_str(), shown(drawing_path).c_str()),
        {export_path, 0,
         formatted("cannot be regenerated from %s: no FENTALOR or fentalor on the search path (PATH)",
                   shown(drawing_path).c_str())});
}

// How FENTALOR failed, as the failure message tells it ("ended with status
// 1"); empty when it ended by itself with status 0.
std::string converter_failure(const platform::ProgramEnd& end) {
  switch (end.kind) {
    case platform::EndKind::exited:
      return end.status == 0 ? "" : formatted("ended with status %lu", end.status);
    case platform::EndKind::signalled:
      if (end.signal_name.empty()) return formatted("was ended by signal %d", end.signal_number);
      return formatted("was ended by signal %d (%s)", end.signal_number, end.signal_name.c_str());
    case platform::EndKind::not_started:
      break;
  }
  return formatted("could not be started (error %d)", end.error);
}

// The export that FENTALOR writes as the messages name it: the export
// named, or, when that has another extension than TXT, the export beside
// the drawing with the reason it was looked at: "FOO.TXT (the drawing's
// export; the export named is FOO.DAT)".
std::string regenerated_export(const std::string& export_beside, const std::string& export_path) {
  if (export_beside == export_path) return shown(export_path);
  return formatted("%s (the drawing's export; the export named is %s)", shown(export_beside).c_str(),
                   shown(export_path).c_str());
}

// A span of time as the warnings tell it: "40 s", "3 min 20 s", "2 h 5 min",
// "3 d 4 h"; "less than a second" below one.
std::string span_of_time(long long seconds) {
  const long long minute = 60;
  const long long hour = 60 * minute;
  const long long day = 24 * hour;
  if (seconds < 1) return "less than a second";
  if (seconds < minute) return formatted("%lld s", seconds);
  if (seconds < hour) return formatted("%lld min %lld s", seconds / minute, seconds % minute);
  if (seconds < 2 * day) return formatted("%lld h %lld min", seconds / hour, seconds % hour / minute);
  return formatted("%lld d %lld h", seconds / day, seconds % day / hour);
}

// The converter wrote the export anew, yet the drawing is still newer: the
// drawing is dated in the future, as a clock ahead on another machine, an
// unpacked archive or a network share date it. The export is taken; the
// warning says by how much the drawing is ahead of the time the export was
// just written at, the file system's own clock, since until that time has
// passed each run finds the export stale and makes it again.
void warn_of_drawing_in_future(const platform::FileIdentity& drawing_stamp, const platform::FileIdentity& export_stamp,
                               const std::string& drawing_path, const std::string& export_beside,
                               const RunOutput& output) {
  long long ahead = drawing_stamp.modified_seconds - export_stamp.modified_seconds;
  if (drawing_stamp.modified_nanoseconds < export_stamp.modified_nanoseconds) --ahead;
  output.warning({drawing_path, 0,
                  formatted("its modification time is %s in the future (clock skew); the export %s, written "
                            "anew by FENTALOR, is taken, but it looks older than the drawing, and every run makes "
                            "it again, until then",
                            span_of_time(ahead).c_str(), shown(export_beside).c_str())});
}

// Ends the run when the export beside the drawing is missing after a
// successful run of FENTALOR, or is still older than the drawing by the
// comparison that called for the run and is as it was before FENTALOR
// started (`before`): FENTALOR left it untouched. One written anew during
// the run is taken even so, with a warning of a drawing dated in the
// future. An export that is there but cannot be opened is reported as the
// reader reports it (status 2).
void check_regenerated(const platform::FileIdentity& drawing_stamp, const platform::FileIdentity& before,
                       const std::string& export_beside, const std::string& export_path,
                       const std::string& drawing_path, const RunOutput& output) {
  platform::FileIdentity export_stamp = stamp_of(export_beside);
  if (!export_stamp.exists) {
    int error = 0;
    platform::File opened = platform::open_for_reading(export_beside, error);
    if (!opened.is_open() && error != platform::kNoSuchFile) {
      fatal(prando_status::kExportNotOpened, formatted("Error %d opening file %s!\n", error, shown(export_beside).c_str()),
            {export_beside, 0, "cannot open: " + error_text(error), open_failure_notes(export_beside, error)});
    }
    fatal(prando_status::kExportNotRegenerated,
          formatted("Error: FENTALOR wrote no %s from %s!\n", regenerated_export(export_beside, export_path).c_str(),
                    shown(drawing_path).c_str()),
          {export_beside, 0,
           formatted("FENTALOR ended well but did not write it from %s", shown(drawing_path).c_str())});
  }
  if (!drawing_is_newer(drawing_stamp, export_stamp)) return;
  if (export_stamp == before) {
    fatal(prando_status::kExportNotRegenerated,
          formatted("Error: FENTALOR left %s older than %s; it was not regenerated!\n",
                    regenerated_export(export_beside, export_path).c_str(), shown(drawing_path).c_str()),
          {export_beside, 0,
           formatted("FENTALOR ended well but left it older than %s: it was not written anew",
                     shown(drawing_path).c_str())});
  }
  warn_of_drawing_in_future(drawing_stamp, export_stamp, drawing_path, export_beside, output);
}

// A conversion that takes a while is not a silent hang: a note on standard
// error names the converter, the drawing and how to stop both.
void say_still_running(const std::string& converter, const std::string& drawing_path, long process_id) {
  print_diagnostic(diagnostic_line(running_tool(), "note",
                                   {drawing_path, 0,
                                    formatted("the converter FENTALOR (%s, process %ld) is still running on it; "
                                              "interrupt prando (Ctrl+C) to stop both",
                                              shown(converter).c_str(), process_id)}));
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
    folders = resolved.substr(0, platform::name_start(resolved));
  }
  return folders + drawing_path.substr(name_start, dot - name_start);
}

}  // namespace

void update_export(const std::string& export_path, RunOutput& output) {
  std::string work_path = export_path;
  // The extension starts at the first '.' of the file's own name, so that
  // a dotted folder name does not name another drawing.
  size_t name_start = platform::name_start(work_path);
  size_t dot = work_path.find('.', name_start);
  // The run plan gives every export an extension; a path without one has no
  // drawing to compare.
  if (dot == std::string::npos) return;

  replace_extension(work_path, dot, "DRW");
  const std::string drawing_path = work_path;
  platform::FileIdentity drawing_stamp = stamp_of(drawing_path);
  replace_extension(work_path, dot, "TXT");
  const std::string export_beside = work_path;
  platform::FileIdentity export_stamp = stamp_of(export_beside);
  if (!drawing_is_newer(drawing_stamp, export_stamp)) return;

  if (!output.writes()) {
    output.out_of_date(formatted("%s would be regenerated from %s first; "
                              "its backgrounds are judged against the export as it stands.\n",
                              shown(export_path).c_str(), shown(drawing_path).c_str()));
    // A real run would fail here: a check must not pass where it would.
    if (platform::find_program("FENTALOR").empty()) fail_for_missing_converter(export_path, drawing_path);
    return;
  }
  output.progress(formatted("Updating %s...\n", shown(export_path).c_str()));
  std::string converter = platform::find_program("FENTALOR");
  if (converter.empty()) fail_for_missing_converter(export_path, drawing_path);
  // The export as it stands just before the converter starts: one that
  // differs afterwards was written anew.
  const platform::FileIdentity before_conversion = stamp_of(export_beside);
  platform::ProgramEnd end =
      platform::run_program(converter, {"FENTALOR", converter_argument(drawing_path, name_start, dot)},
                            [&](long process_id) { say_still_running(converter, drawing_path, process_id); });
  output.progress("\n");
  std::string failure = converter_failure(end);
  if (!failure.empty()) {
    fatal(prando_status::kExportNotRegenerated,
          formatted("Error: FENTALOR %s; %s was not regenerated from %s!\n", failure.c_str(),
                    shown(export_path).c_str(), shown(drawing_path).c_str()),
          {export_path, 0,
           formatted("not regenerated from %s: FENTALOR %s", shown(drawing_path).c_str(), failure.c_str())});
  }
  check_regenerated(drawing_stamp, before_conversion, export_beside, export_path, drawing_path, output);
}

std::string drawing_of(const std::string& export_path) {
  std::string drawing_path = export_path;
  size_t dot = drawing_path.find('.', platform::name_start(drawing_path));
  if (dot == std::string::npos) return "";
  replace_extension(drawing_path, dot, "DRW");
  return drawing_path;
}

bool export_is_stale(const std::string& export_path) {
  std::string drawing_path = drawing_of(export_path);
  if (drawing_path.empty()) return false;
  std::string export_beside = drawing_path;
  replace_extension(export_beside, drawing_path.size() - 4, "TXT");
  platform::FileIdentity export_stamp = stamp_of(export_beside);
  return export_stamp.exists && drawing_is_newer(stamp_of(drawing_path), export_stamp);
}

std::vector<Note> missing_export_notes(const std::string& export_path, const char* not_converted) {
  std::vector<Note> notes;
  const std::string drawing_path = drawing_of(export_path);
  if (!drawing_path.empty()) {
    std::string export_beside = drawing_path;
    replace_extension(export_beside, drawing_path.size() - 4, "TXT");
    if (!stamp_of(drawing_path).exists) {
      notes.push_back({drawing_path, "the drawing it is made from is missing too"});
    } else if (not_converted != nullptr) {
      notes.push_back({drawing_path, std::string("the export is made from this drawing, but ") + not_converted});
    } else if (export_beside != export_path) {
      notes.push_back({drawing_path, formatted("FENTALOR makes %s from it, not %s", shown(export_beside).c_str(),
                                               shown(export_path).c_str())});
    }
  }
  notes.push_back({"", "to read an export of another name, give it with -e FILE"});
  return notes;
}
