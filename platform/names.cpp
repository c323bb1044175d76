// The parts of the file-name handling that are the same on every system:
// Shift_JIS units, and the rules that keep a name creatable on Windows.
#include <algorithm>
#include <array>
#include <cstdint>

#include "platform.h"

namespace tunerip::platform {
namespace {

// The gap from 0xA0 to 0xDF is left out because those bytes are units of their own.
bool is_lead_byte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail_byte(std::uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

bool is_forbidden_on_windows(char16_t c) {
  constexpr std::u16string_view kForbidden = u"<>:\"/\\|?*";
  return c < 0x20 || c == 0x7F || kForbidden.find(c) != std::u16string_view::npos;
}

// Only a to z change, so the result does not depend on the locale.
char16_t ascii_upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
}

// Names Windows takes for a device whatever folder and extension they
// come with.
bool is_device_name(std::u16string_view stem) {
  constexpr std::array<std::u16string_view, 6> kDevices{u"CON", u"PRN",    u"AUX",
                                                        u"NUL", u"CONIN$", u"CONOUT$"};
  std::u16string upper(stem);
  std::transform(upper.begin(), upper.end(), upper.begin(), ascii_upper);
  if (std::find(kDevices.begin(), kDevices.end(), upper) != kDevices.end()) return true;
  // The length test comes first and makes upper[3] valid: "com1" matches, "COM0" and "COM10" do
  // not.
  return upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT")) &&
         upper[3] >= u'1' && upper[3] <= u'9';
}

}  // namespace

std::size_t shift_jis_unit_length(std::string_view bytes, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  // A lead byte at the end, or without a valid trail byte, counts as 1, so a caller's loop still
  // advances.
  return pos + 1 < bytes.size() && is_lead_byte(byte(pos)) && is_trail_byte(byte(pos + 1)) ? 2 : 1;
}

bool is_separator_unit(std::string_view unit) {
  return unit.size() == 1 && (unit[0] == '/' || unit[0] == '\\' || unit[0] == ':');
}

std::string with_separators_replaced(std::string_view disk_name) {
  std::string name(disk_name);
  for (std::size_t pos = 0; pos < name.size();) {
    const std::size_t len = shift_jis_unit_length(name, pos);
    // Testing the whole unit leaves the pair 83 5C intact, while a lone 5C becomes an underscore.
    // One byte replaces one, so later positions hold.
    if (is_separator_unit(std::string_view(name).substr(pos, len))) name[pos] = '_';
    pos += len;
  }
  return name;
}

std::u16string windows_name_rules(std::u16string name) {
  std::replace_if(name.begin(), name.end(), is_forbidden_on_windows, u'_');
  // One replacement is enough, as "a.." becomes "a._". Done before the device test, it turns
  // "CON." into "CON_", which needs no prefix.
  if (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.back() = u'_';
  // Without a dot, find() gives npos and the whole name is tested; "con.txt" becomes "_con.txt".
  if (is_device_name(std::u16string_view(name).substr(0, name.find(u'.')))) name.insert(0, 1, u'_');
  return name;
}

}  // namespace tunerip::platform
