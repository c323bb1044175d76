#include "extract.h"
#include "own_window.h"
#include "platform_console.h"
#include "platform_process.h"

namespace {
// The one reader and the buffers of the run; destroyed at exit, which
// closes the image on every way out.
tunerip::ToolState state;
}  // namespace

int tunerip::platform::tool_main(int argc, char* argv[]) {
  if (owns_console_window()) return run_in_own_window(state, argc, argv);
  return run(state, argc, argv);
}
