#include "image_input.h"

#include <utility>

namespace tunerip {
namespace {

constexpr char kNoExtensionSuffix[] = "_files";

}  // namespace

ImageInput open_image(const char* path) {
  ImageInput input;
  input.path = path;
  platform::InputFile file = is_standard_input(path)
                                 ? platform::InputFile::standard_input(input.error)
                                 : platform::InputFile::open(path, input.error);
  input.identity = file.identity();
  input.source = file_source(std::move(file));
  return input;
}

platform::FileIdentity identity_of_image(const char* path) {
  platform::SystemError ignored;
  if (is_standard_input(path)) return platform::InputFile::standard_input(ignored).identity();
  return platform::identity_of_name(path);
}

std::string folder_beside(const std::string& path) {
  const std::size_t start = platform::name_start(path);
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot > start) {
    const std::string stem = path.substr(start, dot - start);
    if (stem != "." && stem != "..") return path.substr(0, dot);
  }
  return path + kNoExtensionSuffix;
}

}  // namespace tunerip
