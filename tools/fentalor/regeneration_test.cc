// Drives the built fentalor and prando together: a drawing written here is
// converted by fentalor and read by prando, and prando runs the converter
// itself when a drawing is newer than its export.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <cerrno>
#endif

#include <gtest/gtest.h>

#include "process_runner.h"
#include "test_files.h"
#include "test_system.h"
#include "prando_status.h"

namespace fs = std::filesystem;

namespace {

const long long kSomeTime = 1700000000;  // 2023-11-14 22:13:20 UTC
const int kDrawingRows = 30;
const int kDrawingColumns = 64;
const int kAttributeRows = 8;
const int kAttributeColumns = 16;
const int kBlockRows = 11;
const int kBlockColumns = 30;

using BlockGrid = std::vector<std::vector<std::string>>;

// A drawing of one background, level01, 30 tiles high, with every
// attribute byte 55: palette 1 for each 2x2 quarter.
struct Drawing {
    std::vector<std::vector<int>> tiles =
        std::vector<std::vector<int>>(kDrawingRows, std::vector<int>(kDrawingColumns, 0));
    std::vector<std::vector<int>> attributes =
        std::vector<std::vector<int>>(kAttributeRows, std::vector<int>(kAttributeColumns, 0x55));
};

// The objects' tile codes are consecutive: brick 10 to 13, gem 30 to 33,
// rock 40 to 43, top-left first.
const char kObjects[] =
    "object brick 10 11 12 13 1\n"
    "object gem   30 31 32 33 1\n"
    "object rock  40 41 42 43 2\n";

// Puts the object whose first code is `first_code` with its top-left tile
// at drawing row `row`, column `column`.
void place(Drawing& drawing, int row, int column, int first_code) {
    drawing.tiles[row][column] = first_code;
    drawing.tiles[row][column + 1] = first_code + 1;
    drawing.tiles[row + 1][column] = first_code + 2;
    drawing.tiles[row + 1][column + 1] = first_code + 3;
}

std::string hex_row(const std::vector<int>& codes) {
    std::string line;
    for (int code : codes) {
        char entry[4];
        std::snprintf(entry, sizeof entry, "%02x", code);
        line += line.empty() ? "" : " ";
        line += entry;
    }
    return line + "\n";
}

std::string drawing_text(const Drawing& drawing) {
    std::string text = "; written by the regeneration test\n";
    text += kObjects;
    text += "background level01 30\n";
    for (const std::vector<int>& row : drawing.tiles) text += hex_row(row);
    for (const std::vector<int>& row : drawing.attributes) text += hex_row(row);
    return text;
}

// Drawing row 6 + 2r and column 2 + 2c hold the top-left tile of block
// (r, c); rows 0-5 and 28-29 and columns 0-1 and 62-63 lie outside the
// level. The attribute quarter of a block is the one its tiles lie in.
Drawing sample_drawing() {
    Drawing drawing;
    place(drawing, 6, 2, 0x10);    // brick, block (0, 0)
    place(drawing, 6, 60, 0x30);   // gem, block (0, 29)
    place(drawing, 26, 30, 0x10);  // brick, block (10, 14)
    place(drawing, 16, 16, 0x40);  // rock, block (5, 7), in a palette 2 quarter
    drawing.attributes[4][4] = 0x56;  // area rows 16-19, columns 16-19: top-left quarter palette 2
    place(drawing, 16, 20, 0x40);  // rock in a palette 1 quarter: no match
    place(drawing, 9, 2, 0x30);    // gem across blocks (1, 0) and (2, 0): no match
    place(drawing, 2, 10, 0x30);   // gem above the level
    place(drawing, 12, 0, 0x30);   // gem left of the level
    return drawing;
}

BlockGrid sample_grid() {
    BlockGrid grid(kBlockRows, std::vector<std::string>(kBlockColumns, "EMPTY"));
    grid[0][0] = "BRICK";
    grid[0][29] = "GEM";
    grid[10][14] = "BRICK";
    grid[5][7] = "ROCK";
    return grid;
}

// A stale export: it holds no background, so reading it loads nothing.
const char kStaleExport[] = "; stale export\r\n;*** BACKGROUNDS\r\n;*** OBJECTS\r\n";

const char kNothingLoaded[] =
    "Processing file LEV01-10.TXT...\n\nReading background data...\n\n"
    "NO REQUESTED BACKGROUNDS FOUND IN THIS FILE!!\a\n";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void set_stamp(const fs::path& path, long long seconds) {
    ASSERT_TRUE(test_support::set_modification_time(path, seconds, 0)) << path;
}

// Puts the built program `program` in `folder` under the name `name`: a
// symbolic link, or on Windows a copy named NAME.EXE.
void install_program(const std::string& program, const fs::path& folder, const std::string& name) {
#ifdef _WIN32
    fs::copy_file(program, folder / (name + ".EXE"), fs::copy_options::overwrite_existing);
#else
    fs::create_symlink(program, folder / name);
#endif
}

std::string without_carriage_returns(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string without_trailing_spaces(std::string name) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// The object names of the background block of a level file, row by row.
BlockGrid read_block_grid(const fs::path& level_file) {
    const std::string data_prefix = "\t\t.db\t";
    std::istringstream lines(read_file(level_file));
    std::string line;
    BlockGrid grid;
    bool in_block = false;
    while (std::getline(lines, line)) {
        line = without_carriage_returns(line);
        if (line.rfind(";-----START OF BACKGROUND DATA", 0) == 0) {
            in_block = true;
        } else if (!in_block) {
            continue;
        } else if (line.rfind(";-----END OF BACKGROUND", 0) == 0) {
            break;
        } else if (line.rfind("\t\t;Row ", 0) == 0) {
            grid.emplace_back();
        } else if (line.rfind(data_prefix, 0) == 0 && !grid.empty()) {
            std::istringstream names(line.substr(data_prefix.size()));
            std::string name;
            while (std::getline(names, name, ',')) grid.back().push_back(without_trailing_spaces(name));
        } else {
            ADD_FAILURE() << "unexpected line in the background block: " << line;
        }
    }
    return grid;
}

struct RunResult {
    std::string output;
    int status = -1;
};

// Runs `program` with `arguments` in `options.directory`; its standard
// output and status.
RunResult run_with(const std::string& program, const std::vector<std::string>& arguments,
                   test_support::ProcessOptions options) {
    options.standard_output = options.directory.parent_path() / "stdout";
    test_support::Process process = test_support::start_process(program, arguments, options);
    test_support::ProcessResult outcome = test_support::wait_for_process(process);
    RunResult result;
    result.output = read_file(options.standard_output);
    result.status = outcome.exited ? outcome.status : -1;
    return result;
}

// Runs `program` with `arguments` in `directory`, with `path_first` put in
// front of PATH when it is not empty.
RunResult run_in(const fs::path& directory, const std::string& program, const std::vector<std::string>& arguments,
                 const fs::path& path_first = {}) {
    test_support::ProcessOptions options;
    options.directory = directory;
    if (!path_first.empty()) {
        const char* inherited = std::getenv("PATH");
        options.environment.push_back("PATH=" + path_first.string() + test_support::kSearchPathSeparator +
                                      (inherited != nullptr ? inherited : ""));
    }
    return run_with(program, arguments, options);
}

// Every file of `folder` with its bytes.
std::map<std::string, std::string> files_in(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : test_support::list_names(folder)) files[name] = read_file(folder / name);
    return files;
}

class RegenerationTest : public testing::Test {
 protected:
    void SetUp() override {
        fs::create_directories(work());
        fs::create_directories(bin());
    }

