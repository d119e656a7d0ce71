/*
 * Tests the fentalor converter from drawing text to export text, and the file lookup beside it.
 * Input is built as strings and passed through parse, which yields a Drawing or throws a
 * DrawingError carrying a line number. The result goes to format_export, whose text export_lines
 * splits into lines for expect_header and expect_data_line to check by fixed column. Expected
 * values are computed from an entry's position, so a shifted or dropped entry shows up as a wrong
 * number. The last two tests touch the disk: one reads the example files, the other builds its own
 * temporary directory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drawing.h"
#include "export_format.h"
#include "file_lookup.h"

namespace {

using fentalor::Drawing;
using fentalor::DrawingError;

Drawing parse(const std::string& text) {
    std::istringstream in(text);
    return fentalor::parse_drawing(in);
}

std::string repeated(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

// Gives a row with exactly the count asked for, right or wrong: 63 makes a tile row one code
// short, and 64 an attribute row 48 codes too long.
std::string listed_row(int count) { return repeated("00 ", count) + "\n"; }

struct BadDrawing {
    const char* fault;
    std::string text;
    // Counted from 1, with blank and comment lines included. A fault found at the end of the text
    // is placed one past the last line: a comment line plus the three lines of tiles26 gives 5.
    int line;
    // Compared only as a prefix of what(), so a case may stop before wording it does not care
    // about.
    std::string message;
};

TEST(ParseDrawing, RejectsMalformedDrawingNamingLineAndFault) {
    // The fill line gives the first tile row and repeat 25 the other 25, so all 26 are present and
    // whatever follows is read as the first attribute row.
    const std::string tiles26 = "background a 26\nfill 00\nrepeat 25\n";
    const std::vector<BadDrawing> cases = {
        {"short tile row", "background a 26\n" + listed_row(63), 2, "tile row needs 64 codes, found 63"},
        {"wide attribute row", tiles26 + listed_row(64), 4, "attribute row needs 16 codes, found 64"},
        {"not hex", "background a 26\nfill 0g\n", 2, "'0g' is not a hexadecimal byte"},
        {"height", "background a 28\n", 1, "background height must be 30 or 26, not '28'"},
        {"upper-case name", "background Level1 30\n", 1, "name 'Level1' must be"},
        {"nine-character name", "object abcdefghi 10 11 12 13 0\n", 1, "name 'abcdefghi' must be"},
        {"name starts with digit", "object 1up 10 11 12 13 0\n", 1, "name '1up' must be"},
        {"keyword inside rows", "background a 30\nfill 00\nobject b 10 11 12 13 0\n", 3,
         "background a has only 1 of its 30 tile rows"},
        {"end of file inside rows", "; c\n" + tiles26, 5,
         "background a has only 0 of its 7 attribute rows at the end of the file"},
        {"repeat past last row", "background a 26\nfill 00\nrepeat 26\n", 3,
         "repeat 26 runs past the last tile row of a (25 left)"},
        {"repeat without row", tiles26 + "repeat 1\n", 4, "repeat has no attribute row before it"},
        {"object palette", "object gem 30 31 32 33 4\n", 1, "object palette must be 0 to 3, not 4"},
        {"object codes missing", "object gem 30 31 32 3\n", 1, "object line must read"},
        {"unknown keyword", "\nlevel a 30\n", 2, "'level' is not background, object or palette"},
    };
    for (const BadDrawing& bad : cases) {
        SCOPED_TRACE(bad.fault);
        try {
            parse(bad.text);
            // Reached only when parse does not throw. It is a non-fatal failure, so the remaining
            // cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const DrawingError& error) {
            EXPECT_EQ(error.line(), bad.line);
            EXPECT_EQ(std::string(error.what()).substr(0, bad.message.size()), bad.message);
        }
    }
}

// Lines of an export, each checked to end in CR LF.
std::vector<std::string> export_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "last line has no line end";
        // Going on would compute npos + 1, which wraps to 0, and the loop would scan the text from
        // its start for ever.
        if (end == std::string::npos) break;
        std::string line = text.substr(start, end - start);
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "no CR before LF: " << line;
        // The check above does not stop the function, so the CR is removed only if it is there.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

int hex_at(const std::string& line, std::size_t column) {
    return std::stoi(line.substr(column, 2), nullptr, 16);
}

// Returns lines.size() when no line matches, so callers must check the index before using it.
std::size_t find_line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(prefix, 0) == 0) return i;
    }
    return lines.size();
}

// A header as the reader takes it: label in columns 0-9, numbers at 16, 21, 26.
void expect_header(const std::string& line, const std::string& name, int first, int width, int height) {
    // The last number's two digits sit in columns 26 and 27, hence 28. A failure leaves only this
    // helper; the calling test goes on.
    ASSERT_GE(line.size(), 28u) << line;
    // Label and colon are padded to ten columns: "abc:" gets 10 - 3 - 1 = 6 spaces. The name may
    // have at most 9 characters, or the unsigned count would wrap.
    EXPECT_EQ(line.substr(0, 10), (name + ":").append(10 - name.size() - 1, ' '));
    EXPECT_EQ(line.substr(10, 3), ".DB");
    for (std::size_t column : {14u, 19u, 24u}) EXPECT_EQ(line.substr(column, 2), "H'") << line;
    EXPECT_EQ(hex_at(line, 16), first);
    EXPECT_EQ(hex_at(line, 21), width);
    EXPECT_EQ(hex_at(line, 26), height);
}

// ".DB" at 0, entry k with "H'" at 4+5k and its digits at 6+5k, and no
// entry after the last.
void expect_data_line(const std::string& line, const std::vector<int>& values) {
    EXPECT_EQ(line.substr(0, 3), ".DB");
    for (std::size_t k = 0; k < values.size(); ++k) {
        ASSERT_EQ(line.substr(4 + 5 * k, 2), "H'") << "entry " << k << " of " << line;
        EXPECT_EQ(hex_at(line, 6 + 5 * k), values[k]) << "entry " << k << " of " << line;
    }
    // An entry with its separator takes 5 columns and the last has no separator, so 16 entries end
    // at 4 + 80 - 1 = 83.
    EXPECT_EQ(line.size(), 4 + 5 * values.size() - 1) << line;
}

// Tile codes that differ in every drawing row of a window of four, so a
// misplaced entry shows.
std::string numbered_background(const std::string& name, int height) {
    std::string text = "background " + name + " " + std::to_string(height) + "\r\n";
    char code[16];
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < fentalor::drawing_width; ++column) {
            // Tile codes are written in lower-case hex and the attributes below in upper case, so
            // the parser has to accept both. With 64 codes to a row, the mask makes row 4 repeat
            // row 0.
            std::snprintf(code, sizeof code, "%02x ", (row * fentalor::drawing_width + column) & 0xFF);
            text += code;
        }
        text += "\r\n";
    }
    for (int row = 0; row < fentalor::attribute_rows(height); ++row) {
        for (int column = 0; column < fentalor::attribute_row_bytes; ++column) {
            std::snprintf(code, sizeof code, "%02X ", row * 16 + column);
            text += code;
        }
        text += "\r\n";
    }
    return text;
}

TEST(FormatExport, PutsHeaderNumbersAndEntriesInTheReadersColumns) {
    // The object stands before the background here, while the export must list backgrounds first.
    const std::string drawing_text = "; fixture\r\nobject gem 30 31 32 3c 3\r\n\r\n" + numbered_background("abc", 26);
    const std::vector<std::string> lines = export_lines(fentalor::format_export(parse(drawing_text), "X.DRW"));

    std::size_t backgrounds = find_line_starting(lines, ";*** BACKGROUNDS");
    std::size_t objects = find_line_starting(lines, ";*** OBJECTS");
    std::size_t palettes = find_line_starting(lines, ";*** PALETTES");
    // A missing heading has the index lines.size(), so one of these three comparisons fails for
    // it.
    ASSERT_LT(backgrounds, objects);
    ASSERT_LT(objects, palettes);
    ASSERT_LT(palettes, lines.size());

    std::size_t header = find_line_starting(lines, "abc:");
    ASSERT_GT(header, backgrounds);
    ASSERT_LT(header, objects);
    expect_header(lines[header], "abc", 1, 64, 0x1A);

    // A drawing row of 64 codes spans four export lines of 16, giving 104 lines for 26 rows.
    const int tile_lines = 26 * 64 / 16;
    const int attribute_lines = 7;
    // Also keeps the index header + 112, read after both loops, inside the vector.
    ASSERT_LT(header + tile_lines + attribute_lines, objects);
    for (int i = 0; i < tile_lines; ++i) {
        std::vector<int> values;
        for (int k = 0; k < 16; ++k) values.push_back((i * 16 + k) & 0xFF);
        SCOPED_TRACE("tile line " + std::to_string(i));
        expect_data_line(lines[header + 1 + i], values);
    }
    for (int i = 0; i < attribute_lines; ++i) {
        std::vector<int> values;
        for (int k = 0; k < 16; ++k) values.push_back(i * 16 + k);
        SCOPED_TRACE("attribute line " + std::to_string(i));
        expect_data_line(lines[header + 1 + tile_lines + i], values);
    }
    EXPECT_NE(lines[header + 1 + tile_lines + attribute_lines].substr(0, 3), ".DB");

    ASSERT_LT(objects + 4, palettes);
    expect_header(lines[objects + 1], "gem", 1, 2, 2);
    expect_data_line(lines[objects + 2], {0x30, 0x31});
    expect_data_line(lines[objects + 3], {0x32, 0x3C});
    expect_data_line(lines[objects + 4], {3});
}

// Binary mode keeps CR LF intact on each platform. A file that cannot be opened gives an empty
// string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FormatExport, SampleDrawingGivesTheShippedExport) {
    const std::filesystem::path examples = FENTALOR_EXAMPLES_DIR;
    std::istringstream drawing(read_file(examples / "LEV01-10.DRW"));
    const std::string expected = read_file(examples / "LEV01-10.TXT");
    // Without this, an unreadable example would show up only as a confusing text difference.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(fentalor::format_export(fentalor::parse_drawing(drawing), "LEV01-10.DRW"), expected);
}

TEST(FindFileIgnoringCase, PrefersExactNameThenAnyCaseAndSkipsDirectories) {
    namespace fs = std::filesystem;
    const fs::path directory = fs::temp_directory_path() / "fentalor_lookup_test";
    fs::remove_all(directory);
    // A directory whose name matches in another case, which the lookup must pass over.
    fs::create_directories(directory / "lev01-10.txt");
    std::ofstream(directory / "lev01-10.drw") << "x";

#ifdef _WIN32
    // The file system finds the name in any case itself, and holds no two
    // names that differ in case only.
    std::optional<fs::path> found = fentalor::find_file_ignoring_case(directory, "LEV01-10.DRW");
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(fs::equivalent(*found, directory / "lev01-10.drw"));
    EXPECT_EQ(fentalor::find_file_ignoring_case(directory, "LEV01-10.TXT"), std::nullopt);
#else
    EXPECT_EQ(fentalor::find_file_ignoring_case(directory, "LEV01-10.DRW"), directory / "lev01-10.drw");
    EXPECT_EQ(fentalor::find_file_ignoring_case(directory, "LEV01-10.TXT"), std::nullopt);

    std::ofstream(directory / "LEV01-10.DRW") << "x";
    EXPECT_EQ(fentalor::find_file_ignoring_case(directory, "LEV01-10.DRW"), directory / "LEV01-10.DRW");
    // Neither file has this exact spelling, so the first in name order wins; upper-case letters
    // sort before lower-case ones in ASCII.
    EXPECT_EQ(fentalor::find_file_ignoring_case(directory, "Lev01-10.drw"), directory / "LEV01-10.DRW");
#endif
    fs::remove_all(directory);
}

}  // namespace
