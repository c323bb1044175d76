// End-to-end tests of how the tool meets the system it runs on: the names
// its files get (Shift_JIS bytes on POSIX, code page 932 text with what
// Windows cannot create replaced on Windows), image paths that are not
// ASCII, and messages on a terminal. Each test runs the tool built for
// the system under test: on Linux, or under wine for Windows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d88_writer.h"
#include "expect.h"
#include "known_disks.h"
#include "tool_runner.h"

namespace {

namespace tw = tunerip::writer;
using tw::Bytes;

using tunerip::testing::console_text;
using tunerip::testing::directory_disk;
using tunerip::testing::directory_line;
using tunerip::testing::expect_outcome;
using tunerip::testing::Files;
using tunerip::testing::host_name;
using tunerip::testing::kCannotWrite;
using tunerip::testing::kDiskCOrD;
using tunerip::testing::kDone;
using tunerip::testing::kExitFailure;
using tunerip::testing::kExitOk;
using tunerip::testing::kToolOnWindows;
using tunerip::testing::Outcome;
using tunerip::testing::run_tool;
using tunerip::testing::RunSetup;
using tunerip::testing::Stdout;

// A one-disk image of a directory disk holding `files` in order.
Bytes directory_image(const std::vector<std::pair<std::string, Bytes>>& files) {
  return tw::build({directory_disk(files)}).bytes;
}

// Each rule once. `shown` is what the progress line shows and the name on
// POSIX, the stored bytes with a separator that is a Shift_JIS unit of its
// own as `_`; `windows_name` (UTF-8) is the name on Windows, which the
// progress line there shows in Shift_JIS: `windows_shown`, where that is
// not `shown`.
TEST(System, DirectoryNamesBecomeFileNamesOfTheSystem) {
  struct Case {
    std::string stored, shown, windows_name, windows_shown;
  };
  const Case cases[] = {
      // code page 932
      {"\xb1\xb2\xb3", "\xb1\xb2\xb3", "ｱｲｳ", ""},
      {"\x83\x66\x81\x5b\x83\x5e", "\x83\x66\x81\x5b\x83\x5e", "データ", ""},
      {"\x87\x40\xed\x40", "\x87\x40\xed\x40", "①纊", ""},
      // units with no character there
      {"\x85\x40X", "\x85\x40X", "__X", "__X"},
      {"\x80\xa0\xfd\xfe\xff", "\x80\xa0\xfd\xfe\xff", "_____", "_____"},
      {"Y\x81", "Y\x81", "Y_", "Y_"},
      // "サウンド" and a lead byte: a name longer than 8 columns as it is
      {"\x83\x54\x83\x45\x83\x93\x83\x68\x81", "\x83\x54\x83\x45\x83\x93\x83\x68\x81", "サウンド_",
       "\x83\x54\x83\x45\x83\x93\x83\x68_"},
      // separators that are units of their own; a 0x5C that is the second
      // byte of a two-byte character stays
      {"A/B", "A_B", "A_B", ""},
      {"C\\D", "C_D", "C_D", ""},
      {"E:F", "E_F", "E_F", ""},
      {"/", "_", "_", ""},
      {"..\\..\\X", ".._.._X", ".._.._X", ""},
      {"\x83\x5c\x83\x74", "\x83\x5c\x83\x74", "ソフ", ""},
      {"\x83\x5c/Z", "\x83\x5c_Z", "ソ_Z", ""},
      {"\x83/\x5c", "\x83__", "___", "___"},
      // characters Windows does not take in a name
      {"A<B>C", "A<B>C", "A_B_C", "A_B_C"},
      {"D\"E|F", "D\"E|F", "D_E_F", "D_E_F"},
      {"G?H*I", "G?H*I", "G_H_I", "G_H_I"},
      {"J\x01K\x1fL\x7f", "J\x01K\x1fL\x7f", "J_K_L_", "J_K_L_"},
      // a last dot
      {"x..", "x..", "x._", "x._"},
      {"CON.", "CON.", "CON_", "CON_"},
      // device names, whatever the case and the extension
      {"CON", "CON", "_CON", "_CON"},
      {"prn", "prn", "_prn", "_prn"},
      {"AUX", "AUX", "_AUX", "_AUX"},
      {"NUL", "NUL", "_NUL", "_NUL"},
      {"nul.x", "nul.x", "_nul.x", "_nul.x"},
      {"COM1", "COM1", "_COM1", "_COM1"},
      {"lpt9.txt", "lpt9.txt", "_lpt9.txt", "_lpt9.txt"},
      {"CONIN$", "CONIN$", "_CONIN$", "_CONIN$"},
      {"conout$.a", "conout$.a", "_conout$.a", "_conout$.a"},
      {"COM10", "COM10", "COM10", ""},
  };
  std::vector<std::pair<std::string, Bytes>> entries;
  Outcome expected;
  expected.out = kDiskCOrD;
  std::uint32_t seed = 100;
  for (const Case& c : cases) {
    const Bytes data = tw::pattern(seed++, 300);
    entries.push_back({c.stored, data});
    expected.out += directory_line(
        host_name(c.shown, c.windows_shown.empty() ? c.shown : c.windows_shown), data.size());
    expected.files[host_name(c.shown, c.windows_name)] = data;
  }
  expected.out += kDone;
  const Bytes image = directory_image(entries);
  expect_outcome(run_tool(image), expected, image);
}

// Names that differ only in case are one file on Windows: the later one
// replaces the earlier, as for the same name.
TEST(System, NamesDifferingInCaseAreOneFileOnWindows) {
  const Bytes first = tw::pattern(120, 700);
  const Bytes second = tw::pattern(121, 900);
  const Bytes image = directory_image({{"abc", first}, {"ABC", second}});
  const Outcome outcome = run_tool(image);
  EXPECT_EQ(outcome.status, kExitOk);
  EXPECT_EQ(outcome.out,
            kDiskCOrD + directory_line("abc", 700) + directory_line("ABC", 900) + kDone);
  Files files = outcome.files;
  EXPECT_EQ(files.extract(RunSetup{}.image_name).mapped(), image);
  if (!kToolOnWindows) {
    EXPECT_EQ(files, (Files{{"abc", first}, {"ABC", second}}));
    return;
  }
  // The name the file keeps is the file system's choice.
  ASSERT_EQ(files.size(), 1U);
  EXPECT_TRUE(files.begin()->first == "abc" || files.begin()->first == "ABC");
  EXPECT_EQ(files.begin()->second, second);
}

// The image path reaches the system as it was given, whatever the code
// page: on Windows as UTF-16 from the wide command line.
TEST(System, ImagePathsThatAreNotAscii) {
  const Bytes data = tw::pattern(130, 500);
  const Bytes image = directory_image({{"ONE", data}});
  const Outcome expected{
      kDiskCOrD + directory_line("ONE", 500) + kDone, "", kExitOk, {{"ONE", data}}};
  for (const std::string image_name : {"ディスク.d88", "café.d88", "Ä ö.d88"}) {
    SCOPED_TRACE(image_name);
    RunSetup setup;
    setup.image_name = image_name;
    expect_outcome(run_tool(image, setup), expected, image, image_name);
  }
}

// A terminal whose locale writes UTF-8 is sent UTF-8, the whole line
// converted and its columns as the bytes give them; a pipe, a file and
// another locale get the Shift_JIS bytes. A Windows console is sent the
// text, whatever its code page.
// Under wine a terminal is the tool's console (console_text()).
TEST(System, MessagesOnAUtf8TerminalAreUtf8) {
  const Bytes kana_data = tw::pattern(150, 600);
  const Bytes odd_data = tw::pattern(151, 70);
  // The last name cannot be created: the run ends with a message on
  // standard error.
  const Bytes image = directory_image(
      {{"\x83\x66\x81\x5b\x83\x5e", kana_data}, {"\x85\x40|", odd_data}, {"..", {}}});
  const std::string sjis_out =
      kDiskCOrD + directory_line("\x83\x66\x81\x5b\x83\x5e", 600) + directory_line("\x85\x40|", 70);
  const std::string utf8_out =
      "ディスクCまたはDを認識しました.\n"
      "cutting ... データ     size =   600\n"
      "cutting ... ??|        size =    70\n";
  struct Case {
    const char* what;
    Stdout stdout_to;
    const char* locale;
    std::string out;
  };
  const Case cases[] = {
      {"terminal, UTF-8", Stdout::kTerminal, "C.UTF-8", utf8_out},
      {"terminal, C", Stdout::kTerminal, "C", kToolOnWindows ? utf8_out : sjis_out},
      {"pipe, UTF-8", Stdout::kPipe, "C.UTF-8", sjis_out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup setup;
    setup.stdout_to = c.stdout_to;
    setup.environment = {{"LC_ALL", c.locale}};
    Outcome expected;
    expected.out = c.out;
    // A pipe: the bytes.
    expected.err = kCannotWrite + tunerip::testing::detail("..", "not a valid file name");
    expected.status = kExitFailure;
    expected.files = {{host_name("\x83\x66\x81\x5b\x83\x5e", "データ"), kana_data},
                      {host_name("\x85\x40|", "___"), odd_data},
                      {RunSetup{}.image_name, image}};
    Outcome outcome = run_tool(image, setup);
    if (kToolOnWindows && c.stdout_to == Stdout::kTerminal) outcome.out = console_text(outcome.out);
    expect_outcome(outcome, expected);
  }
}

}  // namespace
