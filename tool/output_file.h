// Output files of the tool, left under their names only when they are
// whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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
    kExists,            // with -k: the name leads to a file from before the run
    kNotAFolder,        // an output folder's path leads to a file, to nothing through a link,
                        // or through a file
  };
  Kind kind = Kind::kNone;
  platform::SystemError system;  // with kSystem; platform::error_text() gives its text

  // Whether the name was refused, by the tool (any kind but kSystem) or by
  // the system as a name (platform::is_name_refused()): the run passes over
  // the file. Any other failure is the system's, and ends the run.
  bool refused() const;

  friend bool operator==(const OutputError&, const OutputError&) = default;
};

// Whether `name` in `folder` leads, by whatever link, to one of `keep`.
bool leads_to_any(const platform::Folder& folder, const std::string& name,
                  std::span<const platform::FileIdentity> keep);

// Why no file may be created under `name` in `folder`, or kNone when one
// may: the name is no plain name (empty, "." or ".."); or it is, as the
// folder compares names, one of `images`, the names of the run's images
// that lie in that folder, whether they exist yet or not; or, when
// something has the name already (`taken`), that is a folder, or one of
// `keep` by whatever link, or (with `run_files`, -k) a file that is none
// of `run_files`, the files the run wrote itself, by whatever link. Every
// refusal of an output name stands here. A
// real run asks before its create, with `taken` false, and again once the
// create finds the name taken; a dry run, which creates nothing, asks with
// `taken` false before it looks at the folder and again with `taken` true,
// and so refuses exactly what the real run would. A folder that is not
// open (a dry run's, not there yet) holds nothing.
OutputError::Kind refusal_of(const std::string& name, const platform::Folder& folder, bool taken,
                             std::span<const platform::FileIdentity> keep,
                             std::span<const std::string> images = {},
                             const std::vector<platform::FileIdentity>* run_files = nullptr);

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
  // the name (with `run_files` as it takes them) or nothing can be created
  // there.
  bool create(const platform::Folder& folder, const std::string& name,
              std::span<const platform::FileIdentity> keep,
              const std::vector<platform::FileIdentity>* run_files = nullptr);

  // Appends `size` bytes; false when not all of them could be written.
  bool write(const std::uint8_t* data, std::size_t size);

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

// The names a run has written into one folder, by the name on the disk
// each came from, so that no file of the run is replaced by that of a
// different disk name: where two disk names give one output name (the
// separator rule, the Windows rules, a folder that ignores case), the
// later gets a number (with_number(), names.h). Names are told apart as the
// folder tells them (platform::compare_names()). A file that was there
// before the run is no file of the run's.
class FolderNames {
 public:
  // The number the file of the disk name `stored`, created as `file`, is
  // to get: the one that disk name got here before, so that its later file
  // replaces its earlier one; else 1 (none) when no file of the run has the
  // name `file` here, or the smallest from `from` (at least 2) on whose
  // with_number() of `file` no file of the run has.
  int number_for(const std::string& stored, const std::string& file, int from = 2) const;
  // Whether the disk name `stored` got a number here.
  bool has_number(const std::string& stored) const { return numbered_.contains(stored); }
  // The file of the disk name `stored` was written here as `file`, with
  // `number`.
  void note_written(const std::string& stored, int number, const std::string& file);

 private:
  // One name written, with the hash it was placed by and the disk name it
  // came from, both kept in `arena_`; a slot of the table with no bytes is
  // free. 24 bytes: a folder of thousands of files has twice as many.
  struct Entry {
    std::uint64_t hash = 0;
    const char* bytes = nullptr;  // the name written, then the disk name
    std::uint32_t file_size = 0;
    std::uint32_t stored_size = 0;

    bool used() const { return bytes != nullptr; }
    std::string_view file() const { return {bytes, file_size}; }
    std::string_view stored() const { return {bytes + file_size, stored_size}; }
  };
  // The entry of `file`, whose platform::name_hash() is `hash`; null when
  // no file of the run has that name here.
  const Entry* find(std::string_view file, std::uint64_t hash) const;
  // The slot where the probe for `hash` starts.
  std::size_t home(std::uint64_t hash) const;
  // `entry` given copies of `file` and `stored` kept in `arena_`.
  void keep(Entry& entry, std::string_view file, std::string_view stored);

