#include "file_replacement.h"

FileReplacement::~FileReplacement() {
  writer_.reset();
  platform::discard_temporary_file(temporary_);
}

bool FileReplacement::open(const std::string& temp_path, const std::string& target_path, int& error) {
  platform::File file;
  if (!platform::open_temporary_file(temp_path, target_path, temporary_, file, error)) return false;
  writer_.emplace(std::move(file));
  return true;
}

bool FileReplacement::finish(Step& failed, int& error) {
  if (!writer_->finish(true, error)) {
    failed = Step::writing;
    return false;
  }
  switch (platform::put_in_place(temporary_, error)) {
    case platform::PlaceResult::placed:
      break;
    case platform::PlaceResult::rename_failed:
      failed = Step::renaming;
      return false;
    case platform::PlaceResult::folder_flush_failed:
      failed = Step::flushing_folder;
      return false;
  }
  platform::discard_temporary_file(temporary_);
  return true;
}
