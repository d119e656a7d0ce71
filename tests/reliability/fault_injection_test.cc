// Faults while the tools work: a full disk, a file size limit, folders and
// files the user may not use, a temporary-file name that is taken, renames
// the system refuses, flushes to the disk that fail, a folder that cannot be
// listed, inputs that are not regular files, and standard output closed or
// full; and, through the fault layer of the tools built for testing, any
// call of the platform seam failing with a chosen error, on every system.
// Each row is one fault: the run must end with the tool's message and
// status, the target (LEVEL02.LEV for prando, LEVELS.INC for toskaren)
// either exactly as it was or holding the complete new text, and no
// temporary file left behind. A row that cannot be set up here is skipped,
// and says why.
#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "failure.h"
#include "fixtures.h"
#include "prando_status.h"
#include "toskaren_status.h"

namespace reliability {
namespace {

const size_t kLargeSurvivingText = 200 * 1024;

const int kPrandoLevelFileStatus = prando_status::kLevelFileFailed;
const int kToskarenOutputStatus = toskaren_status::kMainLevelsFileFailed;
const int kToskarenLevelFileStatus = toskaren_status::kLevelFileNotRead;

// What a toskaren run finds in place of the main levels file before it.
const char kOlderMainLevelsFile[] =
    ";-----MAIN LEVELS FILE (included by VURKAS.ASM).\r\n;of an earlier run, kept by every failed run.\r\n";

using Names = std::vector<std::string>;

enum class Tool { prando, toskaren };

// What the target holds after the run.
enum class Target { kept, replaced };

#ifndef _WIN32
// A tmpfs mounted on a folder for the length of a test, when the system
// permits it.
class SmallDisk {
 public:
  SmallDisk(const fs::path& folder, const std::string& size) : folder_(folder) {
    std::string options = "size=" + size;
    if (!running_as_root()) return;
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) reason_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  std::string reason_ = "not running as root";
};
#else
class SmallDisk {};
#endif

// One run under a fault: the folder it runs in, its arguments and options,
// and what the fault leaves mounted until the run is checked.
struct Scene {
  Scene(Tool tool_to_run, const fs::path& work_folder)
      : tool(tool_to_run), folder(work_folder), target_name(tool == Tool::prando ? "LEVEL02.LEV" : "LEVELS.INC") {}

  Tool tool;
  fs::path folder;
  std::string target_name;
  std::vector<std::string> arguments = {"2"};
  RunOptions options;
  std::string old_target;  // the target's text before the run
  std::unique_ptr<SmallDisk> disk;
  std::function<void()> undo;  // makes the folder usable again for the checks

