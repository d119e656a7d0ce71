// Writes the inputs of the benchmark: drawing exports and level files, the
// same bytes on every run (a fixed-seed generator, no clock, no locale).
//
//   bench_inputs export FILE BYTES
//       A drawing export of at least BYTES bytes whose only requested
//       background, level01, stands halfway among unrequested backgrounds,
//       comment blocks and long lines; then 127 objects and the palettes.
//       BYTES 0 gives level01 and the objects alone.
//   bench_inputs level FILE BYTES
//       The level file of level01 with an old background block and lists so
//       long that the text kept around the block is at least BYTES bytes (as
//       held in memory, one newline per line; on disk each line ends in CR LF).
//   bench_inputs levels DIR COUNT BYTES
//       COUNT level files L001.LEV, L002.LEV ... of at least BYTES bytes on
//       disk each.
//   bench_inputs decades DIR
//       The ten decade exports LEV01-10.TXT ... LEV91-99.TXT, ten backgrounds
//       each (LEV91-99.TXT holds level91 to level99 and level100) and 127
//       objects each.
//
// All generated files are DOS text: every line ends in CR LF.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

const int kDrawingWidth = 64;
const int kBlockRows = 11;
const int kBlockColumns = 30;
const int kAttributeCount = 96;
const int kObjectCount = 127;
const size_t kEntriesPerLine = 16;

// A linear congruential generator with a fixed seed: the same numbers on
// every machine, unlike the standard distributions.
class Numbers {
 public:
  explicit Numbers(uint64_t seed) : state_(seed) {}
  uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33);
  }
  // A number from `low` to `high`, both included.
  uint32_t between(uint32_t low, uint32_t high) { return low + next() % (high - low + 1); }

 private:
  uint64_t state_;
};

// A DOS text file being written: each line gets CR LF. Counts the bytes on
// disk and the bytes of text as a tool holds it (one newline per line).
class DosFile {
 public:
  explicit DosFile(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc), path_(path) {
    if (!out_) fail("cannot create");
  }
  void line(std::string_view text) {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    out_.write("\r\n", 2);
    disk_bytes_ += text.size() + 2;
    text_bytes_ += text.size() + 1;
  }
  void close() {
    out_.close();
    if (!out_) fail("cannot write");
  }
  uint64_t disk_bytes() const { return disk_bytes_; }
  uint64_t text_bytes() const { return text_bytes_; }

 private:
  [[noreturn]] void fail(const char* what) const {
    std::cerr << "bench_inputs: " << what << " " << path_ << "\n";
    std::exit(1);
  }
  std::ofstream out_;
  std::string path_;
  uint64_t disk_bytes_ = 0;
  uint64_t text_bytes_ = 0;
};

std::string hex_byte(unsigned value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// "name:" in a field of 10 columns, then "H'" numbers whose digits begin at
// columns 16, 21 and 26.
std::string header_line(const std::string& name, int first, int width, int height) {
  char text[64];
  std::snprintf(text, sizeof text, "%-10s.DB H'%02X,H'%02X,H'%02X", (name + ":").c_str(), first, width, height);
  return text;
}

// ".DB", a tab, then the entries "H'xx" separated by commas.
std::string data_line(const uint8_t* bytes, size_t count) {
  std::string line = ".DB\t";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) line += ',';
    line += "H'" + hex_byte(bytes[i]);
  }
  return line;
}

void data_lines(DosFile& file, const std::vector<uint8_t>& bytes) {
  for (size_t start = 0; start < bytes.size(); start += kEntriesPerLine) {
    size_t count = std::min(kEntriesPerLine, bytes.size() - start);
    file.line(data_line(bytes.data() + start, count));
  }
}

// One background as it stands in an export: all its drawing rows and its
// attribute rows, one attribute byte per 4x4-tile area.
struct Drawing {
  std::string name;
  int height = 30;
  std::vector<uint8_t> tiles;       // height rows of 64
  std::vector<uint8_t> attributes;  // ceil(height / 4) rows of 16
};

void write_drawing(DosFile& file, const Drawing& drawing) {
  file.line("");
  file.line(header_line(drawing.name, 1, kDrawingWidth, drawing.height));
  data_lines(file, drawing.tiles);
  data_lines(file, drawing.attributes);
}

