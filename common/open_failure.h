// What a diagnostic of a file that cannot be opened adds to "cannot open:
// CAUSE": where the tool looked for it and what the cause means for it, as
// notes that follow the error line.
#pragma once

#include <string>
#include <vector>

#include "failure.h"

// The notes on the failed open of `path` with the error number `error`: for
// a file that is not there, the folder it was looked for in (in any case of
// its letters), or the folder of its path that is missing; for the other
// causes what stands in the way (the user's rights, a folder or a device at
// the name). None for a cause with nothing to add.
std::vector<Note> open_failure_notes(const std::string& path, int error);

// The notes on a temporary file `path` that cannot be made or opened for
// writing, with the error number `error`: what stands in the way (a folder
// at its name, the rights of the folder, another user's leftover, a
// read-only or full file system). None for a cause with nothing to add.
std::vector<Note> temporary_file_notes(const std::string& path, int error);

// Adds `more` at the end of `notes`.
void add_notes(std::vector<Note>& notes, const std::vector<Note>& more);
