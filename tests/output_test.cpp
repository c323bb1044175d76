// End-to-end tests of how the tool leaves its output files and its console:
// names that exist already as links, FIFOs or the image itself, standard
// streams that are closed or cannot be written, and an interrupt while a
// file is being written. (Write failures and names that cannot be created
// are in tool_test.cpp.)

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "d88_writer.h"
#include "expect.h"
#include "known_disks.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
namespace tw = tunerip::writer;
using tw::Bytes;

using tunerip::testing::detail;
using tunerip::testing::directory_disk;
using tunerip::testing::directory_line;
using tunerip::testing::expect_outcome;
using tunerip::testing::Files;
using tunerip::testing::fixed_line;
using tunerip::testing::host_name;
using tunerip::testing::kCannotWrite;
using tunerip::testing::kCannotWriteStdout;
using tunerip::testing::kDiskA;
using tunerip::testing::kDiskB;
using tunerip::testing::kDiskCOrD;
using tunerip::testing::kDone;
using tunerip::testing::kExitFailure;
using tunerip::testing::kExitOk;
using tunerip::testing::kSignalStatus;
using tunerip::testing::Outcome;
using tunerip::testing::run_tool;
using tunerip::testing::RunSetup;
using tunerip::testing::Stdout;

const std::string kImage = RunSetup{}.image_name;

// Disk A: PROG, FMDRV and FMDRV2.
Bytes disk_a_image(const tw::DiskAFiles& files) { return tw::build({tw::disk_a(files, 7)}).bytes; }

// A directory disk of 127 files, one cluster each: more than 4 KiB of
// progress lines, so that standard output is written while files are.
constexpr int kManyFiles = 127;
constexpr std::size_t kManyFileSize = 1'000;

std::string many_name(int i) {
  char name[8];
  std::snprintf(name, sizeof name, "F%03d", i);
  return name;
}

Bytes many_files_image(Files& written) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (int i = 0; i < kManyFiles; ++i) {
    files.emplace_back(many_name(i),
                       tw::pattern(static_cast<std::uint32_t>(500 + i), kManyFileSize));
    written[many_name(i)] = files.back().second;
  }
  return tw::build({directory_disk(files, 9)}).bytes;
}

// --- Names that exist already ---------------------------------------------------

