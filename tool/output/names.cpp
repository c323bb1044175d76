#include "output/names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "platform_text.h"

namespace tunerip {
namespace {

bool is_lead_byte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail_byte(std::uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

constexpr std::uint8_t kFirstNonAscii = 0x80;

// The single bytes that code page 932 leaves without a character of its
// own; some converters, Windows's among them, give them one of the
// private-use area.
bool is_unassigned_single_byte(std::uint8_t b) { return b == 0x80 || b == 0xA0 || b >= 0xFD; }

// Calls `visit` with each unit of `text` in turn.
template <typename Visit>
void for_each_unit(std::string_view text, Visit visit) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = shift_jis_unit_length(text, pos);
    visit(text.substr(pos, len));
    pos += len;
  }
}

bool is_separator_unit(std::string_view unit) {
  return unit.size() == 1 && (unit[0] == '/' || unit[0] == '\\' || unit[0] == ':');
}

// Appends the UTF-8 form of `unit`; false when code page 932 has no
// character for it. ASCII is itself, and asks the system nothing.
bool append_unit(std::string_view unit, std::string& out) {
  const auto first = static_cast<std::uint8_t>(unit[0]);
  if (first < kFirstNonAscii) {
    out.push_back(unit[0]);
    return true;
  }
  if (unit.size() == 1 && is_unassigned_single_byte(first)) return false;
  return platform::append_code_page_932(unit, out);
}

// `text` as UTF-8 after `out`, each unit with no character given as
// `missing` once per byte, and with `separators` each separator unit given
// as `_`.
void append_utf8_from_units(std::string_view text, std::string_view missing, bool separators,
                            std::string& out) {
  for_each_unit(text, [&](std::string_view unit) {
    if (separators && is_separator_unit(unit)) {
      out.push_back('_');
    } else if (!append_unit(unit, out)) {
      for (std::size_t i = 0; i < unit.size(); ++i) out += missing;
    }
  });
}

std::string utf8_from_units(std::string_view text, std::string_view missing, bool separators) {
  std::string out;
  out.reserve(text.size() * 2);
  append_utf8_from_units(text, missing, separators, out);
  return out;
}

bool is_forbidden_on_windows(char c) {
  constexpr std::string_view kForbidden = "<>:\"/\\|?*";
  const auto b = static_cast<std::uint8_t>(c);
  return is_control_character(b) || kForbidden.find(c) != std::string_view::npos;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

// Names Windows takes for a device whatever folder and extension they
// come with.
bool is_device_name(std::string_view stem) {
  constexpr std::array<std::string_view, 6> kDevices{"CON", "PRN",    "AUX",
                                                     "NUL", "CONIN$", "CONOUT$"};
  std::string upper(stem);
  std::transform(upper.begin(), upper.end(), upper.begin(), ascii_upper);
  if (std::find(kDevices.begin(), kDevices.end(), upper) != kDevices.end()) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

// The Windows rules after the characters' own: the last character, then
// the device names. Both look at ASCII bytes alone, which neither a byte of
// a longer UTF-8 character nor a trail byte of Shift_JIS (0x40 and up) can
// be taken for, so they hold for the name in either encoding.
std::string with_windows_end_rules(std::string name) {
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.back() = '_';
  if (is_device_name(std::string_view(name).substr(0, name.find('.')))) name.insert(0, 1, '_');
  return name;
}

// The name Windows gets for `disk_name`, in Shift_JIS: unit by unit what
// file_name_for() makes of it, so that code page 932 reads it as that name.
std::string windows_name_as_shift_jis(std::string_view disk_name) {
  std::string name;
  name.reserve(disk_name.size() + 1);
  std::string character;
  for_each_unit(disk_name, [&](std::string_view unit) {
    const bool forbidden = unit.size() == 1 && is_forbidden_on_windows(unit[0]);
    character.clear();
    if (forbidden || !append_unit(unit, character)) {
      name.append(unit.size(), '_');
    } else {
      name += unit;
    }
  });
  return with_windows_end_rules(std::move(name));
}

// The name a file called `disk_name` gets as UTF-8 text, in Shift_JIS:
// unit by unit what file_name_for() makes of it, so that code page 932
// reads it as that name.
std::string utf8_name_as_shift_jis(std::string_view disk_name) {
  std::string name;
  name.reserve(disk_name.size());
  std::string character;
  for_each_unit(disk_name, [&](std::string_view unit) {
    character.clear();
    if (is_separator_unit(unit) || !append_unit(unit, character)) {
      name.append(unit.size(), '_');
    } else {
      name += unit;
    }
  });
  return name;
}

}  // namespace

std::size_t utf8_character_length(std::string_view text, std::size_t pos) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
  const auto is_continuation = [](std::uint8_t b) { return (b & 0xC0) == 0x80; };
  const std::uint8_t b = at(0);
  if (b < kFirstNonAscii) return 1;
  std::size_t len = 0;
  std::uint8_t low = 0x80;  // the bounds of the second byte
  std::uint8_t high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - pos < len || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    if (!is_continuation(at(i))) return 0;
  }
  return len;
}

