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

}  // namespace tunerip::platform
