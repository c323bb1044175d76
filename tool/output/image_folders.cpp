#include "output/image_folders.h"

#include <algorithm>
#include <string>
#include <utility>

#include "output/names.h"

namespace tunerip {

namespace {

// Added to the name of an image with no extension of its own, for its -b
// folder.
constexpr char kNoExtensionSuffix[] = "_files";

}  // namespace

NamedImage named_image(const std::string& path) {
  const std::size_t start = platform::name_start(path);
  return {platform::resolved_folder(path.substr(0, start)), path.substr(start)};
}

std::vector<NamedImage> named_images(const std::string& path) {
  std::vector<NamedImage> named{named_image(path)};
  std::string at = path;
  for (int link = 0; link < platform::kMostLinks; ++link) {
    at = platform::link_target(at);
    if (at.empty()) break;
    named.push_back(named_image(at));
  }
  return named;
}

std::string BesideFolders::folder_for(const std::string& path,
                                      const platform::FileIdentity& identity, bool& renamed) {
  renamed = false;
  if (identity.known) {
    for (const Taken& t : taken_) {
      if (t.image != identity) continue;
      renamed = t.renamed;
      return t.folder;
    }
  }
  std::string plain = path + kNoExtensionSuffix;
  const std::size_t start = platform::name_start(path);
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot > start) {
    const std::string stem = path.substr(start, dot - start);
    if (stem != "." && stem != "..") plain = path.substr(0, start) + folder_name_for(stem);
  }
  // Each earlier image took one folder and each image has one path: among
  // as many numbers and one more, one is free.
  const std::size_t blocked = taken_.size() + images_.size();
  for (std::size_t number = 1;; ++number) {
    std::string folder = number == 1 ? plain : plain + " (" + std::to_string(number) + ")";
    std::string resolved = platform::resolved_folder(folder);
    const NamedImage as_image = named_image(folder);
    const bool free = std::none_of(taken_.begin(), taken_.end(),
                                   [&](const Taken& t) {
                                     return platform::compare_names(t.resolved, resolved) == 0;
                                   }) &&
                      std::none_of(images_.begin(), images_.end(), [&](const NamedImage& image) {
                        return platform::compare_names(image.name, as_image.name) == 0 &&
                               platform::compare_names(image.folder, as_image.folder) == 0;
                      });
    if (free || number > blocked) {
      renamed = number > 1;
      taken_.push_back({identity, folder, std::move(resolved), renamed});
      return folder;
    }
  }
}

}  // namespace tunerip