  fs::path target() const { return folder / target_name; }
};

// The folder of a run: for prando the sample export and a level file with a
// large text after its block; for toskaren that level file and an older
// main levels file.
void lay_out(Scene& scene) {
  std::string level = large_level_file(kLargeSurvivingText);
  write_bytes(scene.folder / "LEVEL02.LEV", level);
  if (scene.tool == Tool::prando) {
    write_bytes(scene.folder / "LEV01-10.TXT", sample_export());
    scene.old_target = level;
  } else {
    write_bytes(scene.folder / "LEVELS.INC", kOlderMainLevelsFile);
    scene.old_target = kOlderMainLevelsFile;
  }
}

std::string tool_path(Tool tool) { return tool == Tool::prando ? prando_path() : toskaren_path(); }

// The target's text after a run without faults, made once per tool and
// command line.
const std::string& new_text(Tool tool, const std::vector<std::string>& arguments) {
  static std::map<std::pair<Tool, std::vector<std::string>>, std::string> texts;
  auto found = texts.find({tool, arguments});
  if (found != texts.end()) return found->second;
  ScratchDirectory scratch;
  Scene scene(tool, scratch.path());
  lay_out(scene);
  RunResult result = run_tool(tool_path(tool), arguments, scene.folder);
  EXPECT_TRUE(result.exited && result.status == 0) << describe(result);
  return texts[{tool, arguments}] = read_bytes(scene.target());
}

struct Fault {
  const char* what;
  Tool tool;
  // Lays the fault into the scene; returns why it cannot be made here, or
  // an empty text.
  std::function<std::string(Scene&)> make;
  int status;
  // The end of standard output, where "%N" stands for a line number; empty:
  // not looked at.
  std::string message_tail;
  Target target;
  Names left;  // the folder's names afterwards
};

// Prints a row by its tool and fault in the test's name and reports.
void PrintTo(const Fault& fault, std::ostream* out) {
  *out << (fault.tool == Tool::prando ? "prando: " : "toskaren: ") << fault.what;
}

// A fault planted in the platform seam through LEVEL_TOOLS_FAULT (see
// common/platform/fault_layer.h), with the `args` the run takes; `after` may be
// "size+N", N bytes more than the level file holds.
std::function<std::string(Scene&)> planted(const std::string& setting,
                                           std::vector<std::string> arguments = {"2"}) {
  return [setting, arguments](Scene& scene) {
#ifndef RELIABILITY_FAULT_LAYER
    (void)scene;
    return std::string("the tools are built without the fault layer (LEVEL_TOOLS_FAULT_LAYER)");
#else
    lay_out(scene);
    scene.arguments = arguments;
    std::string text = setting;
    size_t size_at = text.find("size+");
    if (size_at != std::string::npos) {
      size_t end = text.find(',', size_at);
      std::string extra = text.substr(size_at + 5, end - size_at - 5);
      size_t size = read_bytes(scene.folder / (scene.tool == Tool::prando ? "LEVEL02.LEV" : "LEVELS.INC")).size();
      text.replace(size_at, end - size_at, std::to_string(size + std::stoul(extra)));
    }
    scene.options.environment.push_back("LEVEL_TOOLS_FAULT=" + text);
    return std::string();
#endif
  };
}

#ifndef _WIN32
// Root passes every permission check, so as root the tool runs as nobody; a
// user already meets the checks the file modes set. The target stays one
// the user may write, so that the fault is what the run meets.
void without_root(Scene& scene) {
  scene.options.drop_rights = running_as_root();
  fs::permissions(scene.target(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                      fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
}

void preload_sync_shim(Scene& scene, const std::string& setting) {
  scene.options.environment = {std::string("LD_PRELOAD=") + SYNC_SHIM_PATH, setting,
                               // A tool built with the sanitizers finds their runtime after the shim.
                               "ASAN_OPTIONS=verify_asan_link_order=0"};
}

const fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
const fs::perms kUnlistableFolder = fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                                    fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec;

std::string tmpfs_nearly_full(Scene& scene) {
  scene.disk = std::make_unique<SmallDisk>(scene.folder, "512k");
  if (!scene.disk->mounted()) return "no tmpfs could be mounted: " + scene.disk->reason();
  lay_out(scene);
  fill_disk_leaving(scene.folder / "FILLER", 16 * 1024);
  return "";
}

std::string file_size_limit(Scene& scene) {
  lay_out(scene);
  scene.options.file_size_limit = 16 * 1024;
  return "";
}

std::string folder_not_writable(Scene& scene) {
  lay_out(scene);
  fs::permissions(scene.folder, kReadOnlyFolder);
  without_root(scene);
  return "";
}

std::string level_file_not_readable(Scene& scene) {
  lay_out(scene);
  fs::permissions(scene.folder, fs::perms::all);
  without_root(scene);
  fs::permissions(scene.folder / "LEVEL02.LEV", fs::perms::none);
  scene.undo = [&scene]() { fs::permissions(scene.folder / "LEVEL02.LEV", fs::perms::owner_read); };
  return "";
}

// An export that the user may not read, beside a drawing older than it: the
// export is not out of date, so no converter runs, and the run fails as
// for any export it cannot open.
std::string export_not_readable_beside_its_drawing(Scene& scene) {
  lay_out(scene);
  fs::permissions(scene.folder, fs::perms::all);
  without_root(scene);
  write_bytes(scene.folder / "LEV01-10.DRW", "");
  fs::last_write_time(scene.folder / "LEV01-10.DRW",
                      fs::last_write_time(scene.folder / "LEV01-10.TXT") - std::chrono::hours(24));
  fs::permissions(scene.folder / "LEV01-10.TXT", fs::perms::none);
  scene.undo = [&scene]() { fs::permissions(scene.folder / "LEV01-10.TXT", fs::perms::owner_read); };
  return "";
}

// Another user's file that this user may not write, in a folder where the
// user may make and rename files: the folder's rights do not let the run
// replace it.
std::string target_of_another_user(Scene& scene) {
  if (!running_as_root()) return "the target must belong to another user, which needs root";
  lay_out(scene);
  fs::permissions(scene.folder, fs::perms::all);
  scene.options.drop_rights = true;
  return "";
}


// In a sticky folder only the owner of a file may replace it: the user can
// create and write the temporary file, but the rename onto root's target is
// refused with EPERM.
std::string rename_refused(Scene& scene) {
  if (!running_as_root()) return "the target must belong to another user, which needs root";
  lay_out(scene);
  fs::permissions(scene.folder, fs::perms::all | fs::perms::sticky_bit);
  without_root(scene);
  return "";
}

// A file with another file mounted on it cannot be replaced: the rename
// fails with EBUSY, as root too.
std::string rename_onto_mount_point(Scene& scene) {
  if (!running_as_root()) return "mounting a file on the target needs root";
  lay_out(scene);
  fs::path outside = scene.folder.string() + ".mounted";
  write_bytes(outside, scene.old_target);
  if (::mount(outside.c_str(), scene.target().c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return std::string("no file could be mounted on the target: ") + std::strerror(errno);
  }
  scene.undo = [&scene, outside]() {
    ::umount2(scene.target().c_str(), MNT_DETACH);
    fs::remove(outside);
  };
  return "";
}

// A file system that cannot flush folders at all, through the preloaded
// library, since only the real call says EINVAL: the rename is then as
// durable as the system makes it. (Failing flushes are planted rows.)
std::string folder_flush_not_supported(Scene& scene) {
  lay_out(scene);
  preload_sync_shim(scene, "SYNC_SHIM_FAIL_FOLDER=" + std::to_string(EINVAL));
  return "";
}

// A file system that keeps no permissions (a FAT stick) refuses every
// change of them: no failure, the file keeps the mode of its mount.
std::string permissions_refused(Scene& scene) {
  lay_out(scene);
  preload_sync_shim(scene, "SYNC_SHIM_FAIL_FCHMOD=" + std::to_string(EPERM));
  return "";
}

// The level file exists only in lower case, and the folder cannot be
// listed: the lookup cannot tell that it is there.
std::string folder_not_listable(Scene& scene) {
  lay_out(scene);
  fs::rename(scene.folder / "LEVEL02.LEV", scene.folder / "level02.lev");
  scene.target_name = "level02.lev";
  fs::permissions(scene.folder, kUnlistableFolder);
  scene.undo = [&scene]() { fs::permissions(scene.folder, fs::perms::all); };
  without_root(scene);
  return "";
}

// Opening a FIFO for reading waits for a writer, and a device may never end:
// the time limit ends a tool that waits.
std::string fifo_in_place_of(Scene& scene, const std::string& name) {
  lay_out(scene);
  fs::remove(scene.folder / name);
  if (::mkfifo((scene.folder / name).c_str(), 0644) != 0) return std::string("mkfifo: ") + std::strerror(errno);
  scene.options.time_limit_seconds = 20;
  return "";
}

std::string export_is_endless_device(Scene& scene) {
  lay_out(scene);
  fs::remove(scene.folder / "LEV01-10.TXT");
  fs::create_symlink("/dev/zero", scene.folder / "LEV01-10.TXT");
  scene.options.time_limit_seconds = 20;
  return "";
}

std::string standard_output_closed(Scene& scene) {
  lay_out(scene);
  scene.options.close_standard_output = true;
  return "";
}

// Enough levels for the progress row to outgrow the output buffer, so that
// progress is written while the new main levels file is open.
std::string standard_output_closed_with_a_long_row(Scene& scene) {
  standard_output_closed(scene);
  scene.arguments.assign(500, "2");
  return "";
}

std::string standard_output_full(Scene& scene) {
  if (!fs::exists("/dev/full")) return "this system has no /dev/full";
  lay_out(scene);
  scene.options.standard_output = "/dev/full";
  return "";
}


// The level is larger than the writer's blocks, so that a block is written,
// and fails, before the run is done with it.
std::string file_size_limit_then_a_missing_level(Scene& scene) {
  file_size_limit(scene);
  write_bytes(scene.folder / "LEVEL02.LEV", large_level_file(1024 * 1024));
  scene.arguments = {"2", "3"};
  return "";
}
#endif

// A file kept read-only, as a version control system keeps files until they
// are checked out: refused even by its owner, even as root.
std::string target_read_only(Scene& scene) {
  lay_out(scene);
  fs::permissions(scene.target(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  return "";
}

std::string temp_name_is_a_folder(Scene& scene) {
  lay_out(scene);
  fs::create_directory(scene.folder / (scene.tool == Tool::prando ? "LEVEL02.$$$" : "LEVELS.INC.$$$"));
  return "";
}

std::string with_a_missing_level(Scene& scene) {
  lay_out(scene);
  scene.arguments = {"2", "3"};
  return "";
}

// toskaren's dry run and check find a folder where the main levels file
// should be: they stop as a real run does, and take it for no missing file.
std::string output_is_a_folder_in_a_check(Scene& scene) {
  lay_out(scene);
  fs::remove(scene.target());
  fs::create_directory(scene.target());
  scene.arguments = {"--check", "2"};
  return "";
}

const Names kPrandoFolder = {"LEV01-10.TXT", "LEVEL02.LEV"};
const Names kToskarenFolder = {"LEVEL02.LEV", "LEVELS.INC"};

std::vector<Fault> faults() {
  const Tool p = Tool::prando;
  const Tool t = Tool::toskaren;
  const int k8 = kPrandoLevelFileStatus;
  const int k2 = kToskarenOutputStatus;
  const int k3 = kToskarenLevelFileStatus;
  // The error numbers planted, printed as they are on every system.
  const int kIo = 5;
  const int kNoSpace = 28;
  const int kAccess = 13;
  const int kNotPermitted = 1;
  std::vector<Fault> rows = {
      // Cross-platform: the same rows on Linux and under wine.
      {"target read-only", p, target_read_only, k8,
       formatted("Error %d opening file LEVEL02.LEV for write!\n", kAccess), Target::kept, kPrandoFolder},
      {"temporary name is a folder",
       p,
       temp_name_is_a_folder,
       k8,
       formatted("Error %d opening file LEVEL02.$$$ for write!\n", 21),
       Target::kept,
       {"LEV01-10.TXT", "LEVEL02.$$$", "LEVEL02.LEV"}},
      {"a read fails partway through the level file", p, planted("call=read,file=LEVEL02.LEV,after=50000,error=5"), k8,
       "\nError reading file LEVEL02.LEV on line %N!\n", Target::kept, kPrandoFolder},
      {"a check's comparing read of the level file fails", p,
       planted("call=read,file=LEVEL02.LEV,after=size+1000,error=5", {"--check", "2"}), k8,
       "\nError reading file LEVEL02.LEV on line %N!\n", Target::kept, kPrandoFolder},
      {"a dry run's comparing read of the level file fails", p,
       planted("call=read,file=LEVEL02.LEV,after=size+1000,error=5", {"-n", "2"}), k8,
       "\nError reading file LEVEL02.LEV on line %N!\n", Target::kept, kPrandoFolder},
      {"a read fails partway through the export", p, planted("call=read,file=LEV01-10.TXT,after=10000,error=5"),
       prando_status::kExportNotRead, "\nError reading file LEV01-10.TXT on line %N!\n", Target::kept, kPrandoFolder},
      {"the export cannot be opened", p, planted("call=open,file=LEV01-10.TXT,error=13"),
       prando_status::kExportNotOpened, formatted("Error %d opening file LEV01-10.TXT!\n", kAccess), Target::kept,
       kPrandoFolder},
      {"the temporary file cannot be claimed", p, planted("call=claim,file=LEVEL02.$$$,error=13"), k8,
       formatted("Error %d opening file LEVEL02.$$$ for write!\n", kAccess), Target::kept, kPrandoFolder},
      {"the level file cannot be locked", p, planted("call=lock,file=LEVEL02.LEV,error=5"), k8,
       formatted("Error %d opening file LEVEL02.LEV!\n", kIo), Target::kept, kPrandoFolder},
      {"the attributes cannot be copied", p, planted("call=attributes,file=LEVEL02.LEV,error=1"), k8,
       formatted("Error %d writing file LEVEL02.$$$!\n", kNotPermitted), Target::kept, kPrandoFolder},
      {"a write fails partway", p, planted("call=write,file=LEVEL02.$$$,after=20000,error=28"), k8,
       formatted("Error %d writing file LEVEL02.$$$!\n", kNoSpace), Target::kept, kPrandoFolder},
      {"the temporary file's flush fails", p, planted("call=sync,file=LEVEL02.$$$,error=5"), k8,
       formatted("Error %d writing file LEVEL02.$$$!\n", kIo), Target::kept, kPrandoFolder},
      {"the temporary file's close fails", p, planted("call=close,file=LEVEL02.$$$,error=5"), k8,
       formatted("Error %d writing file LEVEL02.$$$!\n", kIo), Target::kept, kPrandoFolder},
      {"the rename fails", p, planted("call=rename,file=LEVEL02.$$$,error=1"), k8,
       formatted("Error %d renaming file LEVEL02.$$$ to LEVEL02.LEV!\n", kNotPermitted), Target::kept, kPrandoFolder},
      {"the folder's flush fails", p, planted("call=flush,error=5"), k8,
       formatted("Error %d writing file LEVEL02.LEV!\n", kIo), Target::replaced, kPrandoFolder},

      {"target read-only", t, target_read_only, k2, formatted("Error %d opening file LEVELS.INC!\n", kAccess),
       Target::kept, kToskarenFolder},
      {"temporary name is a folder",
       t,
       temp_name_is_a_folder,
       k2,
       formatted("Error %d opening file LEVELS.INC!\n", 21),
       Target::kept,
       {"LEVEL02.LEV", "LEVELS.INC", "LEVELS.INC.$$$"}},
      {"a level file missing", t, with_a_missing_level, k3, formatted("\nError %d opening file LEVEL03.LEV!\n", 2),
       Target::kept, kToskarenFolder},
      {"a check finds a folder for the main levels file", t, output_is_a_folder_in_a_check, k2,
       formatted("Error %d opening file LEVELS.INC!\n", 21), Target::kept, kToskarenFolder},
      {"a read fails partway through a level file", t, planted("call=read,file=LEVEL02.LEV,after=50000,error=5"), k3,
       "\nError reading file LEVEL02.LEV on line %N!\n", Target::kept, kToskarenFolder},
      // The first line of an existing file tells a main levels file from
      // somebody's work: a file that cannot be read is not replaced.
      {"the first read of the main levels file fails", t, planted("call=read,file=LEVELS.INC,error=5"), k2,
       formatted("\nError %d reading file LEVELS.INC!\n", kIo), Target::kept, kToskarenFolder},
      {"a check's comparing read of the main levels file fails", t,
       planted("call=read,file=LEVELS.INC,after=size+0,error=5", {"--check", "2"}), k2,
       formatted("\nError %d reading file LEVELS.INC!\n", kIo), Target::kept, kToskarenFolder},
      {"the temporary file cannot be claimed", t, planted("call=claim,file=LEVELS.INC.$$$,error=13"), k2,
       formatted("Error %d opening file LEVELS.INC!\n", kAccess), Target::kept, kToskarenFolder},
      {"a write fails partway", t, planted("call=write,file=LEVELS.INC.$$$,after=20000,error=28"), k2,
       formatted("\nError %d writing file LEVELS.INC!\n", kNoSpace), Target::kept, kToskarenFolder},
      {"the temporary file's flush fails", t, planted("call=sync,file=LEVELS.INC.$$$,error=5"), k2,
       formatted("\nError %d writing file LEVELS.INC!\n", kIo), Target::kept, kToskarenFolder},
      {"the rename fails", t, planted("call=rename,file=LEVELS.INC.$$$,error=1"), k2,
       formatted("\nError %d renaming file LEVELS.INC.$$$ to LEVELS.INC!\n", kNotPermitted), Target::kept,
       kToskarenFolder},
      {"the folder's flush fails", t, planted("call=flush,error=5"), k2,
       formatted("\nError %d writing file LEVELS.INC!\n", kIo), Target::replaced, kToskarenFolder},
  };
#ifndef _WIN32
  // The kernel's own behaviour, and faults only POSIX systems have.
  auto fifo_level = [](Scene& scene) { return fifo_in_place_of(scene, "LEVEL02.LEV"); };
  auto fifo_export = [](Scene& scene) { return fifo_in_place_of(scene, "LEV01-10.TXT"); };
  auto fifo_drawing = [](Scene& scene) { return fifo_in_place_of(scene, "LEV01-10.DRW"); };
  const std::vector<Fault> posix_rows = {
      {"full disk",
       p,
       tmpfs_nearly_full,
       k8,
       formatted("Error %d writing file LEVEL02.$$$!\n", ENOSPC),
       Target::kept,
       {"FILLER", "LEV01-10.TXT", "LEVEL02.LEV"}},
      {"file size limit", p, file_size_limit, k8, formatted("Error %d writing file LEVEL02.$$$!\n", EFBIG),
       Target::kept, kPrandoFolder},
      {"folder not writable", p, folder_not_writable, k8,
       formatted("Error %d opening file LEVEL02.$$$ for write!\n", EACCES), Target::kept, kPrandoFolder},
      {"level file not readable", p, level_file_not_readable, k8,
       formatted("Error %d opening file LEVEL02.LEV!\n", EACCES), Target::kept, kPrandoFolder},
      {"export not readable beside its older drawing",
       p,
       export_not_readable_beside_its_drawing,
       prando_status::kExportNotOpened,
       formatted("Error %d opening file LEV01-10.TXT!\n", EACCES),
       Target::kept,
       {"LEV01-10.DRW", "LEV01-10.TXT", "LEVEL02.LEV"}},
      {"target of another user", p, target_of_another_user, k8,
       formatted("Error %d opening file LEVEL02.LEV for write!\n", EACCES), Target::kept, kPrandoFolder},
      {"rename refused", p, rename_refused, k8,
       formatted("Error %d renaming file LEVEL02.$$$ to LEVEL02.LEV!\n", EPERM), Target::kept, kPrandoFolder},
      {"rename onto a mount point", p, rename_onto_mount_point, k8,
       formatted("Error %d renaming file LEVEL02.$$$ to LEVEL02.LEV!\n", EBUSY), Target::kept, kPrandoFolder},
      {"folder flush not supported", p, folder_flush_not_supported, 0, "\b\b\b, done.\n", Target::replaced,
       kPrandoFolder},
      {"permissions refused", p, permissions_refused, 0, "\b\b\b, done.\n", Target::replaced, kPrandoFolder},
      {"folder not listable",
       p,
       folder_not_listable,
       k8,
       formatted("Error %d opening file LEVEL02.LEV!\n", EACCES),
       Target::kept,
       {"LEV01-10.TXT", "level02.lev"}},
      {"level file is a FIFO", p, fifo_level, k8, formatted("Error %d opening file LEVEL02.LEV!\n", EINVAL),
       Target::kept, kPrandoFolder},
      {"export is a FIFO", p, fifo_export, prando_status::kExportNotOpened,
       formatted("Error %d opening file LEV01-10.TXT!\n", EINVAL), Target::kept, kPrandoFolder},
      {"export is an endless device", p, export_is_endless_device, prando_status::kExportNotOpened,
       formatted("Error %d opening file LEV01-10.TXT!\n", EINVAL), Target::kept, kPrandoFolder},
      {"drawing is a FIFO",
       p,
       fifo_drawing,
       0,
       "\b\b\b, done.\n",
       Target::replaced,
       {"LEV01-10.DRW", "LEV01-10.TXT", "LEVEL02.LEV"}},
      {"standard output closed", p, standard_output_closed, 0, "", Target::replaced, kPrandoFolder},
      {"standard output full", p, standard_output_full, 0, "", Target::replaced, kPrandoFolder},

      {"full disk",
       t,
       tmpfs_nearly_full,
       kToskarenOutputStatus,
       formatted("\nError %d writing file LEVELS.INC!\n", ENOSPC),
       Target::kept,
       {"FILLER", "LEVEL02.LEV", "LEVELS.INC"}},
      {"file size limit", t, file_size_limit, kToskarenOutputStatus,
       formatted("\nError %d writing file LEVELS.INC!\n", EFBIG), Target::kept, kToskarenFolder},
      // The whole text is judged before any of it is written: the missing
      // level file is reported, and the file size limit never met.
      {"file size limit, then a missing level", t, file_size_limit_then_a_missing_level, kToskarenLevelFileStatus,
       formatted("\nError %d opening file LEVEL03.LEV!\n", ENOENT), Target::kept, kToskarenFolder},
      {"folder not writable", t, folder_not_writable, kToskarenOutputStatus,
       formatted("Error %d opening file LEVELS.INC!\n", EACCES), Target::kept, kToskarenFolder},
      {"level file not readable", t, level_file_not_readable, kToskarenLevelFileStatus,
       formatted("\nError %d opening file LEVEL02.LEV!\n", EACCES), Target::kept, kToskarenFolder},
      {"target of another user", t, target_of_another_user, kToskarenOutputStatus,
       formatted("Error %d opening file LEVELS.INC!\n", EACCES), Target::kept, kToskarenFolder},
      {"rename refused", t, rename_refused, kToskarenOutputStatus,
       formatted("\nError %d renaming file LEVELS.INC.$$$ to LEVELS.INC!\n", EPERM), Target::kept, kToskarenFolder},
      {"folder flush not supported", t, folder_flush_not_supported, 0, "\ndone.\n", Target::replaced,
       kToskarenFolder},
      {"permissions refused", t, permissions_refused, 0, "\ndone.\n", Target::replaced, kToskarenFolder},
      {"level file is a FIFO", t, fifo_level, kToskarenLevelFileStatus,
       formatted("\nError %d opening file LEVEL02.LEV!\n", EINVAL), Target::kept, kToskarenFolder},
      {"standard output closed", t, standard_output_closed_with_a_long_row, 0, "", Target::replaced, kToskarenFolder},
      {"standard output full", t, standard_output_full, 0, "", Target::replaced, kToskarenFolder},
  };
  rows.insert(rows.end(), posix_rows.begin(), posix_rows.end());
#endif
  return rows;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether `output` ends in `tail`, "%N" in it standing for a number.
bool ends_in_message(const std::string& output, const std::string& tail) {
  size_t number = tail.find("%N");
  if (number == std::string::npos) return ends_with(output, tail);
  const std::string before = tail.substr(0, number);
  const std::string after = tail.substr(number + 2);
  if (!ends_with(output, after)) return false;
  size_t digits_end = output.size() - after.size();
  size_t digits_start = digits_end;
  while (digits_start > 0 && std::isdigit(static_cast<unsigned char>(output[digits_start - 1]))) --digits_start;
  return digits_start < digits_end && ends_with(output.substr(0, digits_start), before);
}

class FaultTest : public testing::TestWithParam<Fault> {};

TEST_P(FaultTest, EndsWithItsMessageAndStatusAndLosesNothing) {
  const Fault& fault = GetParam();
  ScratchDirectory scratch;
  Scene scene(fault.tool, scratch.path() / "work");
  fs::create_directory(scene.folder);
  fs::permissions(scene.folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  std::string not_here = fault.make(scene);
  if (!not_here.empty()) GTEST_SKIP() << not_here;
  RunResult result = run_tool(tool_path(fault.tool), scene.arguments, scene.folder, scene.options);
  if (scene.undo) scene.undo();
  ASSERT_TRUE(result.exited) << describe(result);
  EXPECT_EQ(result.status, fault.status) << describe(result);
  EXPECT_TRUE(ends_in_message(result.output, fault.message_tail))
      << "expected the output to end in \"" << fault.message_tail << "\", got:\n" << result.output;
  if (fs::is_fifo(scene.target()) || fs::is_directory(scene.target())) {
    EXPECT_EQ(fault.target, Target::kept);  // a FIFO or a folder is never replaced
  } else if (std::string text = read_bytes(scene.target()); fault.target == Target::kept) {
    EXPECT_TRUE(text == scene.old_target) << "the target was changed";
  } else {
    EXPECT_TRUE(text == new_text(fault.tool, scene.arguments)) << "the target does not hold the complete new text";
  }
  fs::permissions(scene.folder, fs::perms::all, fs::perm_options::add);
  EXPECT_EQ(list_names(scene.folder), fault.left);
}

std::string fault_name(const testing::TestParamInfo<Fault>& info) {
  std::string name = std::string(info.param.tool == Tool::prando ? "prando_" : "toskaren_") + info.param.what;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, testing::ValuesIn(faults()), fault_name);

#ifndef _WIN32
// The order that makes a replacement durable: the temporary file flushed,
// then renamed over the target, then the folder flushed, for each tool.
TEST(Flushes, FileThenRenameThenFolder) {
  for (Tool tool : {Tool::prando, Tool::toskaren}) {
    ScratchDirectory scratch;
    Scene scene(tool, scratch.path() / "work");
    fs::create_directory(scene.folder);
    lay_out(scene);
    fs::path log = scratch.path() / "sync.log";
    preload_sync_shim(scene, "SYNC_SHIM_LOG=" + log.string());
    RunResult result = run_tool(tool_path(tool), scene.arguments, scene.folder, scene.options);
    ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
    std::string temp = tool == Tool::prando ? "LEVEL02.$$$" : "LEVELS.INC.$$$";
    EXPECT_EQ(read_bytes(log), "fsync file " + temp + "\nrename " + temp + " " + scene.target_name +
                                   "\nfsync folder work\n");
  }
}

// The folder flushed is the target's own: a main levels file named in
// another folder, a level file reached through a link into another folder.
TEST(Flushes, TheFolderOfTheTarget) {
  for (Tool tool : {Tool::prando, Tool::toskaren}) {
    ScratchDirectory scratch;
    Scene scene(tool, scratch.path() / "work");
    fs::create_directories(scene.folder / "SUB");
    lay_out(scene);
    if (tool == Tool::prando) {
      fs::rename(scene.target(), scene.folder / "SUB" / "LEVEL02.LEV");
      fs::create_symlink("SUB/LEVEL02.LEV", scene.target());
    } else {
      fs::rename(scene.target(), scene.folder / "SUB" / "LEVELS.INC");
      scene.arguments = {"SUB/LEVELS.INC", "2"};
    }
    fs::path log = scratch.path() / "sync.log";
    preload_sync_shim(scene, "SYNC_SHIM_LOG=" + log.string());
    RunResult result = run_tool(tool_path(tool), scene.arguments, scene.folder, scene.options);
    ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
    std::string temp = tool == Tool::prando ? "LEVEL02.$$$" : "LEVELS.INC.$$$";
    std::string target = tool == Tool::prando ? "LEVEL02.LEV" : "LEVELS.INC";
    EXPECT_EQ(read_bytes(log), "fsync file " + temp + "\nrename " + temp + " " + target + "\nfsync folder SUB\n");
  }
}

// A run whose text is already the target's, byte for byte, has nothing to
// make durable: no flush of the temporary file, no rename and no flush of
// the folder. Only a comparison that read the whole target says so: one
// that cannot read it lets the run replace the target as it would one that
// differs. toskaren's target is opened four times then: read and compared
// while judging, locked and compared again by the replacement; the two
// comparisons fail. prando compares while judging the very bytes it reads
// to splice the level file, which no reading can fail apart.
TEST(Flushes, NoneWhenTheTargetAlreadyHoldsTheText) {
  struct Rerun {
    const char* what;
    bool unreadable;  // reads of the target fail through the comparisons' openings of it
  };
  const Rerun reruns[] = {
      {"the target as a first run left it", false},
      {"the target unreadable for the comparison", true},
  };
  for (Tool tool : {Tool::prando, Tool::toskaren}) {
    for (const Rerun& rerun : reruns) {
      if (rerun.unreadable && tool == Tool::prando) continue;
      SCOPED_TRACE(std::string(tool == Tool::prando ? "prando, " : "toskaren, ") + rerun.what);
      ScratchDirectory scratch;
      Scene scene(tool, scratch.path() / "work");
      fs::create_directory(scene.folder);
      lay_out(scene);
      RunResult first = run_tool(tool_path(tool), scene.arguments, scene.folder);
      ASSERT_TRUE(first.exited && first.status == 0) << describe(first);
      fs::path log = scratch.path() / "sync.log";
      preload_sync_shim(scene, "SYNC_SHIM_LOG=" + log.string());
      if (rerun.unreadable) {
        scene.options.environment.push_back(formatted("SYNC_SHIM_FAIL_READ=%s:%d:2,4", scene.target_name.c_str(), EIO));
      }
      RunResult result = run_tool(tool_path(tool), scene.arguments, scene.folder, scene.options);
      ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
      EXPECT_EQ(result.output, first.output);
      std::string temp = tool == Tool::prando ? "LEVEL02.$$$" : "LEVELS.INC.$$$";
      const std::string replacing =
          "fsync file " + temp + "\nrename " + temp + " " + scene.target_name + "\nfsync folder work\n";
      EXPECT_EQ(fs::exists(log) ? read_bytes(log) : "", rerun.unreadable ? replacing : "");
      EXPECT_EQ(read_bytes(scene.target()), new_text(tool, scene.arguments));
    }
  }
}

// The decade export of the levels `first` to `last`, made from the sample:
// its first background once for each of them, then its objects.
std::string decade_export(int first, int last) {
  const std::string sample = sample_export();
  const size_t background = sample.find("level01:");
  const size_t next = sample.find("level02:");
  const size_t objects = sample.find(";*** OBJECTS ***");
  const size_t label = std::strlen("level01:");
  std::string text = sample.substr(0, background);
  for (int level = first; level <= last; ++level) {
    text += formatted("level%02d:", level) + sample.substr(background + label, next - background - label);
  }
  return text + sample.substr(objects);
}

// A run reads the listing of a folder it looks names up in once, however
// many names it looks up and makes there: prando making 99 level files and
// toskaren a new main levels file from them, in a folder of 2,000 other
// files, list it once each.
TEST(FolderListings, OnePerFolderPerRun) {
  ScratchDirectory scratch;
  const fs::path folder = scratch.path() / "work";
  fs::create_directory(folder);
  for (int k = 1; k <= 2000; ++k) write_bytes(folder / formatted("ASSET%04d.PNG", k), "");
  for (int first = 1; first <= 91; first += 10) {
    const int last = first == 91 ? 99 : first + 9;
    write_bytes(folder / formatted("LEV%02d-%02d.TXT", first, last), decade_export(first, last));
  }
  for (Tool tool : {Tool::prando, Tool::toskaren}) {
    SCOPED_TRACE(tool == Tool::prando ? "prando 1-99" : "toskaren 1-99");
    const fs::path log = scratch.path() / (tool == Tool::prando ? "prando.log" : "toskaren.log");
    Scene scene(tool, folder);
    preload_sync_shim(scene, "SYNC_SHIM_LISTINGS=" + log.string());
    RunResult result = run_tool(tool_path(tool), {"1-99"}, folder, scene.options);
    ASSERT_TRUE(result.exited && result.status == 0) << describe(result);
    EXPECT_EQ(fs::exists(log) ? read_bytes(log) : "", "list work\n");
  }
  EXPECT_TRUE(fs::exists(folder / "LEVEL99.LEV"));
  EXPECT_TRUE(fs::exists(folder / "LEVELS.INC"));
}

// Memory that runs out at any moment of a run: the run ends with "Out of
// memory!" and status 9, or completes, and never ends by a signal, leaves
// the target neither its old nor its new text, or leaves a temporary file.
// The limits start where the program's loader first lets it run (its
// `--version` works) and go up in small steps there, where one allocation
// more or less decides, then in larger steps up to enough for the whole run.
TEST(OutOfMemory, EndsWithStatus9AndLosesNothing) {
#ifdef RELIABILITY_SANITIZED_TOOLS
  GTEST_SKIP() << "the sanitizers' runtime needs more address space than any limit leaves";
#else
  for (Tool tool : {Tool::prando, Tool::toskaren}) {
    SCOPED_TRACE(tool == Tool::prando ? "prando" : "toskaren");
    ScratchDirectory scratch;
    Scene scene(tool, scratch.path());
    lay_out(scene);
    const Names folder = list_names(scene.folder);
    const std::string& replaced = new_text(tool, {"2"});
    // The outcome under `limit`: false when the program could not start.
    auto run_under = [&](long long limit, RunResult& result) {
      write_bytes(scene.target(), scene.old_target);
      RunOptions options;
      options.memory_limit = limit;
      options.quiet_standard_error = true;  // the program's loader complains there
      try {
        result = run_tool(tool_path(tool), {"2"}, scene.folder, options);
      } catch (const std::runtime_error&) {
        return false;  // too little to start the child at all
      }
      // The loader gives up before main with a status of its own.
      return !(result.exited && result.status == 127 && result.output.empty());
    };
    const long long kCoarseStep = 64 << 10;
    const long long kFineStep = 4 << 10;
    // Whether the program gets as far as its own code under `limit`, told
    // by `--version`: below that, the loader gives up, with a status of its
    // own or by a signal before the program's first instruction, which no
    // program can help.
    auto starts_under = [&](long long limit) {
      RunOptions options;
      options.memory_limit = limit;
      options.quiet_standard_error = true;
      try {
        RunResult started = run_tool(tool_path(tool), {"--version"}, scene.folder, options);
        return started.exited && started.status == 0;
      } catch (const std::runtime_error&) {
        return false;
      }
    };
    long long lowest = 512 << 10;
    while (lowest < 64 << 20 && !starts_under(lowest)) lowest += kCoarseStep;
    ASSERT_LT(lowest, 64 << 20) << "the program never started";
    RunResult result;
    int out_of_memory = 0;
    int completed = 0;
    for (long long limit = lowest; completed < 8; limit += limit < lowest + (1 << 20) ? kFineStep : kCoarseStep) {
      SCOPED_TRACE("address space of " + std::to_string(limit >> 10) + " KiB");
      if (!run_under(limit, result)) continue;
      ASSERT_TRUE(result.exited) << describe(result);
      std::string text = read_bytes(scene.target());
      EXPECT_TRUE(text == scene.old_target || text == replaced) << "the target is neither old nor new";
      EXPECT_EQ(list_names(scene.folder), folder);
      if (result.status == exit_status::kOutOfMemory) {
        EXPECT_TRUE(ends_with(result.output, "\nOut of memory!\n")) << result.output;
        ++out_of_memory;
      } else {
        ASSERT_EQ(result.status, 0) << describe(result);
        EXPECT_EQ(text, replaced);
        ++completed;
      }
    }
    std::cout << (tool == Tool::prando ? "prando" : "toskaren") << ": starts at " << (lowest >> 10) << " KiB, "
              << out_of_memory << " limits out of memory before it completes\n";
    EXPECT_GT(out_of_memory, 0) << "no limit made a run run out of memory";
  }
#endif
}

#endif

}  // namespace
}  // namespace reliability
