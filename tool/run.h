// The whole program: the command line, the image it names, the exit status.
#pragma once

#include <string>

#include "extract.h"
#include "options.h"
#include "output_file.h"

namespace tunerip {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;

// Told, besides where the files go, of each image a run visits, for a run
// that accounts for every one.
class RunWatcher : public OutputWatcher {
 public:
  // The image `path` (as given) is about to be opened; its files would go
  // into `folder` (OutputFolder's path, empty for the current folder).
  virtual void image_started(const char* path, const std::string& folder) = 0;
  // Its visit ended as `report` says, after every line of it.
  virtual void image_ended(const ImageReport& report) = 0;
};

// Prints the help, the version or the usage line, as `options` say, or
// runs extract_images() with `watcher`. Returns the exit status.
int run_options(Workspace& work, const Options& options, RunWatcher* watcher);

// Reads the command line, then run_options() with no watcher; a wrong
// command line gets, after the usage line, the line that says what is
// wrong and the pointer to --help.
int run(Workspace& work, int argc, char* argv[]);

// Opens each image of `options` in turn and runs extract_image() on it
// with the workspace, all into the folder the options choose; `watcher`,
// when given, is told of each image and where the files go. An image that
// cannot be opened or read is left for the next, and so is a file whose
// name is refused, and so is an image whose own folder (-b) cannot be
// made; any other file or folder that the system cannot make or write
// ends the run. Every image of the command line is kept from being
// written, by identity and by name, whether it exists yet or not. Returns
// the exit status: 1 when any image's visit did not end well.
int extract_images(Workspace& work, const Options& options, RunWatcher* watcher);

}  // namespace tunerip
