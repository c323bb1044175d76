// The platform layer on POSIX systems (Linux, macOS, the BSDs).
#include "platform/platform.h"

namespace tunerip::platform {

// --- Process ----------------------------------------------------------------

// --- Reading files ----------------------------------------------------------

// --- Writing files ----------------------------------------------------------

// --- Console ----------------------------------------------------------------

}  // namespace tunerip::platform
