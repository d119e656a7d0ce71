// The drawing export: the assembler-data text that prando reads.
#pragma once

#include <string>

#include "drawing.h"

namespace fentalor {

// The whole export of a drawing, every line ending in CR LF.
// drawing_file_name only goes into the opening comment.
std::string format_export(const Drawing& drawing, const std::string& drawing_file_name);

// "3 backgrounds, 5 objects"
std::string count_summary(const Drawing& drawing);

}  // namespace fentalor
