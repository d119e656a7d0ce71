// Removing an unfinished temporary file when the run is stopped by SIGINT,
// SIGTERM or SIGHUP. Unwinding cannot happen inside a signal handler, so the
// guard that removes the file on an early end is not reached then; the
// handler removes the one registered file itself and then ends the process
// with the signal's default action, so the caller still sees the signal.
#pragma once

#include <string>

// Registers `path` (as it stands on disk) to be removed if one of the
// signals arrives; replaces any earlier registration. Call it before the
// file is created, so that no moment exists when the file is there but not
// registered. A path too long to register is not registered.
void remove_on_interrupt(const std::string& path);

// Ends the registration; a signal after this has its default action only.
void clear_remove_on_interrupt();
