#include "own_window.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <span>
#include <string>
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

// One of the window's lines on standard output: `text`, then `path` as
// the system names it, then a line end.
void print_path_line(const std::string& text, const std::string& path) {
  print(stdout, {Piece::text(text), Piece::path(path), Piece::text("\n")});
}

// The folders a run wrote into, in the order it first did, each with the
// files it got. A file written twice (a disk stored twice in an image)
// counts once: the files are told apart, once the run is over, by what the
// system says they are, so that names it takes for one file (PROG and
// prog on Windows) are one, and a file replaced by a later one of its name
// is that one.
class FolderTally final : public OutputWatcher {
 public:
  void first_file(const std::string& folder) override {
    print_path_line(messages::kOutputFolder, platform::full_path(folder));
  }

  void file_written(const std::string& folder, const std::string& name) override {
    find(folder).paths.insert(platform::path_in_folder(folder, name));
  }

  void print_counts() const {
    for (const Folder& f : folders_) {
      std::set<std::pair<std::uint64_t, std::uint64_t>> files;  // device and file
      int unknown = 0;
      for (const std::string& path : f.paths) {
        const platform::FileIdentity identity = platform::identity_of_name(path);
        if (identity.known) {
          files.emplace(identity.device, identity.file);
        } else {
          ++unknown;
        }
      }
      const int count = static_cast<int>(files.size()) + unknown;
      print_path_line(
          count == 1 ? messages::kOneFileIn : std::to_string(count) + messages::kFilesIn,
          f.full_path);
    }
  }

 private:
  struct Folder {
    std::string given;  // as the run names it
    std::string full_path;
    std::set<std::string> paths;  // of the files written
  };

  Folder& find(const std::string& folder) {
    for (Folder& f : folders_) {
      if (f.given == folder) return f;
    }
    return folders_.emplace_back(Folder{folder, platform::full_path(folder), {}});
  }

  std::vector<Folder> folders_;
};

}  // namespace

int run_in_own_window(Workspace& work, int argc, char* argv[]) {
  FolderTally tally;
  // As with -b in front of what was given: Explorer makes some folder
  // current, and the files belong beside their images.
  const std::span<const char* const> given = arguments(argc, argv);
  std::vector<const char*> args{kBesideImage};
  args.insert(args.end(), given.begin(), given.end());
  const Options options = parse_options(args);
  const int status = run_options(work, options, &tally);
  // A double-click gives no image.
  if (options.action == Options::Action::kUsage) print(stderr, messages::kDropHint);
  tally.print_counts();
  print(stdout, messages::kPressAKey);
  flush_output();
  platform::wait_for_key();
  return status;
}

}  // namespace tunerip
