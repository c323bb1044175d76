// The images a run reads, opened by the tool: the reader gets the bytes,
// the run keeps what names the file they come from, so that no output file
// replaces it, and why it could not be opened.
//
// Included by the run, the options, the disk code and the tests that open
// images.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "byte_source.h"
#include "platform_files.h"

namespace tunerip {

struct ImageInput {
  const char* path = nullptr;          // as the command line gave it
  std::unique_ptr<ByteSource> source;  // null when the image cannot be opened
  platform::FileIdentity identity;     // not known for a pipe or a terminal
  platform::SystemError error;         // why there is no source
  // A member of an archive: why its bytes could not be read (then there is
  // no source), and whether they failed the archive's check, so that any
  // of them may be wrong.
  std::string unreadable;
  bool suspect = false;
};

// The image name that stands for standard input, as is the custom ("./-"
// names a file).
inline constexpr char kStandardInput[] = "-";

inline bool is_standard_input(const char* path) { return std::strcmp(path, kStandardInput) == 0; }

// Opens the image named on the command line: kStandardInput is standard
// input; any other argument is the file's path.
// No source when it cannot be opened or is a directory.
ImageInput open_image(const char* path);

// What names the file open_image() would read, before it is opened.
platform::FileIdentity identity_of_image(const char* path);

}  // namespace tunerip
