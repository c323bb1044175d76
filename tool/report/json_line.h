// One JSON object per line (JSON Lines, RFC 8259 text), built in a buffer
// that is kept from line to line, so that a line costs no allocation once
// the buffer has grown to the longest, and is written whole.
//
//   JsonLine& j = ...;
//   j.begin("file").key("size").number(512).key("name").shift_jis(bytes);
//   write(j.end());
//
// Every string goes out as valid UTF-8: a byte that is no part of a UTF-8
// character becomes U+FFFD. Besides `"` and `\`, the control characters
// U+0000 to U+001F, U+007F and U+0080 to U+009F are escaped as \u00XX (or
// \b \t \n \f \r), so that no byte of a line drives a terminal and no line
// holds a line break.
//
// Included by the --json code (report/) alone (and its test).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tunerip {

// Bytes [from, to) of a file.
struct ByteRange {
  std::int64_t from = 0;
  std::int64_t to = 0;

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// A member of an object of integers (JsonLine::int_object()).
struct IntMember {
  std::string_view name;  // as key() takes it
  std::int64_t value;
};

class JsonLine {
 public:
  // Room for lines of `bytes` from the start: the buffer then grows in
  // one step rather than by doubling through every size below.
  void reserve(std::size_t bytes) { line_.reserve(bytes); }

  // Starts a line: the object's opening and its "type" member.
  JsonLine& begin(std::string_view type);
  // Closes the object (and whatever is still open in it) and returns the
  // line, newline included; valid until the next begin().
  std::string_view end();

  // A member's name, ASCII with nothing to escape (the names are the
  // tool's own); its value follows.
  JsonLine& key(std::string_view name, std::string_view suffix = {});

  JsonLine& number(std::int64_t value);
  JsonLine& boolean(bool value);
  JsonLine& null();
  // `utf8` as a string; false when it was not valid UTF-8 (each byte that
  // was no part of a character went out as U+FFFD).
  bool string(std::string_view utf8);
  // Returns the line for chaining, when the caller needs no answer.
  JsonLine& text(std::string_view utf8) {
    string(utf8);
    return *this;
  }
  // Shift_JIS bytes as code page 932 reads them, each byte of a unit with
  // no character there as U+FFFD.
  JsonLine& shift_jis(std::string_view bytes);
  // Pieces of Shift_JIS as one string, each read on its own: a piece that
  // ends in a lead byte takes nothing of the next.
  JsonLine& shift_jis(std::initializer_list<std::string_view> pieces);
  // The bytes as a string of lowercase hex digits, two a byte.
  JsonLine& hex(std::span<const std::uint8_t> bytes);
  JsonLine& hex(std::string_view bytes);
  // A 32-bit value as 8 lowercase hex digits (a CRC).
  JsonLine& hex32(std::uint32_t value);
  // [[FROM,TO],...].
  JsonLine& ranges(std::span<const ByteRange> ranges);

  // A value the caller has written as JSON text already, as it is, or
  // several of them separated by commas (members of the array open): the
  // caller's text must be valid JSON of the tool's own (a sector list's
  // objects, disk_listing.cpp).
  JsonLine& raw_value(std::string_view json);

  // An object whose members are all integers, {"NAME":VALUE,...}, put
  // together at once: the sector lists' many small objects.
  JsonLine& int_object(std::initializer_list<IntMember> members);

  JsonLine& begin_object();
  JsonLine& end_object();
  JsonLine& begin_array();
  JsonLine& end_array();

  // A native path or name: its bytes as UTF-8, and beside it, under the
  // name with "_bytes" added, its bytes in hex when they are not valid
  // UTF-8.
  JsonLine& native_text(std::string_view name, std::string_view bytes);

 private:
  void before_value();
  JsonLine& close();
  void escape(std::string_view utf8, bool& valid);

  std::string line_;
  std::string scratch_;  // a name decoded from Shift_JIS, before escaping
  std::string closers_;  // what closes each of them, innermost last
  bool comma_ = false;   // a value came before: the next one needs a comma
};

// `line`, a line JsonLine made, with each character past ASCII as its
// escape, \uXXXX (two of them, a surrogate pair, past U+FFFF): the same
// JSON in bytes that read alike in every character set, for a terminal
// that does not read UTF-8, whose own characters 0x80 to 0x9F of UTF-8
// would drive.
std::string ascii_json(std::string_view line);

}  // namespace tunerip
