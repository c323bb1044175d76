// End-to-end tests of what a terminal is shown: names from a disk that
// hold control characters or end inside a character, the locale that
// decides between UTF-8 and Shift_JIS, and the help's exit statuses; also
// the dry run's stop at a folder in the way. Each test runs the tool built
// for the system under test: on Linux, or under wine for Windows, where a
// terminal is the tool's console.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "d88_writer.h"
#include "known_disks.h"
#include "messages.h"
#include "names.h"
#include "tool_runner.h"

namespace {

namespace tw = tunerip::writer;
namespace msg = tunerip::messages;
using tw::Bytes;

using tunerip::testing::Files;
using tunerip::testing::host_name;
using tunerip::testing::kExitFailure;
using tunerip::testing::kExitOk;
using tunerip::testing::kToolOnWindows;
using tunerip::testing::Outcome;
using tunerip::testing::run_tool;
using tunerip::testing::RunSetup;
using tunerip::testing::Stdout;

// The directory progress line: the name's bytes left-aligned in 8 columns,
// the size right-aligned in 5. A terminal is shown `shown` in place of the
// name, in the columns the stored bytes take.
std::string directory_line(const std::string& name, std::size_t size, const std::string& shown) {
  std::string number = std::to_string(size);
  if (number.size() < 5) number.insert(0, 5 - number.size(), ' ');
  const std::string padding(name.size() < 8 ? 8 - name.size() : 0, ' ');
  return "cutting ... " + shown + padding + "   size = " + number + "\n";
}
std::string directory_line(const std::string& name, std::size_t size) {
  return directory_line(name, size, name);
}

// "%sの一部を読み込めませんでした.\n" with `name`, in Shift_JIS or UTF-8.
std::string partly_read(const std::string& name) {
  return name + (msg::kPartlyRead + std::string_view("%s").size());
}
std::string partly_read_utf8(const std::string& name) {
  return name + "の一部を読み込めませんでした.\n";
}

void expect_outcome(const Outcome& actual, const Outcome& expected) {
  EXPECT_EQ(actual.status, expected.status);
  EXPECT_EQ(actual.out, expected.out);
  EXPECT_EQ(actual.err, expected.err);
  EXPECT_EQ(actual.files, expected.files);
}

// Under wine a terminal is the tool's console: what the tool writes there
// with WriteConsoleW, wine shows in the terminal's UTF-8, whatever the
// locale, between control sequences of its own, with CR LF for LF. The
// text without them.
std::string console_text(const std::string& shown) {
  std::string text;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\r') continue;
    if (shown[i] == '\x1b' && i + 1 < shown.size() && shown[i + 1] == '[') {
      i += 2;
      while (i < shown.size() && (shown[i] < 0x40 || shown[i] > 0x7E)) ++i;
      continue;
    }
    text.push_back(shown[i]);
  }
  return text;
}

// Standard output and standard error on one terminal, as a person runs the
// tool; under wine the text the console shows, without wine's own control
// sequences.
Outcome run_on_terminal(const Bytes& image, const std::string& locale) {
  RunSetup setup;
  setup.stdout_to = Stdout::kTerminal;
  setup.stderr_terminal = true;
  setup.environment = {{"LC_ALL", locale}};
  Outcome outcome = run_tool(image, setup);
  if (kToolOnWindows) outcome.out = console_text(outcome.out);
  return outcome;
}

// A directory file whose name is `stored`; with `partly_read`, its header
// gives 256 bytes more than its one sector holds, so that it gets the
// warning and those bytes are zeros.
struct NamedFile {
  std::string stored;
  std::string on_terminal;       // the name as a terminal shows it, in UTF-8
  std::string on_terminal_sjis;  // as a terminal that takes Shift_JIS bytes shows it
  std::string windows_name;      // the file's name on Windows, in UTF-8
  bool partly_read = false;
};

constexpr std::size_t kOneSector = 256 - 6;
constexpr std::size_t kPastTheChain = 256;

