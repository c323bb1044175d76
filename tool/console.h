// The tool's console output. Every message goes through print(), which
// shows the Shift_JIS text readably on a console (as UTF-8 or UTF-16, as
// the platform layer's write_text() takes it) and keeps the exact bytes
// anywhere else.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tunerip {

// Writes one message to `stream` (stdout or stderr).
void print(std::FILE* stream, std::string_view text);

// The progress line of a fixed file, and of a directory file with its
// size: the name's bytes as they are, whatever they hold.
void print_fixed_line(const char* name);
void print_directory_line(const std::string& name, int size);

// The warning for a file whose data may be incomplete, on standard error.
void print_partly_read(const std::string& name);

// The --version line.
void print_version_line(const char* version);

// Prints the write-failure message. It goes out before standard output is
// flushed, so that a console that cannot take the progress lines still
// gets it.
void report_write_failure();

// Flushes standard output at the end of a run. False, after saying so on
// standard error, when any of it could not be written.
bool finish_console();

}  // namespace tunerip
