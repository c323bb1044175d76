// End-to-end tests of the tool in a console window of its own: on Windows
// one that Explorer makes for a double-click on tunerip.exe or for images
// dropped onto it. Under wine a terminal given to a program as its
// standard input and output is a console that lists the program alone, as
// such a window does: the tests run the tool there, with the key that
// closes the window typed once it asks for one. Anywhere else (the
// variable that turns it off, a pipe on either stream, and every POSIX
// system) the tool behaves as it always does.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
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
using tunerip::testing::Files;
using tunerip::testing::kExitFailure;
using tunerip::testing::kExitOk;
using tunerip::testing::kToolOnWindows;
using tunerip::testing::Outcome;
using tunerip::testing::run_tool;
using tunerip::testing::RunNotes;
using tunerip::testing::RunSetup;
using tunerip::testing::same_files;
using tunerip::testing::Stdout;

using Entries = std::vector<std::pair<std::string, Bytes>>;

// The tool's lines as a console shows them, in UTF-8.
constexpr char kUsage[] = "Usage: tunerip [d88file]\n";
constexpr char kDiskCOrD[] = "ディスクCまたはDを認識しました.\n";
constexpr char kDone[] = "切り出しが完了しました.\n";
constexpr char kCannotOpen[] = "ファイルをオープンできません.\n";
constexpr char kDropHint[] =
    "Drop one or more .d88 files onto tunerip.exe.\n"
    ".d88ファイルをtunerip.exeにドロップしてください(複数可).\n";
constexpr char kPressAKey[] =
    "Press any key to close this window.\n"
    "何かキーを押すとウィンドウを閉じます.\n";
// The runner types the key once this shows.
constexpr char kPressAKeyFirstLine[] = "Press any key to close this window.";

// The images of the tests: two with files of their own, the second in a
// folder of its own; and one disk stored twice, whose file is written
// twice and is one file.
const Entries kFirstFiles = {{"ONE", tw::pattern(190, 300)}, {"TWO", tw::pattern(191, 40)}};
const Entries kSecondFiles = {{"THREE", tw::pattern(192, 700)}};
const Entries kTwiceFiles = {{"SAME", tw::pattern(193, 90)}};
const Bytes kFirstImage = tw::build({directory_disk(kFirstFiles, 3)}).bytes;
const Bytes kSecondImage = tw::build({directory_disk(kSecondFiles, 4)}).bytes;
const Bytes kTwiceImage =
    tw::build({directory_disk(kTwiceFiles, 5), directory_disk(kTwiceFiles, 5)}).bytes;

// The folder the test ran in, and the images in it.
const Files kImages = {
    {"one.d88", kFirstImage}, {"b/", {}}, {"b/two.d88", kSecondImage}, {"twice.d88", kTwiceImage}};

// A disk's lines: its message, then each file's progress line, the first
// after `before_first`.
std::string disk_lines(const Entries& files, const std::string& before_first = "") {
  std::string lines = kDiskCOrD + before_first;
  for (const auto& [name, data] : files) lines += directory_line(name, data.size());
  return lines;
}

// The files of `entries` in the folder `under` ("" for the one the tool
// ran in, else with a slash at the end), as the runner lists them.
Files files_in(const std::string& under, const Entries& entries) {
  Files files;
  if (!under.empty()) files[under] = {};
  for (const auto& [name, data] : entries) files[under + name] = data;
  return files;
}

