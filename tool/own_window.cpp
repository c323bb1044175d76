#include "own_window.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console.h"
#include "messages.h"
#include "options.h"
#include "platform_console.h"
#include "platform_files.h"
#include "run.h"

namespace tunerip {
namespace {

constexpr char kBesideImage[] = "-b";

// The extension of the images a dropped folder stands for, in any case.
constexpr std::string_view kImageExtension = ".d88";

bool is_image_name(std::string_view name) {
  if (name.size() <= kImageExtension.size()) return false;
  const std::string_view extension = name.substr(name.size() - kImageExtension.size());
  for (std::size_t i = 0; i < extension.size(); ++i) {
    char c = extension[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kImageExtension[i]) return false;
  }
  return true;
}

// One of the window's lines on standard output: `text`, then `path` as
// the system names it, then a line end.
void print_path_line(const std::string& text, const std::string& path) {
  print(stdout, {Piece::text(text), Piece::path(path), Piece::text("\n")});
}

// A line of the account at the end: the file name `name` as the system
// names it, then the tool's text `text`, then `reason` (the system's text)
// and `after`.
void print_name_line(const std::string& name, std::string_view text, const std::string& reason = {},
                     std::string_view after = {}) {
  print(stdout,
        {Piece::native(name), Piece::text(text), Piece::native(reason), Piece::text(after)});
}

// What a run in the window visits, one entry for each image, in order,
// and one for each dropped folder that holds none or cannot be read: during the run, names
// each image and the folder its files go into; at the end, gives an
// account of each entry. The files an image wrote are counted once the
// run is over, told apart by what the system says they are, so that names
// it takes for one file (PROG and prog on Windows) are one, a file written
// twice (a disk stored twice in an image) counts once, and a file replaced
// by a later one of its name is that one.
class ImageTally final : public RunWatcher {
 public:
  void add_image(std::string path) { entries_.emplace_back().path = std::move(path); }
  // A folder that gave no image: none was in it, or, with `reason`, it could
  // not be read.
  void add_folder(std::string path, std::string reason) {
    Entry& e = entries_.emplace_back();
    e.path = std::move(path);
    e.dropped_folder = true;
    if (!reason.empty()) e.report = {ImageOutcome::kNotOpened, false, std::move(reason)};
  }

  // The images as the run is to be given them, in order.
  std::vector<const char*> images() const {
    std::vector<const char*> paths;
    for (const Entry& e : entries_) {
      if (!e.dropped_folder) paths.push_back(e.path.c_str());
    }
    return paths;
  }

  void image_started(const char* path, const std::string& folder) override {
    while (next_ < entries_.size() && entries_[next_].dropped_folder) ++next_;
    if (next_ == entries_.size()) return;
    current_ = &entries_[next_++];
    current_->started = true;
    current_->folder = platform::full_path(folder);
    print_path_line(messages::kImageLine, platform::full_path(path));
  }

  void first_file(const std::string& folder) override {
    std::string full = platform::full_path(folder);
    print_path_line(messages::kOutputFolder, full);
    if (current_ != nullptr) current_->folder = std::move(full);
  }

  void file_written(const std::string& folder, const std::string& name) override {
    if (current_ != nullptr) current_->files.insert(platform::path_in_folder(folder, name));
  }

  void image_ended(const ImageReport& report) override {
    if (current_ != nullptr) current_->report = report;
  }

  void print_account() const {
    for (const Entry& e : entries_) print_entry(e);
  }

 private:
  struct Entry {
    std::string path;             // as the run is given it, or the folder's
    bool dropped_folder = false;  // one that gave no image
    bool started = false;
    ImageReport report;           // a folder's: none recognised, or why it could not be read
    std::string folder;           // full path of the folder its files go into
    std::set<std::string> files;  // the paths of the files written
  };

  static int count_files(const Entry& e) {
    std::set<std::pair<std::uint64_t, std::uint64_t>> files;  // device and file
    int unknown = 0;
    for (const std::string& path : e.files) {
      const platform::FileIdentity identity = platform::identity_of_name(path);
      if (identity.known) {
        files.emplace(identity.device, identity.file);
      } else {
        ++unknown;
      }
    }
    return static_cast<int>(files.size()) + unknown;
  }

  static void print_entry(const Entry& e) {
    const std::string name = e.path.substr(platform::name_start(e.path));
    // Never reached: a file that could not be written ended the run.
    if (!e.dropped_folder && !e.started) {
      print(stdout, {Piece::native(name), Piece::text(messages::kNotHandled),
                     Piece::text(messages::kRunStopped), Piece::text("\n")});
      print(stdout, {Piece::native(name), Piece::text(messages::kNotHandledJapanese),
                     Piece::text(messages::kRunStoppedJapanese), Piece::text("\n")});
      return;
    }
    switch (e.report.outcome) {
      case ImageOutcome::kNotOpened:
      case ImageOutcome::kReadFailed:
      case ImageOutcome::kStopped:
        print_name_line(name, messages::kNotHandled, e.report.reason, "\n");
        print_name_line(name, messages::kNotHandledJapanese, e.report.reason, "\n");
        return;
      case ImageOutcome::kVisited:
      case ImageOutcome::kWarned:
        break;
    }
    if (!e.report.recognised) {
      print_name_line(name, messages::kNoDiskKnown);
      print_name_line(name, messages::kNoDiskKnownJapanese);
      return;
    }
    const int count = count_files(e);
    print_path_line(count == 1 ? messages::kOneFileIn : std::to_string(count) + messages::kFilesIn,
                    e.folder);
    if (count > 0 && platform::is_in_temporary_folder(e.path)) {
      print(stdout, {Piece::text(messages::kTemporaryBefore), Piece::native(name),
                     Piece::text(messages::kTemporaryAfter)});
      print_name_line(name, messages::kTemporaryJapanese);
    }
  }

  std::vector<Entry> entries_;
  std::size_t next_ = 0;      // the entry the next image started is
  Entry* current_ = nullptr;  // the image being visited
};

// `tally` given the images of `given`: each as it is, but a folder, which
// stands for the images directly in it, in the order Explorer lists them.
void add_images(ImageTally& tally, const std::vector<const char*>& given) {
  for (const char* path : given) {
    if (!platform::is_folder(path)) {
      tally.add_image(path);
      continue;
    }
    platform::SystemError error;
    bool any = false;
    for (const std::string& name : platform::files_in_folder(path, error)) {
      if (!is_image_name(name)) continue;
      tally.add_image(platform::path_in_folder(path, name));
      any = true;
    }
    if (!any) tally.add_folder(path, error.code != 0 ? platform::error_text(error) : "");
  }
}

}  // namespace

int run_in_own_window(Workspace& work, int argc, char* argv[]) {
  ImageTally tally;
  // As with -b in front of what was given: Explorer makes some folder
  // current, and the files belong beside their images.
  const std::span<const char* const> given = arguments(argc, argv);
  std::vector<const char*> args{kBesideImage};
  args.insert(args.end(), given.begin(), given.end());
  Options options = parse_options(args);
  if (options.action == Options::Action::kExtract) {
    add_images(tally, options.images);
    options.images = tally.images();
  }
  const int status = run_options(work, options, &tally);
  // A double-click gives no image.
  if (options.action == Options::Action::kUsage) print(stderr, messages::kDropHint);
  tally.print_account();
  print(stdout, messages::kPressAKey);
  flush_output();
  platform::wait_for_key();
  return status;
}

}  // namespace tunerip
