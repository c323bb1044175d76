#include "run.h"

#include <cstddef>
#include <span>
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

int run(Workspace& work, int argc, char* argv[]) {
  const std::span<const char* const> args =
      argc > 0 ? std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
               : std::span<const char* const>();
  const Options options = parse_options(args);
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
  const OutputRules rules{.dry_run = options.dry_run, .keep = keep};
  const ImageOutcome outcome = extract_image(work, std::move(input.source), rules, options.verbose);
  return exit_status(outcome == ImageOutcome::kVisited);
}

}  // namespace tunerip
