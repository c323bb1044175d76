/*
 * Appends JSON text to one buffer, line_, from begin() to end(). Two pieces of state keep it well
 * formed: comma_ says whether the next value or key needs a comma before it, and closers_ is a
 * stack of the brackets still to be written. Values go through before_value(), and strings through
 * escape() as well. ascii_json() is a separate step over a finished line.
 */
#include "report/json_line.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "output/names.h"

namespace tunerip {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kHexDigits = "0123456789abcdef";

constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kDelete = 0x7F;

void append_u00(std::string& out, std::uint8_t code) {
  out += "\\u00";
  out.push_back(kHexDigits[code >> 4]);
  out.push_back(kHexDigits[code & 0xF]);
}

// \uXXXX of a unit of UTF-16.
void append_u(std::string& out, std::uint32_t unit) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHexDigits[(unit >> shift) & 0xF]);
}

}  // namespace

JsonLine& JsonLine::begin(std::string_view type) {
  line_.clear();
  closers_.clear();
  // Closing the last line left this true, and the new line would otherwise start with a comma.
  comma_ = false;
  begin_object();
  return key("type").text(type);
}

std::string_view JsonLine::end() {
  while (!closers_.empty()) close();
  line_.push_back('\n');
  return line_;
}

// Sets the comma for whatever follows; key() and the opening brackets clear it again, since the
// first thing after them takes none.
void JsonLine::before_value() {
  if (comma_) line_.push_back(',');
  comma_ = true;
}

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
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room and its error code needs no look.
  std::array<char, 24> digits;
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  line_.append(digits.data(), result.ptr);
  return *this;
}

// Writes one comma before the whole text, so a list may come in several calls, each with its own
// inner commas only. The text must not be empty, or that comma would stand without a value.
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
  // The two braces. The six members of a sector run come to 2 + 14 letters of names + 6 * 24 =
  // 160, which fits.
  std::size_t need = 2;
  for (const IntMember& m : members) need += m.name.size() + kMemberRoom;
  if (need > text.size()) {
    // before_value() has already written the comma this object needs; left set, begin_object()
    // would write a second one.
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
      // From 10 to 999 the tens digit is always written: 47 gives "47", and 105 keeps its inner
      // zero.
      const auto v = static_cast<int>(m.value);
      if (v >= 100) *out++ = static_cast<char>('0' + v / 100);
      *out++ = static_cast<char>('0' + v / 10 % 10);
      *out++ = static_cast<char>('0' + v % 10);
    } else {
      // Negative values and those of four digits or more; the room was counted above for the
      // longest.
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

// Sorts each position into printable ASCII, ASCII control or the start of a longer character.
// `valid` is only ever set to false, so the caller must start it as true.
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
    // A length of 0 means no character starts here. Just one byte is replaced and the scan resumes
    // at the next, so a stray byte never swallows a good character after it.
    const std::size_t len = utf8_character_length(utf8, pos);
    if (len == 0) {
      line_ += kReplacement;
      valid = false;
      ++pos;
      continue;
    }
    const std::string_view character = utf8.substr(pos, len);
    if (const std::uint32_t code = utf8_code_point(character); is_c1_control(code)) {
      append_u00(line_, static_cast<std::uint8_t>(code));
    } else {
      line_ += character;
    }
    pos += len;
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

// Decodes into scratch_ first, because the decoded text still needs its quotes, backslashes and
// controls escaped on the way into line_.
JsonLine& JsonLine::shift_jis(std::string_view bytes) {
  scratch_.clear();
  append_utf8_from_shift_jis(bytes, scratch_);
  return text(scratch_);
}

JsonLine& JsonLine::shift_jis(std::initializer_list<std::string_view> pieces) {
  scratch_.clear();
  for (const std::string_view piece : pieces) append_utf8_from_shift_jis(piece, scratch_);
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

// Leading zeros are kept, so the width is fixed: 0x1F gives "0000001f".
JsonLine& JsonLine::hex32(std::uint32_t value) {
  before_value();
  line_.push_back('"');
  for (int shift = 28; shift >= 0; shift -= 4) line_.push_back(kHexDigits[(value >> shift) & 0xF]);
  line_.push_back('"');
  return *this;
}

// The ranges [0,256) and [512,768) give [[0,256],[512,768]]; no ranges give [].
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

// Writes the bracket on top of closers_, whichever of end_object() and end_array() was called, so
// calls must be nested properly.
JsonLine& JsonLine::close() {
  if (!closers_.empty()) {
    line_.push_back(closers_.back());
    closers_.pop_back();
  }
  // What was just closed is itself a value, so the next one beside it needs a comma.
  comma_ = true;
  return *this;
}

JsonLine& JsonLine::end_object() { return close(); }

JsonLine& JsonLine::end_array() { return close(); }

JsonLine& JsonLine::native_text(std::string_view name, std::string_view bytes) {
  key(name);
  // The string is written either way, with U+FFFD for bad bytes; its false result adds the second
  // member, which keeps the exact bytes.
  if (!string(bytes)) key(name, "_bytes").hex(bytes);
  return *this;
}

std::string ascii_json(std::string_view line) {
  // Past the basic plane, a character is two units of UTF-16: the high
  // surrogate with its upper 10 bits, the low one with its lower 10.
  constexpr std::uint32_t kFirstNonAscii = 0x80;
  constexpr std::uint32_t kPastBasicPlane = 0x10000;
  constexpr std::uint32_t kHighSurrogate = 0xD800;
  constexpr std::uint32_t kLowSurrogate = 0xDC00;
  constexpr std::uint32_t kTenBits = 0x3FF;
  constexpr std::uint32_t kReplacementCode = 0xFFFD;
  std::string ascii;
  // A lower bound only: a two-byte character grows to six bytes, and the string then grows as
  // needed.
  ascii.reserve(line.size());
  for (std::size_t pos = 0; pos < line.size();) {
    const auto b = static_cast<std::uint8_t>(line[pos]);
    // Quotes, punctuation and escapes already in the line are ASCII and pass unchanged, so nothing
    // is escaped twice.
    if (b < kFirstNonAscii) {
      ascii.push_back(line[pos++]);
      continue;
    }
    const std::size_t len = utf8_character_length(line, pos);
    const std::uint32_t code = len == 0 ? kReplacementCode : utf8_code_point(line.substr(pos, len));
    // Moves on by at least one byte; a length of 0 would otherwise keep the loop in place forever.
    pos += std::max<std::size_t>(len, 1);
    if (code < kPastBasicPlane) {
      append_u(ascii, code);
    } else {
      append_u(ascii, kHighSurrogate + ((code - kPastBasicPlane) >> 10));
      append_u(ascii, kLowSurrogate + ((code - kPastBasicPlane) & kTenBits));
    }
  }
  return ascii;
}

}  // namespace tunerip
