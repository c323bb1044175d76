// The console: how the standard streams show text where a person reads
// them.
#pragma once

#include <cstdio>
#include <string_view>

namespace tunerip::platform {

// Whether `stream` (stdout or stderr) leads to a terminal that a person
// reads, whatever its character set: a POSIX terminal, a Windows console;
// not a file or a pipe.
bool is_terminal(std::FILE* stream);

// Whether `stream` shows text to a person rather than keeping bytes: a
// Windows console, or a POSIX terminal whose locale's character set is
// UTF-8: the locale LC_ALL, LC_CTYPE or LANG names (the first that is set),
// or where the C library cannot load it, the character set its name gives.
bool shows_text(std::FILE* stream);

// Writes `utf8` to a stream for which shows_text() holds: with
// WriteConsoleW on Windows (after what the stream still buffers, so that
// lines keep their order), as the bytes on POSIX. False when the stream
// reports a failure.
bool write_text(std::FILE* stream, std::string_view utf8);

// Whether the program has a console window to itself, as when it was
// started from Explorer (a double-click, files dropped onto it, a
// shortcut) and Windows made a console just for it, which closes the
// moment the program ends. Holds when the console lists this process
// alone (GetConsoleProcessList), both standard input and standard output
// are that console (GetConsoleMode succeeds on each), and the environment
// has no TUNERIP_NO_PAUSE, whatever its value. Anywhere else (cmd,
// PowerShell, a batch file, a pipe, a redirect, ssh) it does not, and on
// POSIX it never does.
//
// A heuristic, with its limits: Microsoft documents GetConsoleProcessList
// as not recommended for new code, and a console can list one process
// without being a window anyone looks at: a program that Task Scheduler
// starts with a console, or one that wine starts from a Unix terminal.
// TUNERIP_NO_PAUSE is the way out for those. `start tunerip.exe` from a
// console makes a window of its own too, and counts as one.
bool owns_console_window();

// Waits, in a window for which owns_console_window() holds, until a key
// goes down: what was typed before is dropped (FlushConsoleInputBuffer),
// then the console's input events are read (ReadConsoleInputW) up to the
// first key-down of a key other than Shift, Ctrl, Alt, the Windows keys
// and the lock keys (Alt+Tab leaves the window open). Returns at once
// where the console's input cannot be read. Does nothing on POSIX.
void wait_for_key();

}  // namespace tunerip::platform
