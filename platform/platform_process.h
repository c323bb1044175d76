// The process: its start, its id, and the interrupts (Ctrl-C, Ctrl-\, a
// termination request, a closed terminal or console, any other signal from
// outside that would end it) that end it.
#pragma once

#include <string>
#include <vector>

namespace tunerip::platform {

class Folder;  // platform_files.h

// The tool's main routine (tool/main.cpp). The platform's entry point
// (posix_main.cpp, windows_main.cpp) calls start_process() and then this,
// with the arguments as UTF-8 on Windows and as the bytes given on POSIX:
// every path the tool hands to this layer is in that form.
int tool_main(int argc, char* argv[]);

// The first thing the program does. Standard input, output and error that
// were closed when the process started are opened on the null device, so
// that neither the image nor an output file can take their places and
// receive console text. A reader of standard output that has gone, and a
// file-size limit, become failed writes that the tool reports rather than
// signals that end it. An interrupt removes the file that InterruptGuard
// last named, if any, and then ends the process the way the interrupt
// would have, without a core file. What it leaves on standard output is
// whole lines: on POSIX, standard output that goes to a file, a pipe or a
// socket is written out line by line; on Windows the console handler
// writes out what is buffered.
// On Windows the standard streams go to binary mode, so that no CR is ever
// added or dropped, and closing the console counts as an interrupt.
void start_process();

// Where the program's documents are, as the system's packages keep them:
// what the last line of --help sends the reader to.
enum class Documentation {
  kManPage,     // a man page installed with the program (POSIX)
  kReadmeFile,  // README.txt, which the ZIP unpacks beside the program (Windows)
};

// This system's place.
Documentation documentation();

// The process's id, as the system numbers it.
unsigned long process_id();

// Holds interrupts off while it lives, so that a file and the interrupt
// handler's note of it change together: on POSIX the signal handler only
// notes the signal, at no cost of a system call;
// on Windows the console handler waits. An interrupt that comes meanwhile
// is handled when the guard goes, and sees the note as the guard left it.
// One guard at a time.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // Members, though they touch no member, so that only a holder of the
  // guard changes the note.

  // From now on an interrupt removes the file `name` in `folder`, named
  // from the folder held, as its files are; `folder` stays open until
  // keep_on_interrupt(). False, with the note as it was, when the handler
  // has no room for a name that long.
  bool remove_on_interrupt(const Folder& folder, const std::string& name);
  // From now on an interrupt removes no file.
  void keep_on_interrupt();

  // From now on an interrupt also removes the folders of `made` (as
  // Folder::make() gave them) that are empty, deepest first, after the
  // file; on Windows, where a file removed goes only when the process has
  // ended, none. False, with the note as it was, when the handler has no
  // room for them.
  bool remove_folders_on_interrupt(const std::vector<std::string>& made);
  // From now on an interrupt removes no folder.
  void keep_folders_on_interrupt();
};

}  // namespace tunerip::platform
