// The command line: options first, GNU style, then the image.
#pragma once

#include <span>

namespace tunerip {

struct Options {
  enum class Action {
    kExtract,  // read the image and do the work
    kHelp,     // print the help and stop
    kVersion,  // print the version and stop
    kUsage,    // a wrong command line: print the usage line, status 1
  };
  Action action = Action::kExtract;
  bool dry_run = false;         // read the image and print, but write no file
  bool verbose = false;         // say on standard error what each disk was taken for
  const char* image = nullptr;  // "-" is standard input
};

// The arguments after the program name.
std::span<const char* const> arguments(int argc, char* argv[]);

// Reads the arguments after the program name. Options come first and are
// read left to right; the first of --help, --version and an unknown option
// decides at once. "--" ends the options and "-" alone is the image, so the
// first argument that is neither an option nor "--" starts the operands, of
// which there must be exactly one. Short options may be grouped ("-nv").
Options parse_options(std::span<const char* const> args);

}  // namespace tunerip
