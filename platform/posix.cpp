// The platform layer on POSIX systems (Linux, macOS, the BSDs).
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <optional>

#include "platform.h"

namespace tunerip::platform {

// --- Process ----------------------------------------------------------------

void start_process() {}

// --- Reading files ----------------------------------------------------------

FileIdentity identity_of(std::FILE* file) {
  struct stat st {};
  if (file == nullptr || fstat(fileno(file), &st) != 0) return {};
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      true};
}

// --- Writing files ----------------------------------------------------------

// --- File names -------------------------------------------------------------

std::string file_name_for(std::string_view disk_name) {
  return with_separators_replaced(disk_name);
}

std::FILE* open_file(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

// --- Console ----------------------------------------------------------------

namespace {

// Code page 932 is the Shift_JIS that Windows and the disks' own systems
// read: 0x5C is a backslash and 0x7E a tilde, not a yen sign and an overline.
class ShiftJisDecoder {
 public:
  ShiftJisDecoder() {
    for (const char* name : {"CP932", "WINDOWS-31J", "SHIFT_JIS"}) {
      cd_ = iconv_open("UTF-8", name);
      // iconv_open() says it failed with (iconv_t)-1.
      open_ = reinterpret_cast<std::intptr_t>(cd_) != -1;
      if (open_) break;
    }
  }
  ~ShiftJisDecoder() {
    if (open_) iconv_close(cd_);
  }
  ShiftJisDecoder(const ShiftJisDecoder&) = delete;
  ShiftJisDecoder& operator=(const ShiftJisDecoder&) = delete;

  // Appends the UTF-8 form of one unit; false when it has none.
  bool append(std::string_view unit, std::string& out) {
    if (!open_) return false;
    char in_bytes[2];
    unit.copy(in_bytes, sizeof in_bytes);
    char out_bytes[8];
    char* in = in_bytes;
    char* to = out_bytes;
    std::size_t in_left = unit.size();
    std::size_t out_left = sizeof out_bytes;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in, &in_left, &to, &out_left) == static_cast<std::size_t>(-1) || in_left != 0)
      return false;
    out.append(out_bytes, static_cast<std::size_t>(to - out_bytes));
    return true;
  }

 private:
  iconv_t cd_{};
  bool open_ = false;
};

// The single bytes that code page 932 leaves without a character of its
// own; some converters give them one of the private-use area.
bool is_unassigned_single_byte(std::uint8_t b) { return b == 0x80 || b == 0xA0 || b >= 0xFD; }

// Whether the user's locale (LANG, LC_ALL, LC_CTYPE) writes UTF-8. The
// tool itself keeps the "C" locale; the user's is looked at and put back.
bool locale_is_utf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const std::string_view codeset = nl_langinfo(CODESET);
    utf8 = codeset == "UTF-8" || codeset == "utf8";
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

bool is_utf8_terminal(std::FILE* stream) {
  static const bool utf8_locale = locale_is_utf8();
  return utf8_locale && isatty(fileno(stream)) == 1;
}

}  // namespace

std::string utf8_from_shift_jis(std::string_view text) {
  static ShiftJisDecoder decoder;
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = shift_jis_unit_length(text, pos);
    const std::string_view unit = text.substr(pos, len);
    const auto first = static_cast<std::uint8_t>(unit[0]);
    if (first < 0x80) {
      out.push_back(unit[0]);
    } else if ((len == 1 && is_unassigned_single_byte(first)) || !decoder.append(unit, out)) {
      out.append(len, '?');
    }
    pos += len;
  }
  return out;
}

bool write_console(std::FILE* stream, std::string_view text) {
  const std::string converted =
      is_utf8_terminal(stream) ? utf8_from_shift_jis(text) : std::string();
  const std::string_view bytes = converted.empty() ? text : converted;
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

}  // namespace tunerip::platform