    fs::path work() const { return scratch_.path() / "work"; }
    fs::path bin() const { return scratch_.path() / "bin"; }

    // prando with `bin` first on PATH.
    RunResult run_prando(const std::string& argument) const { return run_in(work(), PRANDO_PATH, {argument}, bin()); }

    // prando with `bin` alone as PATH, so that no converter of the machine
    // is found, and FAKE_CONVERTER set to `behaviour` unless it is empty.
    RunResult run_prando_with_bin_alone(const std::string& argument, const std::string& behaviour,
                                        std::function<bool()> child_setup = {}) const {
        test_support::ProcessOptions options;
        options.directory = work();
        options.environment.push_back("PATH=" + bin().string());
        if (!behaviour.empty()) options.environment.push_back("FAKE_CONVERTER=" + behaviour);
        options.child_setup = std::move(child_setup);
        return run_with(PRANDO_PATH, {argument}, options);
    }

    // The export that fentalor writes from `drawing`.
    std::string export_of(const Drawing& drawing) const {
        fs::path folder = scratch_.path() / "export";
        fs::create_directories(folder);
        write_file(folder / "DRAWING.DRW", drawing_text(drawing));
        EXPECT_EQ(run_in(folder, FENTALOR_PATH, {"DRAWING"}).status, 0);
        return read_file(folder / "DRAWING.TXT");
    }

