// The browser build's text piece: output names in the Windows form, and
// code page 932 read by the browser's own decoder (web_decode.js).
//
// The module's file system takes paths as UTF-8, and the page hands the
// files on to whatever system the user is on, so a name is made the way
// Windows makes it. The C library's iconv knows only plain Shift_JIS (no
// NEC or IBM extensions, 0x815F as a backslash); the browser's Shift_JIS
// decoder gives every two-byte unit the character code page 932 gives it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "name_hash.h"
#include "platform_files.h"
#include "platform_text.h"

extern "C" {
// The UTF-16 character of one code page 932 unit of `len` bytes (1 or 2),
// or -1 where there is none.
int tunerip_decode_cp932_unit(const char* unit, int len);
}

namespace tunerip::platform {

NameForm name_form() { return NameForm::kWindowsText; }

namespace {

// The next character of the UTF-8 `text` from `pos` on, moving `pos` past
// it. A byte that starts no character is a character of its own.
char32_t next_character(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned first = byte(pos);
  std::size_t length = 1;
  if (first >= 0xF0) {
    length = 4;
  } else if (first >= 0xE0) {
    length = 3;
  } else if (first >= 0xC0) {
    length = 2;
  }
  if (pos + length > text.size()) length = 1;
  if (length == 1) {
    ++pos;
    return first;
  }
  char32_t c = first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(pos + i) & 0x3F);
  pos += length;
  return c;
}

// What NTFS takes a character for when it compares names: its upper case,
// for the letters code page 932 has in both cases (Latin, full-width Latin,
// Greek, Cyrillic and the small Roman numerals).
char32_t upper_case(char32_t c) {
  const auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
  if (in(U'a', U'z') || in(U'\uFF41', U'\uFF5A')) return c - 0x20;
  if (in(U'\u03B1', U'\u03C9') && c != U'\u03C2') return c - 0x20;
  if (c == U'\u03C2') return U'\u03A3';
  if (in(U'\u0430', U'\u044F')) return c - 0x20;
  if (c == U'\u0451') return U'\u0401';
  if (in(U'\u2170', U'\u2179')) return c - 0x10;
  return c;
}

}  // namespace

int compare_names(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t x = upper_case(next_character(a, i));
    const char32_t y = upper_case(next_character(b, j));
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  return j < b.size() ? -1 : 0;
}

std::size_t name_hash(std::string_view name) {
  // Over the characters as compare_names() compares them.
  NameHash hash;
  for (std::size_t i = 0; i < name.size();) hash.add(upper_case(next_character(name, i)));
  return hash.value();
}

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
