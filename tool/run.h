// The whole program: the command line, the image it names, the exit status.
#pragma once

#include "extract.h"

namespace tunerip {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;

// Reads the command line, then prints the help or the version, or opens
// the image it names and runs extract_image() on it with the workspace.
// Returns the exit status.
int run(Workspace& work, int argc, char* argv[]);

}  // namespace tunerip
