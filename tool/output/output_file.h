// One output file of the tool, left under its name only when it is
// whole.
//
// Included by image_output.h and by the tests of the file alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "output/output_error.h"
#include "platform_files.h"

namespace tunerip {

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

  // Opens `name` in `folder`, which stays open until the file is
  // committed or discarded, for writing. False when refusal_of() refuses
  // the name or nothing can be created there. The two steps of admit()
  // and create(..., make).
  bool create(const platform::Folder& folder, const std::string& name,
              std::span<const platform::FileIdentity> keep);

  // The first step of a create, before the folder is made or looked at:
  // false when refusal_of() refuses `name` outright, or as one of
  // `images`.
  bool admit(const std::string& name, std::span<const std::string> images);
  // The rest of a create, for a name admit() let through: with `make`
  // false (a dry run) the same steps create nothing and refuse what the
  // real run's would, the name taken for taken, and what the system says
  // of the name. With `run_files` (-k), refusal_of() takes them as it
  // does.
  bool create(const platform::Folder& folder, const std::string& name,
              std::span<const platform::FileIdentity> keep, bool make,
              const std::vector<platform::FileIdentity>* run_files = nullptr);

  // Appends `size` bytes; false when not all of them could be written.
  bool write(const std::uint8_t* data, std::size_t size);
  // Appends the slices, one after the other, in one gathered write where
  // the system takes it.
  bool write(std::span<const platform::ByteSlice> slices);

  // Closes the file, whole: it stays under the name it was created under,
  // and an interrupt still removes it, until commit(). False, with nothing
  // left behind, when the close fails.
  bool close();

  // Closes the file, unless close() did, and puts it under its name; false,
  // with nothing left behind, when that fails.
  bool commit();

  // Removes the file unless commit() succeeded; error() stays.
  void discard();

  // Why the last create(), write() or commit() failed.
  const OutputError& error() const { return error_; }

 private:
  bool fail(OutputError::Kind kind, platform::SystemError system = {});
  // Whether the file can still be finished: after a failed write it is
  // discarded instead.
  bool finishable();
  // The name the file has in the folder until commit(): its own, or the
  // temporary one.
  const std::string& written_name() const { return temporary_.empty() ? name_ : temporary_; }
  // Creates `name` in the folder and notes it for the interrupt handler;
  // the name alone says whether it was taken.
  bool open_new(const std::string& name, bool& taken);

  const platform::Folder* folder_ = nullptr;
  platform::NewFile file_;
  std::string name_;       // where the file ends up, in the folder
  std::string temporary_;  // empty when the file was created under its name
  bool failed_ = false;
  bool closed_ = false;  // by close(), whole and still noted
  OutputError error_;
};

}  // namespace tunerip