struct Object {
  std::string name;
  std::array<uint8_t, 4> tiles{};  // top-left, top-right, bottom-left, bottom-right
  uint8_t palette = 0;
};

// 127 objects with different tiles; the first tile is always even.
std::vector<Object> make_objects() {
  std::vector<Object> objects;
  for (int i = 0; i < kObjectCount; ++i) {
    Object object;
    char name[16];
    std::snprintf(name, sizeof name, "obj%03d", i);
    object.name = name;
    object.tiles = {static_cast<uint8_t>(2 * i), static_cast<uint8_t>(2 * i + 1), static_cast<uint8_t>(255 - i),
                    static_cast<uint8_t>(3 * i)};
    object.palette = static_cast<uint8_t>(i % 4);
    objects.push_back(object);
  }
  return objects;
}

void write_objects_and_palettes(DosFile& file, const std::vector<Object>& objects) {
  file.line("");
  file.line(";*** OBJECTS ***");
  for (const Object& object : objects) {
    file.line("");
    file.line(header_line(object.name, 1, 2, 2));
    file.line(data_line(object.tiles.data(), 2));
    file.line(data_line(object.tiles.data() + 2, 2));
    file.line(data_line(&object.palette, 1));
  }
  file.line("");
  file.line(";*** PALETTES ***");
  const uint8_t palettes[16] = {0x0F, 0x00, 0x10, 0x30, 0x0F, 0x06, 0x16, 0x26,
                                0x0F, 0x09, 0x19, 0x29, 0x0F, 0x02, 0x12, 0x22};
  file.line(data_line(palettes, 16));
}

// A requested background: each 2x2 block shows object (r * 30 + c + shift)
// mod 128, with that object's palette; number 127 is a block that matches
// no object (its first tile is odd).
Drawing requested_drawing(const std::string& name, int height, const std::vector<Object>& objects, int shift) {
  Drawing drawing;
  drawing.name = name;
  drawing.height = height;
  drawing.tiles.assign(static_cast<size_t>(height * kDrawingWidth), 0xFE);
  std::vector<uint8_t> table(kAttributeCount, 0);
  for (int r = 0; r < kBlockRows; ++r) {
    for (int c = 0; c < kBlockColumns; ++c) {
      int index = (r * kBlockColumns + c + shift) % 128;
      std::array<uint8_t, 4> tiles = {0xFF, 0xFF, 0xFF, 0xFF};
      int palette = 0;
      if (index < kObjectCount) {
        tiles = objects[static_cast<size_t>(index)].tiles;
        palette = objects[static_cast<size_t>(index)].palette;
      }
      // Grid row y is drawing row y + height - 24, grid column x drawing column x + 2.
      for (int k = 0; k < 4; ++k) {
        int row = 2 * r + k / 2 + height - 24;
        int column = 2 * c + k % 2 + 2;
        drawing.tiles[static_cast<size_t>(row * kDrawingWidth + column)] = tiles[static_cast<size_t>(k)];
      }
      // Block (r, c) is at position (r + 1, c + 1) of the grid of 2x2 groups.
      int p = r + 1;
      int q = c + 1;
      int byte = (p / 2) * 16 + q / 2;
      int bit = (p % 2) * 4 + (q % 2) * 2;
      table[static_cast<size_t>(byte)] = static_cast<uint8_t>(table[static_cast<size_t>(byte)] | palette << bit);
    }
  }
  // Height 30 has one row of areas above the kept window, and both heights
  // end with one row below it.
  if (height == 30) drawing.attributes.assign(16, 0);
  drawing.attributes.insert(drawing.attributes.end(), table.begin(), table.end());
  drawing.attributes.resize(static_cast<size_t>((height + 3) / 4 * 16), 0);
  return drawing;
}

Drawing random_drawing(const std::string& name, int height, Numbers& numbers) {
  Drawing drawing;
  drawing.name = name;
  drawing.height = height;
  for (int i = 0; i < height * kDrawingWidth; ++i) drawing.tiles.push_back(static_cast<uint8_t>(numbers.next()));
  for (int i = 0; i < (height + 3) / 4 * 16; ++i) drawing.attributes.push_back(static_cast<uint8_t>(numbers.next()));
  return drawing;
}

const std::array<const char*, 16> kWords = {"tile",  "rock",   "gem",   "door",  "ladder", "wall",
                                            "water", "robot",  "exit",  "brick", "crate",  "key",
                                            "lamp",  "bridge", "spike", "moss"};

