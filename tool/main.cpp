#include "extract.h"
#include "platform_process.h"

namespace {
// The one reader and the buffers of the run; destroyed at exit, which
// closes the image on every way out.
tunerip::ToolState state;
}  // namespace

int tunerip::platform::tool_main(int argc, char* argv[]) { return tunerip::run(state, argc, argv); }
