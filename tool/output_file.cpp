#include "output_file.h"

#include <algorithm>
#include <cstring>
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

bool leads_to_any(const platform::Folder& folder, const std::string& name,
                  std::span<const platform::FileIdentity> keep) {
  if (std::none_of(keep.begin(), keep.end(), [](const auto& k) { return k.known; })) return false;
  const platform::FileIdentity identity = folder.identity_of(name);
  return identity.known && std::find(keep.begin(), keep.end(), identity) != keep.end();
}

OutputError::Kind refusal_of(const std::string& name, const platform::Folder& folder, bool taken,
                             std::span<const platform::FileIdentity> keep,
                             std::span<const std::string> images,
                             const std::vector<platform::FileIdentity>* run_files) {
  if (!is_plain_name(name)) return OutputError::Kind::kNotAFileName;
  if (std::any_of(images.begin(), images.end(), [&](const std::string& image) {
        return platform::compare_names(name, image) == 0;
      }))
    return OutputError::Kind::kWouldReplaceKept;
  if (!taken || !folder.is_open()) return OutputError::Kind::kNone;
  if (folder.is_folder(name)) return OutputError::Kind::kIsAFolder;
  if (leads_to_any(folder, name, keep)) return OutputError::Kind::kWouldReplaceKept;
  if (run_files != nullptr) {
    // Where nothing has the name (a dry run asks before it knows), there
    // is nothing to keep.
    const platform::FileIdentity identity = folder.identity_of(name);
    if (identity.known &&
        std::find(run_files->begin(), run_files->end(), identity) == run_files->end())
      return OutputError::Kind::kExists;
  }
  return OutputError::Kind::kNone;
}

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
                        std::span<const platform::FileIdentity> keep,
                        const std::vector<platform::FileIdentity>* run_files) {
  discard();
  error_ = {};
  folder_ = &folder;
  OutputError::Kind refusal = refusal_of(name, folder, /*taken=*/false, keep);
  if (refusal != OutputError::Kind::kNone) return fail(refusal);
  // The cheap path, and the one a fresh folder always takes: no look at the
  // name beforehand.
  bool taken = false;
  if (open_new(name, taken)) {
    name_ = name;
    return true;
  }
  if (!taken) return false;

  refusal = refusal_of(name, folder, /*taken=*/true, keep, {}, run_files);
  if (refusal != OutputError::Kind::kNone) return fail(refusal);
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

bool OutputFile::close() {
  if (!file_.is_open()) return false;
  if (failed_) {
    discard();
    return false;
  }
  platform::SystemError error;
  bool ok = false;
  {
    // Closed, or removed, under the guard: the note of the file and the
    // file change together.
    platform::InterruptGuard guard;
    ok = file_.close(error);
    closed_ = ok;
    if (!ok) {
      folder_->remove(temporary_.empty() ? name_ : temporary_);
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
  if (!file_.is_open() && !closed_) return false;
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
    const std::string& written = temporary_.empty() ? name_ : temporary_;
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
    folder_->remove(temporary_.empty() ? name_ : temporary_);
    guard.keep_on_interrupt();
  }
  closed_ = false;
  name_.clear();
  temporary_.clear();
  failed_ = false;
}

namespace {

// The first table of a folder's names, in bits of its slot count.
constexpr int kFirstTableBits = 6;
// Spreads a name's hash over the table (Fibonacci hashing): the slot is
// taken from the product's top bits, which every bit of the hash moves.
constexpr std::uint64_t kSpread = 0x9E37'79B9'7F4A'7C15ULL;

}  // namespace

std::size_t FolderNames::home(std::uint64_t hash) const {
  return static_cast<std::size_t>((hash * kSpread) >> (64 - table_bits_));
}

const FolderNames::Entry* FolderNames::find(std::string_view file, std::uint64_t hash) const {
  if (table_.empty()) return nullptr;
  const std::size_t mask = table_.size() - 1;
  for (std::size_t i = home(hash); table_[i].used(); i = (i + 1) & mask) {
    const Entry& e = table_[i];
    if (e.hash == hash && platform::compare_names(e.file(), file) == 0) return &e;
  }
  return nullptr;
}

int FolderNames::number_for(const std::string& stored, const std::string& file, int from) const {
  const Entry* const entry = find(file, platform::name_hash(file));
  // A new name, or the disk name's own file again.
  if (entry == nullptr || entry->stored() == stored) return 1;
  // The name is another disk name's: this one has had a number since its
  // first file, if it had one.
  if (const auto own = numbered_.find(stored); own != numbered_.end()) return own->second;
  int number = std::max(from, 2);
  for (std::string name = with_number(file, number);
       find(name, platform::name_hash(name)) != nullptr; name = with_number(file, number)) {
    ++number;
  }
  return number;
}

void FolderNames::keep(Entry& entry, std::string_view file, std::string_view stored) {
  // Both in one piece of the arena.
  const std::size_t size = file.size() + stored.size();
  if (free_ == nullptr || size > room_) {
    room_ = std::max(size, kArenaPiece);
    arena_.push_back(std::unique_ptr<char[]>(new char[room_]));
    free_ = arena_.back().get();
  }
  char* const bytes = free_;
  std::memcpy(bytes, file.data(), file.size());
  std::memcpy(bytes + file.size(), stored.data(), stored.size());
  free_ += size;
  room_ -= size;
  entry.bytes = bytes;
  entry.file_size = static_cast<std::uint32_t>(file.size());
  entry.stored_size = static_cast<std::uint32_t>(stored.size());
}

void FolderNames::note_written(const std::string& stored, int number, const std::string& file) {
  if (number != 1) numbered_.try_emplace(stored, number);
  const std::uint64_t hash = platform::name_hash(file);
  if (find(file, hash) != nullptr) return;
  if ((used_ + 1) * 2 > table_.size()) {
    // Full to half: twice the slots, every name placed again.
    table_bits_ = table_bits_ == 0 ? kFirstTableBits : table_bits_ + 1;
    std::vector<Entry> old(std::size_t{1} << table_bits_);
    old.swap(table_);
    const std::size_t mask = table_.size() - 1;
    for (const Entry& e : old) {
      if (!e.used()) continue;
      std::size_t i = home(e.hash);
      while (table_[i].used()) i = (i + 1) & mask;
      table_[i] = e;
    }
  }
  const std::size_t mask = table_.size() - 1;
  std::size_t i = home(hash);
  while (table_[i].used()) i = (i + 1) & mask;
  table_[i].hash = hash;
  keep(table_[i], file, stored);
  ++used_;
}

NamedImage named_image(const std::string& path) {
  const std::size_t start = platform::name_start(path);
  return {platform::resolved_folder(path.substr(0, start)), path.substr(start)};
}

std::vector<NamedImage> named_images(const std::string& path) {
  std::vector<NamedImage> named{named_image(path)};
  std::string at = path;
  for (int link = 0; link < platform::kMostLinks; ++link) {
    at = platform::link_target(at);
    if (at.empty()) break;
    named.push_back(named_image(at));
  }
  return named;
}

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

std::string BesideFolders::folder_for(const std::string& path,
                                      const platform::FileIdentity& identity, bool& renamed) {
  renamed = false;
  if (identity.known) {
    for (const Taken& t : taken_) {
      if (t.image != identity) continue;
      renamed = t.renamed;
      return t.folder;
    }
  }
  std::string plain = path + kNoExtensionSuffix;
  const std::size_t start = platform::name_start(path);
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot > start) {
    const std::string stem = path.substr(start, dot - start);
    if (stem != "." && stem != "..") plain = path.substr(0, start) + folder_name_for(stem);
  }
  // Each earlier image took one folder and each image has one path: among
  // as many numbers and one more, one is free.
  const std::size_t blocked = taken_.size() + images_.size();
  for (std::size_t number = 1;; ++number) {
    std::string folder = number == 1 ? plain : plain + " (" + std::to_string(number) + ")";
    std::string resolved = platform::resolved_folder(folder);
    const NamedImage as_image = named_image(folder);
    const bool free = std::none_of(taken_.begin(), taken_.end(),
                                   [&](const Taken& t) {
                                     return platform::compare_names(t.resolved, resolved) == 0;
                                   }) &&
                      std::none_of(images_.begin(), images_.end(), [&](const NamedImage& image) {
                        return platform::compare_names(image.name, as_image.name) == 0 &&
                               platform::compare_names(image.folder, as_image.folder) == 0;
                      });
    if (free || number > blocked) {
      renamed = number > 1;
      taken_.push_back({identity, folder, std::move(resolved), renamed});
      return folder;
    }
  }
}

OutputName ImageOutput::name(const std::string& stored) {
  // A name refused outright is shown as stored, with nothing the rules of
  // a system would make of it.
  if (!is_plain_name(stored)) return OutputName{stored, 1, stored, {}};
  OutputName name{stored, 1, shown_name_for(stored, rules_.name_form), {}};
  // Where a file is created under its stored bytes, its name is the shown
  // one.
  const bool as_stored = rules_.name_form == platform::NameForm::kStoredBytes;
  name.file = as_stored ? name.shown : file_name_for(stored, rules_.name_form);
  FolderNames& names = folder_.names();
  name.number = names.number_for(stored, name.file);
  // Only where the disk name has no number of its own yet: the number is
  // the tool's choice, and one whose name the create would refuse (a
  // folder stands there, or an image) goes to the next free one. A file of
  // the run went into the folder, so it is open by now (but for a dry
  // run's folder not there yet, which holds nothing).
  while (name.number != 1 && !names.has_number(stored) &&
         refusal_of(with_number(name.file, name.number), folder_.folder(), /*taken=*/true,
                    rules_.keep, images_here(), rules_.run_files) != OutputError::Kind::kNone) {
    name.number = names.number_for(stored, name.file, name.number + 1);
  }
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
  failure_ = {OutputFailure::What::kFile, folder_.path(), name_->shown, error, name_->file};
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
  // `taken` false the folder is not looked at).
  OutputError::Kind refusal =
      refusal_of(name.file, folder_.folder(), /*taken=*/false, rules_.keep, images_here());
  if (refusal != OutputError::Kind::kNone) return fail_file({refusal, {}});
  if (rules_.dry_run ? !folder_.check() : !folder_.make()) {
    failure_ = {OutputFailure::What::kFolder, folder_.path(), {}, folder_.error(), {}};
    return false;
  }
  // The images by name were asked about above.
  if (!rules_.dry_run)
    return file_.create(folder_.folder(), name.file, rules_.keep, rules_.run_files) ||
           fail_file(file_.error());
  // A dry run stops here, with what the real run's create would find once
  // the name proves taken, and what the system says of the name.
  refusal =
      refusal_of(name.file, folder_.folder(), /*taken=*/true, rules_.keep, {}, rules_.run_files);
  if (refusal != OutputError::Kind::kNone) return fail_file({refusal, {}});
  // A folder not there yet holds nothing the system could refuse.
  if (!folder_.folder().is_open()) return true;
  const platform::SystemError error = folder_.folder().name_error(name.file);
  return error.code == 0 || fail_file({OutputError::Kind::kSystem, error});
}

bool ImageOutput::write(const std::uint8_t* data, int size) {
  if (rules_.dry_run || file_.write(data, static_cast<std::size_t>(size))) return true;
  fail_file(file_.error());
  file_.discard();
  return false;
}

bool ImageOutput::commit() {
  if (!rules_.dry_run && rules_.told_after) {
    if (!file_.close()) return fail_file(file_.error());
    settling_ = true;
    return true;
  }
  if (!rules_.dry_run && !file_.commit()) return fail_file(file_.error());
  return kept();
}

bool ImageOutput::settle() {
  if (!settling_) return true;
  settling_ = false;
  if (!file_.commit()) return fail_file(file_.error());
  return kept();
}

bool ImageOutput::kept() {
  folder_.names().note_written(name_->stored, name_->number, name_->file);
  if (rules_.dry_run) return true;
  if (rules_.run_files != nullptr)
    rules_.run_files->push_back(folder_.folder().identity_of(name_->file));
  folder_.keep();
  if (rules_.watcher != nullptr) rules_.watcher->file_written(folder_.path(), name_->file);
  return true;
}

void ImageOutput::note_read_in_part() const {
  if (!rules_.dry_run && rules_.watcher != nullptr) rules_.watcher->file_read_in_part();
}

void ImageOutput::note_passed_over() const {
  if (!rules_.dry_run && rules_.watcher != nullptr) rules_.watcher->file_passed_over();
}

}  // namespace tunerip
