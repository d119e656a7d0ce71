// Every prefix of an input: the sample drawing export and a level file cut
// at every byte (or every stride-th byte, RELIABILITY_BYTE_STRIDE) and at
// every line end, including between the CR and the LF of a line end. Every
// run must end with success or one of the tool's error statuses, never a
// signal, and the whole input must succeed; a level file is either
// unchanged or a complete rewrite.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "fixtures.h"

namespace reliability {
namespace {

// Scratch directories live in memory where that is offered: a successful
// run syncs its level file to the disk.
fs::path scratch_base() {
  std::error_code error;
  if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return {};
}

// RELIABILITY_BYTE_STRIDE sets the stride; 1 cuts at every byte. By default
// every byte is cut, except that tools built with the sanitizers (several
// times slower to start) get about a thousand cuts per file, an odd stride
// apart so that they fall on every column of the lines in turn; the line
// cuts cover every line end anyway.
size_t default_stride([[maybe_unused]] const std::string& text) {
#ifdef RELIABILITY_SANITIZED_TOOLS
  return text.size() / 1000 | 1;
#else
  return 1;
#endif
}

size_t byte_stride(const std::string& text) {
  const char* stride = std::getenv("RELIABILITY_BYTE_STRIDE");
  long value = stride != nullptr ? std::atol(stride) : static_cast<long>(default_stride(text));
  return value > 0 ? static_cast<size_t>(value) : 1;
}

// Cut points 0, stride, 2 * stride, ... and the whole file.
std::vector<size_t> byte_cuts(const std::string& text) {
  std::vector<size_t> cuts;
  for (size_t cut = 0; cut < text.size(); cut += byte_stride(text)) cuts.push_back(cut);
  cuts.push_back(text.size());
  return cuts;
}

// The empty prefix, every prefix that ends with a line end, and every one
// that ends with the CR of a CR LF.
std::vector<size_t> line_cuts(const std::string& text) {
  std::vector<size_t> cuts{0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') cuts.push_back(i + 1);
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') cuts.push_back(i + 1);
  }
  if (cuts.back() != text.size()) cuts.push_back(text.size());
  return cuts;
}

// One run of a tool in its own directory; a check may ask for the same
// arguments to be run again in that directory (stage 1, 2, ...).
struct PrefixCase {
  size_t cut = 0;
  int stage = 0;
  std::unique_ptr<ScratchDirectory> scratch;
  StartedTool started;
};

struct PrefixRunner {
  std::string program;
  std::vector<std::string> arguments;
  // Fills the directory for the prefix of `cut` bytes.
  std::function<void(size_t cut, const fs::path& directory)> prepare;
  // Checks one run; true asks for another run in the same directory.
  std::function<bool(size_t cut, int stage, const fs::path& directory, const RunResult& result)> check;
  size_t runs = 0;