    test_support::ScratchDirectory scratch_;
};

TEST_F(RegenerationTest, DrawingConvertedByFentalorGivesTheGridPrandoWrites) {
    write_file(work() / "LEV01-10.DRW", drawing_text(sample_drawing()));
    ASSERT_EQ(run_in(work(), FENTALOR_PATH, {"LEV01-10"}).status, 0);
    set_stamp(work() / "LEV01-10.DRW", kSomeTime);
    set_stamp(work() / "LEV01-10.TXT", kSomeTime + 2);

    RunResult prando = run_prando("1");
    ASSERT_EQ(prando.status, 0) << prando.output;
    EXPECT_EQ(read_block_grid(work() / "LEVEL01.LEV"), sample_grid());
}

TEST_F(RegenerationTest, StaleExportIsRegeneratedByTheConverterFoundInLowerCase) {
    write_file(work() / "LEV01-10.DRW", drawing_text(sample_drawing()));
    write_file(work() / "LEV01-10.TXT", kStaleExport);
    set_stamp(work() / "LEV01-10.DRW", kSomeTime + 2);
    set_stamp(work() / "LEV01-10.TXT", kSomeTime);
    install_program(FENTALOR_PATH, bin(), "fentalor");

    RunResult prando = run_prando("1");
    EXPECT_EQ(prando.status, 0);
    EXPECT_EQ(prando.output,
              "\nPRANDO 1.30\n\n"
              "Updating LEV01-10.TXT...\n"
              "fentalor: LEV01-10.DRW -> LEV01-10.TXT (1 background, 3 objects)\n"
              "\n"
              "Processing file LEV01-10.TXT...\n\nReading background data...\nLEVEL01   \n\n"
              "Reading object data...\nBRICK     GEM       ROCK      \n\n"
              "Creating LEVEL01.LEV...\b\b\b, done.\n");
    EXPECT_EQ(read_block_grid(work() / "LEVEL01.LEV"), sample_grid());
}

// A drawing dated in the future stays newer than the export fentalor
// writes now: the export written anew is read and the level file made, with
// a warning of the skew, on this run and on the next, which converts again.
TEST_F(RegenerationTest, AnExportWrittenAnewFromADrawingDatedInTheFutureIsReadWithAWarning) {
    write_file(work() / "LEV01-10.DRW", drawing_text(sample_drawing()));
    write_file(work() / "LEV01-10.TXT", kStaleExport);
    const long long now = static_cast<long long>(std::time(nullptr));
    set_stamp(work() / "LEV01-10.DRW", now + 3 * 3600 + 30);
    set_stamp(work() / "LEV01-10.TXT", now - 60);
    install_program(FENTALOR_PATH, bin(), "fentalor");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        fs::remove(work() / "LEVEL01.LEV");
        test_support::ProcessOptions options;
        options.directory = work();
        options.environment.push_back("PATH=" + bin().string());
        options.standard_error = scratch_.path() / "stderr";
        RunResult prando = run_with(PRANDO_PATH, {"1"}, options);
        EXPECT_EQ(prando.status, 0) << prando.output;
        EXPECT_NE(prando.output.find("Updating LEV01-10.TXT...\n"), std::string::npos) << prando.output;
        EXPECT_EQ(read_file(scratch_.path() / "stderr"),
                  "LEV01-10.DRW: warning: its modification time is 3 h 0 min in the future (clock skew); the export "
                  "LEV01-10.TXT, written anew by FENTALOR, is taken, but it looks older than the drawing, and every "
                  "run makes it again, until then\n");
        EXPECT_EQ(read_block_grid(work() / "LEVEL01.LEV"), sample_grid());
    }
}