// Words and numbers to at least `length` characters after `start`.
std::string words(Numbers& numbers, std::string start, size_t length) {
  std::string text = std::move(start);
  while (text.size() < length) {
    text += kWords[numbers.next() % kWords.size()];
    text += numbers.next() % 4 == 0 ? ", " + std::to_string(numbers.next() % 1000) + " " : " ";
  }
  return text;
}

void write_comment_block(DosFile& file, Numbers& numbers) {
  file.line("");
  uint32_t lines = numbers.between(20, 60);
  for (uint32_t i = 0; i < lines; ++i) file.line(words(numbers, "; ", numbers.between(10, 100)));
}

// A long comment, or a long data line of a kind the reader does not ask for.
void write_long_line(DosFile& file, Numbers& numbers) {
  size_t length = numbers.between(300, 6000);
  if (numbers.next() % 2 == 0) {
    file.line(words(numbers, ";", length));
    return;
  }
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < length / 5; ++i) bytes.push_back(static_cast<uint8_t>(numbers.next()));
  file.line(data_line(bytes.data(), bytes.size()));
}

void write_big_export(const std::string& path, uint64_t bytes) {
  DosFile file(path);
  Numbers numbers(0x5eed0001);
  std::vector<Object> objects = make_objects();
  file.line("; Drawing export for the benchmark");
  file.line("; one requested background among unrequested backgrounds, comments and long lines");
  file.line("");
  file.line(";*** BACKGROUNDS ***");
  // Half the filler by bytes is backgrounds, a quarter comments, a quarter
  // long lines: the kind furthest below its share comes next.
  uint64_t background_bytes = 0;
  uint64_t comment_bytes = 0;
  uint64_t long_line_bytes = 0;
  bool requested_written = false;
  int filler = 0;
  while (file.disk_bytes() < bytes || !requested_written) {
    if (!requested_written && file.disk_bytes() >= bytes / 2) {
      write_drawing(file, requested_drawing("level01", 30, objects, 0));
      requested_written = true;
      continue;
    }
    uint64_t before = file.disk_bytes();
    if (background_bytes <= 2 * comment_bytes && background_bytes <= 2 * long_line_bytes) {
      char name[16];
      std::snprintf(name, sizeof name, "bg%05d", filler++ % 100000);
      write_drawing(file, random_drawing(name, filler % 2 == 0 ? 30 : 26, numbers));
      background_bytes += file.disk_bytes() - before;
    } else if (comment_bytes <= long_line_bytes) {
      write_comment_block(file, numbers);
      comment_bytes += file.disk_bytes() - before;
    } else {
      write_long_line(file, numbers);
      long_line_bytes += file.disk_bytes() - before;
    }
  }
  write_objects_and_palettes(file, objects);
  file.close();
}

void write_decade_exports(const std::string& directory) {
  std::vector<Object> objects = make_objects();
  for (int decade = 0; decade < 10; ++decade) {
    int first = 10 * decade + 1;
    int last = decade == 9 ? 99 : first + 9;
    char name[32];
    std::snprintf(name, sizeof name, "/LEV%02d-%02d.TXT", first, last);
    DosFile file(directory + name);
    file.line("; Decade export for the benchmark");
    file.line("");
    file.line(";*** BACKGROUNDS ***");
    for (int level = first; level < first + 10; ++level) {
      char level_name[16];
      std::snprintf(level_name, sizeof level_name, "level%02d", level);
      write_drawing(file, requested_drawing(level_name, level % 2 == 0 ? 26 : 30, objects, level));
    }
    write_objects_and_palettes(file, objects);
    file.close();
  }
}

void write_level_head(DosFile& file, const std::string& label) {
  file.line(";-----START OF LEVEL.");
  file.line(label + ":");
  for (int difficulty = 1; difficulty <= 3; ++difficulty) {
    file.line("\t\t;Difficulty level " + std::to_string(difficulty) + ".");
    file.line("\t\t.drw\t999\t\t;Time to complete.");
    file.line("\t\t.db\t1\t\t;Gem quota.");
    file.line("\t\t.db\t1,3,RIGHT\t;Robot start X,Y & direction.");
    file.line("\t\t.db\t30,13\t\t;Exit square position.");
    file.line("");
  }
}