  // Where the names written are kept: a folder can take thousands of
  // files, and their names are let go all at once with the folder, not
  // one allocation at a time. Pieces of kArenaPiece bytes, a longer pair
  // of names in a piece of its own; `room_` bytes are left at `free_`.
  static constexpr std::size_t kArenaPiece = 16 * 1024;
  std::vector<std::unique_ptr<char[]>> arena_;
  char* free_ = nullptr;
  std::size_t room_ = 0;
  // Each name written, as created: one look-up for a file whose name is
  // new or its own. Open addressing with linear probes over a power of two
  // of slots, at most half of them used.
  std::vector<Entry> table_;
  int table_bits_ = 0;
  std::size_t used_ = 0;
  // The disk names that got a number, with it.
  std::unordered_map<std::string, int> numbered_;
};

// An image named on the command line, as its output names are compared
// with it: its folder resolved (platform::resolved_folder()) and its name
// in that folder.
struct NamedImage {
  std::string folder;
  std::string name;
};

// `path`, an image's path as given, as NamedImage.
NamedImage named_image(const std::string& path);

// Every name an image's path leads to when the run starts: `path` itself,
// and where it is a link, dangling or not, what the link leads to, and so
// on through a link to a link (platform::link_target()), each as
// NamedImage. An output under any of them would be the image the path
// opens later.
std::vector<NamedImage> named_images(const std::string& path);

// Where one image's files go: the current folder, the folder -d names, or
// the folder beside the image that -b gives it. A folder other than the
// current one is made with its missing parents (as mkdir -p does, with the
// permissions an ordinary mkdir gives) only when the first file is about
// to be written into it, so that a run that writes nothing makes nothing;
// the folders it made are removed again when it goes if no file was
// written into it, deepest first, and by an interrupt until a file is. Once
// made or found (the current folder too), it is held open and every file
// is created in it through the handle (platform::Folder), whatever becomes
// of the path that led to it.
class OutputFolder {
 public:
  // The current folder, which is never made.
  OutputFolder() = default;
  // `path` as the command line gave it (-d), or as BesideFolders gives it
  // (-b).
  explicit OutputFolder(std::string path) : path_(std::move(path)) {}
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  ~OutputFolder();

  // Empty for the current folder.
  const std::string& path() const { return path_; }

  // Opens the folder the path lies in, and holds it: make() and check()
  // then find the folder's own name in it, whatever becomes of the path
  // that led there (a -b folder's, in the image's folder, held once the
  // image is open). Where it cannot be opened the path is followed as it
  // is then.
  void hold_parent();

  // Makes the folder unless it exists, and opens it, once. False when it
  // exists and is not a folder (kNotAFolder) or cannot be made or opened
  // (kSystem): error() says why.
  bool make();
  // What a dry run, which makes nothing, can know of make(): false, as
  // make() would fail, with what make() would meet, when the path or a part
  // of it is not a folder or a part is longer than the system takes
  // (platform::Folder::find()); an existing folder is opened, for
  // refusal_of() to look into.
  bool check();
  const OutputError& error() const { return error_; }
  // The folder, open once make() or check() found it.
  const platform::Folder& folder() const { return folder_; }

  // A file was written into the folder, whole: it stays.
  void keep();

  // The names the run has written into the folder.
  FolderNames& names() { return names_; }

 private:
  // The folder made, from the parent held or by the path, each folder made
  // added to made_folders_.
  platform::Folder made_folder(platform::SystemError& error);
  // The folders made removed again where they are empty.
  void remove_made_folders();

  std::string path_;
  platform::Folder parent_;  // held by hold_parent(), with the folder's name in it
  std::string name_;
  bool tried_ = false;  // make() or check() was called
  bool kept_ = false;
  platform::Folder folder_;
  std::vector<std::string> made_folders_;  // outermost first
  OutputError error_;
  FolderNames names_;
};

