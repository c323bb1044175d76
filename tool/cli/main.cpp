#include "cli/own_window.h"
#include "cli/run.h"
#include "platform_console.h"
#include "platform_process.h"

namespace {
// The one reader and the buffers of the run; destroyed at exit, which
// closes the image on every way out.
tunerip::Workspace work;
}  // namespace

int tunerip::platform::tool_main(int argc, char* argv[]) {
  if (owns_console_window()) return run_in_own_window(work, argc, argv);
  return run(work, argc, argv);
}
