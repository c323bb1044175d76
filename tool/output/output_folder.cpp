#include "output/output_folder.h"

#include <utility>

#include "platform_process.h"

namespace tunerip {

OutputFolder::~OutputFolder() {
  if (made_folders_.empty()) return;
  // Closed first: Windows removes no folder that is held open.
  folder_ = platform::Folder();
  platform::InterruptGuard guard;
  if (!kept_) remove_made_folders();
  guard.keep_folders_on_interrupt();
}

void OutputFolder::hold_parent() {
  const std::size_t start = platform::name_start(path_);
  std::string name = path_.substr(start);
  if (!is_plain_name(name)) return;
  platform::SystemError ignored;
  parent_ = platform::Folder::open(path_.substr(0, start), ignored);
  name_ = std::move(name);
}

platform::Folder OutputFolder::made_folder(platform::SystemError& error) {
  if (!parent_.is_open()) return platform::Folder::make(path_, made_folders_, error);
  bool made = false;
  platform::Folder folder = parent_.make_folder(name_, made, error);
  if (made) made_folders_.push_back(path_);
  return folder;
}

void OutputFolder::remove_made_folders() {
  if (parent_.is_open()) {
    parent_.remove_folder(name_);
  } else {
    platform::remove_empty_folders(made_folders_);
  }
}

bool OutputFolder::make() {
  if (folder_.is_open()) return true;
  tried_ = true;
  error_ = {};
  platform::SystemError error;
  {
    // Made and noted under one guard: an interrupt between the two would
    // leave the folders made.
    platform::InterruptGuard guard;
    folder_ = made_folder(error);
    if (!made_folders_.empty()) guard.remove_folders_on_interrupt(made_folders_);
  }
  if (folder_.is_open()) return true;
  // Made in part: what was made goes again at once.
  if (!made_folders_.empty()) {
    platform::InterruptGuard guard;
    remove_made_folders();
    made_folders_.clear();
    guard.keep_folders_on_interrupt();
  }
  error_ = {platform::is_not_a_folder(error) ? OutputError::Kind::kNotAFolder
                                             : OutputError::Kind::kSystem,
            error};
  return false;
}

bool OutputFolder::check() {
  if (tried_) return error_.kind == OutputError::Kind::kNone;
  tried_ = true;
  platform::SystemError error;
  if (parent_.is_open()) {
    folder_ = parent_.open_folder(name_, error);
    // Not there yet: what making it would meet, asked by its path, whose
    // folder is not kept.
    if (!folder_.is_open() && !platform::is_not_a_folder(error)) {
      const platform::Folder by_path = platform::Folder::find(path_, error);
      if (by_path.is_open()) error = {};
    }
  } else {
    folder_ = platform::Folder::find(path_, error);
  }
  if (!folder_.is_open() && error.code != 0) {
    error_ = {platform::is_not_a_folder(error) ? OutputError::Kind::kNotAFolder
                                               : OutputError::Kind::kSystem,
              error};
  }
  return error_.kind == OutputError::Kind::kNone;
}

void OutputFolder::keep() {
  if (kept_) return;
  kept_ = true;
  if (made_folders_.empty()) return;
  platform::InterruptGuard guard;
  guard.keep_folders_on_interrupt();
}

}  // namespace tunerip
