// The DOS rules of names and lines that both tools keep, in one place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A background, object or level name: at most a DOS base file name.
inline constexpr size_t kNameLength = 8;

// The longest line piece each tool reads: prando reads 119 characters at a
// time, toskaren 249; a longer line is read as several pieces.
inline constexpr size_t kPrandoPieceLimit = 119;
inline constexpr size_t kToskarenPieceLimit = 249;

inline constexpr std::string_view kLevelFileExtension = ".LEV";
inline constexpr std::string_view kTemporaryFileExtension = ".$$$";

// The level source file of a background or level-list entry: "NAME.LEV".
inline std::string level_file_of(const std::string& name) { return name + std::string(kLevelFileExtension); }

// The temporary file through which a file is replaced: NAME.$$$ for the
// level file of NAME, the whole name with .$$$ added for any other file
// (LEVELS.INC.$$$), which no level file's temporary file can be.
inline std::string temporary_file_of(const std::string& path) { return path + std::string(kTemporaryFileExtension); }