  void run(const std::vector<size_t>& cuts) {
    size_t parallel = std::max(2u, std::thread::hardware_concurrency());
    std::deque<PrefixCase> running;
    size_t next = 0;
    fs::path base = scratch_base();
    while (next < cuts.size() || !running.empty()) {
      while (next < cuts.size() && running.size() < parallel) {
        PrefixCase started_case;
        started_case.cut = cuts[next++];
        started_case.scratch = std::make_unique<ScratchDirectory>(base);
        prepare(started_case.cut, started_case.scratch->path());
        started_case.started = start_tool(program, arguments, started_case.scratch->path());
        running.push_back(std::move(started_case));
      }
      PrefixCase done = std::move(running.front());
      running.pop_front();
      RunResult result = finish_tool(done.started);
      ++runs;
      bool again = check(done.cut, done.stage, done.scratch->path(), result);
      if (::testing::Test::HasFatalFailure()) return;
      if (again) {
        ++done.stage;
        done.started = start_tool(program, arguments, done.scratch->path());
        running.push_back(std::move(done));
      }
    }
  }
};

bool status_in(const RunResult& result, const std::set<int>& statuses) {
  return result.exited && statuses.count(result.status) == 1;
}

std::string prefix_note(size_t cut, const RunResult& result) {
  return "prefix of " + std::to_string(cut) + " bytes: " + describe(result);
}

// The level files prando makes from the whole sample export with the sample
// LEVEL02.LEV present, checked to be read back unchanged by a second run.
struct ExportReference {
  std::string level01, level02, level03;
  ExportReference() {
    ScratchDirectory scratch(scratch_base());
    write_bytes(scratch.path() / "LEV01-10.TXT", sample_export());
    write_bytes(scratch.path() / "LEVEL02.LEV", sample_level_file());
    for (int pass = 0; pass < 2; ++pass) {
      RunResult result = run_tool(prando_path(), {"1-3"}, scratch.path());
      EXPECT_TRUE(status_in(result, {0})) << describe(result);
      std::string one = read_bytes(scratch.path() / "LEVEL01.LEV");
      std::string two = read_bytes(scratch.path() / "LEVEL02.LEV");
      std::string three = read_bytes(scratch.path() / "LEVEL03.LEV");
      if (pass == 1) {
        EXPECT_EQ(one, level01);
        EXPECT_EQ(two, level02);
        EXPECT_EQ(three, level03);
      }
      level01 = one;
      level02 = two;
      level03 = three;
    }
  }
};

void run_export_prefixes(const std::vector<size_t>& cuts, const char* label) {
  const std::string export_text = sample_export();
  const std::string level_text = sample_level_file();
  ExportReference reference;
  size_t successes = 0;
  PrefixRunner runner;
  runner.program = prando_path();
  runner.arguments = {"1-3"};
  runner.prepare = [&](size_t cut, const fs::path& directory) {
    write_bytes(directory / "LEV01-10.TXT", export_text.substr(0, cut));
    write_bytes(directory / "LEVEL02.LEV", level_text);
  };
  runner.check = [&](size_t cut, int, const fs::path& directory, const RunResult& result) {
    EXPECT_TRUE(status_in(result, cut == export_text.size() ? std::set<int>{0} : std::set<int>{0, 3, 5}))
        << prefix_note(cut, result);
    std::string two = read_bytes(directory / "LEVEL02.LEV");
    if (result.exited && result.status == 0) {
      ++successes;
      EXPECT_EQ(read_bytes(directory / "LEVEL01.LEV"), reference.level01) << prefix_note(cut, result);
      EXPECT_EQ(two, reference.level02) << prefix_note(cut, result);
      EXPECT_EQ(read_bytes(directory / "LEVEL03.LEV"), reference.level03) << prefix_note(cut, result);
    } else {
      EXPECT_EQ(two, level_text) << prefix_note(cut, result);
      EXPECT_EQ(list_names(directory), (std::vector<std::string>{"LEV01-10.TXT", "LEVEL02.LEV"}))
          << prefix_note(cut, result);
    }
    return false;
  };
  runner.run(cuts);
  std::cout << label << ": " << cuts.size() << " prefixes of the export, " << runner.runs << " runs, " << successes
            << " complete rewrites\n";
}

TEST(ExportPrefixes, EveryByte) {
  std::string text = sample_export();
  run_export_prefixes(byte_cuts(text), ("byte prefixes, stride " + std::to_string(byte_stride(text))).c_str());
}

TEST(ExportPrefixes, EveryLine) {
  run_export_prefixes(line_cuts(sample_export()), "line prefixes");
}

// prando 2 with the whole export on each prefix of the sample LEVEL02.LEV.
// A prefix that holds the whole background block is rewritten, and the
// rewrite must be read back by prando and come out the same again.
void run_level_file_prefixes(const std::vector<size_t>& cuts, const char* label) {
  const std::string export_text = sample_export();
  const std::string level_text = sample_level_file();
  std::vector<std::string> first_rewrite(level_text.size() + 1);
  size_t rewrites = 0;
  PrefixRunner runner;
  runner.program = prando_path();
  runner.arguments = {"2"};
  runner.prepare = [&](size_t cut, const fs::path& directory) {
    write_bytes(directory / "LEV01-10.TXT", export_text);
    write_bytes(directory / "LEVEL02.LEV", level_text.substr(0, cut));
  };
  runner.check = [&](size_t cut, int stage, const fs::path& directory, const RunResult& result) {
    std::string now = read_bytes(directory / "LEVEL02.LEV");
    EXPECT_EQ(list_names(directory), (std::vector<std::string>{"LEV01-10.TXT", "LEVEL02.LEV"}))
        << prefix_note(cut, result);
    if (stage == 1) {
      EXPECT_TRUE(status_in(result, {0})) << "reading back the rewrite of the " << prefix_note(cut, result);
      EXPECT_EQ(now, first_rewrite[cut]) << "the rewrite of the prefix of " << cut << " bytes changed when read back";
      return false;
    }
    EXPECT_TRUE(status_in(result, cut == level_text.size() ? std::set<int>{0} : std::set<int>{0, 8}))
        << prefix_note(cut, result);
    if (result.exited && result.status == 0) {
      ++rewrites;
      first_rewrite[cut] = now;
      return true;
    }
    EXPECT_EQ(now, level_text.substr(0, cut)) << prefix_note(cut, result);
    return false;
  };
  runner.run(cuts);
  std::cout << label << ": " << cuts.size() << " prefixes of the level file, " << runner.runs << " runs, "
            << rewrites << " complete rewrites read back\n";
}

TEST(LevelFilePrefixes, EveryByte) {
  run_level_file_prefixes(byte_cuts(sample_level_file()),
                          ("byte prefixes, stride " + std::to_string(byte_stride(sample_level_file()))).c_str());
}

TEST(LevelFilePrefixes, EveryLine) {
  run_level_file_prefixes(line_cuts(sample_level_file()), "line prefixes");
}

// toskaren 2 on each prefix of the sample LEVEL02.LEV.
void run_toskaren_prefixes(const std::vector<size_t>& cuts, const char* label) {
  const std::string level_text = sample_level_file();
  size_t successes = 0;
  PrefixRunner runner;
  runner.program = toskaren_path();
  runner.arguments = {"2"};
  runner.prepare = [&](size_t cut, const fs::path& directory) {
    write_bytes(directory / "LEVEL02.LEV", level_text.substr(0, cut));
  };
  runner.check = [&](size_t cut, int, const fs::path& directory, const RunResult& result) {
    EXPECT_TRUE(status_in(result, cut == level_text.size() ? std::set<int>{0} : std::set<int>{0, 3, 4}))
        << prefix_note(cut, result);
    EXPECT_EQ(read_bytes(directory / "LEVEL02.LEV"), level_text.substr(0, cut)) << prefix_note(cut, result);
    if (result.exited && result.status == 0) {
      ++successes;
      std::string main_file = read_bytes(directory / "LEVELS.INC");
      EXPECT_NE(main_file.find("\r\nlevel01:\r\n"), std::string::npos) << prefix_note(cut, result);
    }
    return false;
  };
  runner.run(cuts);
  std::cout << label << ": " << cuts.size() << " prefixes for toskaren, " << runner.runs << " runs, " << successes
            << " main levels files written\n";
}

TEST(ToskarenPrefixes, EveryByte) {
  run_toskaren_prefixes(byte_cuts(sample_level_file()),
                        ("byte prefixes, stride " + std::to_string(byte_stride(sample_level_file()))).c_str());
}

TEST(ToskarenPrefixes, EveryLine) {
  run_toskaren_prefixes(line_cuts(sample_level_file()), "line prefixes");
}

}  // namespace
}  // namespace reliability
