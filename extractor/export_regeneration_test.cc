#include "export_regeneration.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "failure.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "process_runner.h"
#include "test_files.h"
#include "test_system.h"
#include "prando_status.h"

namespace fs = std::filesystem;

namespace {

// The finest difference of two stamps the file system keeps: a nanosecond,
// or 100 nanoseconds on Windows.
#ifdef _WIN32
const long kFinestStep = 100;
#else
const long kFinestStep = 1;
#endif

const long long kSomeTime = 1700000000;    // 2023-11-14 22:13:20 UTC
const long long kMarch1At1700 = 1709312400;  // 2024-03-01 17:00:00 UTC
const long long kMarch2At0800 = 1709366400;  // 2024-03-02 08:00:00 UTC

struct Stamp {
  bool exists;
  long long seconds;
  long nanoseconds;
};

const Stamp kNoFile = {false, 0, 0};

Stamp at(long long seconds, long nanoseconds = 0) { return {true, seconds, nanoseconds}; }

// Runs in a scratch working directory with PATH holding only two scratch
// folders, so that the only converters found are the ones a test installs.
// Paths handed to update_export are relative: the first '.' of the whole
// path counts, and the scratch folder's own path must not supply it.
class ExportRegenerationTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<test_support::ScratchDirectory>();
    root_ = scratch_->path();
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "later-bin");
    saved_directory_ = fs::current_path();
    fs::current_path(root_ / "work");
    test_support::unset_environment_variable("FAKE_CONVERTER");
    const char* path = std::getenv("PATH");
    had_path_ = path != nullptr;
    if (had_path_) saved_path_ = path;
    std::string search_path = (root_ / "bin").string() + test_support::kSearchPathSeparator +
                              (root_ / "later-bin").string();
    test_support::set_environment_variable("PATH", search_path);
  }

  void TearDown() override {
    fs::current_path(saved_directory_);
    if (had_path_) {
      test_support::set_environment_variable("PATH", saved_path_);
    } else {
      test_support::unset_environment_variable("PATH");
    }
    test_support::unset_environment_variable("FAKE_CONVERTER");
    scratch_.reset();
  }

  static void write_file(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    test_support::write_bytes(path, text);
  }

  static std::string read_file(const fs::path& path) { return fs::exists(path) ? test_support::read_bytes(path) : ""; }

  static void set_stamp(const fs::path& path, long long seconds, long nanoseconds) {
    ASSERT_TRUE(test_support::set_modification_time(path, seconds, nanoseconds)) << path;
  }

  static void make_file(const fs::path& path, const Stamp& stamp) {
    if (!stamp.exists) return;
    write_file(path, "contents of " + path.string() + "\n");
    set_stamp(path, stamp.seconds, stamp.nanoseconds);
  }

  // The fake converter as `name` in `folder` ("bin" or "later-bin"): it
  // prints its arguments ("[FENTALOR]" and "[LEV01-10]", a line each), adds
  // the name it was found by and its arguments to converter.log in the
  // working directory, and copies the drawing PATH.DRW of its argument PATH
  // to the export PATH.TXT.
  void install_converter(const std::string& folder, const std::string& name) {
#ifdef _WIN32
    fs::path program = root_ / folder / (name + ".exe");
#else
    fs::path program = root_ / folder / name;
#endif
    fs::create_directories(program.parent_path());
    fs::copy_file(FAKE_CONVERTER_PATH, program);
    fs::permissions(program, fs::perms::owner_all);
    test_support::set_environment_variable("FAKE_CONVERTER", "log converter.log");
  }

  // Sends descriptor `descriptor` to the file `capture` until the returned
  // descriptor is handed to restore.
  static int redirect(int descriptor, const fs::path& capture) {
    int saved = ::dup(descriptor);
#ifdef _WIN32
    // Bytes as they are written, as the tools' standard output is.
    _setmode(descriptor, _O_BINARY);
    int file = ::_open(capture.string().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
#else
    int file = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
#endif
    ::dup2(file, descriptor);
    ::close(file);
    return saved;
  }

  static void restore(int descriptor, int saved) {
    ::dup2(saved, descriptor);
    ::close(saved);
  }

  // What update_export writes to standard output, the converter's own
  // output included, in the order it reaches the file; the failure that
  // ends the run, if any, in `failure` (status 0 when none); what it writes
  // to standard error in errors_.
  std::string capture_update(const std::string& export_path, RunMode mode, Failure& failure) {
    fs::path capture = root_ / "stdout";
    std::fflush(stdout);
    std::fflush(stderr);
    int saved_output = redirect(1, capture);
    int saved_errors = redirect(2, root_ / "stderr");
    failure = Failure{0, "", {}};
    RunOutput output("prando", mode);
    try {
      update_export(export_path, output);
    } catch (const Failure& caught) {
      failure = caught;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    restore(1, saved_output);
    restore(2, saved_errors);
    errors_ = read_file(root_ / "stderr");
    return read_file(capture);
  }

  // The output of an update that must not end the run.
  std::string run_update(const std::string& export_path, RunMode mode = RunMode::write) {
    Failure failure;
    std::string output = capture_update(export_path, mode, failure);
    EXPECT_EQ(failure.status, 0) << failure.message;
    return output;
  }

  static std::string converter_log() { return read_file("converter.log"); }

  static void empty_working_directory() {
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
  }

  std::unique_ptr<test_support::ScratchDirectory> scratch_;
  fs::path root_;
  std::string errors_;  // standard error of the last update
  fs::path saved_directory_;
  std::string saved_path_;
  bool had_path_ = false;
};

struct DecisionCase {
  const char* what;
  Stamp drawing;
  Stamp exported;
  bool regenerates;
};

TEST_F(ExportRegenerationTest, RegeneratesExactlyWhenTheDrawingIsNewerOrTheExportHasNoStamp) {
  install_converter("bin", "FENTALOR");
  const std::vector<DecisionCase> cases = {
      {"drawing newer", at(kSomeTime + 2), at(kSomeTime), true},
      {"drawing newer by one second", at(kSomeTime + 1), at(kSomeTime), true},
      {"drawing newer by the finest step", at(kSomeTime, kFinestStep), at(kSomeTime, 0), true},
      {"no export", at(kSomeTime), kNoFile, true},
      {"drawing stamped at the start of 1970, no export", at(0), kNoFile, true},
      {"later date, earlier time of day", at(kMarch2At0800), at(kMarch1At1700), true},
      {"earlier date, later time of day", at(kMarch1At1700), at(kMarch2At0800), false},
      {"no drawing", kNoFile, at(kSomeTime), false},
      {"neither file", kNoFile, kNoFile, false},
      {"equal stamps", at(kSomeTime, 500000000), at(kSomeTime, 500000000), false},
      {"export newer", at(kSomeTime), at(kSomeTime + 2), false},
      {"export newer by the finest step", at(kSomeTime, 0), at(kSomeTime, kFinestStep), false},
  };
  for (const DecisionCase& each : cases) {
    SCOPED_TRACE(each.what);
    empty_working_directory();
    make_file("LEV01-10.DRW", each.drawing);
    make_file("LEV01-10.TXT", each.exported);
    std::string output = run_update("LEV01-10.TXT");
    if (each.regenerates) {
      EXPECT_EQ(output, "Updating LEV01-10.TXT...\n[FENTALOR]\n[LEV01-10]\n\n");
      EXPECT_EQ(converter_log(), "FENTALOR\n1\nLEV01-10\n");
    } else {
      EXPECT_EQ(output, "");
      EXPECT_EQ(converter_log(), "");
    }
  }
}

// A dry run and a check make the same decision, say it, and run nothing.
TEST_F(ExportRegenerationTest, ADryRunTellsWhatWouldBeRegeneratedAndRunsNothing) {
  install_converter("bin", "FENTALOR");
  const std::vector<DecisionCase> cases = {
      {"drawing newer", at(kSomeTime + 2), at(kSomeTime), true},
      {"no export", at(kSomeTime), kNoFile, true},
      {"equal stamps", at(kSomeTime), at(kSomeTime), false},
      {"no drawing", kNoFile, at(kSomeTime), false},
  };
  for (RunMode mode : {RunMode::dry_run, RunMode::check}) {
    for (const DecisionCase& each : cases) {
      SCOPED_TRACE(each.what);
      empty_working_directory();
      make_file("LEV01-10.DRW", each.drawing);
      make_file("LEV01-10.TXT", each.exported);
      EXPECT_EQ(run_update("LEV01-10.TXT", mode),
                each.regenerates ? "LEV01-10.TXT would be regenerated from LEV01-10.DRW first; its backgrounds "
                                   "are judged against the export as it stands.\n"
                                 : "");
      EXPECT_FALSE(fs::exists("converter.log"));
    }
  }
}

struct PathCase {
  const char* export_path;
  const char* drawing;   // stamped newest but one
  const char* beside;    // the export compared with the drawing, stamped oldest
  const char* other;     // a further file, stamped newest; nullptr for none
  const char* argument;  // what FENTALOR gets
};

TEST_F(ExportRegenerationTest, ComparesAndConvertsThePathCutAtTheFirstDotOfItsName) {
  install_converter("bin", "FENTALOR");
  // The further file is newer than the drawing: if it were compared in
  // place of the export beside the drawing, nothing would be regenerated.
  const std::vector<PathCase> cases = {
      {"LEV01-10.TXT", "LEV01-10.DRW", "LEV01-10.TXT", nullptr, "LEV01-10"},
      {"FOO.DAT", "FOO.DRW", "FOO.TXT", "FOO.DAT", "FOO"},
      {"FOO.TEXT", "FOO.DRW", "FOO.TXT", "FOO.TEXT", "FOO"},
      {"FOO.", "FOO.DRW", "FOO.TXT", nullptr, "FOO"},
      // A dotted folder name plays no part.
      {"LEV.DIR/FOO.TXT", "LEV.DIR/FOO.DRW", "LEV.DIR/FOO.TXT", nullptr, "LEV.DIR/FOO"},
      {"SUB.V2/LEV01-10.TXT", "SUB.V2/LEV01-10.DRW", "SUB.V2/LEV01-10.TXT", nullptr, "SUB.V2/LEV01-10"},
      // The folders as they stand on disk, the file name as built: a
      // converter that takes names as given finds the folder.
      {"LEVELS/LEV01-10.TXT", "levels/lev01-10.drw", "levels/Lev01-10.txt", nullptr, "levels/LEV01-10"},
      {"SUB.V2/LEVELS/FOO.TXT", "Sub.v2/levels/foo.drw", "Sub.v2/levels/foo.txt", nullptr, "Sub.v2/levels/FOO"},
  };
  for (const PathCase& each : cases) {
    SCOPED_TRACE(each.export_path);
    empty_working_directory();
    make_file(each.drawing, at(kSomeTime + 2));
    make_file(each.beside, at(kSomeTime));
    if (each.other != nullptr) make_file(each.other, at(kSomeTime + 4));
    std::string argument = each.argument;
    EXPECT_EQ(run_update(each.export_path),
              "Updating " + std::string(each.export_path) + "...\n[FENTALOR]\n[" + argument + "]\n\n");
    EXPECT_EQ(converter_log(), "FENTALOR\n1\n" + argument + "\n");
  }
}

// A file name without a '.' has no drawing beside it, however its folders
// are named: the drawing SUB.DRW of the folder name is not converted.
TEST_F(ExportRegenerationTest, ANameWithoutADotInADottedFolderHasNoDrawing) {
  install_converter("bin", "FENTALOR");
  make_file("SUB.DRW", at(kSomeTime + 2));
  make_file("SUB.TXT", at(kSomeTime));
  fs::create_directory("SUB.V2");
  make_file("SUB.V2/FOO", at(kSomeTime));
  EXPECT_EQ(run_update("SUB.V2/FOO"), "");
  EXPECT_EQ(converter_log(), "");
}

TEST_F(ExportRegenerationTest, FindsTheConverterInLowerCaseWhenNoUpperCaseOneIsOnThePath) {
  install_converter("bin", "fentalor");
  make_file("LEV01-10.DRW", at(kSomeTime));
  EXPECT_EQ(run_update("LEV01-10.TXT"), "Updating LEV01-10.TXT...\n[FENTALOR]\n[LEV01-10]\n\n");
  EXPECT_EQ(converter_log(), "fentalor\n1\nLEV01-10\n");
}

TEST_F(ExportRegenerationTest, PrefersTheUpperCaseNameAnywhereOnThePath) {
  install_converter("bin", "fentalor");
  install_converter("later-bin", "FENTALOR");
  make_file("LEV01-10.DRW", at(kSomeTime));
#ifdef _WIN32
  // Program names are found ignoring case there: the first folder of PATH
  // that holds the program, in whatever case, has it.
  const std::string found = "fentalor";
#else
  const std::string found = "FENTALOR";
#endif
  EXPECT_EQ(run_update("LEV01-10.TXT"), "Updating LEV01-10.TXT...\n[FENTALOR]\n[LEV01-10]\n\n");
  EXPECT_EQ(converter_log(), found + "\n1\nLEV01-10\n");
}

// A run that would have to regenerate the export and finds no converter
// ends with status 6, whatever its mode, and leaves the export as it was: a
// check must not pass where the real run fails.
TEST_F(ExportRegenerationTest, WithoutAConverterEveryModeEndsTheRun) {
  EXPECT_EQ(platform::find_program("FENTALOR"), "");
  make_file("LEV01-10.DRW", at(kSomeTime + 2));
  make_file("LEV01-10.TXT", at(kSomeTime));
  const std::string would = "LEV01-10.TXT would be regenerated from LEV01-10.DRW first; its backgrounds are judged "
                            "against the export as it stands.\n";
  const struct {
    RunMode mode;
    std::string output;
  } cases[] = {
      {RunMode::write, "Updating LEV01-10.TXT...\n"},
      {RunMode::dry_run, would},
      {RunMode::check, would},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(static_cast<int>(each.mode));
    Failure failure;
    EXPECT_EQ(capture_update("LEV01-10.TXT", each.mode, failure), each.output);
    EXPECT_EQ(failure.status, prando_status::kExportNotRegenerated);
    EXPECT_EQ(failure.message,
              "Error: the converter FENTALOR is not on the search path; LEV01-10.TXT cannot be regenerated from "
              "LEV01-10.DRW!\n");
    EXPECT_EQ(read_file("LEV01-10.TXT"), "contents of LEV01-10.TXT\n");
  }
}

// A drawing dated in the future (a clock ahead elsewhere, an unpacked
// archive) stays newer than the export the converter writes now. The
// converter is judged by whether it wrote the export anew while it ran: that
// export is taken, with one warning of the skew and its size; one it left
// as it was is still status 6.
TEST_F(ExportRegenerationTest, ADrawingDatedInTheFutureTakesTheExportWrittenAnewAndWarnsOfTheSkew) {
  install_converter("bin", "FENTALOR");
  const long long now = static_cast<long long>(std::time(nullptr));
  // Two hours and a half minute ahead: the warning says "2 h 0 min" however
  // long the conversion takes, up to half a minute.
  const long long ahead = now + 2 * 3600 + 30;
  const std::string warning =
      "LEV01-10.DRW: warning: its modification time is 2 h 0 min in the future (clock skew); the export "
      "LEV01-10.TXT, written anew by FENTALOR, is taken, but it looks older than the drawing, and every run makes "
      "it again, until then\n";
  const struct {
    const char* what;
    bool export_there;
    bool same_text;  // the export holds the drawing's text already: rewritten in place, the same size
  } cases[] = {
      {"no export", false, false},
      {"an older export", true, false},
      {"an older export rewritten with the same text", true, true},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    empty_working_directory();
    write_file("LEV01-10.DRW", "the drawing\n");
    set_stamp("LEV01-10.DRW", ahead, 0);
    if (each.export_there) {
      write_file("LEV01-10.TXT", each.same_text ? "the drawing\n" : "an older export\n");
      set_stamp("LEV01-10.TXT", now - 60, 0);
    }
    Failure failure;
    EXPECT_EQ(capture_update("LEV01-10.TXT", RunMode::write, failure),
              "Updating LEV01-10.TXT...\n[FENTALOR]\n[LEV01-10]\n\n");
    EXPECT_EQ(failure.status, 0) << failure.message;
    EXPECT_EQ(errors_, warning);
    EXPECT_EQ(read_file("LEV01-10.TXT"), "the drawing\n");
  }

  // A converter that ends well but touches nothing.
  empty_working_directory();
  write_file("LEV01-10.DRW", "the drawing\n");
  set_stamp("LEV01-10.DRW", ahead, 0);
  write_file("LEV01-10.TXT", "an older export\n");
  set_stamp("LEV01-10.TXT", now - 60, 0);
  test_support::set_environment_variable("FAKE_CONVERTER", "exit 0");
  Failure failure;
  capture_update("LEV01-10.TXT", RunMode::write, failure);
  EXPECT_EQ(failure.status, prando_status::kExportNotRegenerated);
  EXPECT_EQ(failure.message, "Error: FENTALOR left LEV01-10.TXT older than LEV01-10.DRW; it was not regenerated!\n");
  EXPECT_EQ(errors_, "");
  EXPECT_EQ(read_file("LEV01-10.TXT"), "an older export\n");
}

TEST_F(ExportRegenerationTest, StampIsTheFullPrecisionTimeOfTheFileFoundIgnoringCase) {
  write_file("Drawing.drw", "x");
  set_stamp("Drawing.drw", kSomeTime, 123456789);
  int error = 0;
  platform::File file = platform::open_for_reading("DRAWING.DRW", error);
  ASSERT_TRUE(file.is_open()) << error;
  platform::FileIdentity stamp = platform::identity_of(file);
  EXPECT_TRUE(stamp.exists);
  EXPECT_EQ(stamp.modified_seconds, kSomeTime);
  EXPECT_EQ(stamp.modified_nanoseconds, 123456789 / kFinestStep * kFinestStep);
}

TEST_F(ExportRegenerationTest, FilesThatCannotBeOpenedHaveNoStamp) {
  fs::create_directory("LEV01-10.DRW");
  for (const char* path : {"MISSING.DRW", "LEV01-10.DRW"}) {
    SCOPED_TRACE(path);
    int error = 0;
    platform::File file = platform::open_for_reading(path, error);
    EXPECT_FALSE(file.is_open());
    EXPECT_FALSE(platform::identity_of(file).exists);
  }
}

}  // namespace
