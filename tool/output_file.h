// Output files of the tool, left under their names only when they are
// whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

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

// What the run's output files must respect.
struct OutputRules {
  bool dry_run = false;  // create and replace nothing
  // The files no output may replace, by whatever name: the image being read.
  std::span<const platform::FileIdentity> keep;
};

// Writes the file `name`, as stored on the disk, with `size` bytes from
// `data`, under file_name_for(name) (names.h): a slash, backslash or colon
// that is a Shift_JIS unit of its own becomes `_`, so that the file always
// lands in the current directory, and on Windows the name is its code page
// 932 text. `announce`, when given, runs once the file has been created
// and before its bytes go out: the directory files' progress line. False
// when the file cannot be created (the name is empty, ".", ".." or a
// folder, or it is the image being read, by whatever path) or cannot be
// written in full; nothing of it is then left, and a file of that name
// from before is as it was. A dry run creates nothing: it refuses an empty
// name, a folder's and the image's, and announces the rest.
bool write_output(const OutputRules& rules, const std::string& name, const std::uint8_t* data,
                  int size, const std::function<void()>& announce = {});

}  // namespace tunerip
