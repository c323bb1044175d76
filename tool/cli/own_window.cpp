#include "cli/own_window.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "input/archive_input.h"
#include "platform_console.h"
#include "platform_files.h"
#include "report/console.h"
#include "report/messages.h"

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

// A line of the account at the end: the file name `name` (or a path) as
// the system names it, then the tool's text `text`, then `reason` (the
// system's text) and `after`.
void print_name_line(const std::string& name, std::string_view text, const std::string& reason = {},
                     std::string_view after = {}) {
  print(stdout, {Piece::path(name), Piece::text(text), Piece::native(reason), Piece::text(after)});
}

// What a run in the window visits, one entry for each image, in order,
// and one for each dropped folder that holds none or cannot be read: it
// listens to the run's events on their way to the reporter the options
// chose; during the run, names each image and the folder its files go into; at
// the end, gives an account of each entry. The files an image wrote are
// counted once the run is over, told apart by what the system says they
// are, so that names it takes for one file (PROG and prog on Windows) are
// one, a file written twice (a disk stored twice in an image) counts once,
// and a file replaced by a later one of its name is that one, read in
// part or not as that one was. Each file passed over counts, as each has
// its warning.
class ImageTally final : public ForwardingReporter {
 public:
  // Reporting to `next`; in a dry run, which writes nothing, no file is
  // counted as passed over either.
  ImageTally(Reporter& next, bool dry_run) : ForwardingReporter(next), dry_run_(dry_run) {}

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

  void image_started(const std::string& path, const std::string& folder,
                     const ArchiveName* in_archive, int number, bool renamed) override {
    start_image(path, folder, in_archive);
    ForwardingReporter::image_started(path, folder, in_archive, number, renamed);
  }

  void first_file(const std::string& folder) override {
    std::string full = platform::full_path(folder);
    print_path_line(messages::kOutputFolder, full);
    if (current_ != nullptr) current_->folder = std::move(full);
    ForwardingReporter::first_file(folder);
  }

  void file_written(const std::string& folder, const std::string& file) override {
    if (current_ != nullptr) current_->written.push_back({platform::path_in_folder(folder, file)});
    ForwardingReporter::file_written(folder, file);
  }

  void partly_read(int disk, std::string_view stored, const std::string& shown) override {
    if (current_ != nullptr && !current_->written.empty())
      current_->written.back().read_in_part = true;
    ForwardingReporter::partly_read(disk, stored, shown);
  }

  void passed_over(int disk, std::string_view stored, const std::string& folder,
                   const std::string& shown, const std::string& reason) override {
    if (current_ != nullptr && !dry_run_) ++current_->passed_over;
    ForwardingReporter::passed_over(disk, stored, folder, shown, reason);
  }

  void image_ended(const std::string& path, const ImageReport& report, bool no_folder) override {
    if (current_ != nullptr) current_->report = report;
    ForwardingReporter::image_ended(path, report, no_folder);
  }

  // Each entry is named by its file name, or by its full path where that
  // names nothing (a drive's root, a path that ends in a separator) or
  // where an entry of another path has the same name.
  // The members of an archive after its first follow its entry.
  void print_account() const {
    std::vector<const Entry*> all;
    for (const Entry& e : entries_) {
      all.push_back(&e);
      for (const Entry& m : e.members) all.push_back(&m);
    }
    std::vector<std::string> names;
    std::vector<std::string> full_paths;
    for (const Entry* e : all) {
      const std::string& path = e->shown_path.empty() ? e->path : e->shown_path;
      names.push_back(path.substr(platform::name_start(path)));
      full_paths.push_back(platform::full_path(path));
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
      bool shared = names[i].empty();
      for (std::size_t j = 0; j < all.size() && !shared; ++j) {
        shared = platform::compare_names(names[j], names[i]) == 0 &&
                 platform::compare_names(full_paths[j], full_paths[i]) != 0;
      }
      print_entry(*all[i], shared ? full_paths[i] : names[i]);
    }
  }

 private:
  // The next image of the account is visited, its files going into
  // `folder`: named.
  // The first member of an archive is its entry; each after it an entry
  // of its own among the archive's members (the entries' own paths are
  // what the run reads, and stay as they are).
  void start_image(const std::string& path, const std::string& folder,
                   const ArchiveName* in_archive) {
    Entry* archive = next_ > 0 ? &entries_[next_ - 1] : nullptr;
    if (in_archive != nullptr && archive != nullptr && archive->started &&
        archive->path == in_archive->archive) {
      current_ = &archive->members.emplace_back();
      current_->path = archive->path;  // where it lies, for the account
    } else {
      while (next_ < entries_.size() && entries_[next_].dropped_folder) ++next_;
      if (next_ == entries_.size()) return;
      current_ = &entries_[next_++];
    }
    if (in_archive != nullptr) current_->shown_path = path;
    current_->started = true;
    current_->folder = platform::full_path(folder);
    print_path_line(messages::kImageLine, platform::full_path(path));
  }