// The folders beside the images of a run (-b), kept apart: each image's
// folder is its file's name without its last extension (`dumps/game
// (A).d88` gives `dumps/game (A)`), or with `_files` added where it has no
// extension, where its only dot is its first character, or where what the
// extension leaves would name no folder of its own (`dumps/game` gives
// `dumps/game_files`, `...` gives `..._files`). Where files take Windows
// names, the name the extension leaves takes the end rules a file's name
// takes (folder_name_for(), names.h): `y .d88` gives `y_`, since Windows
// would make `y ` as `y` and then find no `y \PROG`. Where an earlier
// image of the run took that folder, or an image of the run has its path
// (the paths compared once resolved, as the system compares names), ` (2)`
// goes at the end of the folder's name, or ` (3)` and so on, the smallest
// neither; the same file given again (by identity) gets its earlier
// folder.
class BesideFolders {
 public:
  // `images`: the images of the run by name (OutputRules::images).
  explicit BesideFolders(std::span<const NamedImage> images = {}) : images_(images) {}

  // The folder of the image at `path` (opened, with `identity`); `renamed`
  // tells whether it is not the one the image's name gives.
  std::string folder_for(const std::string& path, const platform::FileIdentity& identity,
                         bool& renamed);

 private:
  struct Taken {
    platform::FileIdentity image;
    std::string folder;    // as the tool names it
    std::string resolved;  // platform::resolved_folder() of it
    bool renamed;          // not the folder the image's name gives
  };
  std::span<const NamedImage> images_;
  std::vector<Taken> taken_;
};

// Told where a run's files go, for a run that shows it.
class OutputWatcher {
 public:
  OutputWatcher() = default;
  OutputWatcher(const OutputWatcher&) = delete;
  OutputWatcher& operator=(const OutputWatcher&) = delete;
  virtual ~OutputWatcher() = default;

  // An image's first file is about to go into `folder` (OutputFolder's
  // path, empty for the current folder): once per image, when that file is
  // named (ImageOutput::name()), before its progress line and before the
  // folder is made. Never in a dry run.
  virtual void first_file(const std::string& folder) = 0;
  // The file `name` (as the system names it) was written, whole, into
  // `folder`.
  virtual void file_written(const std::string& folder, const std::string& name) = 0;
  // The file last written may be incomplete: part of it could not be read.
  virtual void file_read_in_part() = 0;
  // A file was passed over: its name was refused, and it was not written.
  virtual void file_passed_over() = 0;
};

// What the output files of a run must respect, the same for every image.
struct OutputRules {
  bool dry_run = false;  // create and replace nothing
  // The files no output may replace, by whatever name: the images of the
  // run.
  std::span<const platform::FileIdentity> keep;
  // The images of the command line by name, existing or not: no output
  // may be created under one (standard input has none).
  std::span<const NamedImage> images{};
  OutputWatcher* watcher = nullptr;  // told where the files go, when given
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
  // from before the run, an image), for the next. The first time a
  // name that is not refused outright comes, in a real run, the watcher is
  // told where the image's files go.
  OutputName name(const std::string& stored);

  // Opens the file `name` in the folder, made first if need be; `name`
  // stays the caller's, as it is, until the file is committed. False when
  // the folder cannot be made, or the file cannot be created: refusal_of()
  // refuses the name, or the system does.
  bool open(const OutputName& name);
  // Appends `size` bytes from `data` to the file open(); false when not all
  // of them could be written.
  bool write(const std::uint8_t* data, int size);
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

  // In a real run, tell the watcher that the file last committed may be
  // incomplete, or that the file whose open() was refused is passed over.
  void note_read_in_part() const;
  void note_passed_over() const;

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
  // folders made for it kept, the watcher told.
  bool kept();
  // The names of rules_.images that lie in the folder, found the first
  // time they are asked for.
  std::span<const std::string> images_here();

  const OutputRules& rules_;
  OutputFolder& folder_;
  OutputFile file_;
  const OutputName* name_ = nullptr;  // of the file open(), the caller's
  bool told_ = false;
  bool settling_ = false;  // commit() closed the file for settle()
  OutputFailure failure_;
  bool images_found_ = false;
  std::vector<std::string> images_here_;
};

}  // namespace tunerip