// Names drive no terminal: each control character shows as `?`, and a lead
// byte at the end of a name as `?` too, so that the text after the name
// reads as it should. The files keep their names as the name rules make
// them, and a pipe still gets the bytes as stored.
TEST(Terminal, NamesShowNoControlCharactersAndNoHalfCharacter) {
  const std::string nine_e5(9, '\xe5');
  const NamedFile cases[] = {
      // retitles a terminal
      {"\x1b]0;PWN\x07", "?]0;PWN?", "?]0;PWN?", "_]0;PWN_", true},
      // clears it
      {"\x1b[2J", "?[2J", "?[2J", "_[2J"},
      // forges a line, returns to its start, rubs out
      {"L\nF", "L?F", "L?F", "L_F"},
      {"C\rR\x7f", "C?R?", "C?R?", "C_R_"},
      {"\x01\x1f", "??", "??", "__"},
      // four characters and a lead byte that would take the first byte of
      // the warning's text for its trail
      {nine_e5, "裹裹裹裹?", std::string(8, '\xe5') + "?", "裹裹裹裹_", true},
      {"\x83\x66\x81", "デ?", "\x83\x66?", "デ_", true},
      // bytes a terminal of 8-bit controls would obey: no character either
      {"\x80\x9b"
       "2J",
       "??2J", "??2J", "__2J"},
      // characters stay, a trail byte of 0x80 and the half-width kana too
      {"\x83\x80\xb1", "ム\xef\xbd\xb1", "\x83\x80\xb1", "ム\xef\xbd\xb1"},
  };
  std::vector<tw::FatFile> files;
  Outcome pipe;
  Outcome utf8;
  Outcome sjis;
  pipe.out = msg::kDiskCOrD;
  utf8.out = "ディスクCまたはDを認識しました.\n";
  sjis.out = msg::kDiskCOrD;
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
    pipe.out += directory_line(c.stored, contents.size());
    utf8.out += directory_line(c.stored, contents.size(), c.on_terminal);
    sjis.out += directory_line(c.stored, contents.size(), c.on_terminal_sjis);
    if (c.partly_read) {
      pipe.err += partly_read(c.stored);
      utf8.out += partly_read_utf8(c.on_terminal);
      sjis.out += partly_read(c.on_terminal_sjis);
    }
  }
  const Bytes image = tw::build({tw::fat_disk(files, 7)}).bytes;
  written[RunSetup{}.image_name] = image;
  pipe.out += msg::kDone;
  utf8.out += "切り出しが完了しました.\n";
  sjis.out += msg::kDone;
  for (Outcome* o : {&pipe, &utf8, &sjis}) {
    o->status = kExitFailure;  // the warnings
    o->files = written;
  }

  {
    SCOPED_TRACE("pipe");
    RunSetup setup;
    setup.environment = {{"LC_ALL", "C.UTF-8"}};
    expect_outcome(run_tool(image, setup), pipe);
  }
  {
    SCOPED_TRACE("terminal, UTF-8");
    expect_outcome(run_on_terminal(image, "C.UTF-8"), utf8);
  }
  {
    // A console is shown the text whatever the locale.
    SCOPED_TRACE("terminal, C");
    expect_outcome(run_on_terminal(image, "C"), kToolOnWindows ? utf8 : sjis);
  }
}

