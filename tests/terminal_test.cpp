// End-to-end tests of what a terminal is shown: names from a disk that
// hold control characters or end inside a character, in progress lines and
// in --verbose lines, and the locale that decides between UTF-8, Shift_JIS
// and the bytes of another character set. Each test runs the tool built for
// the system under test: on Linux, or under wine for Windows, where a
// terminal is the tool's console.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d88_writer.h"
#include "expect.h"
#include "known_disks.h"
#include "report/messages.h"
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
using tunerip::testing::kDiskCOrD;
using tunerip::testing::kDone;
using tunerip::testing::kExitFailure;
using tunerip::testing::kExitOk;
using tunerip::testing::kNothingRecognised;
using tunerip::testing::kToolOnWindows;
using tunerip::testing::Outcome;
using tunerip::testing::partly_read;
using tunerip::testing::run_tool;
using tunerip::testing::RunSetup;
using tunerip::testing::Stdout;

// The directory progress line as a terminal shows it: `shown` in place of
// the name `stored`, in the columns the stored bytes take.
std::string shown_directory_line(const std::string& stored, std::size_t size,
                                 const std::string& shown) {
  constexpr std::size_t kNameColumn = std::string_view("cutting ... ").size();
  return directory_line(stored, size).replace(kNameColumn, stored.size(), shown);
}

// "%sの一部を読み込めませんでした.\n" with `name`, as UTF-8.
std::string partly_read_utf8(const std::string& name) {
  return name + "の一部を読み込めませんでした.\n";
}

// A run with the locale `locale` and both streams on one terminal, as a
// person runs the tool (what the terminal shows is Outcome::out; under wine
// the text the console shows, without wine's own control sequences), or
// on their pipes.
Outcome run_with(const Bytes& image, Stdout to, const std::string& locale) {
  RunSetup setup;
  setup.stdout_to = to;
  setup.stderr_terminal = to == Stdout::kTerminal;
  setup.environment = {{"LC_ALL", locale}};
  Outcome outcome = run_tool(image, setup);
  if (kToolOnWindows && to == Stdout::kTerminal) outcome.out = console_text(outcome.out);
  return outcome;
}

// A directory file whose name is `stored`; with `partly_read`, its header
// gives 256 bytes more than its one sector holds, so that it gets the
// warning and those bytes are zeros.
struct NamedFile {
  std::string stored;
  std::string on_terminal;        // the name as a terminal shows it, in UTF-8
  std::string on_terminal_ascii;  // as a terminal of the C locale shows it
  std::string on_terminal_sjis;   // as a terminal that takes Shift_JIS bytes shows it
  std::string windows_name;       // the file's name on Windows, in UTF-8
  // The name the lines show on Windows, that name in Shift_JIS: the bytes a
  // pipe gets, and the columns they take.
  std::string windows_shown;
  bool partly_read = false;
};

// A file's data that fills one sector after its 6-byte header, and the
// bytes a header that claims more asks past it.
constexpr std::size_t kOneSector = 256 - 6;
constexpr std::size_t kPastTheChain = 256;

