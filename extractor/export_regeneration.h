// Bringing a drawing export up to date with its drawing before it is read.
#pragma once

#include <string>

// Reruns the converter on the drawing beside `export_path` when the drawing
// is newer than its export. Never ends the run.
void update_export(const std::string& export_path);