// A locale the C library cannot load still names the terminal's character
// set: LC_ALL, then LC_CTYPE, then LANG, the first that is set and not
// empty.
TEST(Terminal, ALocaleThatIsNotInstalledNamesTheCharacterSet) {
  if (kToolOnWindows) GTEST_SKIP() << "a console is shown text whatever the locale";
  const std::string kana = "\x83\x66\x81\x5b\x83\x5e";  // "データ"
  const Bytes data = tw::pattern(320, 400);
  tw::FatFile f;
  f.name = tw::name_bytes(kana);
  f.data = data;
  const Bytes image = tw::build({tw::fat_disk({f}, 8)}).bytes;
  const std::string utf8_out =
      "ディスクCまたはDを認識しました.\n"
      "cutting ... データ     size =   400\n"
      "切り出しが完了しました.\n";
  const std::string sjis_out = msg::kDiskCOrD + directory_line(kana, 400) + msg::kDone;
  struct Case {
    std::string lc_all, lc_ctype, lang;
    bool utf8;
  };
  // xx_XX is a territory no system has, so no such locale is installed.
  const Case cases[] = {
      {"xx_XX.UTF-8", "", "", true},
      {"xx_XX.utf8@euro", "", "", true},
      {"", "xx_XX.UTF-8", "C", true},
      {"", "", "xx_XX.UTF-8", true},
      {"xx_XX.ISO-8859-1", "", "C.UTF-8", false},
      {"", "xx_XX.EUC-JP", "C.UTF-8", false},
      {"", "", "xx_XX", false},
      {"xx_XX.UTF-8", "C", "C", true},
      {"", "xx_XX.SJIS", "xx_XX.UTF-8", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("LC_ALL=" + c.lc_all + " LC_CTYPE=" + c.lc_ctype + " LANG=" + c.lang);
    RunSetup setup;
    setup.stdout_to = Stdout::kTerminal;
    setup.environment = {{"LC_ALL", c.lc_all}, {"LC_CTYPE", c.lc_ctype}, {"LANG", c.lang}};
    const Outcome outcome = run_tool(image, setup);
    Outcome expected;
    expected.out = c.utf8 ? utf8_out : sjis_out;
    expected.files = {{host_name(kana, "データ"), data}, {RunSetup{}.image_name, image}};
    expect_outcome(outcome, expected);
  }
}

// A dry run stops where the real run stops because a folder has an output
// name: the same messages and status, and still nothing written.
TEST(Terminal, ADryRunStopsAtAFolderAsTheRunDoes) {
  const Bytes one = tw::pattern(330, 500);
  tw::FatFile first;
  first.name = tw::name_bytes("ONE");
  first.data = one;
  tw::FatFile second;
  second.name = tw::name_bytes("TWO");
  second.data = tw::pattern(331, 600);
  const Bytes directory = tw::build({tw::fat_disk({first, second}, 9)}).bytes;
  const tw::DiskAFiles a_files = tw::sample_disk_a_files(332);
  const Bytes disk_a = tw::build({tw::disk_a(a_files, 10)}).bytes;
  struct Case {
    const char* what;
    Bytes image;
    std::string folder;
    std::string out;  // before the stop
    Files written;    // by the real run
  };
  const Case cases[] = {
      // A directory file's line comes after its create: none for TWO.
      {"directory file",
       directory,
       "TWO",
       msg::kDiskCOrD + directory_line("ONE", 500),
       {{"ONE", one}}},
      // A fixed file's line comes before it.
      {"fixed file",
       disk_a,
       "FMDRV",
       std::string(msg::kDiskA) + "cutting ... PROG\ncutting ... FMDRV\n",
       {{"PROG", a_files.prog}}},
  };
  for (const Case& c : cases) {
    for (const bool dry_run : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (dry_run ? ", dry run" : ", run"));
      RunSetup setup;
      setup.folders = {c.folder};
      if (dry_run) setup.args = std::vector<std::string>{"-n", setup.image_name};
      Outcome expected;
      expected.out = c.out;
      expected.err = msg::kCannotWrite;
      expected.status = kExitFailure;
      if (!dry_run) expected.files = c.written;
      expected.files[c.folder + "/"] = {};
      expected.files[setup.image_name] = c.image;
      expect_outcome(run_tool(c.image, setup), expected);
    }
  }
}

// The help names every way the tool can end.
TEST(Terminal, HelpListsEveryExitStatus) {
  std::string help = msg::kHelp;
  std::replace(help.begin(), help.end(), '\n', ' ');
  const std::string status = help.substr(help.find("Exit status"));
  for (const char* cause :
       {"0 when every disk was visited with no warning", "1 on a wrong command line",
        "opened or read", "output file that cannot be written", "a file read in part",
        "allocation table or directory read short", "marked as bad",
        "standard output that cannot be written", "128 + N when ended by signal N"}) {
    EXPECT_NE(status.find(cause), std::string::npos) << cause;
  }
}

}  // namespace
