// A small checker of JSON Lines, for the harness that runs the tool with
// --json: each line one JSON object (RFC 8259), its strings valid UTF-8,
// and no byte of it, raw, that would drive a terminal (a control byte,
// DEL, or a C1 control in UTF-8); and what the harness reads back from the
// lines the tool writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tunerip::fuzz {

// Whether `lines` is whole lines, each ending with its line end, each one
// such object.
bool json_lines_ok(std::string_view lines);

// Whether `lines` holds such lines only, the last of them the run's
// summary and no other a summary: what a --json run writes on standard
// output, every byte of it.
bool json_run_ok(std::string_view lines);

// The type a line of the tool's gives first ({"type":"file",...}); empty
// for any other line.
std::string_view line_type(std::string_view line);

// The bytes of each name that a line of `lines` gives as "name_bytes"
// (lowercase hex): the disks' names and the files' names, as stored.
std::vector<std::string> stored_names(std::string_view lines);

// `lines` as a dry run of the same run would write them: each file line's
// "written":true made false.
std::string as_dry_run(std::string_view lines);

}  // namespace tunerip::fuzz
