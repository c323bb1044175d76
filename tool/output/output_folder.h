// The folder one image's files go into, made when the first file is
// about to go in.
//
// Included by image_output.h and by the run, which chooses each image's
// folder (cli/run.cpp).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "output/folder_names.h"
#include "output/output_error.h"
#include "platform_files.h"

namespace tunerip {

// Where one image's files go: the current folder, the folder -d names, or
// the folder beside the image that -b gives it. A folder other than the
// current one is made with its missing parents (as mkdir -p does, with the
// permissions an ordinary mkdir gives) only when the first file is about
// to be written into it, so that a run that writes nothing makes nothing;
// the folders it made are removed again when it goes if no file was
// written into it, deepest first, and by an interrupt until a file is. Once
// made or found (the current folder too), it is held open and every file
// is created in it through the handle (platform::Folder), whatever becomes
// of the path that led to it.
class OutputFolder {
 public:
  // The current folder, which is never made.
  OutputFolder() = default;
  // `path` as the command line gave it (-d), or as BesideFolders gives it
  // (-b).
  explicit OutputFolder(std::string path) : path_(std::move(path)) {}
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  ~OutputFolder();

  // Empty for the current folder.
  const std::string& path() const { return path_; }

  // Opens the folder the path lies in, and holds it: make() and check()
  // then find the folder's own name in it, whatever becomes of the path
  // that led there (a -b folder's, in the image's folder, held once the
  // image is open). Where it cannot be opened the path is followed as it
  // is then.
  void hold_parent();

  // Makes the folder unless it exists, and opens it, once. False when it
  // exists and is not a folder (kNotAFolder) or cannot be made or opened
  // (kSystem): error() says why.
  bool make();
  // What a dry run, which makes nothing, can know of make(): false, as
  // make() would fail, with what make() would meet, when the path or a part
  // of it is not a folder or a part is longer than the system takes
  // (platform::Folder::find()); an existing folder is opened, for
  // refusal_of() to look into.
  bool check();
  const OutputError& error() const { return error_; }
  // The folder, open once make() or check() found it.
  const platform::Folder& folder() const { return folder_; }

  // A file was written into the folder, whole: it stays.
  void keep();

  // The names the run has written into the folder.
  FolderNames& names() { return names_; }

 private:
  // The folder made, from the parent held or by the path, each folder made
  // added to made_folders_.
  platform::Folder made_folder(platform::SystemError& error);
  // The folders made removed again where they are empty.
  void remove_made_folders();

  std::string path_;
  platform::Folder parent_;  // held by hold_parent(), with the folder's name in it
  std::string name_;
  bool tried_ = false;  // make() or check() was called
  bool kept_ = false;
  platform::Folder folder_;
  std::vector<std::string> made_folders_;  // outermost first
  OutputError error_;
  FolderNames names_;
};

}  // namespace tunerip