  struct Written {
    std::string path;
    bool read_in_part = false;
  };
  struct Entry {
    std::string path;             // as the run is given it, or the folder's
    std::string shown_path;       // a member of an archive: ARCHIVE/MEMBER
    std::vector<Entry> members;   // an archive's: its members after the first
    bool dropped_folder = false;  // one that gave no image
    bool started = false;
    ImageReport report;            // a folder's: none recognised, or why it could not be read
    std::string folder;            // full path of the folder its files go into
    std::vector<Written> written;  // the files written, in order
    int passed_over = 0;
  };
  // An image's files, each counted once, and those of them read in part.
  struct Count {
    int files = 0;
    int read_in_part = 0;
  };

  static Count count_files(const Entry& e) {
    // By device and file, or by path where the system cannot say; a later
    // write of a file is the one that counts.
    std::map<std::pair<std::uint64_t, std::uint64_t>, bool> known;
    std::map<std::string, bool> unknown;
    for (const Written& w : e.written) {
      const platform::FileIdentity identity = platform::identity_of_name(w.path);
      if (identity.known) {
        known[{identity.device, identity.file}] = w.read_in_part;
      } else {
        unknown[w.path] = w.read_in_part;
      }
    }
    Count count{static_cast<int>(known.size() + unknown.size()), 0};
    for (const auto& [file, read_in_part] : known) count.read_in_part += read_in_part ? 1 : 0;
    for (const auto& [path, read_in_part] : unknown) count.read_in_part += read_in_part ? 1 : 0;
    return count;
  }

  // The number of the image's files, the folder they are in where it
  // exists, and what the files met; and where there are any in the
  // temporary folder, the warning.
  static void print_count(const Entry& e, const std::string& name, const Count& count) {
    const bool in_folder = platform::is_folder(e.folder);
    const std::string number =
        count.files == 1
            ? std::string(in_folder ? messages::kOneFileIn : messages::kOneFileFrom)
            : std::to_string(count.files) + (in_folder ? messages::kFilesIn : messages::kFilesFrom);
    const std::string met = messages::files_met(e.passed_over, count.read_in_part);
    print(stdout, {Piece::text(number), Piece::path(in_folder ? e.folder : name), Piece::text(met),
                   Piece::text("\n")});
    if (count.files > 0 && platform::is_in_temporary_folder(e.path)) {
      print(stdout, {Piece::text(messages::kTemporaryBefore), Piece::path(name),
                     Piece::text(messages::kTemporaryAfter)});
      print_name_line(name, messages::kTemporaryJapanese);
    }
  }

  static void print_entry(const Entry& e, const std::string& name) {
    // Never reached: a file that could not be written ended the run.
    if (!e.dropped_folder && !e.started) {
      print(stdout, {Piece::path(name), Piece::text(messages::kNotHandled),
                     Piece::text(messages::kRunStopped), Piece::text("\n")});
      print(stdout, {Piece::path(name), Piece::text(messages::kNotHandledJapanese),
                     Piece::text(messages::kRunStoppedJapanese), Piece::text("\n")});
      return;
    }
    const Count count = count_files(e);
    switch (e.report.outcome) {
      case ImageOutcome::kNotOpened:
      case ImageOutcome::kReadFailed:
      case ImageOutcome::kStopped:
        // What it wrote before it stopped stays.
        if (count.files > 0) print_count(e, name, count);
        print_name_line(name, messages::kNotHandled, e.report.reason, "\n");
        print_name_line(name, messages::kNotHandledJapanese, e.report.reason, "\n");
        return;
      case ImageOutcome::kVisited:
      case ImageOutcome::kWarned:
        break;
    }
    if (e.dropped_folder) {
      print_name_line(name, messages::kNoImageInFolder);
      print_name_line(name, messages::kNoImageInFolderJapanese);
      return;
    }
    if (!e.report.recognised) {
      print_name_line(name, messages::kNoDiskKnown);
      print_name_line(name, messages::kNoDiskKnownJapanese);
      return;
    }
    print_count(e, name, count);
  }

  const bool dry_run_;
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
  // As with -b in front of what was given: Explorer makes some folder
  // current, and the files belong beside their images.
  const std::span<const char* const> given = arguments(argc, argv);
  std::vector<const char*> args{kBesideImage};
  args.insert(args.end(), given.begin(), given.end());
  Options options = parse_options(args);
  const std::unique_ptr<Reporter> reporter = make_reporter(options);
  ImageTally tally(*reporter, options.dry_run);
  if (options.action == Options::Action::kExtract) {
    add_images(tally, options.images);
    options.images = tally.images();
  }
  const int status = run_options(work, options, tally);
  // A double-click gives no image.
  if (options.action == Options::Action::kUsage) print(stderr, messages::kDropHint);
  tally.print_account();
  print(stdout, messages::kPressAKey);
  flush_output();
  platform::wait_for_key();
  return status;
}

}  // namespace tunerip
