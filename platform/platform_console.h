// The console: how the standard streams show text where a person reads
// them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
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

// Writes `bytes` to standard output, after what its stream still buffers,
// not through the stream: with one call of the system where it takes them
// all (a file does), else with as many as it takes. No interrupt waits for
// it: one that comes while the write waits for a reader of a pipe ends the
// process there, and the reader has what the pipe had room for. False
// when not all of them could be written.
bool write_standard_output(std::string_view bytes);

// Whether the user's locale, as shows_text() finds it, has Shift_JIS for
// its character set (SJIS, Shift_JIS, CP932, Windows-31J): a terminal that
// reads the disks' own bytes. Never on Windows, whose console shows text.
bool locale_is_shift_jis();

// The length of the character of the user's locale that `text` starts
// with, or 0 when its first bytes form none, or one a terminal does not
// print (a control character): what a terminal for which shows_text()
// does not hold makes of the bytes it is sent. ASCII alone (0x20 to 0x7E)
// where that locale is C or POSIX, cannot be loaded, or on Windows.
std::size_t printable_character_length(std::string_view text);

// `path`, in the system's own encoding, as the console shows a path: on
// Windows each `/` as `\`, the separator Windows itself writes; elsewhere
// as it is.
std::string shown_path(std::string_view path);

// Appends to `out` text in the system's own encoding (a path, a system
// error's text) as a stream that is no terminal takes it beside the tool's
// Shift_JIS: on Windows, where the tool holds it as UTF-8, in code page 932,
// each character that code page lacks as `?`, so that the stream has one
// encoding; elsewhere its bytes as they are.
void append_native_for_file(std::string_view text, std::string& out);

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
