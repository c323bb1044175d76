// The one piece of text handling that differs between systems: what code
// page 932 makes of a byte or a pair of bytes. Everything built on it (the
// Shift_JIS units, file names, console text) is the tool's
// (tool/names.h).
#pragma once

#include <string>
#include <string_view>

namespace tunerip::platform {

// Appends to `utf8` the character code page 932 reads `unit` (one byte,
// or a lead and a trail byte) as: iconv on POSIX, MultiByteToWideChar on
// Windows, the browser's own decoder in the browser build. False, with
// `utf8` as it was, when it has none.
bool append_code_page_932(std::string_view unit, std::string& utf8);

}  // namespace tunerip::platform
