// The operating system's interfaces that the reader and the tool use: the
// process's start, files read and written, the standard streams and the
// console. This header is the same everywhere; posix.cpp and windows.cpp
// each implement it for one system, so that nothing outside this folder
// needs to know which system it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tunerip::platform {

// --- Process ----------------------------------------------------------------

// The tool's main routine (tool/main.cpp). The platform's entry point
// (posix_main.cpp, windows_main.cpp) calls start_process() and then this,
// with the arguments as UTF-8 on Windows and as the bytes given on POSIX:
// every path the tool hands to this layer is in that form.
int tool_main(int argc, char* argv[]);

// Readies the process before the tool runs. On Windows the standard
// streams go to binary mode, so that no CR is ever added or dropped.
void start_process();

// --- Reading files ----------------------------------------------------------

// What names one file whatever path leads to it: device and inode on POSIX,
// volume serial number and file ID on Windows. `known` is false where there
// is no such file (a pipe, bytes in memory).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool known = false;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of an open stdio stream's file.
FileIdentity identity_of(std::FILE* file);

// --- Writing files ----------------------------------------------------------

// --- File names -------------------------------------------------------------
//
// Names on the disks are Shift_JIS: a lead byte (0x81-0x9F, 0xE0-0xFC)
// followed by a trail byte (0x40-0x7E, 0x80-0xFC) is one two-byte unit;
// every other byte is a unit of its own.

// The length (1 or 2) of the unit that starts at `pos` of `bytes`.
std::size_t shift_jis_unit_length(std::string_view bytes, std::size_t pos);

// Whether the unit is a slash, a backslash or a colon: a name holding one
// would name a file elsewhere. A 0x5C that is the second byte of a
// two-byte unit is none ("ソ" is 83 5C).
bool is_separator_unit(std::string_view unit);

// `disk_name` with each separator unit replaced by `_`: the name the tool
// shows, and on POSIX the name of the file.
std::string with_separators_replaced(std::string_view disk_name);

// The name a file called `disk_name` on a disk (its Shift_JIS bytes as
// stored) is created under in the current directory, in the form this
// layer takes paths in. On POSIX with_separators_replaced(). On Windows
// each unit as its code page 932 character (a separator as `_`, a unit
// with no character as one `_` per byte), with windows_name_rules()
// applied, as UTF-8.
std::string file_name_for(std::string_view disk_name);

// What Windows cannot create under the name it is given, replaced: each of
// < > : " / \ | ? * and each control character becomes `_`; then a last
// character that is a dot or a space; then a name whose part before its
// first dot is a device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9,
// CONIN$, CONOUT$, in any case) gets a `_` in front. Used by
// file_name_for() on Windows; here for every system so that it is tested
// everywhere.
std::u16string windows_name_rules(std::u16string name);

// Opens the file at `path` (a path as this layer takes it, see tool_main)
// as std::fopen does: through the wide interface on Windows, so that a path
// names the same file whatever the system's code page.
std::FILE* open_file(const std::string& path, const char* mode);

// --- Console ----------------------------------------------------------------

// Writes `text`, Shift_JIS bytes, to `stream` (stdout or stderr): decoded
// and written with WriteConsoleW where the stream is a Windows console; as
// UTF-8 where it is a POSIX terminal whose locale's character set is UTF-8
// (a byte with no character shows as `?`); anywhere else as the bytes
// themselves. Every message of the tool goes out through here. False when
// the stream reports a failure.
bool write_console(std::FILE* stream, std::string_view text);

// Shift_JIS `text` as UTF-8, as code page 932 reads it; a unit with no
// character there becomes `?`. What write_console() sends a UTF-8
// terminal; for every system so that it is tested everywhere.
std::string utf8_from_shift_jis(std::string_view text);

}  // namespace tunerip::platform
