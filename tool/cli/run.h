// The whole program: the command line, the image it names, the exit status.
//
// Included by main.cpp and own_window.cpp.
#pragma once

#include <memory>
#include <string>

#include "cli/options.h"
#include "disks/extract.h"
#include "output/image_output.h"
#include "report/reporter.h"

namespace tunerip {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;

// The reporter the options choose: --json's, or the console's.
std::unique_ptr<Reporter> make_reporter(const Options& options);

// Prints the help, the version or the usage line, as `options` say, or
// runs extract_images() reporting to `reporter`. Returns the exit status.
int run_options(Workspace& work, const Options& options, Reporter& reporter);

// Reads the command line, then run_options() with the reporter it
// chooses (make_reporter()); a wrong
// command line gets, after the usage line, the line that says what is
// wrong and the pointer to --help.
int run(Workspace& work, int argc, char* argv[]);

// Opens each image of `options` in turn and runs extract_image() on it
// with the workspace, all into the folder the options choose, every event
// told to `reporter`. An image that
// cannot be opened or read is left for the next, and so is a file whose
// name is refused, and so is an image whose own folder (-b) cannot be
// made; any other file or folder that the system cannot make or write
// ends the run. Every image of the command line is kept from being
// written, by identity and by name, whether it exists yet or not. Returns
// the exit status: 1 when any image's visit did not end well.
int extract_images(Workspace& work, const Options& options, Reporter& reporter);

}  // namespace tunerip
