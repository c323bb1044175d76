// The program's entry on Windows (linked with -municode): the command line
// arrives as UTF-16 and is kept as UTF-8 from here on, so that a path names
// the same file whatever the system's code page.
#include <string>
#include <vector>

#include "platform_process.h"
#include "windows_text.h"

int wmain(int argc, wchar_t* argv[]) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(tunerip::platform::utf8_from_wide(argv[i]));
  std::vector<char*> pointers;
  pointers.reserve(args.size() + 1);
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  tunerip::platform::start_process();
  return tunerip::platform::tool_main(argc, pointers.data());
}
