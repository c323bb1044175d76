#include "output/output_file.h"

#include <string>
#include <utility>

#include "platform_process.h"

namespace tunerip {

namespace {

// Names tried for a temporary file before giving up: each is taken only if
// nothing has it, and only a stray file left by a killed run could.
constexpr int kTemporaryAttempts = 100;

// A name of a file being finished beside the one it will replace, in the
// same folder so that the move is a rename.
std::string temporary_name(int attempt) {
  return ".tunerip-" + std::to_string(platform::process_id()) + "-" + std::to_string(attempt) +
         ".tmp";
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(OutputError::Kind kind, platform::SystemError system) {
  error_ = OutputError{kind, system};
  return false;
}

bool OutputFile::open_new(const std::string& name, bool& taken) {
  platform::SystemError error;
  // Created and noted under one guard: an interrupt between the two would
  // leave an empty file that nothing removes.
  platform::InterruptGuard guard;
  platform::NewFile file = folder_->create(name, error);
  taken = !file.is_open() && platform::is_name_taken(error);
  if (!file.is_open()) return fail(OutputError::Kind::kSystem, error);
  // A path longer than any the system takes.
  if (!guard.remove_on_interrupt(*folder_, name)) {
    file.close(error);
    folder_->remove(name);
    return fail(OutputError::Kind::kNotAFileName);
  }
  file_ = std::move(file);
  return true;
}

bool OutputFile::create(const platform::Folder& folder, const std::string& name,
                        std::span<const platform::FileIdentity> keep) {
  return admit(name, {}) && create(folder, name, keep, /*make=*/true);
}

bool OutputFile::admit(const std::string& name, std::span<const std::string> images) {
  discard();
  error_ = {};
  // With `taken` false the folder is not looked at.
  const OutputError::Kind refusal =
      refusal_of(name, platform::Folder(), /*taken=*/false, {}, images);
  return refusal == OutputError::Kind::kNone || fail(refusal);
}

bool OutputFile::create(const platform::Folder& folder, const std::string& name,
                        std::span<const platform::FileIdentity> keep, bool make,
                        const std::vector<platform::FileIdentity>* run_files) {
  folder_ = &folder;
  // The cheap path, and the one a fresh folder always takes: no look at the
  // name beforehand. A dry run, which creates nothing, cannot know whether
  // the name is free, and looks at what the real run would find there.
  bool taken = !make;
  if (make && open_new(name, taken)) {
    name_ = name;
    return true;
  }
  if (!taken) return false;

  const OutputError::Kind refusal = refusal_of(name, folder, /*taken=*/true, keep, {}, run_files);
  if (refusal != OutputError::Kind::kNone) return fail(refusal);
  if (!make) {
    // What the system says of the name; a folder not there yet holds
    // nothing it could refuse.
    if (!folder.is_open()) return true;
    const platform::SystemError error = folder.name_error(name);
    return error.code == 0 || fail(OutputError::Kind::kSystem, error);
  }
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string temporary = temporary_name(attempt);
    if (open_new(temporary, taken)) {
      name_ = name;
      temporary_ = std::move(temporary);
      error_ = {};
      return true;
    }
    if (!taken) return false;
  }
  return false;
}

bool OutputFile::write(const std::uint8_t* data, std::size_t size) {
  if (!file_.is_open() || failed_) return false;
  platform::SystemError error;
  if (file_.write_all(data, size, error)) return true;
  failed_ = true;
  return fail(OutputError::Kind::kSystem, error);
}

bool OutputFile::write(std::span<const platform::ByteSlice> slices) {
  if (!file_.is_open() || failed_) return false;
  platform::SystemError error;
  if (file_.write_slices(slices, error)) return true;
  failed_ = true;
  return fail(OutputError::Kind::kSystem, error);
}

bool OutputFile::finishable() {
  if (!failed_) return true;
  discard();
  return false;
}

bool OutputFile::close() {
  if (!file_.is_open() || !finishable()) return false;
  platform::SystemError error;
  bool ok = false;
  {
    // Closed, or removed, under the guard: the note of the file and the
    // file change together.
    platform::InterruptGuard guard;
    ok = file_.close(error);
    closed_ = ok;
    if (!ok) {
      folder_->remove(written_name());
      guard.keep_on_interrupt();
    }
  }
  if (!ok) {
    name_.clear();
    temporary_.clear();
  }
  return ok || fail(OutputError::Kind::kSystem, error);
}

bool OutputFile::commit() {
  if ((!file_.is_open() && !closed_) || !finishable()) return false;
  platform::SystemError error;
  bool ok = false;
  {
    // Closed, moved and forgotten under one guard: an interrupt between the
    // close and the note's end would remove a file that is whole.
    platform::InterruptGuard guard;
    const std::string& written = written_name();
    ok = (closed_ || file_.close(error)) &&
         (temporary_.empty() || folder_->replace(temporary_, name_, error));
    if (!ok) folder_->remove(written);
    guard.keep_on_interrupt();
  }
  closed_ = false;
  name_.clear();
  temporary_.clear();
  return ok || fail(OutputError::Kind::kSystem, error);
}

void OutputFile::discard() {
  if (file_.is_open() || closed_) {
    platform::InterruptGuard guard;
    platform::SystemError ignored;
    file_.close(ignored);
    folder_->remove(written_name());
    guard.keep_on_interrupt();
  }
  closed_ = false;
  name_.clear();
  temporary_.clear();
  failed_ = false;
}

}  // namespace tunerip