TEST_F(RegenerationTest, ConverterGetsItsNameAsArgumentZeroAndThePathWithoutExtension) {
    for (const char* found_as : {"FENTALOR", "fentalor"}) {
        SCOPED_TRACE(found_as);
        for (const auto& entry : fs::directory_iterator(bin())) fs::remove_all(entry.path());
        install_program(FAKE_CONVERTER_PATH, bin(), found_as);
        write_file(work() / "LEV01-10.DRW", kStaleExport);
        write_file(work() / "LEV01-10.TXT", kStaleExport);
        set_stamp(work() / "LEV01-10.DRW", kSomeTime + 2);
        set_stamp(work() / "LEV01-10.TXT", kSomeTime);

        RunResult prando = run_prando("5");
        EXPECT_EQ(prando.status, 0);
        EXPECT_EQ(prando.output, std::string("\nPRANDO 1.30\n\nUpdating LEV01-10.TXT...\n[FENTALOR]\n[LEV01-10]\n\n") +
                                     kNothingLoaded);
    }
}

// prando upper-cases the path typed; the converter gets the folders as they
// stand on disk, so that it finds the drawing, and prando reads the export
// it wrote there.
TEST_F(RegenerationTest, AnExportInALowerCaseFolderTypedInAnyCaseIsRegeneratedAndRead) {
    fs::create_directories(work() / "levels");
    write_file(work() / "levels" / "lev01-10.drw", drawing_text(sample_drawing()));
    write_file(work() / "levels" / "lev01-10.txt", kStaleExport);
    set_stamp(work() / "levels" / "lev01-10.drw", kSomeTime + 2);
    set_stamp(work() / "levels" / "lev01-10.txt", kSomeTime);
    install_program(FENTALOR_PATH, bin(), "fentalor");

    RunResult prando = run_in(work(), PRANDO_PATH, {"levels/lev01-10", "level01"}, bin());
    EXPECT_EQ(prando.status, 0) << prando.output;
    EXPECT_NE(prando.output.find("Updating LEVELS/LEV01-10.TXT...\n"), std::string::npos) << prando.output;
    EXPECT_EQ(read_block_grid(work() / "LEVEL01.LEV"), sample_grid());
}

enum class Converter { none, fake, not_a_program, fentalor };

struct OutcomeCase {
    const char* what;
    Converter converter;
    const char* behaviour;  // FAKE_CONVERTER of the fake converter
    bool export_before;     // a stale export beside the drawing before the run
    std::string message;    // the failure's message; empty for none
};

