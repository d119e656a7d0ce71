#include "file_comparison.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "test_system.h"
#include "text_writer.h"

namespace {

platform::File open_existing(const std::string& path) {
  int error = 0;
  return platform::open_for_reading(path, error);
}

struct Verdict {
  bool differs;
  long line;
};

// Writes `text` through a comparing TextWriter against a file holding
// `existing`, in pieces of `piece` characters.
Verdict compare(const std::string& existing, const std::string& text,
                FileComparison::Lines lines = FileComparison::Lines::counted, size_t piece = 7) {
  std::string path = testing::TempDir() + "comparison-" + std::to_string(::getpid()) + ".txt";
  std::ofstream(path, std::ios::binary) << existing;
  FileComparison comparison(open_existing(path), lines);
  {
    TextWriter writer(comparison);
    for (size_t at = 0; at < text.size(); at += piece) writer.write(text.substr(at, piece));
    int error = 0;
    EXPECT_TRUE(writer.finish(true, error));
  }
  std::remove(path.c_str());
  EXPECT_EQ(comparison.error(), 0);
  return {comparison.differs(), comparison.differs() ? comparison.difference_line() : 0};
}

// The order in which a comparison fed by reads gets the two sides.
enum class Order { file_first, text_first, in_turn };

// The same comparison fed by reads: the file's bytes and the new text as
// written to disk (CR LF), in pieces of `piece` bytes, in `order`.
Verdict compare_fed(const std::string& existing, const std::string& text, Order order, size_t piece) {
  std::string written;
  for (char c : text) written += c == '\n' ? std::string("\r\n") : std::string(1, c);
  FileComparison comparison(FileComparison::FedByReads{}, FileComparison::Lines::counted);
  size_t read = 0;
  size_t compared = 0;
  auto feed_file = [&] {
    comparison.existing_read(std::string_view(existing).substr(read, piece));
    read = std::min(existing.size(), read + piece);
  };
  auto feed_text = [&] {
    comparison.compare(std::string_view(written).substr(compared, piece));
    compared = std::min(written.size(), compared + piece);
  };
  while (read < existing.size() || compared < written.size()) {
    bool file_turn = order == Order::file_first   ? read < existing.size()
                     : order == Order::text_first ? compared == written.size()
                                                  : read <= compared && read < existing.size();
    if (file_turn || compared == written.size()) {
      feed_file();
    } else {
      feed_text();
    }
  }
  comparison.existing_ended();
  comparison.finish();
  EXPECT_TRUE(comparison.decided());
  return {comparison.differs(), comparison.differs() ? comparison.difference_line() : 0};
}

TEST(FileComparison, FindsTheLineOfTheFirstDifferenceOfTheBytesAsWritten) {
  const std::string big(600000, 'x');  // more than one block of the writer
  struct Case {
    const char* what;
    std::string existing;
    std::string text;  // as handed to TextWriter::write
    Verdict expected;
  };
  const Case cases[] = {
      {"the same bytes", "a\r\nb\r\nc\r\n", "a\nb\nc\n", {false, 0}},
      {"the same without a last line end", "a\r\nb", "a\nb", {false, 0}},
      {"a character on line 3", "a\r\nb\r\nc\r\n", "a\nb\nd\n", {true, 3}},
      {"the first byte", "a\r\n", "b\n", {true, 1}},
      {"a lone line feed on disk", "a\r\nb\nc\r\n", "a\nb\nc\n", {true, 2}},
      {"the file is longer: a Ctrl-Z after the text", "a\r\nb\r\n\x1a", "a\nb\n", {true, 3}},
      {"the file is longer, mid-line", "a\r\nbc", "a\nb", {true, 2}},
      {"the file is shorter", "a\r\n", "a\nb\n", {true, 2}},
      {"an empty file", "", "a\n", {true, 1}},
      {"the same across blocks", "l1\r\n" + big + "\r\nl3\r\n", "l1\n" + big + "\nl3\n", {false, 0}},
      {"a difference in the second block", "l1\r\n" + big + "\r\nl3\r\n", "l1\n" + big + "\nl4\n", {true, 3}},
      {"longer after a text of whole blocks", std::string(262144, 'y') + "z", std::string(262144, 'y'), {true, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Verdict verdict = compare(c.existing, c.text);
    EXPECT_EQ(verdict.differs, c.expected.differs);
    EXPECT_EQ(verdict.line, c.expected.line);
    // Without the lines, as a real run compares: the same verdict.
    EXPECT_EQ(compare(c.existing, c.text, FileComparison::Lines::not_counted).differs, c.expected.differs);
    // Fed by reads, whichever side comes first: the same verdict and line.
    for (Order order : {Order::file_first, Order::text_first, Order::in_turn}) {
      for (size_t piece : {size_t{1}, size_t{5}, size_t{70000}}) {
        SCOPED_TRACE(testing::Message() << "fed, order " << static_cast<int>(order) << ", pieces of " << piece);
        // A large file in pieces of one byte takes long; one side wholly
        // ahead of the other by a large file is past what is held.
        if (piece == 1 && c.existing.size() > 1000) continue;
        if (order != Order::in_turn && c.existing.size() > 256 * 1024) continue;
        Verdict fed = compare_fed(c.existing, c.text, order, piece);
        EXPECT_EQ(fed.differs, c.expected.differs);
        EXPECT_EQ(fed.line, c.expected.line);
      }
    }
  }
}

// A comparison fed by reads decides only on a file read to its end, and
// holds no more than a reader and a writer run apart.
TEST(FileComparison, FedByReadsCannotTellWithoutTheEndOrPastItsLimit) {
  {
    FileComparison comparison(FileComparison::FedByReads{}, FileComparison::Lines::not_counted);
    comparison.existing_read("a\r\n");
    comparison.compare("a\r\n");
    comparison.finish();
    EXPECT_FALSE(comparison.decided()) << "the end of the file was not met";
  }
  {
    const std::string ahead(2 * 1024 * 1024, 'x');
    FileComparison comparison(FileComparison::FedByReads{}, FileComparison::Lines::not_counted);
    comparison.existing_read(ahead);
    comparison.existing_ended();
    comparison.compare(ahead);
    comparison.finish();
    EXPECT_FALSE(comparison.decided()) << "2 MiB of the file were held";
  }
}

TEST(FileComparison, NoFileDiffersFromAnyTextAtItsFirstByte) {
  FileComparison comparison{platform::File()};
  comparison.compare("text\r\n");
  comparison.finish();
  EXPECT_TRUE(comparison.differs());
  EXPECT_EQ(comparison.difference_line(), 1);
}

TEST(FileComparison, ReportsAFileThatCannotBeRead) {
  // A folder opens for reading but every read of it fails.
  FileComparison comparison(platform::File(test_support::open_folder_for_reading(testing::TempDir())));
  comparison.compare("text\r\n");
  comparison.finish();
  // The number is the system's (EISDIR on Linux); what counts is that the
  // failure is kept for the dry run to report.
  EXPECT_NE(comparison.error(), 0);
}

}  // namespace
