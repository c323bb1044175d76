// Shift_JIS text as the tool reads it: the units of a name found on a
// disk, the name a file is created under, and the UTF-8 a console shows.
// The same rules on every system; only what code page 932 makes of one
// unit comes from the platform layer.
//
// A lead byte (0x81-0x9F, 0xE0-0xFC) followed by a trail byte (0x40-0x7E,
// 0x80-0xFC) is one two-byte unit; every other byte is a unit of its own.
//
// Included by the output code (output/), the console and --json, which show
// names as the output does, and the archive input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform_files.h"

namespace tunerip {

// Whether `byte` is a control character (0x00 to 0x1F, 0x7F), which would
// drive a terminal or break a line: every caller that shows or creates
// names asks this, and puts in its place what its output takes.
constexpr bool is_control_character(std::uint8_t byte) {
  constexpr std::uint8_t kFirstPrintable = 0x20;
  constexpr std::uint8_t kDelete = 0x7F;
  return byte < kFirstPrintable || byte == kDelete;
}

// Whether `code` (a byte, or a character's code point) is a C1 control
// character (0x80 to 0x9F, U+0080 to U+009F), which a terminal that reads
// 8-bit controls obeys: 0x9B starts a control sequence there.
constexpr bool is_c1_control(std::uint32_t code) {
  constexpr std::uint32_t kFirstC1 = 0x80;
  constexpr std::uint32_t kLastC1 = 0x9F;
  return code >= kFirstC1 && code <= kLastC1;
}

// The length of the UTF-8 character that starts at `pos` of `text`, or 0
// when the byte there starts none: a byte of no character, an overlong
// form, a surrogate, a value past U+10FFFF, or one cut short.
std::size_t utf8_character_length(std::string_view text, std::size_t pos);

// The code point of `character`, one whole UTF-8 character as
// utf8_character_length() finds it.
std::uint32_t utf8_code_point(std::string_view character);

// The length (1 or 2) of the unit that starts at `pos` of `bytes`.
std::size_t shift_jis_unit_length(std::string_view bytes, std::size_t pos);

// `disk_name` with each slash, backslash and colon that is a unit of its
// own replaced by `_`, since a name holding one would name a file
// elsewhere (a 0x5C that is the second byte of a unit is none: "ソ" is
// 83 5C). The name the tool shows, and on POSIX the name of the file.
std::string with_separators_replaced(std::string_view disk_name);

// Shift_JIS `text` as UTF-8, as code page 932 reads it; a unit with no
// character there becomes one `?` per byte, so that columns stay.
std::string utf8_from_shift_jis(std::string_view text);

// The same after `out`, each byte of a unit with no character as U+FFFD
// (the replacement character): what a reader of UTF-8 text is given.
void append_utf8_from_shift_jis(std::string_view text, std::string& out);

// `name`, Shift_JIS as stored, as a terminal is shown it, before any
// conversion: each byte that is a unit of its own and no character a
// terminal may print becomes `?`. That is each control character (0x00 to
// 0x1F, 0x7F), which would drive the terminal; each lead byte with no trail
// byte after it, above all one at the end of a name cut short, which would
// take the first byte of the text after the name for its trail; and 0x80,
// 0xA0 and 0xFD to 0xFF, which code page 932 leaves without a character
// (0x80 to 0x9F are control characters to a terminal that reads 8-bit
// ones). Two-byte units stay, and so does the name's length in bytes.
std::string name_for_terminal(std::string_view name);

// The escape a --verbose line writes for `unit`, a unit of a disk name:
// `\xNN` for a control character, which would break the line or drive a
// terminal, and `\\` for a backslash that is a unit of its own (a 0x5C
// that is a trail byte is none), so that no name reads like an escape.
// Empty for every other unit, which stands for itself.
std::string escape_of_unit(std::string_view unit);

// `name` with each unit that escape_of_unit() escapes in its escaped form:
// the name as a --verbose line holds it anywhere but on a terminal.
std::string escaped_name(std::string_view name);

// `text` in the system's own encoding (a path, an error's text) with each
// control character as `?`.
std::string without_control_characters(std::string_view text);

// `text`, UTF-8 in the system's own encoding (a path, an error's text), as
// a terminal that shows UTF-8 is sent it: each control character as `?`,
// and so each C1 control character (is_c1_control()), whether it is a
// character (U+0080 to U+009F) or a byte of none standing alone, one `?`
// for each. Every other byte stays.
std::string utf8_for_terminal(std::string_view text);

// What Windows cannot create under the UTF-8 name it is given, replaced:
// each of < > : " / \ | ? * and each control character becomes `_`; then a
// last character that is a dot or a space; then a name whose part before
// its first dot is a device name (CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9, CONIN$, CONOUT$, in any case) gets a `_` in front. Every
// character these rules look at is ASCII, which no byte of a longer UTF-8
// character can be taken for.
std::string windows_name_rules(std::string name);

// The name a file called `disk_name` on a disk (its Shift_JIS bytes as
// stored) is created under, in `form`: with_separators_replaced() as
// stored bytes; as UTF-8 text, each unit as its code page 932 character
// (a separator as `_`, a unit with no character as one `_` per byte); as
// Windows text, the same with windows_name_rules() applied.
std::string file_name_for(std::string_view disk_name, platform::NameForm form);

// The same in the form of the system the tool runs on.
std::string file_name_for(std::string_view disk_name);

// `name`, the name of a folder the tool makes for an image's files (-b),
// in `form`: as stored bytes and as UTF-8 text as it is; as Windows text with the end rules
// of windows_name_rules() (a last dot or space becomes `_`, a device name
// gets a `_` in front), since Windows would read a last dot or space away
// when it makes the folder and keep it in the paths of the files in it.
std::string folder_name_for(std::string name, platform::NameForm form);

// The same in the form of the system the tool runs on.
std::string folder_name_for(std::string name);

// The name the file called `disk_name` is created under in `form`, as
// Shift_JIS, for the tool's lines: with_separators_replaced() as stored
// bytes; as UTF-8 or Windows text, the same rules applied to the units
// themselves (each unit replaced there by one `_` per byte), so that code
// page 932 reads it as file_name_for() (`CON` is shown on Windows as
// `_CON`, `E*F` as `E_F`; a lone 0x80 as `_`).
std::string shown_name_for(std::string_view disk_name, platform::NameForm form);

// The same in the form of the system the tool runs on.
std::string shown_name_for(std::string_view disk_name);

// `name` with ` (N)` added, which keeps a file apart from one of the same
// name in its folder: before its last dot when it has one that is not its
// first character (`ABC.BIN` gives `ABC (2).BIN`), else at its end
// (`_CON (2)`, `.profile (2)`). A dot is never the second byte of a
// Shift_JIS unit nor part of a longer UTF-8 character, so the rule serves
// the stored bytes and the Windows text alike.
std::string with_number(std::string_view name, int number);

}  // namespace tunerip
