// The output files of one image, into its folder, under the run's rules:
// what the disk code writes through.
//
// Included by the run and the disk code; it brings the folder and the
// names of the images with it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "output/image_folders.h"
#include "output/output_error.h"
#include "output/output_file.h"
#include "output/output_folder.h"
#include "platform_files.h"

namespace tunerip {

// What the output files of a run must respect, the same for every image.
struct OutputRules {
  bool dry_run = false;  // create and replace nothing
  // The files no output may replace, by whatever name: the images of the
  // run.
  std::span<const platform::FileIdentity> keep;
  // The images of the command line by name, existing or not: no output
  // may be created under one (standard input has none).
  std::span<const NamedImage> images{};
  // A file is told of after it is written (--json, whose line says what
  // was written): commit() then leaves it for an interrupt to remove
  // until settle(), so that no file is left whole without its line.
  bool told_after = false;
  // The form the files' names take: the system's (platform::name_form()),
  // or the one --names chose.
  platform::NameForm name_form = platform::name_form();
  // With -k (--keep-old-files), the files the run has written, by
  // identity, which alone a file of the run may replace: a file from
  // before the run is refused (OutputError::Kind::kExists). Null without.
  std::vector<platform::FileIdentity>* run_files = nullptr;
};

// The names of one output file.
struct OutputName {
  // The name as stored on the disk.
  std::string stored;
  // The number that keeps it apart from a file of another disk name
  // (FolderNames), 1 for none; `shown` and `file` carry it.
  int number = 1;
  // The name the tool shows, the progress line's, the warnings' and the
  // detail line's: the name the file is created under, in Shift_JIS
  // (shown_name_for() of the name as stored, names.h), with its number;
  // the stored name itself where that is refused outright.
  std::string shown;
  // The name the file is created under, file_name_for() of the stored one
  // (names.h), with its number: so that the file always lands in its
  // folder, a slash, backslash or colon that is a Shift_JIS unit of its own
  // becomes `_`, and on Windows the name is its code page 932 text. Empty
  // where the stored name is empty, "." or "..", which no system can
  // create in a folder and the Windows rules would turn into some other
  // name ("._"): refusal_of() refuses it.
  std::string file;
  // The first name the image's output gave, in a real run, that is not
  // refused outright: its files are about to go into the folder.
  bool first = false;
};

// Why an image's output failed, for the line that says so: the folder
// could not be made, or the file `name` could not be written into it.
struct OutputFailure {
  enum class What : std::uint8_t { kNone, kFolder, kFile };
  What what = What::kNone;
  std::string folder;  // as OutputFolder has it; empty for the current folder
  std::string name;    // with kFile: the name as its progress line shows it (Shift_JIS)
  OutputError error;   // with kFolder, of kind kSystem or kNotAFolder
  std::string file;    // with kFile: the name as the system has it (OutputName::file)

  // A file whose name was refused (OutputError::refused()): the run passes
  // over it.
  bool refused() const { return what == What::kFile && error.refused(); }
};

// The output files of one image, into its folder, under the run's rules:
// one file at a time, in these steps, each a call of its own so that the
// progress line goes where the caller puts it,
//
//   const OutputName name = output.name(stored);
//   if (!output.open(name)) ...;    // failure() says why
//   if (!output.write(data, size) || !output.commit()) ...;
//   // with OutputRules::told_after, once the file's line is out:
//   if (!output.settle()) ...;
//
// A dry run makes nothing: open() refuses what the real run's would, and
// the rest does nothing.
class ImageOutput {
 public:
  ImageOutput(const OutputRules& rules, OutputFolder& folder) : rules_(rules), folder_(folder) {}

  // The names the file `stored` (as stored on the disk) is shown and
  // created under, numbered as the folder's names say; a number the tool
  // chooses passes by a name that refusal_of() refuses there (a folder
  // from before the run, an image), for the next.
  OutputName name(const std::string& stored);

  // Opens the file `name` in the folder, made first if need be. False when
  // the folder cannot be made, or the file cannot be created: refusal_of()
  // refuses the name, or the system does. A dry run goes through the same
  // steps (OutputFile::create() with `make` false), with the folder
  // checked instead of made.
  bool open(OutputName name);
  // Appends `size` bytes from `data` to the file open(); false when not all
  // of them could be written.
  bool write(const std::uint8_t* data, int size);
  // The same with the bytes given as slices, one after the other.
  bool write(std::span<const platform::ByteSlice> slices);
  // Puts the file under its name, whole, and notes it in the folder's
  // names; false when that fails. After any failure of open(), write(),
  // commit() or settle() nothing of the file is left, and a file of that
  // name from before is as it was. With OutputRules::told_after, only
  // closes the file, whole, which an interrupt still removes (or a file of
  // its name from before stays), and settle() does the rest.
  bool commit();
  // With OutputRules::told_after, after the file's line: what commit()
  // left. True at once where nothing is left (a dry run, a refused name,
  // or no told_after).
  bool settle();

  // Why the last open(), write() or commit() failed.
  const OutputFailure& failure() const { return failure_; }

  // The folder the files go to (empty for the current folder), the path a
  // file of `name` is written at, and whether this is a dry run.
  const std::string& folder() const { return folder_.path(); }
  std::string path_of(const OutputName& name) const {
    return platform::path_in_folder(folder_.path(), name.file);
  }
  bool dry_run() const { return rules_.dry_run; }

 private:
  bool fail_file(const OutputError& error);
  // The file is whole under its name: noted in the folder's names, the
  // folders made for it kept.
  bool kept();
  // The names of rules_.images that lie in the folder, found the first
  // time they are asked for.
  std::span<const std::string> images_here();

  const OutputRules& rules_;
  OutputFolder& folder_;
  OutputFile file_;
  OutputName name_;  // of the file open()
  bool told_ = false;
  bool settling_ = false;  // commit() closed the file for settle()
  OutputFailure failure_;
  bool images_found_ = false;
  std::vector<std::string> images_here_;
};

}  // namespace tunerip
