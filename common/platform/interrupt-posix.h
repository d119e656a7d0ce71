// What the interrupt guard of POSIX systems tells the rest of the seam.
#pragma once

#include "interrupt.h"

// True when install_interrupt_guard set SIGXFSZ to be ignored, so that a
// child program is to be started with its default action again.
bool interrupt_guard_ignores_file_size_signal();

// Registers the child `child`, the leader of a process group of its own,
// so that a guarded signal is passed on to its group, and waited for,
// before the tool ends; 0 ends the registration. Call it with interrupts
// held (InterruptsHeld).
void stop_group_on_interrupt(int child);
