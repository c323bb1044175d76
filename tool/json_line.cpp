/*
 * Builds a line of JSON by appending to one buffer. The flag comma_ decides on separators:
 * before_value() reads and sets it, while key() and an opening bracket clear it. The stack
 * closers_ remembers which brackets are open, so close() needs no kind and end() can finish
 * whatever is left. String contents pass through escape(), which copies, escapes or replaces them
 * character by character.
 */
#include "json_line.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "names.h"

namespace tunerip {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kHexDigits = "0123456789abcdef";

constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;
// U+0080..U+009F, the C1 controls, are C2 80..C2 9F in UTF-8.
constexpr std::uint8_t kC1Lead = 0xC2;
constexpr std::uint8_t kLastC1Trail = 0x9F;

bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// The length of the UTF-8 character at `pos`, or 0 when the byte there
// starts none (overlong forms, surrogates and values past U+10FFFF are
// none either).
std::size_t utf8_length(std::string_view s, std::size_t pos) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(s[pos + i]); };
  const std::uint8_t b = at(0);
  if (b < 0x80) return 1;
  std::size_t len = 0;
  std::uint8_t low = 0x80;  // the bounds of the second byte
  std::uint8_t high = 0xBF;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, so the two-byte leads begin at 0xC2.
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    // The second byte alone settles the bad forms: after 0xE0 a value below 0xA0 is overlong, and
    // after 0xED one above 0x9F is a surrogate, so ED A0 80 (U+D800) yields 0.
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    // Likewise, below 0x90 after 0xF0 is overlong, and above 0x8F after 0xF4 is past U+10FFFF.
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length is tested first, so that at() does not read past the end when a character is cut
  // off.
  if (s.size() - pos < len || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    if (!is_continuation(at(i))) return 0;
  }
  return len;
}

void append_u00(std::string& out, std::uint8_t code) {
  out += "\\u00";
  out.push_back(kHexDigits[code >> 4]);
  out.push_back(kHexDigits[code & 0xF]);
}

}  // namespace

JsonLine& JsonLine::begin(std::string_view type) {
  line_.clear();
  closers_.clear();
  comma_ = false;
  begin_object();
  return key("type").text(type);
}

std::string_view JsonLine::end() {
  while (!closers_.empty()) close();
  line_.push_back('\n');
  return line_;
}

// For {"a":1,"b":2} the flag is clear after the brace, so "a" gets no comma; key() clears it again
// for the 1, which then sets it, and "b" is preceded by a comma.
void JsonLine::before_value() {
  if (comma_) line_.push_back(',');
  comma_ = true;
}

// The suffix lets native_text() form a longer name without joining strings first.
JsonLine& JsonLine::key(std::string_view name, std::string_view suffix) {
  before_value();
  line_.push_back('"');
  line_ += name;
  line_ += suffix;
  line_ += "\":";
  comma_ = false;
  return *this;
}

JsonLine& JsonLine::number(std::int64_t value) {
  before_value();
  // The longest value, the lowest 64-bit integer, takes 20 characters with its sign, so the
  // conversion cannot run out of room.
  std::array<char, 24> digits;
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  line_.append(digits.data(), result.ptr);
  return *this;
}

JsonLine& JsonLine::raw_value(std::string_view json) {
  before_value();
  line_ += json;
  return *this;
}

JsonLine& JsonLine::int_object(std::initializer_list<IntMember> members) {
  before_value();
  // Room for a few members with short names; an object of more goes
  // member by member.
  std::array<char, 192> text;
  constexpr std::size_t kMemberRoom = 4 + 20;  // quotes, colon, comma; the digits
  std::size_t need = 2;
  // An upper bound, which is what lets the loop below write without checking. The object of a
  // sector run has six names of 14 letters in all: 2 + 14 + 6 * 24 = 160, which fits in 192.
  for (const IntMember& m : members) need += m.name.size() + kMemberRoom;
  if (need > text.size()) {
    // before_value() has already written the comma this object may need and set the flag; without
    // clearing it, begin_object() would write a second one.
    comma_ = false;
    begin_object();
    for (const IntMember& m : members) key(m.name).number(m.value);
    end_object();
    return *this;
  }
  char* out = text.data();
  *out++ = '{';
  bool first = true;
  for (const IntMember& m : members) {
    if (!first) *out++ = ',';
    first = false;
    *out++ = '"';
    // Names of a few letters: a loop, not a call.
    for (const char c : m.name) *out++ = c;
    *out++ = '"';
    *out++ = ':';
    // Most values are a byte's: up to three digits, without a call either.
    if (m.value >= 0 && m.value < 10) {
      *out++ = static_cast<char>('0' + m.value);
    } else if (m.value >= 0 && m.value < 1'000) {
      const auto v = static_cast<int>(m.value);
      // Leading zeros are left out: 42 gives "42" and 305 gives "305".
      if (v >= 100) *out++ = static_cast<char>('0' + v / 100);
      *out++ = static_cast<char>('0' + v / 10 % 10);
      *out++ = static_cast<char>('0' + v % 10);
    } else {
      // Negative values and those from 1,000 up; their 20 characters are counted in `need`.
      out = std::to_chars(out, text.data() + text.size(), m.value).ptr;
    }
  }
  *out++ = '}';
  line_.append(text.data(), out);
  return *this;
}

