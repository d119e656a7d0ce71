/*
 * Runs text through a TextWriter and checks what finish() leaves behind: the exact bytes on disk,
 * or the system's error number.
 */
#include "text_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "test_system.h"

namespace {

std::string file_bytes(const std::string& path) {
  std::string bytes;
  // Binary mode, so that no CR LF is translated before the comparison.
  FILE* file = std::fopen(path.c_str(), "rb");
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<char>(c));
  std::fclose(file);
  return bytes;
}

TEST(TextWriter, WritesEveryNewlineAsCrLf) {
  std::string path = testing::TempDir() + "writer-" + std::to_string(::getpid()) + ".txt";
  int error = 0;
  TextWriter writer(platform::File(test_support::create_for_writing(path)));
  writer.write("a\nb");
  writer.write("\n\nc\rd\n");
  // With the 13 bytes before it, this fills two blocks of 262144 bytes; finish() writes the
  // remaining 75727.
  std::string big(600000, 'x');  // more than one block
  writer.write(big + "\n");
  ASSERT_TRUE(writer.finish(true, error));
  EXPECT_EQ(file_bytes(path), "a\r\nb\r\n\r\nc\rd\r\n" + big + "\r\n");
  std::remove(path.c_str());
}

#ifndef _WIN32
TEST(TextWriter, ReportsAFullDisk) {
  int error = 0;
  platform::File full(::open("/dev/full", O_WRONLY));
  ASSERT_TRUE(full.is_open());
  TextWriter writer(std::move(full));
  // These 11 bytes stay in the buffer, so the device first refuses them inside finish().
  writer.write("some text\n");
  EXPECT_FALSE(writer.finish(false, error));
  EXPECT_EQ(error, ENOSPC);
}

#endif

}  // namespace