// However the converter fails, prando ends with status 6 and its message,
// and no level file is made from the export as it stands: the stale export
// holds level01, which a run that read it would write.
TEST_F(RegenerationTest, AConverterThatFailsEndsTheRunBeforeAnyLevelFileIsWritten) {
    const std::string not_regenerated = "; LEV01-10.TXT was not regenerated from LEV01-10.DRW!\n";
#ifdef _WIN32
    // No signals: a process ended by TerminateProcess has the exit code it
    // was given.
    const std::string killed = "Error: FENTALOR ended with status 9" + not_regenerated;
    const std::string terminated = "Error: FENTALOR ended with status 15" + not_regenerated;
#else
    const std::string killed = "Error: FENTALOR was ended by signal 9 (Killed)" + not_regenerated;
    const std::string terminated = "Error: FENTALOR was ended by signal 15 (Terminated)" + not_regenerated;
#endif
    const std::vector<OutcomeCase> cases = {
        {"no converter", Converter::none, "", true,
         "Error: the converter FENTALOR is not on the search path; LEV01-10.TXT cannot be regenerated from "
         "LEV01-10.DRW!\n"},
        {"not a program", Converter::not_a_program, "", true,
         "Error: FENTALOR could not be started (error 8)" + not_regenerated},
        {"status 1", Converter::fake, "exit 1", true, "Error: FENTALOR ended with status 1" + not_regenerated},
        {"killed", Converter::fake, "end-by 9", true, killed},
        {"terminated", Converter::fake, "end-by 15", true, terminated},
        {"status 0, the export left older", Converter::fake, "exit 0", true,
         "Error: FENTALOR left LEV01-10.TXT older than LEV01-10.DRW; it was not regenerated!\n"},
        {"status 0, no export written", Converter::fake, "exit 0", false,
         "Error: FENTALOR wrote no LEV01-10.TXT from LEV01-10.DRW!\n"},
        {"success", Converter::fentalor, "", true, ""},
    };
    const std::string stale_export = export_of(Drawing());
    for (const OutcomeCase& each : cases) {
        SCOPED_TRACE(each.what);
        fs::remove_all(work());
        fs::remove_all(bin());
        fs::create_directories(work());
        fs::create_directories(bin());
        write_file(work() / "LEV01-10.DRW", drawing_text(sample_drawing()));
        set_stamp(work() / "LEV01-10.DRW", kSomeTime + 2);
        if (each.export_before) {
            write_file(work() / "LEV01-10.TXT", stale_export);
            set_stamp(work() / "LEV01-10.TXT", kSomeTime);
        }
        if (each.converter == Converter::fake) install_program(FAKE_CONVERTER_PATH, bin(), "FENTALOR");
        if (each.converter == Converter::fentalor) install_program(FENTALOR_PATH, bin(), "FENTALOR");
        if (each.converter == Converter::not_a_program) {
#ifdef _WIN32
            write_file(bin() / "FENTALOR.EXE", "not a program\n");
#else
            write_file(bin() / "FENTALOR", "not a program\n");
            fs::permissions(bin() / "FENTALOR", fs::perms::owner_all);
#endif
        }
        auto before = files_in(work());

        RunResult prando = run_prando_with_bin_alone("1", each.behaviour);
        const std::string updating = "\nPRANDO 1.30\n\nUpdating LEV01-10.TXT...\n";
        if (each.message.empty()) {
            EXPECT_EQ(prando.status, 0) << prando.output;
            EXPECT_EQ(prando.output.substr(0, updating.size()), updating);
            EXPECT_EQ(read_block_grid(work() / "LEVEL01.LEV"), sample_grid());
            continue;
        }
        std::string converter_output = each.converter == Converter::fake ? "[FENTALOR]\n[LEV01-10]\n\n"
                                       : each.converter == Converter::none ? ""
                                                                           : "\n";
        EXPECT_EQ(prando.output, updating + converter_output + each.message);
        EXPECT_EQ(prando.status, prando_status::kExportNotRegenerated);
        EXPECT_EQ(files_in(work()), before);
    }
}

struct MessageCase {
    const char* what;
    const char* argument;
    bool export_beside_is_a_folder;  // else a stale export beside the drawing, or none
    bool export_before;
    std::string message;
    int status;
};

