// A small checker of JSON Lines, for the harness that runs the tool with
// --json: each line one JSON object (RFC 8259), its strings valid UTF-8,
// and no byte of it, raw, that would drive a terminal (a control byte,
// DEL, or a C1 control in UTF-8).
#pragma once

#include <string_view>

namespace tunerip::fuzz {

// Whether `lines` is whole lines, each ending with its line end, each one
// such object.
bool json_lines_ok(std::string_view lines);

}  // namespace tunerip::fuzz
