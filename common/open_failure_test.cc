#include "open_failure.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// Where a file that is not there was looked for: its folder, found in any
// case of its letters, or the first folder of its path that is missing.
TEST(OpenFailureNotes, AMissingFileIsToldWithTheFolderItWasLookedForIn) {
  test_support::ScratchDirectory scratch;
  const fs::path saved = fs::current_path();
  fs::current_path(scratch.path());
  fs::create_directories("Levels/old");
  const struct {
    const char* path;
    const char* note;
  } cases[] = {
      {"LEV01-10.TXT", "looked for in the current folder, in any case of its letters"},
      {"levels/LEV01-10.TXT", "looked for in the folder levels, in any case of its letters"},
      {"LEVELS/OLD/LEV01-10.TXT", "looked for in the folder LEVELS/OLD, in any case of its letters"},
      {"levels/new/LEV01-10.TXT", "the folder levels/new does not exist"},
      {"levels/new/2024/LEV01-10.TXT", "the folder levels/new does not exist"},
      {"drawings/2024/LEV01-10.TXT", "the folder drawings does not exist"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.path);
    std::vector<Note> notes = open_failure_notes(each.path, platform::kNoSuchFile);
    EXPECT_EQ(notes.size(), 1u);
    if (notes.empty()) continue;
    EXPECT_EQ(notes[0].file, each.path);
    EXPECT_EQ(notes[0].text, each.note);
  }
  fs::current_path(saved);
}

}  // namespace
