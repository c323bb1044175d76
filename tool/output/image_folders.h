// The images of a run by name, and the folders beside them (-b).
//
// Included by image_output.h and by the run (cli/run.cpp).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform_files.h"

namespace tunerip {

// An image named on the command line, as its output names are compared
// with it: its folder resolved (platform::resolved_folder()) and its name
// in that folder.
struct NamedImage {
  std::string folder;
  std::string name;
};

// `path`, an image's path as given, as NamedImage.
NamedImage named_image(const std::string& path);

// Every name an image's path leads to when the run starts: `path` itself,
// and where it is a link, dangling or not, what the link leads to, and so
// on through a link to a link (platform::link_target()), each as
// NamedImage. An output under any of them would be the image the path
// opens later.
std::vector<NamedImage> named_images(const std::string& path);

// The folders beside the images of a run (-b), kept apart: each image's
// folder is its file's name without its last extension (`dumps/game
// (A).d88` gives `dumps/game (A)`), or with `_files` added where it has no
// extension, where its only dot is its first character, or where what the
// extension leaves would name no folder of its own (`dumps/game` gives
// `dumps/game_files`, `...` gives `..._files`). Where files take Windows
// names, the name the extension leaves takes the end rules a file's name
// takes (folder_name_for(), names.h): `y .d88` gives `y_`, since Windows
// would make `y ` as `y` and then find no `y \PROG`. Where an earlier
// image of the run took that folder, or an image of the run has its path
// (the paths compared once resolved, as the system compares names), ` (2)`
// goes at the end of the folder's name, or ` (3)` and so on, the smallest
// neither; the same file given again (by identity) gets its earlier
// folder.
class BesideFolders {
 public:
  // `images`: the images of the run by name (OutputRules::images).
  explicit BesideFolders(std::span<const NamedImage> images = {}) : images_(images) {}

  // The folder of the image at `path` (opened, with `identity`); `renamed`
  // tells whether it is not the one the image's name gives.
  std::string folder_for(const std::string& path, const platform::FileIdentity& identity,
                         bool& renamed);

 private:
  struct Taken {
    platform::FileIdentity image;
    std::string folder;    // as the tool names it
    std::string resolved;  // platform::resolved_folder() of it
    bool renamed;          // not the folder the image's name gives
  };
  std::span<const NamedImage> images_;
  std::vector<Taken> taken_;
};

}  // namespace tunerip
