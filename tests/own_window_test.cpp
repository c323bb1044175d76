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
#include <string>
#include <vector>

#include "d88_writer.h"
#include "known_disks.h"
#include "messages.h"
#include "tool_runner.h"

namespace {

namespace tw = tunerip::writer;
namespace msg = tunerip::messages;
using tw::Bytes;

using tunerip::testing::console_text;
using tunerip::testing::Files;
using tunerip::testing::kExitFailure;
using tunerip::testing::kExitOk;
using tunerip::testing::kToolOnWindows;
using tunerip::testing::Outcome;
using tunerip::testing::run_tool;
using tunerip::testing::RunNotes;
using tunerip::testing::RunSetup;
using tunerip::testing::Stdout;

// The console shows the tool's Shift_JIS messages as UTF-8.
constexpr char kDiskCOrD[] = "ディスクCまたはDを認識しました.\n";
constexpr char kDone[] = "切り出しが完了しました.\n";
constexpr char kCannotOpen[] = "ファイルをオープンできません.\n";
constexpr char kDropHint[] =
    "Drop one or more .d88 files onto tunerip.exe.\n"
    ".d88ファイルをtunerip.exeにドロップしてください(複数可).\n";
constexpr char kPressAKey[] =
    "Press any key to close this window.\n"
    "何かキーを押すとウィンドウを閉じます.\n";
// The first line of the two: the runner types the key once it shows.
constexpr char kPressAKeyFirstLine[] = "Press any key to close this window.";

std::string directory_line(std::string name, std::size_t size) {
  if (name.size() < 8) name.resize(8, ' ');
  std::string number = std::to_string(size);
  if (number.size() < 5) number.insert(0, 5 - number.size(), ' ');
  return "cutting ... " + name + "   size = " + number + "\n";
}

struct Entry {
  std::string name;
  Bytes data;
};

Bytes directory_image(const std::vector<Entry>& entries, std::uint32_t seed) {
  std::vector<tw::FatFile> files;
  for (const Entry& e : entries) {
    tw::FatFile f;
    f.name = tw::name_bytes(e.name);
    f.data = e.data;
    files.push_back(std::move(f));
  }
  return tw::build({tw::fat_disk(files, seed)}).bytes;
}

// What the tool prints for a folder under the one it ran in, as wine names
// it: the Unix root is drive Z:.
std::string windows_path(const std::filesystem::path& folder, const std::string& under) {
  std::string path = "Z:" + folder.string();
  if (!under.empty()) path += "/" + under;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Two images, each with files of its own; the second one stands in a
// folder of its own.
const std::vector<Entry> kFirstFiles = {{"ONE", tw::pattern(190, 300)},
                                        {"TWO", tw::pattern(191, 40)}};
const std::vector<Entry> kSecondFiles = {{"THREE", tw::pattern(192, 700)}};
const Bytes kFirstImage = directory_image(kFirstFiles, 3);
const Bytes kSecondImage = directory_image(kSecondFiles, 4);

// One disk stored twice: its file is written twice, and is one file.
const Entry kTwiceFile = {"SAME", tw::pattern(193, 90)};
Bytes disk_twice() {
  std::vector<tw::FatFile> files(1);
  files[0].name = tw::name_bytes(kTwiceFile.name);
  files[0].data = kTwiceFile.data;
  const tw::DiskSpec disk = tw::fat_disk(files, 5);
  return tw::build({disk, disk}).bytes;
}
const Bytes kTwiceImage = disk_twice();

// The console lines of one image's run: the folder its files go into
// before the first of them, `folder_line` with the path left to fill in.
std::string image_lines(const std::vector<Entry>& entries, const std::string& folder_line) {
  std::string lines = kDiskCOrD + folder_line;
  for (const Entry& e : entries) lines += directory_line(e.name, e.data.size());
  return lines + kDone;
}

// A drop of images, and a double-click: the tool runs as it would in a
// console, says where the files went, and waits for the key before it
// ends with the run's status.
TEST(OwnWindow, SaysWhereTheFilesWentAndWaitsForAKey) {
  if (!kToolOnWindows) GTEST_SKIP() << "only Windows makes a console window for a program";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // The console text, with "{}" for the folder the tool ran in.
    std::string shown;
    int status;
    Files files;  // the images aside
  };
  const Case cases[] = {
      {"one image",
       {"one.d88"},
       image_lines(kFirstFiles, "output folder: {}\n") + "2 files in {}\n" + kPressAKey,
       kExitOk,
       {{"ONE", kFirstFiles[0].data}, {"TWO", kFirstFiles[1].data}}},
      {"a disk stored twice",
       {"twice.d88"},
       kDiskCOrD + std::string("output folder: {}\n") + directory_line("SAME", 90) + kDiskCOrD +
           directory_line("SAME", 90) + kDone + "1 file in {}\n" + kPressAKey,
       kExitOk,
       {{"SAME", kTwiceFile.data}}},
      {"an image that cannot be opened",
       {"none.d88"},
       std::string(kCannotOpen) + kPressAKey,
       kExitFailure,
       {}},
      {"a double-click", {}, msg::kUsage + std::string(kDropHint) + kPressAKey, kExitFailure, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup setup;
    setup.image_name = "one.d88";
    setup.folders = {"b"};
    setup.files = {{"b/two.d88", kSecondImage}, {"twice.d88", kTwiceImage}};
    setup.args = c.args;
    setup.stdin_terminal = true;
    setup.stdout_to = Stdout::kTerminal;
    setup.stderr_terminal = true;
    setup.may_own_console = true;
    setup.key_after = kPressAKeyFirstLine;
    RunNotes notes;
    const Outcome outcome = run_tool(kFirstImage, setup, &notes);

    std::string shown = c.shown;
    const std::string here = windows_path(notes.folder, "");
    for (std::size_t at; (at = shown.find("{}")) != std::string::npos;) shown.replace(at, 2, here);
    Files files = c.files;
    files["one.d88"] = kFirstImage;
    files["b/"] = {};
    files["b/two.d88"] = kSecondImage;
    files["twice.d88"] = kTwiceImage;
    EXPECT_TRUE(notes.key_typed) << "the tool did not wait for a key";
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(console_text(outcome.out), shown);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.files, files);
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
  };
  const Case cases[] = {
      {"TUNERIP_NO_PAUSE set", true, Stdout::kTerminal, {{"TUNERIP_NO_PAUSE", "1"}}},
      {"TUNERIP_NO_PAUSE set, empty", true, Stdout::kTerminal, {{"TUNERIP_NO_PAUSE", ""}}},
      {"standard input a pipe", false, Stdout::kTerminal, {}},
      {"standard output a pipe", true, Stdout::kPipe, {}},
  };
  std::string lines = kDiskCOrD;
  for (const Entry& e : kFirstFiles) lines += directory_line(e.name, e.data.size());
  lines += kDone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup setup;
    setup.image_name = "one.d88";
    setup.piped_input = c.stdin_terminal ? std::nullopt : std::optional<Bytes>(Bytes{});
    setup.stdin_terminal = c.stdin_terminal;
    setup.stdout_to = c.stdout_to;
    setup.stderr_terminal = true;
    setup.may_own_console = true;
    setup.environment = c.environment;
    setup.environment["LC_ALL"] = "C.UTF-8";
    // Typed only if the tool asks for a key after all: the test then
    // fails at once rather than when the runner gives up.
    setup.key_after = kPressAKeyFirstLine;
    RunNotes notes;
    const Outcome outcome = run_tool(kFirstImage, setup, &notes);

    EXPECT_FALSE(notes.key_typed) << "the tool waited for a key";
    EXPECT_EQ(outcome.status, kExitOk);
    // On a pipe the messages are the Shift_JIS bytes; on a terminal the
    // text, which shows the progress lines alike.
    if (c.stdout_to == Stdout::kPipe) {
      std::string bytes = msg::kDiskCOrD;
      for (const Entry& e : kFirstFiles) bytes += directory_line(e.name, e.data.size());
      EXPECT_EQ(outcome.out, bytes + msg::kDone);
      EXPECT_EQ(console_text(outcome.err), "");
    } else {
      EXPECT_EQ(console_text(outcome.out), lines);
    }
    const Files files = {
        {"one.d88", kFirstImage}, {"ONE", kFirstFiles[0].data}, {"TWO", kFirstFiles[1].data}};
    EXPECT_EQ(outcome.files, files);
  }
}

}  // namespace
