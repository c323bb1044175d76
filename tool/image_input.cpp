#include "image_input.h"

#include <cstring>
#include <utility>

namespace tunerip {
namespace {

constexpr char kStandardInput[] = "-";

}  // namespace

ImageInput open_image(const char* path) {
  platform::InputFile file = std::strcmp(path, kStandardInput) == 0
                                 ? platform::InputFile::standard_input()
                                 : platform::InputFile::open(path);
  ImageInput input;
  input.identity = file.identity();
  input.source = file_source(std::move(file));
  return input;
}

}  // namespace tunerip
