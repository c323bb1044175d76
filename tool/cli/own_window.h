// A run in a console window the program has to itself
// (platform::owns_console_window()): tunerip.exe double-clicked in
// Explorer, or images dropped onto it. The window closes the moment the
// program ends, so the run says where the files went and waits for a key.
//
// Included by main.cpp alone.
#pragma once

#include "disks/extract.h"

namespace tunerip {

// Runs the command line as run() does with -b in front of it, so that each
// image's files go beside it, a folder standing for the images (*.d88, in
// any case) directly in it, in the order Explorer lists them; and besides:
// names each image before its lines and its output folder before its
// first file, and at the end gives an account of every image in order:
// the number of its files, their folder where it exists, and how many
// files were passed over and read in part (with a warning where the image
// lies in the temporary folder, which Windows empties), that it had no
// disk the tool knows, or that it could not be handled and why (after the
// number of the files it wrote before, if any); and of a dropped folder
// with no image, that it holds none. An image or folder is named by its
// file name, or by its full path where another of the account has that
// name or where it has none (a drive's root). After the usage line,
// tells the user to drop images onto the program. Then, whatever the
// outcome, asks for a key and waits for it. Returns the run's exit status.
int run_in_own_window(Workspace& work, int argc, char* argv[]);

}  // namespace tunerip
