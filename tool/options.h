// The command line: options first, GNU style, then the images.
#pragma once

#include <span>
#include <vector>

namespace tunerip {

struct Options {
  enum class Action {
    kExtract,  // read the images and do the work
    kHelp,     // print the help and stop
    kVersion,  // print the version and stop
    kUsage,    // a wrong command line: print the usage line, status 1
  };
  Action action = Action::kExtract;
  bool dry_run = false;       // read the images and print, but write no file
  bool verbose = false;       // say on standard error what each disk was taken for
  bool beside_image = false;  // each image's files into a folder beside it
  bool json = false;          // JSON lines on standard output (--json only)
  // The folder the files go into, made when the first file is about to be
  // written; null for the current folder.
  const char* output_dir = nullptr;
  std::vector<const char*> images;  // in the order given; "-" is standard input
};

// The arguments after the program name.
std::span<const char* const> arguments(int argc, char* argv[]);

// Reads the arguments after the program name. Options come first and are
// read left to right; the first of --help, --version and an unknown option
// decides at once. "--" ends the options and "-" alone is an image, so the
// first argument that is neither an option nor "--" starts the images, of
// which there must be at least one. Short options may be grouped ("-nv");
// the argument of -d may follow it in the same argument ("-dout") or be the
// next one, that of --output-dir after a "=" or as the next argument. -d
// given again replaces the folder. A wrong command line: no image, "-" more
// than once, -b with -d, or -b with "-".
Options parse_options(std::span<const char* const> args);

}  // namespace tunerip
