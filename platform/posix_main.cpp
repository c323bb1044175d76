// The program's entry on POSIX systems: the arguments are bytes already.
#include "platform_process.h"

int main(int argc, char* argv[]) {
  tunerip::platform::start_process();
  return tunerip::platform::tool_main(argc, argv);
}
