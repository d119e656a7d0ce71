// The floors of the benchmark (bench/run.sh): the least a program must do to
// move the same bytes to the disk with the same guarantee as the tools, each
// file written to a new file, flushed, renamed over its target and its
// folder flushed, so that the target is always either its old or its new
// text.
//
//   bench_floor copy FROM TO plain|durable [COUNT]
//       Copies FROM to the new file TO.$$$ in blocks of 256 KiB and renames
//       it to TO, COUNT times (1 when not given). "durable" also flushes
//       TO.$$$ before the rename and the folder after it, as the tools do;
//       the difference between the two is what those two flushes cost.
//       With TO the same file as FROM it replaces the very file it reads,
//       as a tool rewriting a level file does.
//   bench_floor join OUT FILE...
//       What `toskaren` must do at the least when its output changes: reads
//       each FILE and writes them one after the other to the new file
//       OUT.$$$ through one block, flushes it, renames it to OUT and
//       flushes the folder.
//   bench_floor levels DIR REF
//       What `prando 1-99` must do at the least: reads the ten decade
//       exports DIR/LEV*.TXT, then for each level file of REF
//       (LEVEL01.LEV ... LEVEL99.LEV) reads the old DIR/LEVELnn.LEV when
//       there is one and puts the text of REF/LEVELnn.LEV in its place
//       durably, one file after the other.
//   bench_floor main DIR REF
//       What `toskaren 1-99` must do at the least: reads DIR/LEVEL01.LEV ...
//       DIR/LEVEL99.LEV and puts the text of REF/LEVELS.INC in the place
//       of DIR/LEVELS.INC durably.
//
// The new texts come from REF, a folder holding the tools' own output, so
// that the floor writes exactly the bytes the tools write; reading them
// costs the floor a little more than the tools, which compute them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const size_t kBlock = 256 * 1024;

[[noreturn]] void failed(const std::string& what) {
  std::perror(("bench_floor: " + what).c_str());
  std::exit(1);
}

// Appends the whole of `path` to `text`; false when it does not exist.
bool read_file(const std::string& path, std::string& text) {
  int in = ::open(path.c_str(), O_RDONLY);
  if (in < 0) {
    if (errno == ENOENT) return false;
    failed(path);
  }
  for (;;) {
    size_t used = text.size();
    text.resize(used + kBlock);
    ssize_t count = ::read(in, &text[used], kBlock);
    if (count < 0) failed(path);
    text.resize(used + static_cast<size_t>(count));
    if (count == 0) break;
  }
  ::close(in);
  return true;
}

void flush_folder(const std::string& target, bool durable) {
  if (!durable) return;
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (directory < 0 || ::fsync(directory) != 0) failed(folder);
  ::close(directory);
}

// Writes `text` to the new file TARGET.$$$, flushes it when `durable`,
// renames it to TARGET and flushes the folder when `durable`.
void put_in_place(const std::string& target, const std::string& text, bool durable) {
  std::string temporary = target + ".$$$";
  int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) failed(temporary);
  for (size_t start = 0; start < text.size(); start += kBlock) {
    size_t count = std::min(kBlock, text.size() - start);
    if (::write(out, text.data() + start, count) != static_cast<ssize_t>(count)) failed(temporary);
  }
  if (durable && ::fsync(out) != 0) failed(temporary);
  if (::close(out) != 0) failed(temporary);
  if (std::rename(temporary.c_str(), target.c_str()) != 0) failed(target);
  flush_folder(target, durable);
}

// Appends the whole of `from` to `out` (the file `temporary`) through
// `block`, as a tool that holds nothing of the file would.
void stream_into(int out, const std::string& temporary, const std::string& from, std::vector<char>& block) {
  int in = ::open(from.c_str(), O_RDONLY);
  if (in < 0) failed(from);
  for (;;) {
    ssize_t count = ::read(in, block.data(), block.size());
    if (count < 0) failed(from);
    if (count == 0) break;
    if (::write(out, block.data(), static_cast<size_t>(count)) != count) failed(temporary);
  }
  ::close(in);
}

// The copy streams from FROM to TO.$$$ through one block.
void copy_file(const std::string& from, const std::string& to, bool durable) {
  std::string temporary = to + ".$$$";
  int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) failed(temporary);
  std::vector<char> block(kBlock);
  stream_into(out, temporary, from, block);
  if (durable && ::fsync(out) != 0) failed(temporary);
  if (::close(out) != 0) failed(temporary);
  if (std::rename(temporary.c_str(), to.c_str()) != 0) failed(to);
  flush_folder(to, durable);
}

void join_files(const std::string& to, const std::vector<std::string>& files) {
  std::string temporary = to + ".$$$";
  int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) failed(temporary);
  std::vector<char> block(kBlock);
  for (const std::string& from : files) stream_into(out, temporary, from, block);
  if (::fsync(out) != 0) failed(temporary);
  if (::close(out) != 0) failed(temporary);
  if (std::rename(temporary.c_str(), to.c_str()) != 0) failed(to);
  flush_folder(to, true);
}

std::string level_name(int level) {
  char name[16];
  std::snprintf(name, sizeof name, "LEVEL%02d.LEV", level);
  return name;
}

const char* const kDecades[] = {"LEV01-10.TXT", "LEV11-20.TXT", "LEV21-30.TXT", "LEV31-40.TXT", "LEV41-50.TXT",
                                "LEV51-60.TXT", "LEV61-70.TXT", "LEV71-80.TXT", "LEV81-90.TXT", "LEV91-99.TXT"};

void write_levels(const std::string& dir, const std::string& ref) {
  std::string text;
  for (const char* name : kDecades) {
    text.clear();
    if (!read_file(dir + "/" + name, text)) failed(dir + "/" + name);
  }
  for (int level = 1; level <= 99; ++level) {
    std::string target = dir + "/" + level_name(level);
    text.clear();
    read_file(target, text);
    text.clear();
    if (!read_file(ref + "/" + level_name(level), text)) failed(ref + "/" + level_name(level));
    put_in_place(target, text, true);
  }
}

void write_main(const std::string& dir, const std::string& ref) {
  std::string text;
  for (int level = 1; level <= 99; ++level) {
    text.clear();
    if (!read_file(dir + "/" + level_name(level), text)) failed(dir + "/" + level_name(level));
  }
  text.clear();
  if (!read_file(ref + "/LEVELS.INC", text)) failed(ref + "/LEVELS.INC");
  put_in_place(dir + "/LEVELS.INC", text, true);
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: bench_floor copy FROM TO plain|durable [COUNT]\n"
               "       bench_floor join OUT FILE...\n"
               "       bench_floor levels DIR REF\n"
               "       bench_floor main DIR REF\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if ((args.size() == 4 || args.size() == 5) && args[0] == "copy" && (args[3] == "plain" || args[3] == "durable")) {
    long count = args.size() == 5 ? std::strtol(argv[5], nullptr, 10) : 1;
    if (count < 1) usage();
    for (long i = 0; i < count; ++i) copy_file(args[1], args[2], args[3] == "durable");
  } else if (args.size() >= 3 && args[0] == "join") {
    join_files(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  } else if (args.size() == 3 && args[0] == "levels") {
    write_levels(args[1], args[2]);
  } else if (args.size() == 3 && args[0] == "main") {
    write_main(args[1], args[2]);
  } else {
    usage();
  }
  return 0;
}
