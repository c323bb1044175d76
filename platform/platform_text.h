// The one piece of text handling that differs between systems: what code
// page 932 makes of a byte or a pair of bytes. Everything built on it (the
// Shift_JIS units, file names, console text) is the tool's
// (tool/output/names.h).
#pragma once

#include <string>
#include <string_view>

namespace tunerip::platform {

// Appends to `utf8` the character code page 932 reads `unit` (one byte,
// or a lead and a trail byte) as: iconv on POSIX, MultiByteToWideChar on
// Windows, the browser's own decoder in the browser build. False, with
// `utf8` as it was, when it has none.
bool append_code_page_932(std::string_view unit, std::string& utf8);

// While it lives, the C library's conversions of multibyte text on this
// thread take UTF-8, so that a library that converts names through them
// (the archive reader) hands them out in UTF-8 whatever the process's
// locale; the rest of the process keeps its own. Nothing on Windows, where
// such a library converts through the system's code pages.
class Utf8Conversions {
 public:
  Utf8Conversions();
  Utf8Conversions(const Utf8Conversions&) = delete;
  Utf8Conversions& operator=(const Utf8Conversions&) = delete;
  ~Utf8Conversions();

 private:
  void* locale_ = nullptr;    // the thread's UTF-8 locale, where one was made
  void* previous_ = nullptr;  // what the thread used before
};

}  // namespace tunerip::platform
