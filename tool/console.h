// The tool's console output. Every message goes through the platform
// layer's write_console(), which shows the Shift_JIS text readably on a
// console and keeps the exact bytes anywhere else.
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

}  // namespace tunerip
