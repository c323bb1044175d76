#include "output_file.h"

#include <algorithm>

#include "names.h"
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

bool is_plain_name(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

}  // namespace

bool leads_to_any(const std::string& path, std::span<const platform::FileIdentity> keep) {
  if (std::none_of(keep.begin(), keep.end(), [](const auto& k) { return k.known; })) return false;
  const platform::FileIdentity identity = platform::identity_of_name(path);
  return identity.known && std::find(keep.begin(), keep.end(), identity) != keep.end();
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(OutputError::Kind kind, platform::SystemError system) {
  error_ = OutputError{kind, system};
  return false;
}

bool OutputFile::open_new(const std::string& path, bool& taken) {
  platform::SystemError error;
  // Created and noted under one guard: an interrupt between the two would
  // leave an empty file that nothing removes.
  platform::InterruptGuard guard;
  platform::NewFile file = platform::NewFile::create(path, error);
  taken = !file.is_open() && platform::is_name_taken(error);
  if (!file.is_open()) return fail(OutputError::Kind::kSystem, error);
  // A path longer than any the system takes.
  if (!guard.remove_on_interrupt(path)) {
    file.close(error);
    platform::remove_file(path);
    return fail(OutputError::Kind::kNotAFileName);
  }
  file_ = std::move(file);
  return true;
}

bool OutputFile::create(const std::string& folder, const std::string& name,
                        std::span<const platform::FileIdentity> keep) {
  discard();
  error_ = {};
  if (!is_plain_name(name)) return fail(OutputError::Kind::kNotAFileName);
  // In the current folder the path is the name itself: nothing to join.
  std::string joined;
  if (!folder.empty()) joined = platform::path_in_folder(folder, name);
  const std::string& path = folder.empty() ? name : joined;
  // The cheap path, and the one a fresh folder always takes: no look at the
  // name beforehand.
  bool taken = false;
  if (open_new(path, taken)) {
    path_ = path;
    return true;
  }
  if (!taken) return false;

  if (platform::is_folder(path)) return fail(OutputError::Kind::kIsAFolder);
  if (leads_to_any(path, keep)) return fail(OutputError::Kind::kWouldReplaceKept);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string temporary = platform::path_in_folder(folder, temporary_name(attempt));
    if (open_new(temporary, taken)) {
      path_ = path;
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

bool OutputFile::commit() {
  if (!file_.is_open()) return false;
  if (failed_) {
    discard();
    return false;
  }
  platform::SystemError error;
  bool ok = false;
  {
    // Closed, moved and forgotten under one guard: an interrupt between the
    // close and the note's end would remove a file that is whole.
    platform::InterruptGuard guard;
    const std::string& written = temporary_.empty() ? path_ : temporary_;
    ok = file_.close(error) &&
         (temporary_.empty() || platform::replace_file(temporary_, path_, error));
    if (!ok) platform::remove_file(written);
    guard.keep_on_interrupt();
  }
  path_.clear();
  temporary_.clear();
  return ok || fail(OutputError::Kind::kSystem, error);
}

void OutputFile::discard() {
  if (file_.is_open()) {
    platform::InterruptGuard guard;
    platform::SystemError ignored;
    file_.close(ignored);
    platform::remove_file(temporary_.empty() ? path_ : temporary_);
    guard.keep_on_interrupt();
  }
  path_.clear();
  temporary_.clear();
  failed_ = false;
}

bool OutputFolder::make() {
  if (made_) return true;
  error_ = {};
  made_ = platform::make_folders(path_, error_);
  return made_;
}

const std::string& ImageOutput::folder() const {
  static const std::string current;
  return rules_.folder != nullptr ? rules_.folder->path() : current;
}

void ImageOutput::before_file() {
  if (told_ || rules_.dry_run || rules_.watcher == nullptr) return;
  told_ = true;
  rules_.watcher->first_file(folder());
}

bool ImageOutput::fail_file(const std::string& shown, const OutputError& error) {
  failure_ = {OutputFailure::What::kFile, folder(), shown, error};
  return false;
}

bool ImageOutput::write(const std::string& name, const std::uint8_t* data, int size,
                        const std::function<void()>& announce) {
  return write(name, with_separators_replaced(name), data, size, announce);
}

bool ImageOutput::write(const std::string& name, const std::string& shown, const std::uint8_t* data,
                        int size, const std::function<void()>& announce) {
  // Reset only when a failure was kept: a run of files that all succeed
  // clears nothing.
  if (failure_.what != OutputFailure::What::kNone) failure_ = {};
  // No system can create these in a folder, and the Windows name rules
  // would turn ".." into "._".
  if (!is_plain_name(name)) return fail_file(shown, {OutputError::Kind::kNotAFileName, {}});
  // Where a file is created under its stored bytes, its name is the shown
  // one.
  const bool stored = platform::name_form() == platform::NameForm::kStoredBytes;
  const std::string text_name = stored ? std::string() : file_name_for(name);
  const std::string& file_name = stored ? shown : text_name;
  if (rules_.dry_run) {
    // What the real run's create would refuse, short of trying it.
    const std::string path = platform::path_in_folder(folder(), file_name);
    if (platform::is_folder(path)) return fail_file(shown, {OutputError::Kind::kIsAFolder, {}});
    if (leads_to_any(path, rules_.keep))
      return fail_file(shown, {OutputError::Kind::kWouldReplaceKept, {}});
    if (announce) announce();
    return true;
  }
  before_file();
  if (rules_.folder != nullptr && !rules_.folder->make()) {
    failure_ = {OutputFailure::What::kFolder,
                folder(),
                {},
                {OutputError::Kind::kSystem, rules_.folder->error()}};
    return false;
  }
  OutputFile out;
  if (!out.create(folder(), file_name, rules_.keep)) return fail_file(shown, out.error());
  if (announce) announce();
  // The destructor removes what a failed write leaves.
  if (!out.write(data, static_cast<std::size_t>(size)) || !out.commit())
    return fail_file(shown, out.error());
  if (rules_.watcher != nullptr) rules_.watcher->file_written(folder(), file_name);
  return true;
}

}  // namespace tunerip