std::uint32_t utf8_code_point(std::string_view character) {
  // The lead byte's bits below its length's marker, then six bits from
  // each byte after it.
  constexpr std::uint8_t kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
  constexpr std::uint8_t kTrailBits = 0x3F;
  const std::size_t length = std::clamp<std::size_t>(character.size(), 1, std::size(kLeadBits));
  std::uint32_t code = static_cast<std::uint8_t>(character[0]) & kLeadBits[length - 1];
  for (std::size_t i = 1; i < length; ++i)
    code = (code << 6) | (static_cast<std::uint8_t>(character[i]) & kTrailBits);
  return code;
}

std::size_t shift_jis_unit_length(std::string_view bytes, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  return pos + 1 < bytes.size() && is_lead_byte(byte(pos)) && is_trail_byte(byte(pos + 1)) ? 2 : 1;
}

std::string with_separators_replaced(std::string_view disk_name) {
  std::string name;
  name.reserve(disk_name.size());
  for_each_unit(disk_name, [&](std::string_view unit) {
    if (is_separator_unit(unit)) {
      name.push_back('_');
    } else {
      name += unit;
    }
  });
  return name;
}

std::string utf8_from_shift_jis(std::string_view text) { return utf8_from_units(text, "?", false); }

void append_utf8_from_shift_jis(std::string_view text, std::string& out) {
  append_utf8_from_units(text, "\xEF\xBF\xBD", false, out);  // U+FFFD
}

std::string name_for_terminal(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for_each_unit(name, [&](std::string_view unit) {
    const auto b = static_cast<std::uint8_t>(unit[0]);
    const bool printable = unit.size() == 2 || !(is_control_character(b) || is_lead_byte(b) ||
                                                 is_unassigned_single_byte(b));
    if (printable) {
      shown += unit;
    } else {
      shown.push_back('?');
    }
  });
  return shown;
}

std::string escape_of_unit(std::string_view unit) {
  if (unit.size() != 1) return {};
  const auto b = static_cast<std::uint8_t>(unit[0]);
  if (b == '\\') return "\\\\";
  if (!is_control_character(b)) return {};
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return {'\\', 'x', kDigits[b >> 4], kDigits[b & 0xF]};
}

std::string escaped_name(std::string_view name) {
  std::string escaped;
  escaped.reserve(name.size());
  for_each_unit(name, [&](std::string_view unit) {
    const std::string escape = escape_of_unit(unit);
    if (escape.empty()) {
      escaped += unit;
    } else {
      escaped += escape;
    }
  });
  return escaped;
}

std::string without_control_characters(std::string_view text) {
  std::string shown(text);
  std::replace_if(
      shown.begin(), shown.end(),
      [](char c) { return is_control_character(static_cast<std::uint8_t>(c)); }, '?');
  return shown;
}

std::string utf8_for_terminal(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // A byte of no character counts by itself.
    const std::size_t length = std::max<std::size_t>(utf8_character_length(text, pos), 1);
    const std::string_view character = text.substr(pos, length);
    const auto b = static_cast<std::uint8_t>(character[0]);
    const std::uint32_t code = length == 1 ? b : utf8_code_point(character);
    if (is_control_character(b) || is_c1_control(code)) {
      shown.push_back('?');
    } else {
      shown += character;
    }
    pos += length;
  }
  return shown;
}

std::string windows_name_rules(std::string name) {
  std::replace_if(name.begin(), name.end(), is_forbidden_on_windows, '_');
  return with_windows_end_rules(std::move(name));
}

std::string file_name_for(std::string_view disk_name, platform::NameForm form) {
  switch (form) {
    case platform::NameForm::kStoredBytes:
      return with_separators_replaced(disk_name);
    case platform::NameForm::kWindowsText:
      return windows_name_rules(utf8_from_units(disk_name, "_", true));
    case platform::NameForm::kUtf8Text:
      return utf8_from_units(disk_name, "_", true);
  }
  return with_separators_replaced(disk_name);
}

std::string file_name_for(std::string_view disk_name) {
  return file_name_for(disk_name, platform::name_form());
}

std::string folder_name_for(std::string name, platform::NameForm form) {
  switch (form) {
    case platform::NameForm::kStoredBytes:
    case platform::NameForm::kUtf8Text:
      return name;
    case platform::NameForm::kWindowsText:
      return with_windows_end_rules(std::move(name));
  }
  return name;
}

std::string folder_name_for(std::string name) {
  return folder_name_for(std::move(name), platform::name_form());
}

std::string shown_name_for(std::string_view disk_name, platform::NameForm form) {
  switch (form) {
    case platform::NameForm::kStoredBytes:
      return with_separators_replaced(disk_name);
    case platform::NameForm::kWindowsText:
      return windows_name_as_shift_jis(disk_name);
    case platform::NameForm::kUtf8Text:
      return utf8_name_as_shift_jis(disk_name);
  }
  return with_separators_replaced(disk_name);
}

std::string shown_name_for(std::string_view disk_name) {
  return shown_name_for(disk_name, platform::name_form());
}

std::string with_number(std::string_view name, int number) {
  const std::size_t dot = name.rfind('.');
  const std::size_t at = dot != std::string_view::npos && dot > 0 ? dot : name.size();
  std::string numbered(name.substr(0, at));
  numbered += " (" + std::to_string(number) + ")";
  numbered += name.substr(at);
  return numbered;
}

}  // namespace tunerip
