// The image a run reads, opened by the tool: the reader gets its bytes, the
// run keeps what names the file they come from, so that no output file
// replaces it.
#pragma once

#include <memory>

#include "byte_source.h"
#include "platform_files.h"

namespace tunerip {

struct ImageInput {
  std::unique_ptr<ByteSource> source;  // null when the image cannot be opened
  platform::FileIdentity identity;     // not known for a pipe or a terminal
};

// Opens the image named on the command line: "-" is standard input, as is
// the custom ("./-" names a file); any other argument is the file's path.
// No source when it cannot be opened or is a directory.
ImageInput open_image(const char* path);

}  // namespace tunerip
