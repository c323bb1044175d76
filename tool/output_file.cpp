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

bool OutputError::refused() const {
  return kind != Kind::kNone && (kind != Kind::kSystem || platform::is_name_refused(system));
}

bool leads_to_any(const std::string& path, std::span<const platform::FileIdentity> keep) {
  if (std::none_of(keep.begin(), keep.end(), [](const auto& k) { return k.known; })) return false;
  const platform::FileIdentity identity = platform::identity_of_name(path);
  return identity.known && std::find(keep.begin(), keep.end(), identity) != keep.end();
}

OutputError::Kind refusal_of(const std::string& name, const std::string& path, bool taken,
                             std::span<const platform::FileIdentity> keep,
                             std::span<const std::string> images) {
  if (!is_plain_name(name)) return OutputError::Kind::kNotAFileName;
  if (std::any_of(images.begin(), images.end(), [&](const std::string& image) {
        return platform::compare_names(name, image) == 0;
      }))
    return OutputError::Kind::kWouldReplaceKept;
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

int FolderNames::number_for(const std::string& stored, const std::string& file) const {
  const auto it = files_.find(file);
  // A new name, or the disk name's own file again.
  if (it == files_.end() || it->second == stored) return 1;
  // The name is another disk name's: this one has had a number since its
  // first file, if it had one.
  if (const auto own = numbered_.find(stored); own != numbered_.end()) return own->second;
  int number = 2;
  while (files_.contains(with_number(file, number))) ++number;
  return number;
}

void FolderNames::note_written(const std::string& stored, int number, const std::string& file) {
  files_.try_emplace(file, stored);
  if (number != 1) numbered_.try_emplace(stored, number);
}

NamedImage named_image(const std::string& path) {
  const std::size_t start = platform::name_start(path);
  return {platform::resolved_folder(path.substr(0, start)), path.substr(start)};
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
  if (!is_plain_name(stored)) return OutputName{stored, 1, stored, {}};
  OutputName name{stored, 1, shown_name_for(stored), {}};
  // Where a file is created under its stored bytes, its name is the shown
  // one.
  const bool as_stored = platform::name_form() == platform::NameForm::kStoredBytes;
  name.file = as_stored ? name.shown : file_name_for(stored);
  name.number = folder_.names().number_for(stored, name.file);
  if (name.number != 1) {
    name.shown = with_number(name.shown, name.number);
    name.file = as_stored ? name.shown : with_number(name.file, name.number);
  }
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

std::span<const std::string> ImageOutput::images_here() {
  if (!images_found_) {
    images_found_ = true;
    if (!rules_.images.empty()) {
      const std::string folder = platform::resolved_folder(folder_.path());
      for (const NamedImage& image : rules_.images) {
        if (platform::compare_names(image.folder, folder) == 0) images_here_.push_back(image.name);
      }
    }
  }
  return images_here_;
}

bool ImageOutput::open(const OutputName& name) {
  // Reset only when a failure was kept: a run of files that all succeed
  // clears nothing.
  if (failure_.what != OutputFailure::What::kNone) failure_ = {};
  name_ = &name;
  // A name refused outright is refused before the folder is made (with
  // `taken` false no path is looked at). A dry run stops here, with what
  // the real run's create would find once the name proves taken, and what
  // the system says of the name.
  if (rules_.dry_run) {
    const std::string path = platform::path_in_folder(folder_.path(), name.file);
    const OutputError::Kind refusal =
        refusal_of(name.file, path, /*taken=*/true, rules_.keep, images_here());
    if (refusal != OutputError::Kind::kNone) return fail_file({refusal, {}});
    const platform::SystemError error = platform::name_error(path);
    return error.code == 0 || fail_file({OutputError::Kind::kSystem, error});
  }
  const OutputError::Kind refusal =
      refusal_of(name.file, name.file, /*taken=*/false, rules_.keep, images_here());
  if (refusal != OutputError::Kind::kNone) return fail_file({refusal, {}});
  if (!folder_.make()) {
    failure_ = {OutputFailure::What::kFolder,
                folder_.path(),
                {},
                {OutputError::Kind::kSystem, folder_.error()}};
    return false;
  }
  // The images by name were asked about above.
  return file_.create(folder_.path(), name.file, rules_.keep) || fail_file(file_.error());
}

bool ImageOutput::write(const std::uint8_t* data, int size) {
  if (rules_.dry_run || file_.write(data, static_cast<std::size_t>(size))) return true;
  fail_file(file_.error());
  file_.discard();
  return false;
}

bool ImageOutput::commit() {
  if (!rules_.dry_run && !file_.commit()) return fail_file(file_.error());
  folder_.names().note_written(name_->stored, name_->number, name_->file);
  if (rules_.dry_run) return true;
  if (rules_.watcher != nullptr) rules_.watcher->file_written(folder_.path(), name_->file);
  return true;
}

}  // namespace tunerip
