// A build without the archive library: every image argument is an image.
#include "input/archive_input.h"

namespace tunerip {

OpenedInput open_input(const char* path) { return {open_image(path), nullptr}; }

int image_members(const char*) { return -1; }

}  // namespace tunerip
