// Text conversions of the Windows platform layer: UTF-8 inside the tool,
// UTF-16 at the system's wide interfaces. Invalid input becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace tunerip::platform {

std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

}  // namespace tunerip::platform
