// A TextReader over bytes held in a temporary file, for the tests of code
// that reads text files (header only: for tests that link the tools' code).
#pragma once

#include <cstdio>
#include <string>

#include "test_system.h"
#include "text_reader.h"

namespace test_support {

inline TextReader reader_over(const std::string& bytes, TextReader::CtrlZ ctrl_z = TextReader::CtrlZ::ends_text) {
  std::FILE* file = temporary_stream();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
  std::rewind(file);
  TextReader reader(platform::File(duplicate_of(file)), ctrl_z);
  std::fclose(file);
  return reader;
}

}  // namespace test_support
