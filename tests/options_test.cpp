// The command line: the option parser on its own, then the built tool with
// each option, compared byte for byte with what a plain run does.

#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d88_writer.h"
#include "known_disks.h"
#include "messages.h"
#include "tool_runner.h"

namespace {

namespace tw = tunerip::writer;
using tunerip::Options;
using tunerip::parse_options;
using tunerip::testing::Files;
using tunerip::testing::kExitFailure;
using tunerip::testing::kExitOk;
using tunerip::testing::Outcome;
using tunerip::testing::run_tool;
using tunerip::testing::RunSetup;
using tw::Bytes;
using Action = Options::Action;

const std::string kUsage = "Usage: tunerip [d88file]\n";

// --- The parser ------------------------------------------------------------------

struct ParseCase {
  std::vector<const char*> args;
  Action action;
  bool dry_run = false;
  bool verbose = false;
  const char* image = nullptr;
};

TEST(Options, ParsesGnuStyleOptionsBeforeTheImage) {
  const ParseCase cases[] = {
      {{"disk.d88"}, Action::kExtract, false, false, "disk.d88"},
      {{"-n", "disk.d88"}, Action::kExtract, true, false, "disk.d88"},
      {{"--dry-run", "--verbose", "disk.d88"}, Action::kExtract, true, true, "disk.d88"},
      {{"-nv", "disk.d88"}, Action::kExtract, true, true, "disk.d88"},
      {{"-v", "-v", "disk.d88"}, Action::kExtract, false, true, "disk.d88"},
      {{"-"}, Action::kExtract, false, false, "-"},
      {{"-v", "-"}, Action::kExtract, false, true, "-"},
      {{"--", "-n"}, Action::kExtract, false, false, "-n"},
      {{"-n", "--", "--"}, Action::kExtract, true, false, "--"},
      {{"-h"}, Action::kHelp},
      {{"--help", "a", "b"}, Action::kHelp},
      {{"-nh"}, Action::kHelp, true},
      {{"--help", "--bogus"}, Action::kHelp},
      {{"-V"}, Action::kVersion},
      {{"--version", "--help"}, Action::kVersion},
      {{"--bogus", "--help"}, Action::kUsage},
      {{"-x", "disk.d88"}, Action::kUsage},
      {{"-nx", "disk.d88"}, Action::kUsage},
      {{"--dry-run=yes", "disk.d88"}, Action::kUsage},
      {{"--dry", "disk.d88"}, Action::kUsage},
      {{"---", "disk.d88"}, Action::kUsage},
      {{"-disk.d88"}, Action::kUsage},
      {{}, Action::kUsage},
      {{"-n"}, Action::kUsage},
      {{"--"}, Action::kUsage},
      // Options come before the images: after them they are images too.
      {{"disk.d88", "-v"}, Action::kExtract, false, false, "disk.d88"},
  };
  for (const ParseCase& c : cases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string(" ") + a;
    SCOPED_TRACE("args:" + shown);
    const Options got = parse_options(c.args);
    EXPECT_EQ(got.action, c.action);
    if (c.action == Action::kUsage) continue;
    EXPECT_EQ(got.dry_run, c.dry_run);
    if (c.action != Action::kExtract) continue;
    EXPECT_EQ(got.verbose, c.verbose);
    ASSERT_FALSE(got.images.empty());
    EXPECT_STREQ(got.images.front(), c.image);
  }
}

// --- The tool ----------------------------------------------------------------------

// Everything a run left, the image included.
void expect_same(const Outcome& actual, const Outcome& expected) {
  EXPECT_EQ(actual.status, expected.status);
  EXPECT_EQ(actual.out, expected.out);
  EXPECT_EQ(actual.err, expected.err);
  EXPECT_TRUE(actual.files == expected.files) << "the folders differ";
}

Files just_the_image(const Bytes& image, const RunSetup& setup = {}) {
  Files files = setup.files;
  files[setup.image_name] = image;
  return files;
}

TEST(Options, HelpAndVersionPrintOnStandardOutputAndDoNothingElse) {
  const Bytes image = tw::sample_image().bytes;
  const std::string version = std::string("tunerip ") + TUNERIP_VERSION + "\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--help"}, tunerip::messages::kHelp},
      {{"-h", "disk.d88"}, tunerip::messages::kHelp},
      {{"-V"}, version},
      {{"--version", "disk.d88"}, version},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    RunSetup setup;
    setup.args = c.args;
    expect_same(run_tool(image, setup), {c.out, "", kExitOk, just_the_image(image)});
  }
  // The help names every option and the usage it is called by.
  const std::string help = tunerip::messages::kHelp;
  EXPECT_EQ(help.find("Usage: tunerip [OPTION]... D88FILE...\n"), 0U);
  for (const char* option :
       {"-d, --output-dir=DIR", "-b, --beside-image", "-n, --dry-run", "-v, --verbose",
        "-h, --help", "-V, --version", "\n  --  ", "Exit status"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

TEST(Options, WrongCommandLinesPrintTheUsageLineAndTouchNothing) {
  const Bytes image = tw::sample_image().bytes;
  const std::vector<std::string> cases[] = {
      {"-x", "disk.d88"},
      {"--bogus", "disk.d88"},
      {"-nq", "disk.d88"},
      {"--dry-run=1", "disk.d88"},
      {"-n"},
      {"-", "-"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.front());
    RunSetup setup;
    setup.args = args;
    expect_same(run_tool(image, setup), {"", kUsage, kExitFailure, just_the_image(image)});
  }
}

// An image whose name starts with "-" is read after "--", as a plain run
// reads it under another name; without "--" it is an unknown option.
TEST(Options, DoubleDashEndsTheOptions) {
  const Bytes image = tw::sample_image().bytes;
  const Outcome plain = run_tool(image);
  Files expected_files = plain.files;
  expected_files.erase("disk.d88");
  expected_files["-disk.d88"] = image;

  RunSetup setup;
  setup.image_name = "-disk.d88";
  setup.args = {"--", "-disk.d88"};
  expect_same(run_tool(image, setup), {plain.out, plain.err, plain.status, expected_files});
  setup.args = {"-disk.d88"};
  expect_same(run_tool(image, setup), {"", kUsage, kExitFailure, just_the_image(image, setup)});
}

// A dry run prints what the real run prints, ends with its status, and
// leaves the folder as it found it, files of the outputs' names included.
TEST(Options, DryRunPrintsWhatARunPrintsAndWritesNothing) {
  const Bytes sample = tw::sample_image().bytes;
  struct Case {
    const char* what;
    RunSetup setup;
    Bytes image;
    int status = kExitOk;
  };
  std::vector<Case> cases(5);
  cases[0].what = "empty folder";
  cases[1].what = "files of output names";
  cases[1].setup.files = {{"PROG", {1, 2, 3}}, {"BOSS", {}}, {"OTHER", {4}}};
  // Writing PROG would truncate the image: the real run stops there with
  // the write-failure message and status 1, and so does the dry run.
  cases[2].what = "image named like an output";
  cases[2].setup.image_name = "PROG";
  cases[2].status = kExitFailure;
  // Cut short in disk B's files: warnings and status 1.
  cases[3].what = "damaged image";
  cases[3].image =
      Bytes(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(sample.size() / 3));
  cases[3].status = kExitFailure;
  cases[4].what = "image from a pipe";
  cases[4].setup.piped_input = sample;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes& image = c.image.empty() ? sample : c.image;
    const std::string path = c.setup.piped_input ? "-" : c.setup.image_name;
    c.setup.args = {path};
    const Outcome real = run_tool(image, c.setup);
    ASSERT_EQ(real.status, c.status);
    for (const char* option : {"-n", "--dry-run"}) {
      c.setup.args = {option, path};
      expect_same(run_tool(image, c.setup),
                  {real.out, real.err, real.status, just_the_image(image, c.setup)});
    }
  }
}

// One disk of each kind and one for every reason to pass a disk over.
// --verbose adds one line per disk on standard error and changes nothing
// else.
TEST(Options, VerboseSaysWhatEachDiskWasTakenFor) {
  tw::DiskSpec a = tw::disk_a(tw::sample_disk_a_files(1), 1);
  tw::DiskSpec b = tw::disk_b(tw::sample_disk_b_files(2), 2);
  tw::DiskSpec c = tw::fat_disk(tw::sample_fat_files('C', 3), 3);
  // Name bytes go out as stored: Shift_JIS as it is, control bytes escaped.
  c.name = "\x83\x5C\x83\x74\x83\x67\tC";

  tw::DiskSpec other_marker = tw::fixed_disk('X', 4);
  tw::DiskSpec no_marker_sector = tw::fixed_disk('A', 5);
  auto& track0 = no_marker_sector.tracks.at(0).sectors;
  std::erase_if(track0, [](const tw::SectorSpec& s) { return s.id.r == 15; });
  tw::DiskSpec short_marker_sector = tw::fixed_disk('A', 6);
  tw::find_sector(short_marker_sector, 0, 15)->data.resize(9);
  tw::FatDiskOptions foreign_options;
  foreign_options.fat0 = 0xE9;
  tw::FatFile odd_first_byte;
  odd_first_byte.name = tw::name_bytes("A");
  odd_first_byte.data = tw::pattern(7, 100);
  tw::DiskSpec foreign = tw::fat_disk({odd_first_byte}, 7, foreign_options);
  tw::DiskSpec three_sectors = tw::fixed_disk('A', 8);
  three_sectors.tracks[1] = tw::uniform_track(0, 1, 3, 3);
  tw::DiskSpec one_sector = tw::fixed_disk('A', 9);
  one_sector.tracks[1] = tw::uniform_track(0, 1, 1, 3);
  tw::DiskSpec no_track1 = tw::fixed_disk('A', 10);
  no_track1.tracks.erase(1);
  no_track1.name = "";

  const Bytes image = tw::build({a, b, c, other_marker, no_marker_sector, short_marker_sector,
                                 foreign, three_sectors, one_sector, no_track1})
                          .bytes;
  const Outcome plain = run_tool(image);
  ASSERT_EQ(plain.status, kExitOk);
  ASSERT_EQ(plain.files.size(), 1U + 3 + 6 + 5);

  const std::string err =
      "disk 0 \"TUNE DISK A\": disk A: track 1 has 5 sectors and the marker is A\n"
      "disk 1 \"TUNE DISK B\": disk B: track 1 has 5 sectors and the marker is B\n"
      "disk 2 \"\x83\x5C\x83\x74\x83\x67\\x09C\": disk C or D: track 1 has 16 sectors or more, "
      "and the allocation table and directory pass the test\n"
      "disk 3 \"TUNE DISK X\": passed over: track 1 has 5 sectors, but the marker is 0x58, "
      "neither A nor B\n"
      "disk 4 \"TUNE DISK A\": passed over: track 1 has 5 sectors, but track 0 has no marker "
      "sector (C 0, H 0, R 15, N 1)\n"
      "disk 5 \"TUNE DISK A\": passed over: track 1 has 5 sectors, but the marker sector holds "
      "only 9 bytes\n"
      "disk 6 \"TUNE DATA\": passed over: track 1 has 16 sectors or more, but allocation-table "
      "byte 0 is 0xE9 and directory byte 0 (0x41) is odd\n"
      "disk 7 \"TUNE DISK A\": passed over: track 1 has 3 sectors, neither 5 nor 16\n"
      "disk 8 \"TUNE DISK A\": passed over: track 1 has 1 sector, neither 5 nor 16\n"
      "disk 9 \"\": passed over: track 1 is absent\n";
  for (const char* option : {"-v", "--verbose"}) {
    RunSetup setup;
    setup.args = {option, setup.image_name};
    expect_same(run_tool(image, setup), {plain.out, err, plain.status, plain.files});
  }
  // With a dry run as well: the same lines, and no file.
  RunSetup setup;
  setup.args = {"-nv", setup.image_name};
  expect_same(run_tool(image, setup), {plain.out, err, plain.status, just_the_image(image)});
}

}  // namespace