JsonLine& JsonLine::boolean(bool value) {
  before_value();
  line_ += value ? "true" : "false";
  return *this;
}

JsonLine& JsonLine::null() {
  before_value();
  line_ += "null";
  return *this;
}

// `valid` is only ever cleared here, so the caller must set it to true first.
void JsonLine::escape(std::string_view utf8, bool& valid) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    const auto b = static_cast<std::uint8_t>(utf8[pos]);
    if (b >= kFirstPrintable && b < kDelete) {
      if (b == '"' || b == '\\') line_.push_back('\\');
      line_.push_back(static_cast<char>(b));
      ++pos;
      continue;
    }
    if (b < kFirstPrintable || b == kDelete) {
      switch (b) {
        case '\b':
          line_ += "\\b";
          break;
        case '\t':
          line_ += "\\t";
          break;
        case '\n':
          line_ += "\\n";
          break;
        case '\f':
          line_ += "\\f";
          break;
        case '\r':
          line_ += "\\r";
          break;
        default:
          append_u00(line_, b);
      }
      ++pos;
      continue;
    }
    const std::size_t len = utf8_length(utf8, pos);
    if (len == 0) {
      // Only one byte is passed over, so what follows is judged afresh: E3 81 before a quote gives
      // two replacements, and the quote is still escaped.
      line_ += kReplacement;
      valid = false;
      ++pos;
    } else if (b == kC1Lead && static_cast<std::uint8_t>(utf8[pos + 1]) <= kLastC1Trail) {
      append_u00(line_, static_cast<std::uint8_t>(utf8[pos + 1]));
      pos += len;
    } else {
      line_.append(utf8.substr(pos, len));
      pos += len;
    }
  }
}

bool JsonLine::string(std::string_view utf8) {
  before_value();
  bool valid = true;
  line_.push_back('"');
  escape(utf8, valid);
  line_.push_back('"');
  return valid;
}

JsonLine& JsonLine::shift_jis(std::string_view bytes) {
  scratch_.clear();
  append_utf8_from_shift_jis(bytes, scratch_);
  return text(scratch_);
}

JsonLine& JsonLine::hex(std::span<const std::uint8_t> bytes) {
  before_value();
  line_.push_back('"');
  for (const std::uint8_t b : bytes) {
    line_.push_back(kHexDigits[b >> 4]);
    line_.push_back(kHexDigits[b & 0xF]);
  }
  line_.push_back('"');
  return *this;
}

JsonLine& JsonLine::hex(std::string_view bytes) {
  return hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

JsonLine& JsonLine::hex32(std::uint32_t value) {
  before_value();
  line_.push_back('"');
  // From the highest digit down, with leading zeros kept: 0x1A2B gives "00001a2b".
  for (int shift = 28; shift >= 0; shift -= 4) line_.push_back(kHexDigits[(value >> shift) & 0xF]);
  line_.push_back('"');
  return *this;
}

// [0, 512) and [1024, 1536) give [[0,512],[1024,1536]]; no ranges give [].
JsonLine& JsonLine::ranges(std::span<const ByteRange> ranges) {
  begin_array();
  for (const ByteRange& r : ranges) begin_array().number(r.from).number(r.to).end_array();
  return end_array();
}

JsonLine& JsonLine::begin_object() {
  before_value();
  line_.push_back('{');
  closers_.push_back('}');
  comma_ = false;
  return *this;
}

JsonLine& JsonLine::begin_array() {
  before_value();
  line_.push_back('[');
  closers_.push_back(']');
  comma_ = false;
  return *this;
}

// With nothing open no bracket is written. The flag is set because the closed object or array is
// itself a value, and what follows it needs a comma.
JsonLine& JsonLine::close() {
  if (!closers_.empty()) {
    line_.push_back(closers_.back());
    closers_.pop_back();
  }
  comma_ = true;
  return *this;
}

JsonLine& JsonLine::end_object() { return close(); }

JsonLine& JsonLine::end_array() { return close(); }

JsonLine& JsonLine::native_text(std::string_view name, std::string_view bytes) {
  key(name);
  // string() has already written the readable form by the time it answers, so the hex can only
  // follow as a second member, such as "path_bytes" after "path".
  if (!string(bytes)) key(name, "_bytes").hex(bytes);
  return *this;
}

}  // namespace tunerip