// Whatever has an output's name is replaced by a regular file, never
// written through; what a link leads to stays as it was.
TEST(Output, LinksAndFifosOfAnOutputsNameAreReplaced) {
  if (tunerip::testing::kToolOnWindows) {
    GTEST_SKIP() << "POSIX links and FIFOs: under wine a Windows tool sees them as no Windows "
                    "system would";
  }
  const tw::DiskAFiles a = tw::sample_disk_a_files(11);
  const Bytes image = disk_a_image(a);
  const Bytes notes = tw::pattern(12, 300);
  struct Case {
    const char* what;
    RunSetup setup;
  };
  auto with_notes = [&](RunSetup setup) {
    setup.folders = {"elsewhere"};
    setup.files = {{"elsewhere/notes", notes}};
    return setup;
  };
  RunSetup live;
  live.symlinks = {{"PROG", "elsewhere/notes"}};
  RunSetup dangling;
  dangling.symlinks = {{"PROG", "elsewhere/missing"}};
  RunSetup fifo;
  fifo.fifos = {"PROG"};
  RunSetup hard;
  hard.hard_links = {{"PROG", "elsewhere/notes"}};
  RunSetup to_folder;
  to_folder.symlinks = {{"FMDRV", "elsewhere"}};
  const Case cases[] = {
      {"live symbolic link", with_notes(live)},
      {"dangling symbolic link", with_notes(dangling)},
      {"FIFO", with_notes(fifo)},
      {"hard link", with_notes(hard)},
      {"symbolic link to a folder", with_notes(to_folder)},
  };
  const Outcome expected{
      kDiskA + fixed_line("PROG") + fixed_line("FMDRV") + fixed_line("FMDRV2") + kDone,
      "",
      kExitOk,
      {{"elsewhere/", {}},
       {"elsewhere/notes", notes},
       {"PROG", a.prog},
       {"FMDRV", a.fmdrv},
       {"FMDRV2", a.fmdrv2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_outcome(run_tool(image, c.setup), expected, image);
  }
}

// The image is never replaced, by whatever name it has in the folder: the
// output of that name is passed over, with a warning and the line that
// says why, the run goes on, and the image keeps its name and every byte.
// A fixed file's line comes before it is created, a directory file's
// after the create is tried: both before the warning.
TEST(Output, TheImageUnderAnOutputsNameIsRefused) {
  const tw::DiskAFiles a_files = tw::sample_disk_a_files(13);
  const tw::DiskSpec a = tw::disk_a(a_files, 7);
  const tw::DiskBFiles b_files = tw::sample_disk_b_files(14);
  const tw::DiskSpec b = tw::disk_b(b_files, 14);
  const Bytes one = tw::pattern(15, 700);
  const tw::DiskSpec two = directory_disk({{"ONE", one}, {"TWO", tw::pattern(16, 10)}});
  const std::string kana = "\x83\x66\x81\x5b\x83\x5e";  // "データ"
  const tw::DiskSpec kana_disk = directory_disk({{"ONE", one}, {kana, tw::pattern(17, 500)}});
  const Bytes a_image = tw::build({a}).bytes;
  struct Case {
    const char* what;
    std::vector<tw::DiskSpec> disks;
    RunSetup setup;
    std::string out;
    std::string refused;  // as the progress line shows it
    Files files;          // the image aside
  };
  auto named = [](const std::string& image_name, const std::string& arg) {
    RunSetup setup;
    setup.image_name = image_name;
    setup.args = std::vector<std::string>{arg};
    return setup;
  };
  RunSetup hard;
  hard.hard_links = {{"PROG", kImage}};
  RunSetup symbolic;
  symbolic.symlinks = {{"PROG", kImage}};
  Files a_written = tunerip::testing::disk_a_written(a_files);
  a_written.erase("PROG");
  Files b_written = tunerip::testing::disk_b_written(b_files);
  b_written.erase("MOPEN");
  auto with = [](Files files, const Files& more) {
    files.insert(more.begin(), more.end());
    return files;
  };
  const std::string a_out = tunerip::testing::disk_a_lines();
  const std::string one_out = kDiskCOrD + directory_line("ONE", 700);
  const Case cases[] = {
      {"the image named PROG", {a}, named("PROG", "PROG"), a_out, "PROG", a_written},
      {"the image named PROG, given as ./PROG",
       {a},
       named("PROG", "./PROG"),
       a_out,
       "PROG",
       a_written},
      {"a hard link PROG", {a}, hard, a_out, "PROG", with(a_written, {{"PROG", a_image}})},
      {"a symbolic link PROG",
       {a},
       symbolic,
       a_out,
       "PROG",
       with(a_written, {{"PROG -> " + kImage, {}}})},
      {"the image named MOPEN, the second file of disk B",
       {b},
       named("MOPEN", "./MOPEN"),
       tunerip::testing::disk_b_lines(),
       "MOPEN",
       b_written},
      {"the image named TWO, a directory file before disk A",
       {two, a},
       named("TWO", "TWO"),
       one_out + directory_line("TWO", 10) + tunerip::testing::disk_a_lines(),
       "TWO",
       with({{"ONE", one}}, tunerip::testing::disk_a_written(a_files))},
      // By the name the system gives the disk's Shift_JIS bytes.
      {"the image under a Japanese name",
       {kana_disk},
       named(host_name(kana, "データ"), host_name(kana, "データ")),
       one_out + directory_line(kana, 500),
       kana,
       {{"ONE", one}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes image = tw::build(c.disks).bytes;
    const Outcome expected{
        c.out + kDone,
        tunerip::testing::not_written(c.refused) + detail(c.refused, "would replace the image"),
        kExitFailure, c.files};
    expect_outcome(run_tool(image, c.setup), expected, image, c.setup.image_name);
  }
}

// --- Standard streams ---------------------------------------------------------

// Closed standard streams never receive an output file's bytes, and a
// standard output that cannot be written does not stop the extraction: the
// run ends with its own message after any other failure message.
TEST(Output, StandardOutputThatFailsOrIsClosed) {
  Files written;
  const Bytes many = many_files_image(written);
  const Outcome reference = run_tool(many);
  ASSERT_EQ(reference.status, kExitOk);
  ASSERT_GT(reference.out.size(), 4'096U);
  written[kImage] = many;
  ASSERT_EQ(reference.files, written);

  struct Case {
    const char* what;
    Stdout stdout_to;
    bool close_stdin;
    std::vector<std::string> folders;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"standard input and output closed", Stdout::kClosed, true, {}, "", kExitOk},
      {"standard output full", Stdout::kFull, false, {}, kCannotWriteStdout, kExitFailure},
      {"standard output's reader gone",
       Stdout::kReaderGone,
       false,
       {},
       kCannotWriteStdout,
       kExitFailure},
      {"standard output full, then a file passed over",
       Stdout::kFull,
       false,
       {many_name(kManyFiles - 1)},
       tunerip::testing::not_written(many_name(kManyFiles - 1)) +
           detail(many_name(kManyFiles - 1), "is a folder") + kCannotWriteStdout,
       kExitFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup setup;
    setup.stdout_to = c.stdout_to;
    setup.close_stdin = c.close_stdin;
    setup.folders = c.folders;
    Files expected = written;
    for (const std::string& folder : c.folders) {
      expected.erase(folder);
      expected[folder + "/"] = {};
    }
    expect_outcome(run_tool(many, setup), {"", c.err, c.status, expected});
  }

  // The help and the version are all standard output.
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    RunSetup setup;
    setup.args = std::vector<std::string>{option};
    setup.stdout_to = Stdout::kFull;
    expect_outcome(run_tool(many, setup), {"", kCannotWriteStdout, kExitFailure, {}}, many);
  }
}

// --- Interrupts ---------------------------------------------------------------

// The first `count` lines of `text`.
std::string first_lines(const std::string& text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < count && end < text.size(); ++i)
    end = std::min(text.find('\n', end), text.size() - 1) + 1;
  return text.substr(0, end);
}

// The state letter of a process (R running, S waiting, ...), from /proc.
char process_state(pid_t pid) {
  const Bytes stat = tunerip::testing::read_whole("/proc/" + std::to_string(pid) + "/stat");
  const std::string text(stat.begin(), stat.end());
  const std::size_t at = text.rfind(") ");
  return at == std::string::npos || at + 2 >= text.size() ? '?' : text[at + 2];
}

// Waits until the tool sleeps, which it does only in a write to the full
// pipe, with an empty file in the folder: the file it is writing. Returns
// that file's name, or nothing after 10 seconds.
std::string wait_for_blocked_file(pid_t pid, const fs::path& folder) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    if (process_state(pid) == 'S') {
      for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        std::error_code ec;
        if (e.is_regular_file(ec) && e.file_size(ec) == 0 && !ec) return e.path().filename();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return "";
}

// Waits until the tool catches `sig`, as /proc shows it (SigCgt): false
// when it does not within 10 seconds.
bool wait_for_handler(pid_t pid, int sig) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const unsigned long long bit = 1ULL << (sig - 1);
  while (std::chrono::steady_clock::now() < give_up) {
    const Bytes status = tunerip::testing::read_whole("/proc/" + std::to_string(pid) + "/status");
    const std::string text(status.begin(), status.end());
    const std::size_t at = text.find("SigCgt:");
    if (at != std::string::npos && (std::stoull(text.substr(at + 7), nullptr, 16) & bit) != 0)
      return true;
    std::this_thread::yield();
  }
  return false;
}

// The tool's standard output is a pipe with room for a few lines, so its
// write of a later one, the progress line of a directory file it has just
// created, waits. An
// interrupt, a termination request or a hang-up then removes that file (or
// its temporary file) and ends the tool by the signal; every file left is
// whole, new or old.
TEST(Output, InterruptWhileAFileIsWrittenLeavesNoPart) {
  if (tunerip::testing::kToolOnWindows) {
    GTEST_SKIP() << "SIGTERM: Windows has no such signal, and wine makes no console event "
                    "(Ctrl+C) of SIGINT for a tool whose streams are pipes";
  }
  Files written;
  const Bytes many = many_files_image(written);
  const Outcome reference = run_tool(many);
  Files earlier;
  for (const auto& [name, bytes] : written) earlier[name] = tw::pattern(7, 3'000);

  struct Case {
    const char* what;
    int sig;
    bool replacing;
  };
  const Case cases[] = {
      {"SIGTERM in a fresh folder", SIGTERM, false},
      {"SIGTERM replacing earlier files", SIGTERM, true},
      {"SIGINT replacing earlier files", SIGINT, true},
      {"SIGHUP in a fresh folder", SIGHUP, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int sig = c.sig;
    const bool replacing = c.replacing;
    RunSetup setup;
    if (replacing) setup.files = earlier;
    setup.stdout_to = Stdout::kBlocked;
    std::string caught;  // the empty file the tool was writing
    setup.while_running = [&](pid_t pid, const fs::path& folder) {
      caught = wait_for_blocked_file(pid, folder);
      kill(pid, sig);
    };
    const Outcome o = run_tool(many, setup);
    ASSERT_FALSE(caught.empty()) << "the tool never waited in a file";
    EXPECT_EQ(o.status, kSignalStatus + sig);
    // After the runner's filler, whatever part of the progress text got
    // through before the wait.
    const std::size_t filler = std::min(o.out.find_first_not_of('\0'), o.out.size());
    EXPECT_TRUE(reference.out.starts_with(o.out.substr(filler)));
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.files.at(kImage), many);
    EXPECT_FALSE(o.files.contains(caught)) << caught << " left behind";
    int whole_new = 0;
    for (const auto& [name, bytes] : o.files) {
      if (name == kImage) continue;
      const auto it = written.find(name);
      ASSERT_NE(it, written.end()) << "unexpected " << name;
      if (bytes == it->second) {
        ++whole_new;
      } else {
        EXPECT_TRUE(replacing && bytes == earlier.at(name)) << name << " is neither new nor old";
      }
    }
    EXPECT_GT(whole_new, 0);
    EXPECT_LT(whole_new, kManyFiles);
    if (replacing) {
      EXPECT_EQ(o.files.size(), written.size() + 1);
    }
  }
}

// Waits until the tool has ended, without reaping it: false when it still
// runs after 10 seconds.
bool wait_for_end(pid_t pid) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    if (process_state(pid) == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// No interrupt waits for a write of standard output: with its reader
// stalled (a pipe the runner reads only once the tool has gone), the tool
// ends by the signal while the pipe is still full, in every mode. What
// the reader gets then is the start of what the run prints, cut where the
// pipe had no more room: with --json, the line being written (a disk's,
// longer than the room) is cut short.
TEST(Output, AnInterruptDoesNotWaitForAStalledReader) {
  if (tunerip::testing::kToolOnWindows) GTEST_SKIP() << "signals: POSIX only";
  Files written;
  const Bytes many = many_files_image(written);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int sig;
  };
  const Case cases[] = {
      {"progress lines, SIGTERM", {kImage}, SIGTERM},
      {"--json, SIGTERM", {"--json", kImage}, SIGTERM},
      {"--json, SIGINT", {"--json", kImage}, SIGINT},
      {"--json, a dry run, SIGHUP", {"--json", "-n", kImage}, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup setup;
    setup.args = c.args;
    const Outcome whole = run_tool(many, setup);
    setup.stdout_to = Stdout::kBlocked;
    bool waited = false;
    bool ended = false;
    setup.while_running = [&](pid_t pid, const fs::path&) {
      // The tool sleeps only in a write to the full pipe, once it has set
      // its handlers.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      if (!wait_for_handler(pid, c.sig)) return;
      while (!waited && std::chrono::steady_clock::now() < give_up) {
        waited = process_state(pid) == 'S';
        std::this_thread::yield();
      }
      kill(pid, c.sig);
      ended = wait_for_end(pid);
    };
    const Outcome o = run_tool(many, setup);
    ASSERT_TRUE(waited) << "the tool never waited for its reader";
    EXPECT_TRUE(ended) << "the tool waited for its reader after the signal";
    EXPECT_EQ(o.status, kSignalStatus + c.sig);
    EXPECT_EQ(o.err, "");
    // After the runner's filler, the start of the run's output.
    const std::size_t filler = std::min(o.out.find_first_not_of('\0'), o.out.size());
    const std::string got = o.out.substr(filler);
    EXPECT_FALSE(got.empty());
    EXPECT_TRUE(whole.out.starts_with(got));
    // No file left that is not whole.
    for (const auto& [name, bytes] : o.files) {
      if (name != kImage) {
        EXPECT_EQ(bytes, written.at(name)) << name;
      }
    }
  }
}

// An interrupt right after a file's create or right after its close or
// move (a preloaded library sends it there): neither an empty file under
// any name nor the loss of a whole one. The file and the interrupt
// handler's note of it change together, so an interrupt that comes with the
// create removes what was created, and one that comes with the close keeps
// the file that is whole. Standard output is a pipe, which gets each line
// whole as it ends: PROG's, printed before its file is opened, whether the
// file was finished or not. With --json a file's line comes after its
// bytes: the file is kept only once its line is out, so an interrupt at
// its close removes it (its folders too), and one at the move over an
// earlier file, after the line, keeps it with its line.
TEST(Output, InterruptAtACreateOrACloseLeavesNoEmptyAndNoLostFile) {
  if (tunerip::testing::kToolOnWindows) {
    GTEST_SKIP() << "a library preloaded into the tool, and SIGTERM: POSIX only";
  }
  const tw::DiskAFiles a = tw::sample_disk_a_files(17);
  const Bytes image = disk_a_image(a);
  const Bytes earlier = tw::pattern(18, 500);
  struct Case {
    const char* what;
    const char* after;
    bool replacing;
    Files files;                    // besides the image
    std::vector<std::string> args;  // default: the image
    // With --json: how many lines of the run's output are left, those of
    // the run left alone.
    std::size_t json_lines = 0;
  };
  // The folders the run made go with its first file; once a file is whole
  // they stay.
  const std::vector<std::string> into_new_folders{"-d", "out/x", "disk.d88"};
  const std::vector<std::string> json{"--json", "disk.d88"};
  const std::vector<std::string> json_into_new_folders{"--json", "-d", "out/x", "disk.d88"};
  // The image's line and the disk's.
  constexpr std::size_t kBeforeFiles = 2;
  const Case cases[] = {
      {"the create of a new file", "create", false, {}, {}},
      {"the create of a temporary file", "create", true, {{"PROG", earlier}}, {}},
      {"the close of a new file", "close", false, {{"PROG", a.prog}}, {}},
      {"the move over an earlier file", "rename", true, {{"PROG", a.prog}}, {}},
      {"the create of the first file in folders the run made",
       "create",
       false,
       {},
       into_new_folders},
      {"the close of the first file in folders the run made",
       "close",
       false,
       {{"out/", {}}, {"out/x/", {}}, {"out/x/PROG", a.prog}},
       into_new_folders},
      {"--json: the close of a new file", "close", false, {}, json, kBeforeFiles},
      {"--json: the close of a temporary file",
       "close",
       true,
       {{"PROG", earlier}},
       json,
       kBeforeFiles},
      {"--json: the move over an earlier file",
       "rename",
       true,
       {{"PROG", a.prog}},
       json,
       kBeforeFiles + 1},
      {"--json: the close of the first file in folders the run made",
       "close",
       false,
       {},
       json_into_new_folders,
       kBeforeFiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tunerip::testing::TempFolder log_folder;
    const std::string log = (log_folder.path() / "interrupts").string();
    RunSetup setup;
    if (c.replacing) setup.files = {{"PROG", earlier}};
    if (!c.args.empty()) setup.args = c.args;
    setup.environment = {{"LD_PRELOAD", TUNERIP_INTERRUPT_SHIM},
                         {"TUNERIP_INTERRUPT_AFTER", c.after},
                         {"TUNERIP_INTERRUPT_LOG", log}};
    const Outcome o = run_tool(image, setup);
    if (!std::filesystem::exists(log)) {
      GTEST_SKIP() << "the tool's system calls are out of reach of a preloaded library in this "
                      "build";
    }
    std::string out = kDiskA + fixed_line("PROG");
    if (c.json_lines != 0) {
      RunSetup whole;
      whole.args = c.args;
      out = first_lines(run_tool(image, whole).out, c.json_lines);
    }
    expect_outcome(o, {out, "", kSignalStatus + SIGTERM, c.files}, image);
  }
}

// Every signal that ends the tool by default and comes from outside, sent
// at a moment of chance (from a seeded generator, so that a failure comes
// back on the next run), with standard output going to a file: an
// interrupt leaves every output file whole, new or as it was before the
// run, the files the tool finished before it and none after, no temporary
// file and no core file; standard output holds whole lines only, the
// progress line of each file finished and at most one more, that of the
// file being written.
TEST(Output, AnInterruptAtAnyMomentLeavesWholeFilesAndWholeLines) {
  if (tunerip::testing::kToolOnWindows) {
    GTEST_SKIP() << "signals: POSIX only";
  }
  Files written;
  const Bytes many = many_files_image(written);
  // How long the tool runs once its handlers are set: the moments to
  // choose from.
  RunSetup plain;
  plain.stdout_to = Stdout::kFile;
  std::chrono::steady_clock::duration took{};
  plain.while_running = [&](pid_t pid, const fs::path&) {
    static_cast<void>(wait_for_handler(pid, SIGTERM));
    const auto started = std::chrono::steady_clock::now();
    while (process_state(pid) != 'Z') std::this_thread::yield();
    took = std::chrono::steady_clock::now() - started;
  };
  const Outcome reference = run_tool(many, plain);
  ASSERT_EQ(reference.status, kExitOk);
  // The progress lines in the order the files are written.
  std::vector<std::string> lines;
  std::vector<std::string> names;
  for (std::size_t at = 0; at < reference.out.size();) {
    const std::size_t end = reference.out.find('\n', at);
    lines.push_back(reference.out.substr(at, end - at + 1));
    at = end + 1;
  }
  for (int i = 0; i < kManyFiles; ++i) names.push_back(many_name(i));
  ASSERT_EQ(lines.size(), names.size() + 2);  // the disk's line and the completion message
  Files earlier;
  for (const auto& [name, bytes] : written) earlier[name] = tw::pattern(7, 3'000);

  constexpr int kRunsPerSignal = 12;
  std::mt19937 chance(24);
  std::uniform_int_distribution<long long> delay(0, std::chrono::nanoseconds(took).count());
  for (const int sig : {SIGQUIT, SIGUSR1, SIGALRM, SIGTERM}) {
    for (int run = 0; run < kRunsPerSignal; ++run) {
      const bool replacing = run % 2 == 1;
      const std::chrono::nanoseconds wait(delay(chance));
      SCOPED_TRACE(std::string(strsignal(sig)) + (replacing ? ", replacing, " : ", fresh, ") +
                   std::to_string(wait.count()) + " ns after the start");
      RunSetup setup;
      setup.stdout_to = Stdout::kFile;
      setup.core_files = true;
      if (replacing) setup.files = earlier;
      bool caught = false;
      setup.while_running = [&](pid_t pid, const fs::path&) {
        // From the moment the tool has set its handlers: before that a
        // signal ends it as any program, core file and all.
        caught = wait_for_handler(pid, sig);
        std::this_thread::sleep_for(wait);
        kill(pid, sig);
      };
      const Outcome o = run_tool(many, setup);
      ASSERT_TRUE(caught) << "the tool does not catch the signal";
      // A run that ended before the signal came is whole.
      if (o.status == kExitOk) {
        expect_outcome(o, {reference.out, "", kExitOk, written}, many);
        continue;
      }
      EXPECT_EQ(o.status, kSignalStatus + sig);
      EXPECT_EQ(o.err, "");
      EXPECT_EQ(o.files.at(kImage), many);
      // The files finished, in order, and then the earlier files or none.
      std::size_t finished = 0;
      while (finished < names.size() && o.files.contains(names[finished]) &&
             o.files.at(names[finished]) == written.at(names[finished]))
        ++finished;
      for (std::size_t i = finished; i < names.size(); ++i) {
        if (replacing) {
          EXPECT_EQ(o.files.at(names[i]), earlier.at(names[i])) << names[i];
        } else {
          EXPECT_FALSE(o.files.contains(names[i])) << names[i];
        }
      }
      EXPECT_EQ(o.files.size(), (replacing ? names.size() : finished) + 1) << "a stray file";
      // Whole lines: the disk's, one per file finished, at most one more.
      std::size_t shown = 0;
      std::string expected;
      while (expected.size() < o.out.size() && shown < lines.size()) expected += lines[shown++];
      EXPECT_EQ(o.out, expected);
      if (finished > 0) {
        EXPECT_GE(shown, finished + 1);
      }
      EXPECT_LE(shown, finished + 2);
    }
  }
}

}  // namespace
