// End-to-end tests of how the tool meets the system it runs on: the names
// its files get (Shift_JIS bytes on POSIX, code page 932 text with what
// Windows cannot create replaced on Windows), image paths that are not
// ASCII, messages on a terminal, and paths in the lines after a failure. Each test runs the tool
// built for the system under test: on Linux, or under wine for Windows.

#include <iconv.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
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
using tunerip::testing::kCannotOpen;
using tunerip::testing::kDiskCOrD;
using tunerip::testing::kDone;
using tunerip::testing::kExitFailure;
using tunerip::testing::kExitOk;
using tunerip::testing::kToolOnWindows;
using tunerip::testing::Outcome;
using tunerip::testing::run_tool;
using tunerip::testing::RunSetup;
using tunerip::testing::Stdout;
using tunerip::testing::system_text;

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

// --names=utf-8: each name as its code page 932 text in UTF-8, a unit of
// no character as one `_` a byte, before the separator and collision
// rules, and none of Windows's rules; the progress line shows that name in
// Shift_JIS (`shown`). Windows writes its text anyway and takes the option
// as what it does: its names are those of a run without it
// (`windows_file` where they differ from `file`), and --names=bytes is a
// wrong command line there.
TEST(System, NamesAsUtf8) {
  struct Case {
    std::string stored, file, shown, windows_file = {};
  };
  const Case cases[] = {
      {"\xc3\xde\xb0\xc0", "ﾃﾞｰﾀ", "\xc3\xde\xb0\xc0"},              // half-width katakana
      {"\x8a\xbf\x8e\x9a.BIN", "漢字.BIN", "\x8a\xbf\x8e\x9a.BIN"},  // kanji
      {"Y\x81", "Y_", "Y_"},                                         // a lone lead byte
      {"\x83\x5c\x83\x74", "ソフ", "\x83\x5c\x83\x74"},              // 0x5C as a trail byte
      {"\x83\x5c/Z", "ソ_Z", "\x83\x5c_Z"},
      {"\x85\x40X", "__X", "__X"},
      {"A<B", "A<B", "A<B", "A_B"},
      // names that differ only in bytes of no character
      {"Q\x80", "Q_", "Q_"},
      {"Q\xfd", "Q_ (2)", "Q_ (2)"},
  };
  std::vector<std::pair<std::string, Bytes>> entries;
  Outcome expected;
  expected.out = kDiskCOrD;
  std::uint32_t seed = 180;
  for (const Case& c : cases) {
    const Bytes data = tw::pattern(seed++, 200);
    entries.push_back({c.stored, data});
    const std::string windows_file = c.windows_file.empty() ? c.file : c.windows_file;
    expected.out += directory_line(kToolOnWindows ? windows_file : c.shown, data.size());
    expected.files[host_name(c.file, windows_file)] = data;
  }
  expected.out += kDone;
  const Bytes image = directory_image(entries);
  RunSetup setup;
  setup.args = std::vector<std::string>{"--names=utf-8", "disk.d88"};
  if (kToolOnWindows) {
    // The Windows lines show the names in Shift_JIS, as a run without it.
    const Outcome plain = run_tool(image);
    expected.out = plain.out;
  }
  expect_outcome(run_tool(image, setup), expected, image);

  setup.args = std::vector<std::string>{"--names=bytes", "disk.d88"};
  const Outcome bytes = run_tool(image, setup);
  if (kToolOnWindows) {
    EXPECT_EQ(bytes.status, kExitFailure);
    EXPECT_NE(bytes.err.find("invalid argument 'bytes' for '--names'"), std::string::npos);
    EXPECT_TRUE(bytes.out.empty());
  } else {
    expect_outcome(bytes, run_tool(image), image);
  }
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
// converted and its columns as the bytes give them; a pipe and a file get
// the Shift_JIS bytes, and a terminal of another locale the tool's own
// messages as those bytes. A Windows console is sent the
// text, whatever its code page.
// Under wine a terminal is the tool's console (console_text()).
TEST(System, MessagesOnAUtf8TerminalAreUtf8) {
  const Bytes kana_data = tw::pattern(150, 600);
  const Bytes odd_data = tw::pattern(151, 70);
  // The last name is refused: a warning on standard error, and the run
  // goes on to its end.
  const Bytes image = directory_image(
      {{"\x83\x66\x81\x5b\x83\x5e", kana_data}, {"\x85\x40|", odd_data}, {"..", {}}});
  // On Windows the lines name the second file as it is created.
  const std::string odd_shown = host_name("\x85\x40|", "___");
  const std::string sjis_out = kDiskCOrD + directory_line("\x83\x66\x81\x5b\x83\x5e", 600) +
                               directory_line(odd_shown, 70) + directory_line("..", 0) +
                               tunerip::testing::kDone;
  const std::string utf8_out =
      "ディスクCまたはDを認識しました.\n"
      "cutting ... データ     size =   600\n" +
      directory_line(host_name("??|", "___"), 70) + directory_line("..", 0) +
      "切り出しが完了しました.\n";
  // A terminal of the C locale is sent ASCII alone of a name.
  const std::string ascii_out = kDiskCOrD + directory_line("?f?[?^", 600) +
                                directory_line("?@|", 70) + directory_line("..", 0) + kDone;
  struct Case {
    const char* what;
    Stdout stdout_to;
    const char* locale;
    std::string out;
  };
  const Case cases[] = {
      {"terminal, UTF-8", Stdout::kTerminal, "C.UTF-8", utf8_out},
      {"terminal, C", Stdout::kTerminal, "C", kToolOnWindows ? utf8_out : ascii_out},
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
    expected.err = tunerip::testing::not_written("..") +
                   tunerip::testing::detail("..", "not a valid file name");
    expected.status = kExitFailure;
    expected.files = {{host_name("\x83\x66\x81\x5b\x83\x5e", "データ"), kana_data},
                      {host_name("\x85\x40|", "___"), odd_data},
                      {RunSetup{}.image_name, image}};
    Outcome outcome = run_tool(image, setup);
    if (kToolOnWindows && c.stdout_to == Stdout::kTerminal) outcome.out = console_text(outcome.out);
    expect_outcome(outcome, expected);
  }
}

// `bytes` read as code page 932, each byte having to be part of one of
// its characters; nothing when one is not.
std::optional<std::string> utf8_from_code_page_932(const std::string& bytes) {
  const iconv_t cd = iconv_open("UTF-8", "CP932");
  // iconv_open() says it failed with (iconv_t)-1.
  if (reinterpret_cast<std::intptr_t>(cd) == -1) return std::nullopt;
  std::string in = bytes;
  std::string out(bytes.size() * 3, '\0');
  char* from = in.data();
  char* to = out.data();
  std::size_t in_left = in.size();
  std::size_t out_left = out.size();
  const bool whole = iconv(cd, &from, &in_left, &to, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!whole || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

// A path in the line after a failure is the system's: on Windows with `\`
// for every separator, the one the user typed and the one put between the
// folder and the file; and a stream that is no terminal gets it in code
// page 932 there, as the Japanese messages and the names from the disk
// are, a character that code page lacks (é) as `?`, so that the stream
// reads as code page 932 from end to end. A console is shown the text.
TEST(System, PathsAfterAFailureAreTheSystemsInTheStreamsEncoding) {
  const std::string kana = "\x83\x66\x81\x5b\x83\x5e";  // "データ"
  const Bytes image = directory_image({{kana, tw::pattern(160, 40)}});
  const std::string folder = "出力é/sub";
  const std::string on_host = folder + "/" + host_name(kana, "データ");
  const std::string no_such = system_text(ENOENT, "Path not found");
  // The text on each stream as UTF-8, and as the bytes POSIX sends.
  const std::string out_text =
      "ディスクCまたはDを認識しました.\ncutting ... データ     size =    40\n";
  const std::string out_bytes = kDiskCOrD + directory_line(kana, 40) + kDone;
  const std::string windows_err =
      "ファイルをオープンできません.\ntunerip: 無い\\x.d88: " + no_such +
      "\nデータを書き出せませんでした.\n"
      "tunerip: 出力é\\sub\\データ: is a folder\n";
  const std::string posix_err = kCannotOpen + "tunerip: 無い/x.d88: " + no_such + "\n" +
                                tunerip::testing::not_written(kana) + "tunerip: 出力é/sub/" + kana +
                                ": is a folder\n";
  RunSetup setup;
  setup.args = std::vector<std::string>{"-d", folder, "無い/x.d88", setup.image_name};
  setup.folders = {"出力é", folder, on_host};
  setup.environment = {{"LC_ALL", "C.UTF-8"}};
  const Files files = {{"出力é/", {}}, {folder + "/", {}}, {on_host + "/", {}}};

  Outcome redirected = run_tool(image, setup);
  if (kToolOnWindows) {
    const std::optional<std::string> err = utf8_from_code_page_932(redirected.err);
    ASSERT_TRUE(err.has_value()) << "not code page 932: " << testing::PrintToString(redirected.err);
    redirected.err = *err;
    std::string expected_err = windows_err;
    expected_err.replace(expected_err.find("é"), std::string("é").size(), "?");
    expect_outcome(redirected, {out_bytes, expected_err, kExitFailure, files}, image);
  } else {
    expect_outcome(redirected, {out_bytes, posix_err, kExitFailure, files}, image);
  }

  setup.stdout_to = Stdout::kTerminal;
  setup.stderr_terminal = true;
  Outcome shown = run_tool(image, setup);
  if (kToolOnWindows) shown.out = console_text(shown.out);
  const std::string posix_shown = "ファイルをオープンできません.\ntunerip: 無い/x.d88: " + no_such +
                                  "\n" + out_text +
                                  "データを書き出せませんでした.\n"
                                  "tunerip: 出力é/sub/データ: is a folder\n"
                                  "切り出しが完了しました.\n";
  const std::string windows_shown =
      "ファイルをオープンできません.\ntunerip: 無い\\x.d88: " + no_such + "\n" + out_text +
      "データを書き出せませんでした.\n"
      "tunerip: 出力é\\sub\\データ: is a folder\n"
      "切り出しが完了しました.\n";
  expect_outcome(shown, {kToolOnWindows ? windows_shown : posix_shown, "", kExitFailure, files},
                 image);
}

// The warning for a file passed over and the line after it name the file
// as the system was to create it, as the progress lines do: "_CON" on
// Windows.
TEST(System, TheLinesOfAFilePassedOverNameItAsCreated) {
  const Bytes image = directory_image({{"CON", tw::pattern(170, 40)}});
  const std::string name = host_name("CON", "_CON");
  RunSetup setup;
  setup.folders = {name};
  expect_outcome(
      run_tool(image, setup),
      {kDiskCOrD + directory_line(name, 40) + kDone,
       tunerip::testing::not_written(name) + tunerip::testing::detail(name, "is a folder"),
       kExitFailure,
       {{name + "/", {}}}},
      image);
}

}  // namespace
