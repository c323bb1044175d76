// The whole program: the command line, the image it names, the exit status.
#pragma once

#include "extract.h"
#include "options.h"
#include "output_file.h"

namespace tunerip {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;

// Prints the help, the version or the usage line, as `options` say, or
// opens the image they name and runs extract_image() on it with the
// workspace; `watcher`, when given, is told where the files go. Returns
// the exit status.
int run_options(Workspace& work, const Options& options, OutputWatcher* watcher);

// Reads the command line, then run_options() with no watcher.
int run(Workspace& work, int argc, char* argv[]);

}  // namespace tunerip
