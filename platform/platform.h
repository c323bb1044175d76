// The operating system's interfaces that the reader and the tool use: the
// process's start, files read and written, the standard streams and the
// console. This header is the same everywhere; posix.cpp and windows.cpp
// each implement it for one system, so that nothing outside this folder
// needs to know which system it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tunerip::platform {

// --- Process ----------------------------------------------------------------

// --- Reading files ----------------------------------------------------------

// --- Writing files ----------------------------------------------------------

// --- Console ----------------------------------------------------------------

}  // namespace tunerip::platform
