// fentalor NAME: converts the drawing file NAME.DRW into the drawing export
// NAME.TXT beside it.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "drawing.h"
#include "export_format.h"
#include "file_lookup.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

namespace fs = std::filesystem;

struct Target {
    fs::path directory;
    std::string base;  // file name without extension, as the caller wrote it
};

Target split_name(const std::string& name) {
    fs::path path(name);
    // "maps/town" splits into "maps" and "town", and a plain "town" leaves the directory empty. A
    // name ending in a separator has no file name and is refused below.
    Target target{path.parent_path(), path.filename().string()};
    if (target.base.empty()) throw std::runtime_error("'" + name + "' names no file");
    return target;
}

fs::path locate_drawing(const Target& target) {
    std::string file_name = target.base + ".DRW";
    std::optional<fs::path> found = fentalor::find_file_ignoring_case(target.directory, file_name);
    if (!found) throw std::runtime_error("no drawing file " + (target.directory / file_name).string());
    // Later steps open and print the path found, not the spelling the caller gave.
    return *found;
}

// An existing export is replaced under its own spelling; otherwise the
// export gets the caller's spelling.
fs::path export_path(const Target& target) {
    std::string file_name = target.base + ".TXT";
    std::optional<fs::path> found = fentalor::find_file_ignoring_case(target.directory, file_name);
    return found ? *found : target.directory / file_name;
}

fentalor::Drawing read_drawing(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    try {
        return fentalor::parse_drawing(in);
    } catch (const fentalor::DrawingError& error) {
        throw std::runtime_error(path.string() + ": line " + std::to_string(error.line()) + ": " + error.what());
    }
}

void write_file(const fs::path& path, const std::string& text) {
    // Binary mode keeps Windows from adding a second carriage return to the CR LF already in the
    // text.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the check brings out errors that appear only when buffered text is flushed.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void convert(const std::string& name) {
    Target target = split_name(name);
    fs::path drawing_path = locate_drawing(target);
    // The drawing is parsed in full before the output is opened, since opening empties it: a
    // faulty drawing leaves an earlier export untouched. The report comes last, so it is printed
    // only after a successful write.
    fentalor::Drawing drawing = read_drawing(drawing_path);
    fs::path output_path = export_path(target);
    write_file(output_path, fentalor::format_export(drawing, drawing_path.filename().string()));
    std::cout << "fentalor: " << drawing_path.string() << " -> " << output_path.string() << " ("
              << fentalor::count_summary(drawing) << ")\n";
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Line ends as written, as the tools print theirs.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // Status 2 marks a wrong call and 1 a failed conversion, so a caller can tell them apart.
    if (argc != 2) {
        std::cerr << "usage: fentalor NAME   (reads NAME.DRW, writes NAME.TXT)\n";
        return 2;
    }
    try {
        convert(argv[1]);
    } catch (const std::exception& error) {
        // The helpers above report failure by throwing, so their messages all come out here.
        std::cerr << "fentalor: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
