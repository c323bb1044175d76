// Output files of the tool, left under their names only when they are
// whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "platform_files.h"

namespace tunerip {

// Why an output file could not be made or finished.
struct OutputError {
  enum class Kind {
    kNone,
    kSystem,            // a system call failed: `system` says why
    kNotAFileName,      // the name is empty, "." or ".."
    kIsAFolder,         // a folder has the name
    kWouldReplaceKept,  // the name leads to a file that must be kept (the image)
  };
  Kind kind = Kind::kNone;
  platform::SystemError system;  // with kSystem; platform::error_text() gives its text

  friend bool operator==(const OutputError&, const OutputError&) = default;
};

// Whether `path` leads, by whatever path or link, to one of `keep`.
bool leads_to_any(const std::string& path, std::span<const platform::FileIdentity> keep);

// One output file, left under its name only when it is whole: a file of
// that name from before is lost only to a complete new one, and after any
// failure neither a partial nor a temporary file stays.
//
// A name that nothing has yet is created anew, exclusively, and removed
// again if the file cannot be finished: the cheap path, one create, the
// writes and one close. A name that exists gets a temporary file beside it,
// which commit() moves over the name; whatever the name was (a file, a
// link, a pipe, a device) is replaced, never written through. New files
// get the permissions an ordinary create gives.
//
// An interrupt while the file is open removes what is there of it, and an
// interrupt at any moment leaves either no file or a whole one: each
// create and each close or move happens together with the interrupt
// handler's note of it (platform::InterruptGuard). One file at a time.
class OutputFile {
 public:
  OutputFile() = default;
  // Removes the file unless commit() succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `name` in `folder` (the current folder when empty) for writing.
  // False when the name is no plain name, nothing can be created there, the
  // name is a folder, or it leads to one of `keep` by any path or link.
  bool create(const std::string& folder, const std::string& name,
              std::span<const platform::FileIdentity> keep);

  // Appends `size` bytes; false when not all of them could be written.
  bool write(const std::uint8_t* data, std::size_t size);

  // Closes the file and puts it under its name; false, with nothing left
  // behind, when that fails.
  bool commit();

  // Why the last create(), write() or commit() failed.
  const OutputError& error() const { return error_; }

 private:
  bool fail(OutputError::Kind kind, platform::SystemError system = {});
  // Creates `path` and notes it for the interrupt handler; the name alone
  // says whether it was taken.
  bool open_new(const std::string& path, bool& taken);
  void discard();

  platform::NewFile file_;
  std::string path_;       // where the file ends up
  std::string temporary_;  // empty when the file was created under its name
  bool failed_ = false;
  OutputError error_;
};

// A folder files go into, made with its missing parents (as mkdir -p
// does, with the permissions an ordinary mkdir gives) only when the first
// file is about to be written into it, so that a run that writes nothing
// makes nothing.
class OutputFolder {
 public:
  // The current folder, which is never made.
  OutputFolder() = default;
  // `path` as the command line gave it, or as the tool named it.
  explicit OutputFolder(std::string path) : path_(std::move(path)), made_(false) {}

  // Empty for the current folder.
  const std::string& path() const { return path_; }

  // Makes the folder unless it was made already or exists. False when it
  // exists and is not a folder or cannot be made: error() says why.
  bool make();
  const platform::SystemError& error() const { return error_; }

 private:
  std::string path_;
  bool made_ = true;
  platform::SystemError error_;
};

// Told where a run's files go, for a run that shows it.
class OutputWatcher {
 public:
  OutputWatcher() = default;
  OutputWatcher(const OutputWatcher&) = delete;
  OutputWatcher& operator=(const OutputWatcher&) = delete;
  virtual ~OutputWatcher() = default;

  // An image's first file is about to go into `folder` (OutputFolder's
  // path, empty for the current folder): once per image, before the file's
  // progress line and before the folder is made. Never in a dry run.
  virtual void first_file(const std::string& folder) = 0;
  // The file `name` (as the system names it) was written, whole, into
  // `folder`.
  virtual void file_written(const std::string& folder, const std::string& name) = 0;
};

// What one image's output files must respect.
struct OutputRules {
  bool dry_run = false;  // create and replace nothing
  // The files no output may replace, by whatever name: the images of the
  // run.
  std::span<const platform::FileIdentity> keep;
  OutputFolder* folder = nullptr;    // where the files go; null for the current folder
  OutputWatcher* watcher = nullptr;  // told where they go, when given
};

// Why an image's output failed, for the line that says so: the folder
// could not be made, or the file `name` could not be written into it.
struct OutputFailure {
  enum class What : std::uint8_t { kNone, kFolder, kFile };
  What what = What::kNone;
  std::string folder;  // as OutputFolder has it; empty for the current folder
  std::string name;    // with kFile: the name as its progress line shows it (Shift_JIS)
  OutputError error;   // with kFolder, always of kind kSystem
};

// The output files of one image, under one set of rules.
class ImageOutput {
 public:
  explicit ImageOutput(const OutputRules& rules) : rules_(rules) {}

  // A file is about to be written (before its progress line, where that
  // comes first): tells the watcher the first time.
  void before_file();

  // Writes the file `name`, as stored on the disk, with `size` bytes from
  // `data`, under file_name_for(name) (names.h) in the rules' folder: a
  // slash, backslash or colon that is a Shift_JIS unit of its own becomes
  // `_`, so that the file always lands in that folder, and on Windows the
  // name is its code page 932 text. The folder is made first if need be.
  // `announce`, when given, runs once the file has been created and before
  // its bytes go out: the directory files' progress line. False when the
  // folder cannot be made, or the file cannot be created (the name is
  // empty, ".", ".." or a folder, or it is one of the images, by whatever
  // path) or cannot be written in full: failure() says why; nothing of the
  // file is then left, and a file of that name from before is as it was. A
  // dry run makes nothing: it refuses an empty name, a folder's and the
  // images', and announces the rest.
  bool write(const std::string& name, const std::uint8_t* data, int size,
             const std::function<void()>& announce = {});
  // The same with `shown`, with_separators_replaced(name) as the caller has
  // it already for the progress line, so that it is made once per file.
  bool write(const std::string& name, const std::string& shown, const std::uint8_t* data, int size,
             const std::function<void()>& announce = {});

  // Why the last write() failed.
  const OutputFailure& failure() const { return failure_; }

 private:
  bool fail_file(const std::string& shown, const OutputError& error);
  const std::string& folder() const;

  const OutputRules& rules_;
  bool told_ = false;
  OutputFailure failure_;
};

}  // namespace tunerip