// Names drive no terminal: each control character shows as `?`, and a lead
// byte at the end of a name as `?` too, so that the text after the name
// reads as it should. A terminal of the C locale, whose character set is
// ASCII, is sent no byte past it of a name, since 0x80 to 0x9F are control
// characters to one that reads 8-bit ones; the tool's own messages stay as
// they are. The files keep their names as the name rules make them, and a
// pipe still gets the bytes as stored. On Windows the lines name the file
// as it was created, on the console and in a pipe.
TEST(Terminal, NamesShowNoControlCharactersAndNoHalfCharacter) {
  const std::string nine_e5(9, '\xe5');
  const NamedFile cases[] = {
      // retitles a terminal
      {"\x1b]0;PWN\x07", "?]0;PWN?", "?]0;PWN?", "?]0;PWN?", "_]0;PWN_", "_]0;PWN_", true},
      // clears it
      {"\x1b[2J", "?[2J", "?[2J", "?[2J", "_[2J", "_[2J"},
      // forges a line, returns to its start, rubs out
      {"L\nF", "L?F", "L?F", "L?F", "L_F", "L_F"},
      {"C\rR\x7f", "C?R?", "C?R?", "C?R?", "C_R_", "C_R_"},
      {"\x01\x1f", "??", "??", "??", "__", "__"},
      // four characters and a lead byte that would take the first byte of
      // the warning's text for its trail
      {nine_e5, "裹裹裹裹?", std::string(9, '?'), std::string(8, '\xe5') + "?", "裹裹裹裹_",
       std::string(8, '\xe5') + "_", true},
      {"\x83\x66\x81", "デ?", "?f?", "\x83\x66?", "デ_", "\x83\x66_", true},
      // bytes a terminal of 8-bit controls would obey: no character either
      {"\x80\x9b\x32J", "??2J", "??2J", "??2J", "__2J", "__2J"},
      // 0x9B as the lead byte of a character: a CSI to a terminal of the C
      // locale ("\x9bJ" would clear it)
      {"\x9bJ", "妍", "?J", "\x9bJ", "妍", "\x9bJ", true},
      // characters stay, a trail byte of 0x80 and the half-width kana too
      {"\x83\x80\xb1", "ム\xef\xbd\xb1", "???", "\x83\x80\xb1", "ム\xef\xbd\xb1", "\x83\x80\xb1"},
      // names Windows creates otherwise
      {"CON", "CON", "CON", "CON", "_CON", "_CON"},
      {"E*F", "E*F", "E*F", "E*F", "E_F", "E_F", true},
  };
  std::vector<tw::FatFile> files;
  Outcome pipe;
  Outcome utf8;
  Outcome ascii;
  Outcome sjis;
  pipe.out = kDiskCOrD;
  utf8.out = "ディスクCまたはDを認識しました.\n";
  ascii.out = kDiskCOrD;
  sjis.out = kDiskCOrD;
  Files written;
  std::uint32_t seed = 300;
  for (const NamedFile& c : cases) {
    tw::FatFile f;
    f.name = tw::name_bytes(c.stored);
    f.data = tw::pattern(seed++, kOneSector);
    Bytes contents = f.data;
    if (c.partly_read) {
      f.header_length = static_cast<int>(kOneSector + kPastTheChain);
      contents.resize(kOneSector + kPastTheChain, 0);
    }
    files.push_back(f);
    written[host_name(c.stored, c.windows_name)] = contents;
    const std::string line_name = host_name(c.stored, c.windows_shown);
    const std::string on_terminal = host_name(c.on_terminal, c.windows_name);
    pipe.out += directory_line(line_name, contents.size());
    utf8.out += shown_directory_line(line_name, contents.size(), on_terminal);
    ascii.out += shown_directory_line(c.stored, contents.size(), c.on_terminal_ascii);
    sjis.out += shown_directory_line(c.stored, contents.size(), c.on_terminal_sjis);
    if (c.partly_read) {
      pipe.err += partly_read(line_name);
      utf8.out += partly_read_utf8(on_terminal);
      ascii.out += partly_read(c.on_terminal_ascii);
      sjis.out += partly_read(c.on_terminal_sjis);
    }
  }
  const Bytes image = tw::build({tw::fat_disk(files, 7)}).bytes;
  pipe.out += kDone;
  utf8.out += "切り出しが完了しました.\n";
  ascii.out += kDone;
  sjis.out += kDone;
  for (Outcome* o : {&pipe, &utf8, &ascii, &sjis}) {
    o->status = kExitFailure;  // the warnings
    o->files = written;
  }

  const struct {
    const char* what;
    Stdout to;
    const char* locale;
    const Outcome& expected;
  } runs[] = {
      {"pipe", Stdout::kPipe, "C.UTF-8", pipe},
      {"terminal, UTF-8", Stdout::kTerminal, "C.UTF-8", utf8},
      // A console is shown the text whatever the locale.
      {"terminal, C", Stdout::kTerminal, "C", kToolOnWindows ? utf8 : ascii},
      // A character set of that name, installed or not.
      {"terminal, Shift_JIS", Stdout::kTerminal, "xx_XX.SJIS", kToolOnWindows ? utf8 : sjis},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.what);
    expect_outcome(run_with(image, r.to, r.locale), r.expected, image);
  }
}

