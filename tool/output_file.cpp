#include "output_file.h"

#include <algorithm>
#include <string_view>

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

// Added to the name of an image with no extension of its own, for its -b
// folder.
constexpr char kNoExtensionSuffix[] = "_files";

bool is_plain_name(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

}  // namespace

bool leads_to_any(const std::string& path, std::span<const platform::FileIdentity> keep) {
  if (std::none_of(keep.begin(), keep.end(), [](const auto& k) { return k.known; })) return false;
  const platform::FileIdentity identity = platform::identity_of_name(path);
  return identity.known && std::find(keep.begin(), keep.end(), identity) != keep.end();
}

OutputError::Kind refusal_of(const std::string& name, const std::string& path, bool taken,
                             std::span<const platform::FileIdentity> keep) {
  if (!is_plain_name(name)) return OutputError::Kind::kNotAFileName;
  if (!taken) return OutputError::Kind::kNone;
  if (platform::is_folder(path)) return OutputError::Kind::kIsAFolder;
  if (leads_to_any(path, keep)) return OutputError::Kind::kWouldReplaceKept;
  return OutputError::Kind::kNone;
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
  // In the current folder the path is the name itself: nothing to join.
  std::string joined;
  if (!folder.empty()) joined = platform::path_in_folder(folder, name);
  const std::string& path = folder.empty() ? name : joined;
  OutputError::Kind refusal = refusal_of(name, path, /*taken=*/false, keep);
  if (refusal != OutputError::Kind::kNone) return fail(refusal);
  // The cheap path, and the one a fresh folder always takes: no look at the
  // name beforehand.
  bool taken = false;
  if (open_new(path, taken)) {
    path_ = path;
    return true;
  }
  if (!taken) return false;

  refusal = refusal_of(name, path, /*taken=*/true, keep);
  if (refusal != OutputError::Kind::kNone) return fail(refusal);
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

OutputFolder OutputFolder::beside_image(const std::string& path) {
  const std::size_t start = platform::name_start(path);
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot > start) {
    const std::string stem = path.substr(start, dot - start);
    if (stem != "." && stem != "..") return OutputFolder(path.substr(0, dot));
  }
  return OutputFolder(path + kNoExtensionSuffix);
}

bool OutputFolder::make() {
  if (made_) return true;
  error_ = {};
  made_ = platform::make_folders(path_, error_);
  return made_;
}

OutputName ImageOutput::name(const std::string& stored) {
  // A name refused outright is shown as stored, with nothing the rules of
  // a system would make of it.
  if (!is_plain_name(stored)) return OutputName{std::string(stored), {}};
  OutputName name{shown_name_for(stored), {}};
  // Where a file is created under its stored bytes, its name is the shown
  // one.
  name.file = platform::name_form() == platform::NameForm::kStoredBytes ? name.shown
                                                                        : file_name_for(stored);
  if (!told_ && !rules_.dry_run && rules_.watcher != nullptr) {
    told_ = true;
    rules_.watcher->first_file(folder_.path());
  }
  return name;
}

bool ImageOutput::fail_file(const OutputError& error) {
  failure_ = {OutputFailure::What::kFile, folder_.path(), name_->shown, error};
  return false;
}

bool ImageOutput::open(const OutputName& name) {
  // Reset only when a failure was kept: a run of files that all succeed
  // clears nothing.
  if (failure_.what != OutputFailure::What::kNone) failure_ = {};
  name_ = &name;
  // A name refused outright is refused before the folder is made (with
  // `taken` false no path is looked at). A dry run stops here, with what
  // the real run's create would find once the name proves taken.
  const OutputError::Kind refusal =
      rules_.dry_run ? refusal_of(name.file, platform::path_in_folder(folder_.path(), name.file),
                                  /*taken=*/true, rules_.keep)
                     : refusal_of(name.file, name.file, /*taken=*/false, rules_.keep);
  if (refusal != OutputError::Kind::kNone) return fail_file({refusal, {}});
  if (rules_.dry_run) return true;
  if (!folder_.make()) {
    failure_ = {OutputFailure::What::kFolder,
                folder_.path(),
                {},
                {OutputError::Kind::kSystem, folder_.error()}};
    return false;
  }
  return file_.create(folder_.path(), name.file, rules_.keep) || fail_file(file_.error());
}

bool ImageOutput::write(const std::uint8_t* data, int size) {
  if (rules_.dry_run || file_.write(data, static_cast<std::size_t>(size))) return true;
  fail_file(file_.error());
  file_.discard();
  return false;
}

bool ImageOutput::commit() {
  if (rules_.dry_run) return true;
  if (!file_.commit()) return fail_file(file_.error());
  if (rules_.watcher != nullptr) rules_.watcher->file_written(folder_.path(), name_->file);
  return true;
}

}  // namespace tunerip