Files operator+(Files a, const Files& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// `text` with each "{}" put as the folder the tool ran in, as wine names
// it: the Unix root is drive Z:.
std::string with_folder(std::string text, const std::filesystem::path& folder) {
  std::string path = "Z:" + folder.string();
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  for (std::size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, path);
  return text;
}

RunSetup setup_with_images() {
  RunSetup setup;
  setup.image_name = "one.d88";
  setup.folders = {"b"};
  setup.files = {{"b/two.d88", kSecondImage}, {"twice.d88", kTwiceImage}};
  return setup;
}

// A drop of images, and a double-click: the tool runs as it would in a
// console, says where the files went, and waits for the key before it
// ends with the run's status.
TEST(OwnWindow, SaysWhereTheFilesWentAndWaitsForAKey) {
  if (!kToolOnWindows) GTEST_SKIP() << "only Windows makes a console window for a program";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string shown;  // "{}" for the folder the tool ran in
    int status;
    Files files;  // besides the images
  };
  const Case cases[] = {
      {"one image",
       {"one.d88"},
       disk_lines(kFirstFiles, "output folder: {}\\one\n") + kDone + "2 files in {}\\one\n" +
           kPressAKey,
       kExitOk,
       files_in("one/", kFirstFiles)},
      {"two images in different folders",
       {"one.d88", "b/two.d88"},
       disk_lines(kFirstFiles, "output folder: {}\\one\n") + kDone +
           disk_lines(kSecondFiles, "output folder: {}\\b\\two\n") + kDone +
           "2 files in {}\\one\n1 file in {}\\b\\two\n" + kPressAKey,
       kExitOk,
       files_in("one/", kFirstFiles) + files_in("b/two/", kSecondFiles)},
      {"a disk stored twice",
       {"twice.d88"},
       disk_lines(kTwiceFiles, "output folder: {}\\twice\n") + disk_lines(kTwiceFiles) + kDone +
           "1 file in {}\\twice\n" + kPressAKey,
       kExitOk,
       files_in("twice/", kTwiceFiles)},
      {"an image that cannot be opened",
       {"none.d88"},
       // The system's reason as wine words it.
       std::string(kCannotOpen) + "tunerip: none.d88: File not found\n" + kPressAKey,
       kExitFailure,
       {}},
      {"a double-click", {}, std::string(kUsage) + kDropHint + kPressAKey, kExitFailure, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup setup = setup_with_images();
    setup.args = c.args;
    setup.stdin_terminal = true;
    setup.stdout_to = Stdout::kTerminal;
    setup.stderr_terminal = true;
    setup.may_own_console = true;
    setup.key_after = kPressAKeyFirstLine;
    RunNotes notes;
    const Outcome outcome = run_tool(kFirstImage, setup, &notes);

    EXPECT_TRUE(notes.key_typed) << "the tool did not wait for a key";
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(console_text(outcome.out), with_folder(c.shown, notes.folder));
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(same_files(outcome.files, kImages + c.files));
  }
}

// Where the console is not the tool's alone, or the variable says so,
// nothing of the above: the run is the one a console or a script gets,
// into the current folder, and it ends without a wait.
TEST(OwnWindow, ElsewhereTheRunIsTheUsualOne) {
  struct Case {
    const char* what;
    bool stdin_terminal;
    Stdout stdout_to;
    std::map<std::string, std::string> environment;
    bool through_cmd = false;
  };
  const Case cases[] = {
      {"TUNERIP_NO_PAUSE set", true, Stdout::kTerminal, {{"TUNERIP_NO_PAUSE", "1"}}},
      {"TUNERIP_NO_PAUSE set, empty", true, Stdout::kTerminal, {{"TUNERIP_NO_PAUSE", ""}}},
      {"standard input a pipe", false, Stdout::kTerminal, {}},
      {"standard output a pipe", true, Stdout::kPipe, {}},
      {"started from Command Prompt", true, Stdout::kTerminal, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.through_cmd && !kToolOnWindows) continue;  // there is no Command Prompt
    RunSetup setup = setup_with_images();
    setup.piped_input = c.stdin_terminal ? std::nullopt : std::optional<Bytes>(Bytes{});
    setup.stdin_terminal = c.stdin_terminal;
    setup.stdout_to = c.stdout_to;
    setup.stderr_terminal = true;
    setup.may_own_console = true;
    setup.environment = c.environment;
    setup.through_cmd = c.through_cmd;
    setup.environment["LC_ALL"] = "C.UTF-8";
    // Typed only if the tool asks for a key after all: the test then
    // fails at once rather than when the runner gives up.
    setup.key_after = kPressAKeyFirstLine;
    RunNotes notes;
    const Outcome outcome = run_tool(kFirstImage, setup, &notes);

    EXPECT_FALSE(notes.key_typed) << "the tool waited for a key";
    EXPECT_EQ(outcome.status, kExitOk);
    if (c.stdout_to == Stdout::kPipe) {
      // The messages' bytes, and nothing on the terminal.
      std::string bytes = tunerip::testing::kDiskCOrD;
      for (const auto& [name, data] : kFirstFiles) bytes += directory_line(name, data.size());
      EXPECT_EQ(outcome.out, bytes + tunerip::testing::kDone);
      EXPECT_EQ(console_text(outcome.err), "");
    } else {
      EXPECT_EQ(console_text(outcome.out), disk_lines(kFirstFiles) + kDone);
    }
    EXPECT_TRUE(same_files(outcome.files, kImages + files_in("", kFirstFiles)));
  }
}

}  // namespace
