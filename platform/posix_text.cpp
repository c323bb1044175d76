// The text piece of the POSIX layer: names are created as the disk's
// bytes (as UTF-8 text on macOS), and iconv reads code page 932. The
// browser build has its own (web_text.cpp).
#include <iconv.h>

#include <cstdint>
#include <string_view>

#include "name_hash.h"
#include "platform_files.h"
#include "platform_text.h"

namespace tunerip::platform {

NameForm name_form() {
#if defined(__APPLE__)
  // APFS refuses a name that is not UTF-8, and HFS+ takes none either.
  return NameForm::kUtf8Text;
#else
  return NameForm::kStoredBytes;
#endif
}

int compare_names(std::string_view a, std::string_view b) { return a.compare(b); }

std::size_t name_hash(std::string_view name) {
  NameHash hash;
  for (const char c : name) hash.add(static_cast<unsigned char>(c));
  return hash.value();
}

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

  bool append(std::string_view unit, std::string& out) {
    if (!open_ || unit.empty() || unit.size() > kMaxUnit) return false;
    char in_bytes[kMaxUnit];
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
  static constexpr std::size_t kMaxUnit = 2;
  iconv_t cd_{};
  bool open_ = false;
};

}  // namespace

bool append_code_page_932(std::string_view unit, std::string& utf8) {
  static ShiftJisDecoder decoder;
  return decoder.append(unit, utf8);
}

}  // namespace tunerip::platform
