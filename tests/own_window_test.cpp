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

#include "archive_writer.h"
#include "d88_writer.h"
#include "directory_disk.h"
#include "expect.h"
#include "known_disks.h"
#include "tool_runner.h"

namespace {

namespace tw = tunerip::writer;
namespace dd = tunerip::writer::directory_disk;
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
constexpr char kCannotMakeFolder[] = "フォルダを作成できません.\n";
constexpr char kCannotWrite[] = "ファイルに書き込めませんので中断します.\n";
constexpr char kDiskA[] = "ディスクAを認識しました.\n";
constexpr char kNothingRecognised[] = "認識できるディスクがありませんでした.\n";
constexpr char kDropHint[] =
    "Drop one or more .d88 files onto tunerip.exe.\n"
    ".d88ファイルをtunerip.exeにドロップしてください(複数可).\n";
constexpr char kPressAKey[] =
    "Press any key to close this window.\n"
    "何かキーを押すとウィンドウを閉じます.\n";
// The runner types the key once this shows.
constexpr char kPressAKeyFirstLine[] = "Press any key to close this window.";

// The account of an image at the end that had no disk the tool knows.
std::string no_disk(const std::string& name) {
  return name + ": no disk tunerip knows (is it a D88 image?); no file written\n" + name +
         ": 認識できるディスクがありません (D88イメージですか?). "
         "ファイルは作成されませんでした.\n";
}

// The account of an image that could not be handled, for `reason`.
std::string not_handled(const std::string& name, const std::string& reason,
                        const std::string& japanese_reason) {
  return name + ": not handled: " + reason + "\n" + name +
         ": 処理できませんでした: " + japanese_reason + "\n";
}
std::string not_handled(const std::string& name, const std::string& reason) {
  return not_handled(name, reason, reason);
}

// The account of a dropped folder that holds no image.
std::string no_image_in(const std::string& name) {
  return name + ": holds no .d88 file; no file written\n" + name +
         ": .d88ファイルがありません. ファイルは作成されませんでした.\n";
}

// The line before an image's lines: `path` under the folder the tool ran
// in, with `\`.
std::string image_line(const std::string& path) { return "image: {}\\" + path + "\n"; }

// The images of the tests: two with files of their own, the second in a
// folder of its own; one disk stored twice, whose file is written twice
// and is one file; one of another program (track 1 neither of the tool's
// shapes); two in a folder, by names Explorer puts in the order of their
// numbers; one whose folder cannot be made, since a file has its name;
// one with a file larger than a run under kFileSizeLimit may write, and
// one with such a file after one it writes; one of disk A and of a disk
// with a file read from a sector marked bad, whose folder holds a folder
// at PROG; one whose disk holds no file; and one of the same name as
// another in another folder.
const Entries kFirstFiles = {{"ONE", tw::pattern(190, 300)}, {"TWO", tw::pattern(191, 40)}};
const Entries kSecondFiles = {{"THREE", tw::pattern(192, 700)}};
const Entries kTwiceFiles = {{"SAME", tw::pattern(193, 90)}};
const Entries kNineFiles = {{"NINE", tw::pattern(194, 120)}};
const Entries kTenFiles = {{"TEN", tw::pattern(195, 130)}, {"ELEVEN", tw::pattern(196, 20)}};
const Entries kBigFiles = {{"BIG", tw::pattern(197, 6'000)}};
const Bytes kFirstImage = tw::build({directory_disk(kFirstFiles, 3)}).bytes;
const Bytes kSecondImage = tw::build({directory_disk(kSecondFiles, 4)}).bytes;
const Bytes kTwiceImage =
    tw::build({directory_disk(kTwiceFiles, 5), directory_disk(kTwiceFiles, 5)}).bytes;
const Bytes kNineImage = tw::build({directory_disk(kNineFiles, 6)}).bytes;
const Bytes kTenImage = tw::build({directory_disk(kTenFiles, 7)}).bytes;
const Bytes kBigImage = tw::build({directory_disk(kBigFiles, 8)}).bytes;
const Entries kLateFiles = {{"SMALL", tw::pattern(198, 100)}, {"BIG", tw::pattern(199, 6'000)}};
const Bytes kLateImage = tw::build({directory_disk(kLateFiles, 9)}).bytes;
const Bytes kEmptyImage = tw::build({directory_disk({}, 10)}).bytes;
// A file of the big image cannot be written past this.
constexpr rlim_t kFileSizeLimit = 5'000;
tw::DiskSpec other_disk() {
  tw::DiskSpec disk;
  disk.tracks[1] = tw::uniform_track(0, 1, 8, 1);
  return disk;
}
const Bytes kOtherImage = tw::build({other_disk()}).bytes;
const tw::DiskAFiles kTroubleFixed = tw::sample_disk_a_files(11);
const Entries kTroubleFiles = {{"GOOD", tw::pattern(200, 300)}, {"BAD", tw::pattern(201, 200)}};
// BAD lies in this cluster, its first sector marked as failing its CRC.
constexpr int kBadCluster = 10;
constexpr std::uint8_t kDataCrcError = 0xB0;
tw::DiskSpec damaged_disk() {
  std::vector<tw::FatFile> files;
  for (const auto& [name, data] : kTroubleFiles) {
    tw::FatFile& f = files.emplace_back();
    f.name = tw::name_bytes(name);
    f.data = data;
  }
  files.back().clusters = {kBadCluster};
  tw::DiskSpec disk = tw::fat_disk(files, 12);
  const dd::ClusterPlace bad = dd::cluster_place(kBadCluster);
  tw::find_sector(disk, bad.track, bad.r)->status = kDataCrcError;
  return disk;
}
const Bytes kTroubleImage = tw::build({tw::disk_a(kTroubleFixed, 11), damaged_disk()}).bytes;
const Bytes kText = {'n', 'o', 't', 'e', 's', '\n'};

// The folder the test ran in, and the images in it.
const Files kImages = {
    {"one.d88", kFirstImage},
    {"b/", {}},
    {"b/two.d88", kSecondImage},
    {"twice.d88", kTwiceImage},
    {"other.d88", kOtherImage},
    {"notes.txt", kText},
    // A ZIP of two images: each into a folder of its own in the ZIP's.
    {"game.zip", tunerip::testing::write_archive(
                     tunerip::testing::ArchiveKind::kZipDeflated,
                     {{"disks/A.d88", kFirstImage}, {"disks/B.d88", kSecondImage}})},
    {"dumps/", {}},
    {"dumps/game 10.d88", kTenImage},
    {"dumps/game 9.D88", kNineImage},
    {"dumps/readme.txt", kText},
    {"dumps/inner.d88/", {}},
    {"none/", {}},
    {"none/readme.txt", kText},
    {"x.d88", kSecondImage},
    {"x", kText},
    {"big.d88", kBigImage},
    {"late.d88", kLateImage},
    {"trouble.d88", kTroubleImage},
    {"trouble/", {}},
    {"trouble/PROG/", {}},
    {"empty.d88", kEmptyImage},
    {"blank/", {}},
    {"b/other.d88", kOtherImage},
};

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

// `text` with each "{}" put as `folder`, as wine names it: the Unix root
// is drive Z:.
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
  setup.folders = {"b", "dumps", "dumps/inner.d88", "none", "trouble", "trouble/PROG", "blank"};
  for (const auto& [name, data] : kImages) {
    if (!name.ends_with('/') && name != setup.image_name) setup.files[name] = data;
  }
  return setup;
}

// A run as Explorer starts one: standard input, output and error on the
// tool's own console, and the key that closes the window typed when the
// tool asks for it.
RunSetup in_own_window(RunSetup setup) {
  setup.stdin_terminal = true;
  setup.stdout_to = Stdout::kTerminal;
  setup.stderr_terminal = true;
  setup.may_own_console = true;
  setup.key_after = kPressAKeyFirstLine;
  return setup;
}

// A drop of images or folders, and a double-click: the tool runs as it
// would in a console, names each image before its lines, says where the
// files went, gives an account of every image at the end, and waits for
// the key before it ends with the run's status.
TEST(OwnWindow, SaysWhereTheFilesWentAndWaitsForAKey) {
  if (!kToolOnWindows) GTEST_SKIP() << "only Windows makes a console window for a program";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string shown;  // "{}" for the folder the tool ran in
    int status;
    Files files;  // besides the images
    std::optional<rlim_t> file_size_limit = {};
  };
  const std::string first_lines =
      image_line("one.d88") + disk_lines(kFirstFiles, "output folder: {}\\one\n") + kDone;
  const std::string second_lines =
      image_line("b\\two.d88") + disk_lines(kSecondFiles, "output folder: {}\\b\\two\n") + kDone;
  const Case cases[] = {
      {"one image",
       {"one.d88"},
       first_lines + "2 files in {}\\one\n" + kPressAKey,
       kExitOk,
       files_in("one/", kFirstFiles)},
      {"two images in different folders",
       {"one.d88", "b/two.d88"},
       first_lines + second_lines + "2 files in {}\\one\n1 file in {}\\b\\two\n" + kPressAKey,
       kExitOk,
       files_in("one/", kFirstFiles) + files_in("b/two/", kSecondFiles)},
      {"the second of three images gives no file",
       {"one.d88", "other.d88", "b/two.d88"},
       first_lines + image_line("other.d88") + kNothingRecognised + kDone + second_lines +
           "2 files in {}\\one\n" + no_disk("other.d88") + "1 file in {}\\b\\two\n" + kPressAKey,
       kExitOk,
       files_in("one/", kFirstFiles) + files_in("b/two/", kSecondFiles)},
      {"a text file",
       {"notes.txt"},
       image_line("notes.txt") + kNothingRecognised + kDone + no_disk("notes.txt") + kPressAKey,
       kExitOk,
       {}},
      {"a disk stored twice",
       {"twice.d88"},
       image_line("twice.d88") + disk_lines(kTwiceFiles, "output folder: {}\\twice\n") +
           disk_lines(kTwiceFiles) + kDone + "1 file in {}\\twice\n" + kPressAKey,
       kExitOk,
       files_in("twice/", kTwiceFiles)},
      // Its images in Explorer's order, "game 9" before "game 10"; the
      // text file and the folder named like an image are passed over.
      {"a folder with two images and one with none",
       {"dumps", "none"},
       image_line("dumps\\game 9.D88") +
           disk_lines(kNineFiles, "output folder: {}\\dumps\\game 9\n") + kDone +
           image_line("dumps\\game 10.d88") +
           disk_lines(kTenFiles, "output folder: {}\\dumps\\game 10\n") + kDone +
           "1 file in {}\\dumps\\game 9\n2 files in {}\\dumps\\game 10\n" + no_image_in("none") +
           kPressAKey,
       kExitOk,
       files_in("dumps/game 9/", kNineFiles) + files_in("dumps/game 10/", kTenFiles)},
      {"an image that cannot be opened",
       {"none.d88", "one.d88"},
       // The system's reason as wine words it.
       image_line("none.d88") + kCannotOpen + "tunerip: none.d88: File not found\n" + first_lines +
           not_handled("none.d88", "File not found") + "2 files in {}\\one\n" + kPressAKey,
       kExitFailure,
       files_in("one/", kFirstFiles)},
      // A file has the name of the folder: that image alone is not handled.
      // Its first file's line comes before the failure.
      {"an image whose folder cannot be made, then one that can",
       {"x.d88", "one.d88"},
       image_line("x.d88") + disk_lines(kSecondFiles, "output folder: {}\\x\n") +
           kCannotMakeFolder + "tunerip: x: not a folder\n" + first_lines +
           not_handled("x.d88", "not a folder") + "2 files in {}\\one\n" + kPressAKey,
       kExitFailure,
       files_in("one/", kFirstFiles)},
      // A file that cannot be written ends the run: the image after it is
      // never reached. The folder made for it is left empty and removed.
      {"a file that cannot be written, then an image",
       {"big.d88", "one.d88"},
       image_line("big.d88") + kDiskCOrD + "output folder: {}\\big\n" +
           directory_line("BIG", 6'000) + kCannotWrite + "tunerip: big\\BIG: General failure\n" +
           not_handled("big.d88", "General failure") +
           not_handled("one.d88", "the run stopped", "中断しました") + kPressAKey,
       kExitFailure,
       {},
       kFileSizeLimit},
      // What it wrote before stays, and is counted.
      {"a file written, then one that cannot be",
       {"late.d88", "one.d88"},
       image_line("late.d88") + kDiskCOrD + "output folder: {}\\late\n" +
           directory_line("SMALL", 100) + directory_line("BIG", 6'000) + kCannotWrite +
           "tunerip: late\\BIG: General failure\n" + "1 file in {}\\late\n" +
           not_handled("late.d88", "General failure") +
           not_handled("one.d88", "the run stopped", "中断しました") + kPressAKey,
       kExitFailure,
       files_in("late/", {kLateFiles.front()}),
       kFileSizeLimit},
      {"a file passed over and one read in part",
       {"trouble.d88"},
       image_line("trouble.d88") + kDiskA + "output folder: {}\\trouble\n" +
           "cutting ... PROG\nPROGを書き出せませんでした.\ntunerip: trouble\\PROG: is a folder\n" +
           "cutting ... FMDRV\ncutting ... FMDRV2\n" + disk_lines(kTroubleFiles) +
           "BADの一部を読み込めませんでした.\n" + kDone +
           "4 files in {}\\trouble, 1 passed over, 1 read in part\n" + kPressAKey,
       kExitFailure,
       Files{{"trouble/FMDRV", kTroubleFixed.fmdrv}, {"trouble/FMDRV2", kTroubleFixed.fmdrv2}} +
           files_in("trouble/", kTroubleFiles)},
      // No folder was made for it: none is named.
      {"a disk with no file",
       {"empty.d88"},
       image_line("empty.d88") + kDiskCOrD + kDone + "0 files from empty.d88\n" + kPressAKey,
       kExitOk,
       {}},
      {"two images of one name, an empty folder given with a \\ at its end",
       {"other.d88", "b/other.d88", "blank\\"},
       image_line("other.d88") + kNothingRecognised + kDone + image_line("b\\other.d88") +
           kNothingRecognised + kDone + no_disk("{}\\other.d88") + no_disk("{}\\b\\other.d88") +
           no_image_in("{}\\blank\\") + kPressAKey,
       kExitOk,
       {}},
      {"a ZIP of two images",
       {"game.zip"},
       image_line("game.zip\\disks\\A.d88") +
           disk_lines(kFirstFiles, "output folder: {}\\game\\A\n") + kDone +
           image_line("game.zip\\disks\\B.d88") +
           disk_lines(kSecondFiles, "output folder: {}\\game\\B\n") + kDone +
           "2 files in {}\\game\\A\n1 file in {}\\game\\B\n" + kPressAKey,
       kExitOk,
       Files{{"game/", {}}} + files_in("game/A/", kFirstFiles) + files_in("game/B/", kSecondFiles)},
      {"a double-click", {}, std::string(kUsage) + kDropHint + kPressAKey, kExitFailure, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup setup = in_own_window(setup_with_images());
    setup.args = c.args;
    setup.file_size_limit = c.file_size_limit;
    RunNotes notes;
    const Outcome outcome = run_tool(kFirstImage, setup, &notes);

    EXPECT_TRUE(notes.key_typed) << "the tool did not wait for a key";
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(console_text(outcome.out), with_folder(c.shown, notes.folder));
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(same_files(outcome.files, kImages + c.files));
  }
}

// An image dragged out of a ZIP that Explorer shows lies in the user's
// folder for temporary files, which Windows empties: its files are
// written there as anywhere else, and the account warns of it.
TEST(OwnWindow, WarnsOfFilesInTheTemporaryFolder) {
  if (!kToolOnWindows) GTEST_SKIP() << "only Windows makes a console window for a program";
  const std::optional<tunerip::testing::WineTemporaryFolder> temporary =
      tunerip::testing::wine_temporary_folder();
  if (!temporary) GTEST_SKIP() << "wine's folder for temporary files not found";
  // A folder of the test's own, reached from the temporary folder through
  // a link, as "Temp1_games.zip" is Explorer's.
  const tunerip::testing::TempFolder zip;
  std::filesystem::create_directory(zip.path() / "Temp1_games.zip");
  ASSERT_TRUE(tw::write_file((zip.path() / "Temp1_games.zip" / "game.d88").string(), kSecondImage));
  const std::string link_name = "tunerip-" + zip.path().filename().string();
  struct Link {
    std::filesystem::path path;
    ~Link() { std::filesystem::remove(path); }
  };
  const Link link{temporary->unix_path / link_name};
  std::filesystem::create_directory_symlink(zip.path(), link.path);
  const std::string folder = temporary->windows_path + "\\" + link_name + "\\Temp1_games.zip";

  RunSetup setup = in_own_window(RunSetup{});
  setup.args = {folder + "\\game.d88"};
  RunNotes notes;
  const Outcome outcome = run_tool(kFirstImage, setup, &notes);

  EXPECT_TRUE(notes.key_typed) << "the tool did not wait for a key";
  EXPECT_EQ(outcome.status, kExitOk);
  EXPECT_EQ(console_text(outcome.out),
            "image: " + folder + "\\game.d88\n" +
                disk_lines(kSecondFiles, "output folder: " + folder + "\\game\n") + kDone +
                "1 file in " + folder + "\\game\n" +
                "Files from game.d88 are in a temporary folder that Windows may delete; extract "
                "the ZIP first and drop the image from there.\n"
                "game.d88 のファイルはWindowsが削除することのある一時フォルダーにあります. "
                "先にZIPを展開し, そこからイメージをドロップしてください.\n" +
                kPressAKey);
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(same_files(outcome.files, {{RunSetup{}.image_name, kFirstImage}}));
  EXPECT_TRUE(
      same_files(tunerip::testing::list_folder(zip.path()),
                 Files{{"Temp1_games.zip/", {}}, {"Temp1_games.zip/game.d88", kSecondImage}} +
                     files_in("Temp1_games.zip/game/", kSecondFiles)));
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
