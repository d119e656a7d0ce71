/*
 * Turns the text of a drawing into a Drawing, line by line. parse_drawing splits each line into
 * words and hands them to add_row while the newest background still lacks rows, and to
 * read_statement otherwise. No mode is stored: how full the background's two vectors are decides
 * what the next row is, tile rows first and attribute rows after them. A fault throws DrawingError
 * out of the whole parse, so the caller never gets a half-read drawing.
 */
#include "drawing.h"

#include <optional>

namespace fentalor {

DrawingError::DrawingError(int line, const std::string& message)
    : std::runtime_error(message), line_(line) {}

// Rounds up, so that a last area only partly covered still gets its row: height 30 gives 33 / 4 =
// 8, and height 26 gives 29 / 4 = 7.
int attribute_rows(int height) { return (height + 3) / 4; }

namespace {

using Words = std::vector<std::string>;

constexpr int max_name_length = 8;
constexpr int max_palette_bytes = 16;
constexpr int highest_palette = 3;

Words split_words(const std::string& line) {
    Words words;
    std::string word;
    for (char c : line) {
        // Counting the carriage return as a blank lets files with CR LF line ends read the same as
        // those with LF.
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One or two hexadecimal digits.
std::optional<std::uint8_t> hex_byte(const std::string& word) {
    // Two digits at most keep the value within 255, so the cast at the end loses nothing: "3F"
    // gives 3 * 16 + 15 = 63.
    if (word.empty() || word.size() > 2) return std::nullopt;
    int value = 0;
    for (char c : word) {
        int digit = hex_digit_value(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + digit;
    }
    return static_cast<std::uint8_t>(value);
}

std::uint8_t require_hex_byte(const std::string& word, int line) {
    std::optional<std::uint8_t> value = hex_byte(word);
    if (!value) throw DrawingError(line, "'" + word + "' is not a hexadecimal byte (one or two hex digits)");
    return *value;
}

// Decimal count from 1 to limit.
int require_count(const std::string& word, int limit, int line) {
    int value = 0;
    bool valid = !word.empty() && word.size() <= 3;
    for (char c : word) {
        if (c < '0' || c > '9') valid = false;
        else value = value * 10 + (c - '0');
    }
    if (!valid || value < 1 || value > limit)
        throw DrawingError(line, "'" + word + "' is not a count from 1 to " + std::to_string(limit));
    return value;
}

// Names become the labels of the export, which the reader recognises by a
// lower-case first letter and cuts at 8 characters.
std::string require_name(const std::string& word, int line) {
    bool valid = !word.empty() && word.size() <= max_name_length && word[0] >= 'a' && word[0] <= 'z';
    for (char c : word) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) valid = false;
    }
    if (!valid)
        throw DrawingError(line, "name '" + word +
                                     "' must be 1 to 8 lower-case letters or digits, starting with a letter");
    return word;
}

// Compared as text, so another spelling of the same number, such as "030", is refused.
int require_height(const std::string& word, int line) {
    if (word == "30") return 30;
    if (word == "26") return 26;
    throw DrawingError(line, "background height must be 30 or 26, not '" + word + "'");
}

int tile_count(const Background& b) { return b.height * drawing_width; }
int attribute_count(const Background& b) { return attribute_rows(b.height) * attribute_row_bytes; }

// Looking at the attributes alone is enough, since they start to fill only when the tiles are
// complete. Height 30 needs 30 * 64 = 1920 tiles and then 8 * 16 = 128 attribute bytes.
bool needs_rows(const Background& b) { return static_cast<int>(b.attributes.size()) < attribute_count(b); }
bool in_tile_rows(const Background& b) { return static_cast<int>(b.tiles.size()) < tile_count(b); }

int row_width(const Background& b) { return in_tile_rows(b) ? drawing_width : attribute_row_bytes; }
const char* row_kind(const Background& b) { return in_tile_rows(b) ? "tile" : "attribute"; }

// The answer switches from tiles to attributes the moment the last tile row is complete. Callers
// that add rows therefore take this reference, and the row width, before they add anything.
std::vector<std::uint8_t>& rows_of(Background& b) { return in_tile_rows(b) ? b.tiles : b.attributes; }

// Counts only the kind of row now being read: at height 30 with 1856 tiles it gives 30 - 1856 / 64
// = 1, whatever attribute rows are still to come.
int rows_left(const Background& b) {
    if (in_tile_rows(b)) return b.height - static_cast<int>(b.tiles.size()) / drawing_width;
    return attribute_rows(b.height) - static_cast<int>(b.attributes.size()) / attribute_row_bytes;
}

std::string missing_rows_message(const Background& b) {
    int wanted = in_tile_rows(b) ? b.height : attribute_rows(b.height);
    int given = wanted - rows_left(b);
    return "background " + b.name + " has only " + std::to_string(given) + " of its " + std::to_string(wanted) +
           " " + row_kind(b) + " rows";
}

void add_fill_row(Background& b, const Words& words, int line) {
    if (words.size() != 2) throw DrawingError(line, "fill takes one hexadecimal byte: fill XX");
    std::uint8_t value = require_hex_byte(words[1], line);
    std::vector<std::uint8_t>& rows = rows_of(b);
    // One row only, of 64 tiles or 16 attribute bytes; more of the same take a repeat line.
    rows.insert(rows.end(), row_width(b), value);
}

void add_repeated_rows(Background& b, const Words& words, int line) {
    if (words.size() != 2) throw DrawingError(line, "repeat takes one count: repeat N");
    int count = require_count(words[1], 999, line);
    int width = row_width(b);
    std::vector<std::uint8_t>& rows = rows_of(b);
    // Right after the last tile row this vector is the still empty attributes, so a repeat there
    // is refused and never copies tiles into attributes.
    if (rows.empty()) throw DrawingError(line, std::string("repeat has no ") + row_kind(b) + " row before it");
    // The count excludes the row being copied: at height 30, one fill row followed by "repeat 29"
    // completes the tiles.
    if (count > rows_left(b))
        throw DrawingError(line, "repeat " + words[1] + " runs past the last " + row_kind(b) + " row of " +
                                     b.name + " (" + std::to_string(rows_left(b)) + " left)");
    // Copied out first, because inserting may move the vector's storage and a vector may not be
    // given a range of its own elements to insert.
    std::vector<std::uint8_t> previous(rows.end() - width, rows.end());
    for (int i = 0; i < count; ++i) rows.insert(rows.end(), previous.begin(), previous.end());
}

void add_listed_row(Background& b, const Words& words, int line) {
    int width = row_width(b);
    if (static_cast<int>(words.size()) != width)
        throw DrawingError(line, std::string(row_kind(b)) + " row needs " + std::to_string(width) +
                                     " codes, found " + std::to_string(words.size()));
    std::vector<std::uint8_t>& rows = rows_of(b);
    for (const std::string& word : words) rows.push_back(require_hex_byte(word, line));
}

void add_row(Background& b, const Words& words, int line) {
    // None of these keywords is a one- or two-digit hexadecimal byte, so they cannot be mistaken
    // for the first code of a listed row. A statement keyword here means the background ended too
    // early, and the message reports the rows missing.
    if (words[0] == "fill") add_fill_row(b, words, line);
    else if (words[0] == "repeat") add_repeated_rows(b, words, line);
    else if (words[0] == "background" || words[0] == "object" || words[0] == "palette")
        throw DrawingError(line, missing_rows_message(b));
    else add_listed_row(b, words, line);
}

Background start_background(const Words& words, int line) {
    if (words.size() != 3) throw DrawingError(line, "background line must read: background NAME HEIGHT");
    Background b;
    b.name = require_name(words[1], line);
    b.height = require_height(words[2], line);
    // Goes back with both vectors empty, which is what makes parse_drawing take the following
    // lines as rows.
    return b;
}

Object read_object(const Words& words, int line) {
    if (words.size() != 7) throw DrawingError(line, "object line must read: object NAME TL TR BL BR PALETTE");
    Object object;
    object.name = require_name(words[1], line);
    // Word 0 is the keyword and word 1 the name, so the tiles are words 2 to 5 and the palette is
    // word 6.
    for (int i = 0; i < object_tile_count; ++i) object.tiles[i] = require_hex_byte(words[2 + i], line);
    object.palette = require_hex_byte(words[6], line);
    if (object.palette > highest_palette) throw DrawingError(line, "object palette must be 0 to 3, not " + words[6]);
    return object;
}

std::vector<std::uint8_t> read_palette(const Words& words, int line) {
    // The extra one is the keyword itself.
    if (words.size() < 2 || words.size() > max_palette_bytes + 1)
        throw DrawingError(line, "palette line takes 1 to 16 hexadecimal bytes");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 1; i < words.size(); ++i) bytes.push_back(require_hex_byte(words[i], line));
    return bytes;
}

// Only the last background can be incomplete, as a new one is not started until the one before has
// all its rows.
bool reading_rows(const Drawing& drawing) {
    return !drawing.backgrounds.empty() && needs_rows(drawing.backgrounds.back());
}

void read_statement(Drawing& drawing, const Words& words, int line) {
    const std::string& keyword = words[0];
    if (keyword == "background") drawing.backgrounds.push_back(start_background(words, line));
    else if (keyword == "object") drawing.objects.push_back(read_object(words, line));
    else if (keyword == "palette") drawing.palettes.push_back(read_palette(words, line));
    else throw DrawingError(line, "'" + keyword + "' is not background, object or palette");
}

}  // namespace

Drawing parse_drawing(std::istream& in) {
    Drawing drawing;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        Words words = split_words(text);
        // Skipped lines still count towards the line number, and may stand between the rows of a
        // background. A semicolon starts a comment only as the first character of the first word;
        // after codes it is read as part of the row.
        if (words.empty() || words[0][0] == ';') continue;
        if (reading_rows(drawing)) add_row(drawing.backgrounds.back(), words, line);
        else read_statement(drawing, words, line);
    }
    if (reading_rows(drawing))
        throw DrawingError(line + 1, missing_rows_message(drawing.backgrounds.back()) + " at the end of the file");
    return drawing;
}

}  // namespace fentalor