// A locale the C library cannot load still names the terminal's character
// set: LC_ALL, then LC_CTYPE, then LANG, the first that is set and not
// empty. UTF-8 is sent text, Shift_JIS the name's bytes, and any other
// (whose characters the tool cannot know) ASCII alone.
TEST(Terminal, ALocaleThatIsNotInstalledNamesTheCharacterSet) {
  if (kToolOnWindows) GTEST_SKIP() << "a console is shown text whatever the locale";
  const std::string kana = "\x83\x66\x81\x5b\x83\x5e";  // "データ"
  const Bytes data = tw::pattern(320, 400);
  const Bytes image = tw::build({directory_disk({{kana, data}})}).bytes;
  const std::string utf8_out =
      "ディスクCまたはDを認識しました.\n"
      "cutting ... データ     size =   400\n"
      "切り出しが完了しました.\n";
  const std::string sjis_out = kDiskCOrD + directory_line(kana, 400) + kDone;
  const std::string ascii_out = kDiskCOrD + directory_line("?f?[?^", 400) + kDone;
  struct Case {
    std::string lc_all, lc_ctype, lang;
    const std::string& out;
  };
  // xx_XX is a territory no system has, so no such locale is installed.
  const Case cases[] = {
      {"xx_XX.UTF-8", "", "", utf8_out},
      {"xx_XX.utf8@euro", "", "", utf8_out},
      {"", "xx_XX.UTF-8", "C", utf8_out},
      {"", "", "xx_XX.UTF-8", utf8_out},
      {"xx_XX.ISO-8859-1", "", "C.UTF-8", ascii_out},
      {"", "xx_XX.EUC-JP", "C.UTF-8", ascii_out},
      {"", "", "xx_XX", ascii_out},
      {"xx_XX.UTF-8", "C", "C", utf8_out},
      {"", "xx_XX.SJIS", "xx_XX.UTF-8", sjis_out},
      {"xx_XX.Shift_JIS", "", "", sjis_out},
      {"xx_XX.CP932", "", "", sjis_out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("LC_ALL=" + c.lc_all + " LC_CTYPE=" + c.lc_ctype + " LANG=" + c.lang);
    RunSetup setup;
    setup.stdout_to = Stdout::kTerminal;
    setup.environment = {{"LC_ALL", c.lc_all}, {"LC_CTYPE", c.lc_ctype}, {"LANG", c.lang}};
    const Outcome outcome = run_tool(image, setup);
    Outcome expected;
    expected.out = c.out;
    expected.files = {{host_name(kana, "データ"), data}};
    expect_outcome(outcome, expected, image);
  }
}

// A disk's name in a --verbose line: each control character as \xNN and
// each backslash of its own as \\, wherever the line goes, so that no
// name reads like an escape; on a terminal each name converted on its own,
// as a progress line's is, so that a lead byte cannot take the backslash
// of an escape for its trail, and shown as the terminal's locale allows.
TEST(Terminal, DiskNamesInVerboseLinesReadAsThemselves) {
  struct Case {
    std::string stored, on_pipe, on_terminal, on_terminal_ascii;
  };
  const Case cases[] = {
      // a lead byte before an escape: "―x1B" if it took the backslash
      {"\x81\x1b", "\x81\\x1B", "?\\x1B", "?\\x1B"},
      // a name that would read as that escape
      {"\\x1B", "\\\\x1B", "\\\\x1B", "\\\\x1B"},
      // a backslash that is a trail byte is none; 0x9B reaches no terminal
      // of the C locale
      {"\x9b\x5cJ", "\x9b\x5cJ", "媾J", "?\\J"},
      {"\x9b", "\x9b", "?", "?"},
  };
  std::vector<tw::DiskSpec> disks;
  Outcome pipe{kDone, "", kExitOk, {}};
  std::string utf8;
  std::string ascii;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    tw::DiskSpec disk = tw::fixed_disk('A', static_cast<int>(i));
    disk.tracks.erase(1);
    disk.name = cases[i].stored;
    disks.push_back(disk);
    const std::string head = "disk " + std::to_string(i) + " \"";
    const std::string tail = "\": passed over: track 1 is absent\n";
    pipe.err += head + cases[i].on_pipe + tail;
    utf8 += head + cases[i].on_terminal + tail;
    ascii += head + cases[i].on_terminal_ascii + tail;
  }
  pipe.err += kNothingRecognised;
  utf8 += "認識できるディスクがありませんでした.\n切り出しが完了しました.\n";
  ascii += kNothingRecognised + kDone;
  const Bytes image = tw::build(disks).bytes;
  const struct {
    const char* what;
    Stdout to;
    const char* locale;
    std::string out;
  } runs[] = {
      {"pipe", Stdout::kPipe, "C.UTF-8", pipe.out},
      {"terminal, UTF-8", Stdout::kTerminal, "C.UTF-8", utf8},
      {"terminal, C", Stdout::kTerminal, "C", kToolOnWindows ? utf8 : ascii},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.what);
    RunSetup setup;
    setup.args = std::vector<std::string>{"-v", setup.image_name};
    setup.stdout_to = r.to;
    setup.stderr_terminal = r.to == Stdout::kTerminal;
    setup.environment = {{"LC_ALL", r.locale}};
    Outcome outcome = run_tool(image, setup);
    if (kToolOnWindows && r.to == Stdout::kTerminal) outcome.out = console_text(outcome.out);
    expect_outcome(outcome, {r.out, r.to == Stdout::kPipe ? pipe.err : "", kExitOk, {}}, image);
  }
}

