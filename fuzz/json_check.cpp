/*
 * Checks JSON Lines with a recursive-descent parser, and reads types and names back from them by
 * plain text search. json_lines_ok cuts the text at line ends and gives each line to a Parser of
 * its own, whose methods share one position that is never moved back: the first fault returns
 * false through all the callers. json_run_ok makes that check first and only then looks at the
 * lines' types. stored_names and as_dry_run check no syntax; they look for a key's exact text,
 * with no space around the colon.
 */
#include "json_check.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tunerip::fuzz {
namespace {

// Nesting the tool never comes near: deeper is a fault.
constexpr int kMaxDepth = 16;

// No method skips white space, so {"a": 1} is refused: after the colon, value() sees the space,
// falls through to number() and finds no digit.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The position must reach the end, or {}{} would pass: its first object stops at 2 of 4 bytes.
  bool whole_object() { return value(0, /*object_only=*/true) && pos_ == text_.size(); }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  // The '\0' given at the end matches nothing the grammar asks for, so callers need no end test of
  // their own.
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  bool word(std::string_view w) {
    if (text_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }

  // The first character alone picks the kind of value. The depth test bounds the recursion: the
  // outermost object is at depth 0, and a value at depth 17, even a plain number, is refused.
  bool value(int depth, bool object_only = false) {
    if (depth > kMaxDepth) return false;
    const char c = peek();
    if (c == '{') return object(depth);
    if (object_only) return false;
    if (c == '[') return array(depth);
    if (c == '"') return string();
    if (c == 't') return word("true");
    if (c == 'f') return word("false");
    if (c == 'n') return word("null");
    return number();
  }

  bool object(int depth) {
    // value() has already seen the brace, so the result can be ignored. In the loop a comma must
    // be followed by another key, which refuses {"a":1,}.
    take('{');
    if (take('}')) return true;
    do {
      if (!string() || !take(':') || !value(depth + 1)) return false;
    } while (take(','));
    return take('}');
  }

  bool array(int depth) {
    take('[');
    if (take(']')) return true;
    do {
      if (!value(depth + 1)) return false;
    } while (take(','));
    return take(']');
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  bool digits() {
    const std::size_t from = pos_;
    while (is_digit(peek())) ++pos_;
    return pos_ > from;
  }

  bool number() {
    take('-');
    // A leading zero must stand alone: 0, -0 and 0.5 pass, 01 does not.
    if (take('0')) {
      if (is_digit(peek())) return false;
    } else if (!digits()) {
      return false;
    }
    if (take('.') && !digits()) return false;
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (!take('+')) take('-');
      if (!digits()) return false;
    }
    return true;
  }

  static bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  // One UTF-8 character at pos_, not a control of C1 (U+0080..U+009F).
  bool utf8_character() {
    const auto b = static_cast<std::uint8_t>(text_[pos_]);
    int extra = 0;
    std::uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      cp = b & 0x1FU;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      cp = b & 0x0FU;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      cp = b & 0x07U;
    } else {
      return false;
    }
    // The lead byte and all its followers must lie within the text before any follower is read.
    if (text_.size() - pos_ <= static_cast<std::size_t>(extra)) return false;
    for (int i = 1; i <= extra; ++i) {
      const auto t = static_cast<std::uint8_t>(text_[pos_ + static_cast<std::size_t>(i)]);
      if ((t & 0xC0U) != 0x80U) return false;
      cp = (cp << 6) | (t & 0x3FU);
    }
    // Smallest code point for each count of followers, to refuse overlong forms: E0 9F BF decodes
    // to 0x7FF, below the 0x800 that two followers require.
    const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp <= 0x9F) return false;  // a C1 control, raw
    pos_ += static_cast<std::size_t>(extra) + 1;
    return true;
  }

  bool string() {
    if (!take('"')) return false;
    while (!at_end()) {
      const auto b = static_cast<std::uint8_t>(text_[pos_]);
      if (b == '"') {
        ++pos_;
        return true;
      }
      if (b < 0x20 || b == 0x7F) return false;
      if (b == '\\') {
        ++pos_;
        const char e = peek();
        // With the backslash last in the text this steps past the end, but e is then '\0', which
        // is no known escape, so the string is refused before anything more is read.
        ++pos_;
        if (e == 'u') {
          for (int i = 0; i < 4; ++i) {
            if (!is_hex(peek())) return false;
            ++pos_;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
        continue;
      }
      if (b < 0x80) {
        ++pos_;
        continue;
      }
      if (!utf8_character()) return false;
    }
    // The text ended before a closing quote.
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

bool json_lines_ok(std::string_view lines) {
  // Empty text passes, having no line to fail; an empty line does not, since it holds no object.
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    if (end == std::string_view::npos) return false;
    if (!Parser(lines.substr(0, end)).whole_object()) return false;
    lines.remove_prefix(end + 1);
  }
  return true;
}

namespace {

constexpr std::string_view kSummary = "summary";

// Calls `visit` with each line of `lines`, its line end left out.
template <typename Visit>
void for_each_line(std::string_view lines, Visit visit) {
  // A last piece without a line end is visited too.
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    visit(lines.substr(0, end));
    if (end == std::string_view::npos) break;
    lines.remove_prefix(end + 1);
  }
}

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

}  // namespace

bool json_run_ok(std::string_view lines) {
  if (!json_lines_ok(lines)) return false;
  int summaries = 0;
  std::string_view last;
  for_each_line(lines, [&](std::string_view line) {
    if (line_type(line) == kSummary) ++summaries;
    if (!line.empty()) last = line;
  });
  // Empty text passes the line check but is refused here, with no summary counted.
  return summaries == 1 && line_type(last) == kSummary;
}

// The result is a view into the caller's text and lives no longer than it.
std::string_view line_type(std::string_view line) {
  constexpr std::string_view kHead = R"({"type":")";
  if (!line.starts_with(kHead)) return {};
  line.remove_prefix(kHead.size());
  return line.substr(0, line.find('"'));
}

std::vector<std::string> stored_names(std::string_view lines) {
  // A quote within a string is escaped, so the key's text, its quotes
  // and all, is found only as a key.
  constexpr std::string_view kKey = R"("name_bytes":")";
  std::vector<std::string> names;
  for (std::size_t at = lines.find(kKey); at != std::string_view::npos; at = lines.find(kKey, at)) {
    at += kKey.size();
    std::string name;
    while (at + 1 < lines.size()) {
      const std::optional<int> high = hex_digit(lines[at]);
      const std::optional<int> low = hex_digit(lines[at + 1]);
      // The closing quote normally ends the name here; an uppercase digit would end it too. "4142"
      // gives "AB", and an empty value still adds an empty name.
      if (!high || !low) break;
      name.push_back(static_cast<char>(*high * 16 + *low));
      at += 2;
    }
    names.push_back(std::move(name));
  }
  return names;
}

std::string as_dry_run(std::string_view lines) {
  constexpr std::string_view kWritten = R"("written":true)";
  constexpr std::string_view kNotWritten = R"("written":false)";
  std::string dry;
  dry.reserve(lines.size());
  for_each_line(lines, [&](std::string_view line) {
    if (line_type(line) == "file") {
      const std::size_t at = line.find(kWritten);
      // A file line without the key is copied as it stands.
      if (at != std::string_view::npos) {
        dry += line.substr(0, at);
        dry += kNotWritten;
        line.remove_prefix(at + kWritten.size());
      }
    }
    dry += line;
    // for_each_line leaves the line end out, so it is put back.
    dry += '\n';
  });
  return dry;
}

}  // namespace tunerip::fuzz
