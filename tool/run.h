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
// runs extract_images() with `watcher`. Returns the exit status.
int run_options(Workspace& work, const Options& options, OutputWatcher* watcher);

// Reads the command line, then run_options() with no watcher.
int run(Workspace& work, int argc, char* argv[]);

// Opens each image of `options` in turn and runs extract_image() on it
// with the workspace, all into the folder the options choose; `watcher`,
// when given, is told where the files go. An image that cannot be opened
// or read is left for the next, and so is a file whose name is refused;
// a file or folder that the system cannot make or write ends the run.
// Every image of the command line is kept from being written, by identity
// and by name, whether it exists yet or not. Returns the exit status: 1
// when any image's visit did not end well.
int extract_images(Workspace& work, const Options& options, OutputWatcher* watcher);

}  // namespace tunerip
