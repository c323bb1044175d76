// Text conversions of the Windows platform layer: UTF-8 inside the tool,
// UTF-16 at the system's wide interfaces. Invalid input becomes U+FFFD.
#pragma once

#include <windows.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tunerip::platform {

std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

// The languages the system's text for an error is asked in, in order:
// English (US), in which the tool's documents give the texts; the user's
// language; the system's. A Windows may lack the English texts (one
// installed in Japanese alone).
std::vector<LANGID> message_languages();

// The system's text for the error `code` in the first of `languages` that
// has one, else in any language the system has it in (FormatMessageW's own
// choice), without the line break and full stop it ends with; empty where
// the system has no text for the code.
std::wstring system_message(DWORD code, std::span<const LANGID> languages);

}  // namespace tunerip::platform
