// The name of an output file on POSIX systems: the disk's own bytes, which
// a POSIX file system takes as they are.
#include "platform.h"

namespace tunerip::platform {

std::string file_name_for(std::string_view disk_name) {
  return with_separators_replaced(disk_name);
}

}  // namespace tunerip::platform
