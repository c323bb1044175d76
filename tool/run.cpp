#include "run.h"

#include <utility>

#include "console.h"
#include "image_input.h"
#include "messages.h"
#include "options.h"

namespace tunerip {
namespace {

// A run ends well when `ok` and all of standard output could be written;
// standard output is flushed either way.
int exit_status(bool ok) {
  const bool written = finish_console();
  return written && ok ? kExitOk : kExitFailure;
}

}  // namespace

int run_options(Workspace& work, const Options& options, OutputWatcher* watcher) {
  switch (options.action) {
    case Options::Action::kHelp:
      print(stdout, messages::kHelp);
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
  ImageInput input = open_image(options.image);
  const platform::FileIdentity keep[] = {input.identity};
  const OutputRules rules{.dry_run = options.dry_run, .keep = keep, .watcher = watcher};
  const ImageOutcome outcome = extract_image(work, std::move(input.source), rules, options.verbose);
  return exit_status(outcome == ImageOutcome::kVisited);
}

int run(Workspace& work, int argc, char* argv[]) {
  return run_options(work, parse_options(arguments(argc, argv)), nullptr);
}

}  // namespace tunerip
