#include "output/image_output.h"

#include <utility>

#include "output/names.h"

namespace tunerip {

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
  if (!told_ && !rules_.dry_run) {
    told_ = true;
    name.first = true;
  }
  return name;
}

bool ImageOutput::fail_file(const OutputError& error) {
  failure_ = {OutputFailure::What::kFile, folder_.path(), name_.shown, error, name_.file};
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

bool ImageOutput::open(OutputName name) {
  // Reset only when a failure was kept: a run of files that all succeed
  // clears nothing.
  if (failure_.what != OutputFailure::What::kNone) failure_ = {};
  name_ = std::move(name);
  // A name refused outright is refused before the folder is made.
  if (!file_.admit(name_.file, images_here())) return fail_file(file_.error());
  if (rules_.dry_run ? !folder_.check() : !folder_.make()) {
    failure_ = {OutputFailure::What::kFolder, folder_.path(), {}, folder_.error(), {}};
    return false;
  }
  return file_.create(folder_.folder(), name_.file, rules_.keep, /*make=*/!rules_.dry_run,
                      rules_.run_files) ||
         fail_file(file_.error());
}

bool ImageOutput::write(const std::uint8_t* data, int size) {
  if (rules_.dry_run || file_.write(data, static_cast<std::size_t>(size))) return true;
  fail_file(file_.error());
  file_.discard();
  return false;
}

bool ImageOutput::write(std::span<const platform::ByteSlice> slices) {
  if (rules_.dry_run || file_.write(slices)) return true;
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
  folder_.names().note_written(name_.stored, name_.number, name_.file);
  if (rules_.dry_run) return true;
  if (rules_.run_files != nullptr)
    rules_.run_files->push_back(folder_.folder().identity_of(name_.file));
  folder_.keep();
  return true;
}

}  // namespace tunerip
