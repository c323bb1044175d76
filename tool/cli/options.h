// The command line, GNU style: options and images in any order, "--"
// ending the options.
//
// Included by the run (cli/) and the tests of the options.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform_files.h"

namespace tunerip {

struct Options {
  enum class Action {
    kExtract,  // read the images and do the work
    kHelp,     // print the help and stop
    kVersion,  // print the version and stop
    kUsage,    // a wrong command line: print the usage line, status 1
  };
  Action action = Action::kExtract;
  bool dry_run = false;         // read the images and print, but write no file
  bool verbose = false;         // say on standard error what each disk was taken for
  bool beside_image = false;    // each image's files into a folder beside it
  bool json = false;            // JSON lines on standard output (--json only)
  bool list = false;            // -l: read as a dry run and print the listing
  bool salvage = false;         // read each sector of a file's run or cluster on its own
  bool keep_old_files = false;  // -k: replace no file that was there before the run
  // The form of the files' names: the system's, or what --names gives
  // (`names`, as given).
  platform::NameForm name_form = platform::name_form();
  const char* names = nullptr;
  // The folder the files go into, made when the first file is about to be
  // written; null for the current folder.
  const char* output_dir = nullptr;
  std::vector<const char*> images;  // in the order given; "-" is standard input
  // For a wrong command line, what is wrong with it, as the line after the
  // usage line says it: "unknown option '--js'".
  std::string problem;
};

// The arguments after the program name.
std::span<const char* const> arguments(int argc, char* argv[]);

// Reads the arguments after the program name, left to right, as GNU tools
// do: an argument that begins with "-" is an option wherever it stands,
// before the images or among them, up to a "--", after which every
// argument is an image; "-" alone is an image. There must be at least one
// image. The first of --help, --version and a wrong option (unknown, with
// a value it does not take, without the one it needs) decides at once.
// Short options may be grouped ("-nv"); the argument of -d may follow it in
// the same argument ("-dout") or be the next one, whatever it is, that of
// --output-dir after a "=" or as the next argument. -d given again
// replaces the folder. Wrong too, once all is read: no image, "-" more than
// once, -l with --json, -b with -d, -b with "-", an empty -d, a --names other than
// "bytes" and "utf-8" (on a system that writes names as text, as Windows
// does, other than "utf-8", which is what it does); each gets its
// `problem`. The last --names decides.
Options parse_options(std::span<const char* const> args);

}  // namespace tunerip