// An old background block of 68 lines, all EMPTY.
void write_old_block(DosFile& file) {
  file.line(";-----START OF BACKGROUND DATA (inserted by PRANDO).");
  for (int r = 1; r <= kBlockRows; ++r) {
    file.line("\t\t;Row " + std::to_string(r));
    for (int i = 0; i < 5; ++i) file.line("\t\t.db\tEMPTY   ,EMPTY   ,EMPTY   ,EMPTY   ,EMPTY   ,EMPTY");
  }
  file.line(";-----END OF BACKGROUND.");
}

// One line of a list; every 64th is a long comment that the tools read as
// several pieces.
std::string list_line(Numbers& numbers, bool creatures, uint64_t index) {
  if (index % 64 == 63) return words(numbers, ";", numbers.between(200, 1500));
  const char* directions[4] = {"LEFT", "RIGHT", "UP", "DOWN"};
  std::string line = "\t\t.db\t" + std::to_string(numbers.next() % 128) + "," + std::to_string(numbers.next() % 30) +
                     "," + std::to_string(numbers.next() % 11);
  if (creatures) line += std::string(",") + directions[numbers.next() % 4];
  return line + "\t\t\t;" + (creatures ? "Creature " : "Hidden object ") + std::to_string(index) + ".";
}

// The hidden objects list and the creature list, each growing until the
// measures say the file is long enough, then the end line.
void write_lists(DosFile& file, Numbers& numbers, const std::function<bool()>& reached_half,
                 const std::function<bool()>& reached_all) {
  file.line("");
  file.line(";-----HIDDEN OBJECTS LIST.");
  file.line(";Format:\t.db\t0,0,0\t\t\t;Object #, X, Y.");
  for (uint64_t i = 0; !reached_half(); ++i) file.line(list_line(numbers, false, i));
  file.line("\t\t.db\th'ff\t\t\t;End of list marker.");
  file.line("");
  file.line(";-----CREATURE LIST.");
  file.line(";Format:\t.db\t0,0,0,0\t\t\t;Creature #, X, Y, direction.");
  for (uint64_t i = 0; !reached_all(); ++i) file.line(list_line(numbers, true, i));
  file.line("\t\t.db\th'ff\t\t\t;End of list marker.");
  file.line("");
  file.line(";-----END OF LEVEL.");
}

void write_long_level(const std::string& path, uint64_t bytes) {
  DosFile file(path);
  Numbers numbers(0x5eed0002);
  write_level_head(file, "level01");
  uint64_t before_block = file.text_bytes();
  write_old_block(file);
  uint64_t block = file.text_bytes() - before_block;
  auto kept = [&file, block]() { return file.text_bytes() - block; };
  std::function<bool()> half = [&]() { return kept() >= bytes / 2; };
  std::function<bool()> all = [&]() { return kept() + 150 >= bytes; };
  write_lists(file, numbers, half, all);
  file.close();
}

void write_level_files(const std::string& directory, int count, uint64_t bytes) {
  for (int n = 1; n <= count; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "L%03d", n);
    DosFile file(directory + "/" + name + ".LEV");
    Numbers numbers(0x5eed1000 + static_cast<uint64_t>(n));
    write_level_head(file, name);
    write_old_block(file);
    std::function<bool()> half = [&]() { return file.disk_bytes() >= bytes / 2; };
    std::function<bool()> all = [&]() { return file.disk_bytes() + 150 >= bytes; };
    write_lists(file, numbers, half, all);
    file.close();
  }
}

[[noreturn]] void usage() {
  std::cerr << "usage: bench_inputs export FILE BYTES\n"
               "       bench_inputs level FILE BYTES\n"
               "       bench_inputs levels DIR COUNT BYTES\n"
               "       bench_inputs decades DIR\n";
  std::exit(2);
}

uint64_t number_argument(const char* text) {
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0') usage();
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "export") {
    write_big_export(args[1], number_argument(argv[3]));
  } else if (args.size() == 3 && args[0] == "level") {
    write_long_level(args[1], number_argument(argv[3]));
  } else if (args.size() == 4 && args[0] == "levels") {
    write_level_files(args[1], static_cast<int>(number_argument(argv[3])), number_argument(argv[4]));
  } else if (args.size() == 2 && args[0] == "decades") {
    write_decade_exports(args[1]);
  } else {
    usage();
  }
  return 0;
}
