// The console: how the standard streams show text where a person reads
// them.
#pragma once

#include <cstdio>
#include <string_view>

namespace tunerip::platform {

// Whether `stream` (stdout or stderr) shows text to a person rather than
// keeping bytes: a Windows console, or a POSIX terminal whose locale's
// character set is UTF-8. Anywhere else (a file, a pipe) the tool writes
// its bytes as they are.
bool shows_text(std::FILE* stream);

// Writes `utf8` to a stream for which shows_text() holds: with
// WriteConsoleW on Windows (after what the stream still buffers, so that
// lines keep their order), as the bytes on POSIX. False when the stream
// reports a failure.
bool write_text(std::FILE* stream, std::string_view utf8);

}  // namespace tunerip::platform