// After a converter that ended well, each message says what the run found:
// an export that is there but cannot be opened is the reader's open error,
// and for an export named with another extension the messages name the
// drawing's export, which the converter writes, and why it was looked at.
TEST_F(RegenerationTest, AfterAConverterThatEndedWellTheMessagesNameWhatTheRunFound) {
    const std::string named_dat = " (the drawing's export; the export named is FOO.DAT)";
    const std::vector<MessageCase> cases = {
        {"a folder at the export's name", "1", true, false, "Error 21 opening file LEV01-10.TXT!\n",
         prando_status::kExportNotOpened},
        {"FOO.DAT named, no FOO.TXT written", "foo.dat", false, false,
         "Error: FENTALOR wrote no FOO.TXT" + named_dat + " from FOO.DRW!\n", prando_status::kExportNotRegenerated},
        {"FOO.DAT named, FOO.TXT left older", "foo.dat", false, true,
         "Error: FENTALOR left FOO.TXT" + named_dat + " older than FOO.DRW; it was not regenerated!\n",
         prando_status::kExportNotRegenerated},
    };
    for (const MessageCase& each : cases) {
        SCOPED_TRACE(each.what);
        fs::remove_all(work());
        fs::remove_all(bin());
        fs::create_directories(work());
        fs::create_directories(bin());
        install_program(FAKE_CONVERTER_PATH, bin(), "FENTALOR");
        const std::string name = std::string(each.argument) == "1" ? "LEV01-10" : "FOO";
        write_file(work() / (name + ".DRW"), kStaleExport);
        set_stamp(work() / (name + ".DRW"), kSomeTime + 2);
        if (each.export_beside_is_a_folder) fs::create_directories(work() / (name + ".TXT") / "inside");
        if (each.export_before) {
            write_file(work() / (name + ".TXT"), kStaleExport);
            set_stamp(work() / (name + ".TXT"), kSomeTime);
        }
        write_file(work() / "FOO.DAT", kStaleExport);

        RunResult prando = run_prando_with_bin_alone(each.argument, "exit 0");
        EXPECT_EQ(prando.status, each.status) << prando.output;
        const std::string& out = prando.output;
        EXPECT_TRUE(out.size() >= each.message.size() && out.substr(out.size() - each.message.size()) == each.message)
            << out;
    }
}

#ifndef _WIN32
// True when nothing runs as process `pid` any more: no such process, or
// one that has ended and waits only to be reaped by whoever inherited it.
bool process_is_gone(pid_t pid) {
    if (::kill(pid, 0) != 0) return errno == ESRCH;
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t end_of_name = stat.rfind(')');
    return end_of_name != std::string::npos && end_of_name + 2 < stat.size() && stat[end_of_name + 2] == 'Z';
}

// A converter that hangs is not a silent hang: after a second prando says
// on standard error that it is still running, and how to stop it. SIGTERM
// to prando is passed on to the converter's process group; what of the
// group ignores it, the converter and its helper or the helper alone, is
// killed after the grace time, and prando ends by the signal: nothing of
// the conversion outlives the run.
TEST_F(RegenerationTest, AHungConverterIsNamedAndEndsWithTheRunEvenWhenItIgnoresTheSignal) {
    struct Hang {
        const char* what;
        const char* behaviour;  // FAKE_CONVERTER, with the file of process ids after it
    };
    const Hang hangs[] = {
        {"the converter and its helper ignore SIGTERM", "hang "},
        {"only the converter's helper ignores SIGTERM", "hang-helper "},
    };
    install_program(FAKE_CONVERTER_PATH, bin(), "FENTALOR");
    write_file(work() / "LEV01-10.DRW", kStaleExport);
    set_stamp(work() / "LEV01-10.DRW", kSomeTime + 2);
    for (const Hang& hang : hangs) {
        SCOPED_TRACE(hang.what);
        const fs::path pids_file = scratch_.path() / "pids";
        fs::remove(pids_file);
        test_support::ProcessOptions options;
        options.directory = work();
        options.standard_output = scratch_.path() / "stdout";
        options.standard_error = scratch_.path() / "stderr";
        options.environment = {"PATH=" + bin().string(),
                               "FAKE_CONVERTER=" + std::string(hang.behaviour) + pids_file.string()};
        test_support::Process prando = test_support::start_process(PRANDO_PATH, {"5"}, options);

        const std::string note =
            "LEV01-10.DRW: note: the converter FENTALOR (" + (bin() / "FENTALOR").string() + ", process ";
        // The note, and the process ids that the converter writes as it
        // starts: on a busy machine the converter may not have come to them
        // by the time prando speaks.
        std::string errors;
        std::vector<pid_t> converter_pids;
        for (int waited = 0; waited < 10000 && (errors.find(note) == std::string::npos || converter_pids.size() < 2);
             waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            errors = read_file(options.standard_error);
            converter_pids.clear();
            std::ifstream pids(pids_file);
            for (long pid = 0; pids >> pid;) converter_pids.push_back(static_cast<pid_t>(pid));
        }
        ::kill(static_cast<pid_t>(prando.id), SIGTERM);
        bool ended = false;
        for (int waited = 0; waited < 10000 && !(ended = test_support::process_has_ended(prando)); waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) test_support::kill_process(prando);
        test_support::ProcessResult outcome = test_support::wait_for_process(prando);
        // A process killed as prando ends may take a moment to be gone on a
        // busy machine; one that was never killed sleeps on for a minute.
        std::vector<bool> gone;
        for (pid_t pid : converter_pids) {
            bool is_gone = process_is_gone(pid);
            for (int waited = 0; waited < 5000 && !is_gone; waited += 20) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                is_gone = process_is_gone(pid);
            }
            gone.push_back(is_gone);
        }
        for (pid_t pid : converter_pids) ::kill(pid, SIGKILL);

        EXPECT_NE(errors.find(note), std::string::npos) << errors;
        EXPECT_NE(errors.find(") is still running on it; interrupt prando (Ctrl+C) to stop both\n"), std::string::npos)
            << errors;
        EXPECT_TRUE(ended) << "prando did not end within 10 seconds of SIGTERM";
        EXPECT_FALSE(outcome.exited);
        EXPECT_EQ(outcome.signal_number, SIGTERM);
        ASSERT_EQ(converter_pids.size(), 2u) << "the converter wrote no process ids";
        EXPECT_TRUE(gone[0]) << "the converter outlived prando";
        EXPECT_TRUE(gone[1]) << "the converter's helper outlived prando";
    }
}

