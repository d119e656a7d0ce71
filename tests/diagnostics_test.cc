// The line a diagnostic on standard error names is the line of the fault,
// as an editor counts lines: each row plants one fault in the sample export
// or level file at a known line (after a comment line long enough to be
// read in several pieces, so that pieces and lines differ) and looks for
// "FILE:LINE: error: TEXT" with that line.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process_runner.h"
#include "test_files.h"

namespace fs = std::filesystem;
using test_support::read_bytes;

namespace {

using Lines = std::vector<std::string>;

Lines lines_of(const std::string& text) {
  Lines lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string text_of(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The index of the first line that begins with `start`.
size_t find_line(const Lines& lines, const std::string& start) {
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].rfind(start, 0) == 0) return k;
  }
  ADD_FAILURE() << "no line begins " << start;
  return 0;
}

// A comment of 300 characters, three pieces, put at the top of a file.
const std::string kLongComment = ";" + std::string(299, '-');

struct Fault {
  const char* what;
  const char* tool;  // "prando" or "toskaren"
  const char* file;  // the file the fault is planted in: LEV01-10.TXT or LEVEL02.LEV
  // Plants the fault in `lines` and gives the index of the line it is on.
  std::function<size_t(Lines& lines)> plant;
  const char* text;  // the start of the diagnostic's text
};

const Fault kFaults[] = {
    {"a tile data line in lower case", "prando", "LEV01-10.TXT",
     [](Lines& lines) {
       size_t at = find_line(lines, "level02:") + 5;
       lines[at].replace(0, 3, ".db");
       return at;
     },
     "a tile data line of LEVEL02 begins with \".DB\", found \".db\""},
    {"a comment among the attribute data", "prando", "LEV01-10.TXT",
     [](Lines& lines) {
       size_t at = find_line(lines, "level02:") + 1 + 120 + 3;
       lines.insert(lines.begin() + static_cast<long>(at), "; a comment where no comment may stand");
       return at;
     },
     "an attribute data line of LEVEL02 begins with \".DB\", found \"; a\""},
    {"a tile data line longer than a piece", "prando", "LEV01-10.TXT",
     [](Lines& lines) {
       size_t at = find_line(lines, "level02:") + 7;
       lines[at] += std::string(120, ' ');
       return at;
     },
     "a tile data line of LEVEL02 is longer than 118 characters"},
    {"a header of the wrong width", "prando", "LEV01-10.TXT",
     [](Lines& lines) {
       size_t at = find_line(lines, "level02:");
       lines[at] = "level02:  .DB H'01,H'41,H'1E";
       return at;
     },
     "the header of LEVEL02 holds 1, 40 and 1E or 1A"},
    {"an object data line without its second entry", "prando", "LEV01-10.TXT",
     [](Lines& lines) {
       size_t at = find_line(lines, "ladder:") + 2;
       lines[at] = ".DB\tH'20";
       return at;
     },
     "data line 2 of object LADDER holds no \"H'\" at column 9"},
    {"an export cut in the tile data", "prando", "LEV01-10.TXT",
     [](Lines& lines) {
       size_t at = find_line(lines, "level02:") + 40;
       lines.resize(at + 1);
       return at;
     },
     "the file ends in the tile data of LEVEL02"},
    {"a level file whose block has no end", "prando", "LEVEL02.LEV",
     [](Lines& lines) {
       size_t start = find_line(lines, ";-----START OF BACKGROUND DATA");
       lines.erase(lines.begin() + static_cast<long>(find_line(lines, ";-----END OF BACKGROUND")));
       return start;
     },
     "\";-----END OF BACKGROUND\" is missing after line "},
    {"bytes after a Ctrl-Z in a level file", "prando", "LEVEL02.LEV",
     [](Lines& lines) {
       size_t at = find_line(lines, ";-----HIDDEN OBJECTS LIST") + 1;
       lines[at] += "\x1a";
       return at;
     },
     "bytes follow a Ctrl-Z"},
    {"a level file whose first line is no start line", "toskaren", "LEVEL02.LEV",
     [](Lines& lines) {
       lines.erase(lines.begin(), lines.begin() + 2);  // the long comment and the start line
       return size_t{0};
     },
     "not a level file"},
};

TEST(Diagnostics, NameTheLineOfTheFault) {
  const std::string sample_export = read_bytes(fs::path(EXAMPLES_DIR) / "LEV01-10.TXT");
  const std::string sample_level = read_bytes(fs::path(EXAMPLES_DIR) / "LEVEL02.LEV");
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.what);
    test_support::ScratchDirectory scratch;
    fs::path work = scratch.path() / "work";
    fs::create_directories(work);
    Lines lines = lines_of(std::string(fault.file) == "LEVEL02.LEV" ? sample_level : sample_export);
    lines.insert(lines.begin(), kLongComment);
    size_t at = fault.plant(lines);
    test_support::write_bytes(work / fault.file, text_of(lines));
    if (std::string(fault.file) != "LEV01-10.TXT") test_support::write_bytes(work / "LEV01-10.TXT", sample_export);
    if (std::string(fault.file) != "LEVEL02.LEV") test_support::write_bytes(work / "LEVEL02.LEV", sample_level);

    test_support::ProcessOptions options;
    options.directory = work;
    options.standard_output = scratch.path() / "stdout";
    options.standard_error = scratch.path() / "stderr";
    std::string program = std::string(fault.tool) == "prando" ? PRANDO_PATH : TOSKAREN_PATH;
    test_support::Process process = test_support::start_process(program, {"2"}, options);
    test_support::ProcessResult result = test_support::wait_for_process(process);
    EXPECT_TRUE(result.exited && result.status != 0) << "the fault was not found";
    std::string errors = read_bytes(options.standard_error);
    std::string expected = std::string(fault.file) + ":" + std::to_string(at + 1) + ": error: " + fault.text;
    EXPECT_EQ(errors.rfind(expected, 0), 0u) << "standard error:\n" << errors << "expected it to begin:\n" << expected;
  }
}

}  // namespace
