// Opening an image file in a test the way the tool opens its image.
#pragma once

#include <string>

#include "d88_image.h"
#include "input/image_input.h"

namespace tunerip::testing {

// Opens the image at `path` with `reader`; false as the reader's open is.
inline bool open_image_file(D88Image& reader, const std::string& path) {
  return reader.open(open_image(path.c_str()).source);
}

}  // namespace tunerip::testing
