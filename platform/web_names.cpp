// The name of an output file in the browser build. The module's file system
// takes paths as UTF-8 and the page hands the files on to whatever system
// the user is on, so a name is made the way Windows makes it: each unit as
// its code page 932 character, with the rules that keep it creatable there.
// The browser's own decoder (web_decode.js) reads a unit: its Shift_JIS is
// code page 932 for every two-byte unit.
#include <cstdint>
#include <string>

#include "platform.h"

extern "C" {
// The UTF-16 character of one code page 932 unit of `len` bytes (1 or 2),
// or -1 where there is none.
int tunerip_decode_cp932_unit(const char* unit, int len);
}

namespace tunerip::platform {
namespace {

constexpr std::uint8_t kFirstNonAscii = 0x80;
constexpr char16_t kReplacement = u'_';

// The single bytes that code page 932 leaves without a character of its
// own; some decoders give them one of the private-use area or U+0080.
bool is_unassigned_single_byte(std::uint8_t b) { return b == 0x80 || b == 0xA0 || b >= 0xFD; }

// Code page 932 holds only characters of the Basic Multilingual Plane, so
// one UTF-16 unit is one character and never half of a pair.
void append_utf8(std::string& out, char16_t c) {
  constexpr unsigned kOneByte = 0x80;
  constexpr unsigned kTwoBytes = 0x800;
  const auto v = static_cast<unsigned>(c);
  if (v < kOneByte) {
    out.push_back(static_cast<char>(v));
  } else if (v < kTwoBytes) {
    out.push_back(static_cast<char>(0xC0 | (v >> 6)));
    out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (v >> 12)));
    out.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
  }
}

}  // namespace

std::string file_name_for(std::string_view disk_name) {
  std::u16string wide;
  for (std::size_t pos = 0; pos < disk_name.size();) {
    const std::size_t len = shift_jis_unit_length(disk_name, pos);
    const std::string_view unit = disk_name.substr(pos, len);
    const auto first = static_cast<std::uint8_t>(unit[0]);
    if (is_separator_unit(unit)) {
      wide.push_back(kReplacement);
    } else if (first < kFirstNonAscii) {
      wide.push_back(static_cast<char16_t>(first));
    } else if (const int c = len == 1 && is_unassigned_single_byte(first)
                                 ? -1
                                 : tunerip_decode_cp932_unit(unit.data(), static_cast<int>(len));
               c >= 0) {
      wide.push_back(static_cast<char16_t>(c));
    } else {
      wide.append(len, kReplacement);
    }
    pos += len;
  }
  std::string name;
  for (const char16_t c : windows_name_rules(std::move(wide))) append_utf8(name, c);
  return name;
}

}  // namespace tunerip::platform
