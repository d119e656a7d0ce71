// What the interrupt guard of POSIX systems tells the rest of the seam.
#pragma once

#include "interrupt.h"

// True when install_interrupt_guard set SIGXFSZ to be ignored, so that a
// child program is to be started with its default action again.
bool interrupt_guard_ignores_file_size_signal();
