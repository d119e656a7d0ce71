#include "export_format.h"

#include <algorithm>
#include <cstdio>

namespace fentalor {

namespace {

constexpr const char* line_end = "\r\n";
constexpr std::size_t entries_per_line = 16;

// Shown when the drawing has no palette lines of its own.
const std::vector<std::vector<std::uint8_t>> default_palettes = {
    {0x0F, 0x00, 0x10, 0x30},
    {0x0F, 0x06, 0x16, 0x26},
    {0x0F, 0x09, 0x19, 0x29},
    {0x0F, 0x02, 0x12, 0x22},
};

// "name:" in a field of 10 columns, then the three numbers, so that their
// digits begin at columns 16, 21 and 26.
std::string header_line(const std::string& name, int first, int width, int height) {
    char text[64];
    std::snprintf(text, sizeof text, "%-10s.DB H'%02X,H'%02X,H'%02X", (name + ":").c_str(), first, width, height);
    return std::string(text) + line_end;
}

// ".DB", a tab, then "H'xx" entries separated by commas: entry k has its
// "H'" at column 4+5k.
std::string data_line(const std::uint8_t* bytes, std::size_t count) {
    std::string line = ".DB\t";
    for (std::size_t i = 0; i < count; ++i) {
        char entry[8];
        std::snprintf(entry, sizeof entry, "%sH'%02X", i == 0 ? "" : ",", bytes[i]);
        line += entry;
    }
    return line + line_end;
}

std::string data_lines(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::size_t start = 0; start < bytes.size(); start += entries_per_line) {
        std::size_t count = std::min(entries_per_line, bytes.size() - start);
        text += data_line(bytes.data() + start, count);
    }
    return text;
}

// Tile lines, then the attribute lines directly after the last tile line:
// the reader takes the attribute data from the very next line.
std::string background_text(const Background& b) {
    return header_line(b.name, 1, drawing_width, b.height) + data_lines(b.tiles) + data_lines(b.attributes);
}

std::string object_text(const Object& object) {
    const std::array<std::uint8_t, object_tile_count>& t = object.tiles;
    return header_line(object.name, 1, 2, 2) + data_line(t.data(), 2) + data_line(t.data() + 2, 2) +
           data_line(&object.palette, 1);
}

std::string plural(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::string count_summary(const Drawing& drawing) {
    return plural(drawing.backgrounds.size(), "background") + ", " + plural(drawing.objects.size(), "object");
}

std::string format_export(const Drawing& drawing, const std::string& drawing_file_name) {
    std::string text;
    text += "; Drawing export of " + drawing_file_name + line_end;
    text += "; " + count_summary(drawing) + line_end;
    text += line_end;
    text += std::string(";*** BACKGROUNDS ***") + line_end;
    for (const Background& b : drawing.backgrounds) text += line_end + background_text(b);
    text += line_end;
    text += std::string(";*** OBJECTS ***") + line_end;
    for (const Object& object : drawing.objects) text += object_text(object);
    text += line_end;
    text += std::string(";*** PALETTES ***") + line_end;
    const std::vector<std::vector<std::uint8_t>>& palettes =
        drawing.palettes.empty() ? default_palettes : drawing.palettes;
    for (const std::vector<std::uint8_t>& palette : palettes) text += data_lines(palette);
    return text;
}

}  // namespace fentalor
