#include "run.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "console.h"
#include "image_input.h"
#include "json_report.h"
#include "messages.h"
#include "options.h"
#include "platform_process.h"

namespace tunerip {
namespace {

// A run ends well when `ok` and all of standard output could be written;
// standard output is flushed either way.
int exit_status(bool ok) {
  const bool written = finish_console();
  return written && ok ? kExitOk : kExitFailure;
}

}  // namespace

int run_options(Workspace& work, const Options& options, RunWatcher* watcher) {
  switch (options.action) {
    case Options::Action::kHelp:
      print(stdout, messages::kHelp);
      print(stdout, platform::documentation() == platform::Documentation::kManPage
                        ? messages::kHelpSeeManPage
                        : messages::kHelpSeeReadme);
      return exit_status(true);
    case Options::Action::kVersion:
      print_version_line(TUNERIP_VERSION);
      return exit_status(true);
    case Options::Action::kUsage:
      print(stderr, messages::kUsage);
      return kExitFailure;
    case Options::Action::kExtract:
      break;
  }
  return extract_images(work, options, watcher);
}

int run(Workspace& work, int argc, char* argv[]) {
  const Options options = parse_options(arguments(argc, argv));
  const int status = run_options(work, options, nullptr);
  // After the usage line, what was wrong and where the help is. (A window
  // of the tool's own says instead how images are given to it.)
  if (options.action == Options::Action::kUsage) {
    print(stderr, {Piece::text(messages::kDetailProgram), Piece::native(options.problem),
                   Piece::text("\n"), Piece::text(messages::kTryHelp)});
  }
  return status;
}

int extract_images(Workspace& work, const Options& options, RunWatcher* watcher) {
  // No output replaces any image of the run, by whatever name: each is
  // known by what names it before the first is read, and then by what was
  // opened.
  std::vector<platform::FileIdentity> keep;
  keep.reserve(options.images.size() * 2);
  for (const char* path : options.images) keep.push_back(identity_of_image(path));
  // And by name, each as given, whether it exists yet or not: an image
  // named later must not be written by an earlier one.
  std::vector<NamedImage> named;
  named.reserve(options.images.size());
  for (const char* path : options.images) {
    if (!is_standard_input(path)) named.push_back(named_image(path));
  }
  // Every image's files go into the current folder or the one -d names,
  // or each image's into a folder beside it (-b), kept apart from the
  // other images'.
  OutputFolder given_folder =
      options.output_dir != nullptr ? OutputFolder(options.output_dir) : OutputFolder();
  BesideFolders beside_folders;
  // With --json, one report for the whole run; none, and nothing of it
  // done, without.
  std::unique_ptr<JsonReport> json = options.json ? std::make_unique<JsonReport>() : nullptr;
  bool ok = true;
  int number = 0;
  for (const char* path : options.images) {
    ++number;
    ImageInput input = open_image(path);
    if (input.identity.known && std::find(keep.begin(), keep.end(), input.identity) == keep.end())
      keep.push_back(input.identity);
    // An image that cannot be opened takes no folder.
    bool renamed = false;
    OutputFolder beside(options.beside_image && input.source != nullptr
                            ? beside_folders.folder_for(path, input.identity, renamed)
                            : std::string());
    OutputFolder& folder = options.beside_image ? beside : given_folder;
    if (watcher != nullptr) watcher->image_started(path, folder.path());
    if (renamed && options.verbose) {
      print_warning({Piece::text(messages::verbose_image_folder(number)),
                     Piece::native(beside.path()), Piece::text("\n")});
    }
    const OutputRules rules{
        .dry_run = options.dry_run, .keep = keep, .images = named, .watcher = watcher};
    ImageOutput output(rules, folder);
    if (json != nullptr) json->image(path, output.folder());
    const ImageReport report =
        extract_image(work, std::move(input), output, options.verbose, json.get());
    if (watcher != nullptr) watcher->image_ended(report);
    ok = ok && report.outcome == ImageOutcome::kVisited;
    // A folder of the image's own that cannot be made ends only the image.
    const bool own_folder_failed =
        options.beside_image && output.failure().what == OutputFailure::What::kFolder;
    if (json != nullptr) json->image_end(path, report.outcome, own_folder_failed);
    if (report.outcome == ImageOutcome::kStopped && !own_folder_failed) break;
  }
  // The status as far as the images tell it: a summary that cannot be
  // written cannot say that standard output failed.
  if (json != nullptr)
    json->summary(ok ? kExitOk : kExitFailure, static_cast<int>(options.images.size()));
  return exit_status(ok);
}

}  // namespace tunerip
