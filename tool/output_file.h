// Output files of the tool, written into the current directory whole or
// not at all (platform::OutputFile).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform.h"

namespace tunerip {

// What the run's output files must respect.
struct OutputRules {
  bool dry_run = false;         // create and replace nothing
  platform::FileIdentity keep;  // the image being read: never replaced
};

// Writes the file `name`, as stored on the disk, with `size` bytes from
// `data`, under platform::file_name_for(name): a slash, backslash or colon
// that is a Shift_JIS unit of its own becomes `_`, so that the file always
// lands in the current directory, and on Windows the name is its code page
// 932 text. `announce`, when
// given, runs once the file has been created and before its bytes go out:
// the directory files' progress line. False when the file cannot be
// created (the name is empty, ".", ".." or a folder, or it is the image being read,
// by whatever path) or cannot be written in full; nothing of it is then
// left, and a file of that name from before is as it was. A dry run
// creates nothing: it refuses an empty name and the image's, and announces
// the rest.
bool write_output(const OutputRules& rules, const std::string& name, const std::uint8_t* data,
                  int size, const std::function<void()>& announce = {});

}  // namespace tunerip
