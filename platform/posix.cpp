// The platform layer on POSIX systems (Linux, macOS, the BSDs).
#include <sys/stat.h>

#include "platform.h"

namespace tunerip::platform {

// --- Process ----------------------------------------------------------------

// --- Reading files ----------------------------------------------------------

FileIdentity identity_of(std::FILE* file) {
  struct stat st {};
  if (file == nullptr || fstat(fileno(file), &st) != 0) return {};
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      true};
}

// --- Writing files ----------------------------------------------------------

// --- Console ----------------------------------------------------------------

}  // namespace tunerip::platform