// prando ignores SIGXFSZ for itself, so that a file size limit shows as a
// failed write; the converter starts with it at its default action, and
// with the signals that prando was started with ignored still ignored.
TEST_F(RegenerationTest, TheConverterStartsWithOnlyTheSignalsIgnoredThatPrandoWasStartedWithIgnored) {
    install_program(FAKE_CONVERTER_PATH, bin(), "FENTALOR");
    write_file(work() / "LEV01-10.DRW", kStaleExport);
    set_stamp(work() / "LEV01-10.DRW", kSomeTime + 2);
    // Every signal at its default action but SIGHUP, as nohup starts a
    // program; async-signal-safe calls only.
    auto hangup_ignored = [] {
        for (int number = 1; number < NSIG; ++number) {
            if (number != SIGKILL && number != SIGSTOP) ::signal(number, SIG_DFL);
        }
        return ::signal(SIGHUP, SIG_IGN) != SIG_ERR;
    };

    RunResult prando = run_prando_with_bin_alone("5", "signals", hangup_ignored);
    EXPECT_EQ(prando.status, 0) << prando.output;
    EXPECT_EQ(prando.output, "\nPRANDO 1.30\n\nUpdating LEV01-10.TXT...\n[FENTALOR]\n[LEV01-10]\n"
                             "[ignored signals: " + std::to_string(SIGHUP) + "]\n\n" + kNothingLoaded);
}

// With SIGCHLD ignored the system would reap the converter itself and its
// status would be lost; prando learns it all the same.
TEST_F(RegenerationTest, TheConvertersStatusIsKnownWhenPrandoWasStartedWithChildSignalsIgnored) {
    install_program(FAKE_CONVERTER_PATH, bin(), "FENTALOR");
    write_file(work() / "LEV01-10.DRW", kStaleExport);
    set_stamp(work() / "LEV01-10.DRW", kSomeTime + 2);
    auto child_signals_ignored = [] { return ::signal(SIGCHLD, SIG_IGN) != SIG_ERR; };

    RunResult prando = run_prando_with_bin_alone("5", "exit 3", child_signals_ignored);
    EXPECT_EQ(prando.status, prando_status::kExportNotRegenerated);
    EXPECT_EQ(prando.output, "\nPRANDO 1.30\n\nUpdating LEV01-10.TXT...\n[FENTALOR]\n[LEV01-10]\n\n"
                             "Error: FENTALOR ended with status 3; LEV01-10.TXT was not regenerated from "
                             "LEV01-10.DRW!\n");
}
#endif

}  // namespace