// A path the system gave (the -b folder of --verbose's line) drives no
// terminal either: on a UTF-8 terminal each control character shows as
// `?`, the C1 ones (here U+0085) and a byte 0x80 to 0x9F that is no part
// of a character (here 0x9B) too; a terminal of the C locale is sent
// ASCII alone. A pipe gets the bytes.
TEST(Terminal, PathsShowNoControlCharacters) {
  if (kToolOnWindows) GTEST_SKIP() << "a Windows path is text: it has no byte of no character";
  const std::string stem = "\xc2\x85n\x9b";
  const std::string first = stem + ".txt";
  const std::string second = stem + ".doc";
  const Bytes text{'t', 'e', 'x', 't', '\n'};
  const std::string utf8_image = "認識できるディスクがありませんでした.\n切り出しが完了しました.\n";
  const struct {
    const char* what;
    Stdout to;
    const char* locale;
    std::string out, err;
  } runs[] = {
      {"pipe", Stdout::kPipe, "C.UTF-8", kDone + kDone,
       kNothingRecognised + "image 2: files go to " + stem + " (2)\n" + kNothingRecognised},
      {"terminal, UTF-8", Stdout::kTerminal, "C.UTF-8",
       utf8_image + "image 2: files go to ?n? (2)\n" + utf8_image, ""},
      {"terminal, C", Stdout::kTerminal, "C",
       kNothingRecognised + kDone + "image 2: files go to ??n? (2)\n" + kNothingRecognised + kDone,
       ""},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.what);
    RunSetup setup;
    setup.image_name = first;
    setup.files = {{second, text}};
    setup.args = std::vector<std::string>{"-b", "-v", "-n", first, second};
    setup.stdout_to = r.to;
    setup.stderr_terminal = r.to == Stdout::kTerminal;
    setup.environment = {{"LC_ALL", r.locale}};
    expect_outcome(run_tool(text, setup), {r.out, r.err, kExitOk, {{second, text}}}, text, first);
  }
}

}  // namespace
