// Faults that a test plants in the platform seam, as a test file system
// would: in a build made for testing (the CMake option
// LEVEL_TOOLS_FAULT_LAYER), the environment variable LEVEL_TOOLS_FAULT makes
// one call of the seam fail with a chosen error number, on every system, so
// that one table of faults runs on Linux and under wine alike:
//
//   LEVEL_TOOLS_FAULT=call=read,file=LEVEL02.LEV,after=50000,error=5
//
// call   open, read, write, sync, close, claim, lock, rename, flush or
//        attributes: the function of platform.h of that name
//        (open_for_reading, read_some, write_all, sync_to_disk, close_file,
//        claim_name, try_lock, replace_name, flush_folder; attributes:
//        prepare_claimed where it copies a target's attributes)
// file   the file name (the last part of the path, as the tool spells it on
//        disk) the call is about; absent: any file
// after  for read and write, the bytes that go through before the failure;
//        for the others, the calls that succeed before one fails; default 0
// error  the error number the call fails with (Linux's, as everywhere)
//
// In other builds nothing is read and no call fails.
#pragma once

#include <cstddef>
#include <string>

#include "platform_file.h"

namespace platform::faults {

enum class Call { open, read, write, sync, close, claim, lock, rename, flush, attributes };

// Plants a fault from within the process (a unit test), in place of
// LEVEL_TOOLS_FAULT, in the same form; an empty setting plants none. False
// in builds without the layer, where nothing can be planted.
bool plant(const std::string& setting);

// True when this call about `path` is to fail now, with `error` set.
bool fail(Call call, const std::string& path, int& error);

// The same for a call on an open file, known by the name it was opened with.
bool fail(Call call, const File& file, int& error);

// For a read or write of `size` bytes on `file`: true when it is to fail
// now, with `error` set; otherwise `size` may be cut, so that the bytes
// before the failure go through first. `transferred` counts the bytes that
// then went through.
bool fail_transfer(Call call, const File& file, size_t& size, int& error);
void transferred(Call call, const File& file, size_t count);

// The seam tells the layer which open file has which name, and of its
// copies and closes.
void opened(const File& file, const std::string& path);
void copied(const File& from, const File& copy);
void closed(const File& file);

}  // namespace platform::faults
