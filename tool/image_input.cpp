/*
 * Opens an image, from standard input or from a path, and notes which file it is.
 */
#include "image_input.h"

#include <utility>

namespace tunerip {

ImageInput open_image(const char* path) {
  ImageInput input;
  input.path = path;
  platform::InputFile file = is_standard_input(path)
                                 ? platform::InputFile::standard_input(input.error)
                                 : platform::InputFile::open(path, input.error);
  // Asked before the move below, which hands the file over to the source.
  input.identity = file.identity();
  input.source = file_source(std::move(file));
  return input;
}

platform::FileIdentity identity_of_image(const char* path) {
  // Dropped: this function reports only an identity, and open_image() is what keeps the reason for
  // a failure.
  platform::SystemError ignored;
  if (is_standard_input(path)) return platform::InputFile::standard_input(ignored).identity();
  return platform::identity_of_name(path);
}

}  // namespace tunerip
