// The browser build's text piece: output names in the Windows form, and
// code page 932 read by the browser's own decoder (web_decode.js).
//
// The module's file system takes paths as UTF-8, and the page hands the
// files on to whatever system the user is on, so a name is made the way
// Windows makes it. The C library's iconv knows only plain Shift_JIS (no
// NEC or IBM extensions, 0x815F as a backslash); the browser's Shift_JIS
// decoder gives every two-byte unit the character code page 932 gives it.
#include <string>

#include "platform_files.h"
#include "platform_text.h"

extern "C" {
// The UTF-16 character of one code page 932 unit of `len` bytes (1 or 2),
// or -1 where there is none.
int tunerip_decode_cp932_unit(const char* unit, int len);
}

namespace tunerip::platform {

NameForm name_form() { return NameForm::kWindowsText; }

// Code page 932 holds only characters of the Basic Multilingual Plane, so
// one UTF-16 unit is one character, never half of a pair.
bool append_code_page_932(std::string_view unit, std::string& utf8) {
  constexpr unsigned kOneByte = 0x80;
  constexpr unsigned kTwoBytes = 0x800;
  if (unit.empty() || unit.size() > 2) return false;
  const int c = tunerip_decode_cp932_unit(unit.data(), static_cast<int>(unit.size()));
  if (c < 0) return false;
  const auto v = static_cast<unsigned>(c);
  if (v < kOneByte) {
    utf8.push_back(static_cast<char>(v));
  } else if (v < kTwoBytes) {
    utf8.push_back(static_cast<char>(0xC0 | (v >> 6)));
    utf8.push_back(static_cast<char>(0x80 | (v & 0x3F)));
  } else {
    utf8.push_back(static_cast<char>(0xE0 | (v >> 12)));
    utf8.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | (v & 0x3F)));
  }
  return true;
}

}  // namespace tunerip::platform
