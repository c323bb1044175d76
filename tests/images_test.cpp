// End-to-end tests of where a run's files go and what a run over several
// images says: several images in one run, an output folder (-d), a folder
// beside each image (-b), the line after each failure message that says
// which file and why, and the note for an image without a disk the tool
// knows. Each run is compared whole: standard output, standard error, exit
// status and every file of its folder, byte for byte.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "d88_writer.h"
#include "expect.h"
#include "known_disks.h"
#include "tool_runner.h"

namespace {

namespace tw = tunerip::writer;
using tunerip::testing::detail;
using tunerip::testing::directory_line;
using tunerip::testing::disk_a_lines;
using tunerip::testing::disk_a_written;
using tunerip::testing::disk_b_lines;
using tunerip::testing::disk_b_written;
using tunerip::testing::expect_outcome;
using tunerip::testing::Files;
using tunerip::testing::fixed_line;
using tunerip::testing::host_name;
using tunerip::testing::kCannotMakeFolder;
using tunerip::testing::kCannotOpen;
using tunerip::testing::kCannotRead;
using tunerip::testing::kCannotWrite;
using tunerip::testing::kDiskA;
using tunerip::testing::kDiskB;
using tunerip::testing::kDiskCOrD;
using tunerip::testing::kDone;
using tunerip::testing::kExitFailure;
using tunerip::testing::kExitOk;
using tunerip::testing::kNoPermissionChecks;
using tunerip::testing::kNothingRecognised;
using tunerip::testing::kToolOnWindows;
using tunerip::testing::not_written;
using tunerip::testing::Outcome;
using tunerip::testing::run_tool;
using tunerip::testing::RunSetup;
using tunerip::testing::system_text;
using tw::Bytes;

// --- What the tool prints ------------------------------------------------------

// The system's words, as a POSIX tool and as a Windows tool under wine say
// them.
const std::string kNoSuchFile = system_text(ENOENT, "File not found");
// The tool's word where an output folder's path leads to no folder.
const std::string kNotAFolder = "not a folder";
const std::string kDenied = system_text(EACCES, "Access denied");
const std::string kTooLarge = system_text(EFBIG, "General failure");

// --- Images and what the tool makes of them ----------------------------------------

// One disk: its layout, what the tool prints for it and the files it
// writes.
struct Disk {
  tw::DiskSpec layout;
  std::string out;
  Files files;
};

Disk disk_a(std::uint32_t seed) {
  const tw::DiskAFiles f = tw::sample_disk_a_files(seed);
  return {tw::disk_a(f, seed), disk_a_lines(), disk_a_written(f)};
}

Disk disk_b(std::uint32_t seed) {
  const tw::DiskBFiles f = tw::sample_disk_b_files(seed);
  return {tw::disk_b(f, seed), disk_b_lines(), disk_b_written(f)};
}

Disk listed_disk(const std::vector<tw::FatFile>& files, std::uint32_t seed) {
  Disk disk{tw::fat_disk(files, seed), kDiskCOrD, {}};
  for (const tw::FatFile& f : files) {
    const std::string name(f.name.begin(), f.name.end());
    disk.out += directory_line(name, f.data.size());
    disk.files[name] = f.data;
  }
  return disk;
}

Disk disk_c(std::uint32_t seed) { return listed_disk(tw::sample_fat_files('C', seed), seed); }
Disk disk_d(std::uint32_t seed) { return listed_disk(tw::sample_fat_files('D', seed), seed); }

// A disk of another program: 5 sectors on track 1, a marker that is
// neither A nor B.
Disk foreign_disk(std::uint32_t seed) { return {tw::fixed_disk('X', seed), "", {}}; }

// An image file: its name in the run's folder, its bytes, and what a run
// over it alone prints and writes.
struct Image {
  std::string name;
  Bytes bytes;
  std::string out;
  std::string err;
  Files files;
};

Image image(const std::string& name, const std::vector<Disk>& disks) {
  Image im{name, {}, {}, {}, {}};
  std::vector<tw::DiskSpec> layouts;
  for (const Disk& d : disks) {
    layouts.push_back(d.layout);
    im.out += d.out;
    for (const auto& [file, bytes] : d.files) im.files[file] = bytes;
  }
  im.bytes = tw::build(layouts).bytes;
  if (im.out.empty()) im.err = kNothingRecognised;
  im.out += kDone;
  return im;
}

// A file that holds no disk at all.
Image no_disks(const std::string& name, const std::string& text) {
  return {name, Bytes(text.begin(), text.end()), kDone, kNothingRecognised, {}};
}

// Writes `images` into a fresh folder, with what `setup` adds, and runs
// the tool there on their names, or on `setup.args`.
Outcome run_on(const std::vector<Image>& images, RunSetup setup) {
  for (std::size_t i = 1; i < images.size(); ++i) setup.files[images[i].name] = images[i].bytes;
  std::vector<std::string> names;
  names.reserve(images.size());
  for (const Image& im : images) names.push_back(im.name);
  if (!setup.args) setup.args = names;
  setup.image_name = images.front().name;
  return run_tool(images.front().bytes, setup);
}

// The files of `images` themselves, and `more`.
Files with_images(const std::vector<Image>& images, Files more) {
  for (const Image& im : images) more[im.name] = im.bytes;
  return more;
}

// `files` as they lie in `folder` ("" for the run's own).
Files in_folder(const std::string& folder, const Files& files) {
  if (folder.empty()) return files;
  Files placed;
  for (const auto& [name, bytes] : files) placed[folder + '/' += name] = bytes;
  return placed;
}

Files merged(Files a, const Files& b) {
  for (const auto& [name, bytes] : b) a[name] = bytes;
  return a;
}

// --- Several images ---------------------------------------------------------------

// Each image is handled as a run over it alone would handle it, in the
// order given, all into one folder; later files replace earlier ones of
// the same name. An image that cannot be opened is said to be so and the
// next is handled; the status is 1 if any image's own run would end so.
TEST(Images, EachImageIsHandledAsARunOverItAlone) {
  const Image a = image("game (A).d88", {disk_a(1)});
  const Image b = image("game (B).d88", {disk_b(2)});
  const Image c = image("game (C).d88", {disk_c(3)});
  const Image d = image("game (D).d88", {disk_d(4)});
  const Image all = image("all.d88", {disk_a(1), disk_b(2), disk_c(3), disk_d(4)});
  Image copy = all;
  copy.name = "copy.d88";
  const Image other_a = image("other.d88", {disk_a(5)});
  const Image text = no_disks("notes.txt", "not a disk image\n");
  const Image empty = no_disks("empty.d88", "");
  const Image foreign = image("foreign.d88", {foreign_disk(6)});

  struct Case {
    const char* what;
    std::vector<Image> images;
    std::vector<std::string> args;  // default: the images' names
    Outcome expected;               // files: besides the images
  };
  const Case cases[] = {
      {"two images", {a, b}, {}, {a.out + b.out, "", kExitOk, merged(a.files, b.files)}},
      {"one image per disk",
       {a, b, c, d},
       {},
       {a.out + b.out + c.out + d.out, "", kExitOk,
        merged(merged(a.files, b.files), merged(c.files, d.files))}},
      {"four disks in one image, and a copy",
       {all, copy},
       {},
       {all.out + all.out, "", kExitOk, all.files}},
      {"a later file replaces an earlier one",
       {a, other_a},
       {},
       {a.out + a.out, "", kExitOk, other_a.files}},
      {"one image missing",
       {a, b},
       {a.name, "missing.d88", b.name},
       {a.out + b.out, kCannotOpen + detail("missing.d88", kNoSuchFile), kExitFailure,
        merged(a.files, b.files)}},
      {"one image a folder",
       {a},
       {".", a.name},
       {a.out, kCannotOpen + detail(".", "is a folder"), kExitFailure, a.files}},
      {"a text file, an empty file and a foreign disk among them",
       {text, a, empty, foreign},
       {},
       {text.out + a.out + empty.out + foreign.out,
        kNothingRecognised + kNothingRecognised + kNothingRecognised, kExitOk, a.files}},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.what);
    RunSetup setup;
    if (!test_case.args.empty()) setup.args = test_case.args;
    Outcome expected = test_case.expected;
    expected.files = with_images(test_case.images, expected.files);
    expect_outcome(run_on(test_case.images, setup), expected);
  }
}

// A file that cannot be written ends the whole run: the images after it
// are not read.
TEST(Images, AFailedWriteEndsTheWholeRun) {
  const Image a = image("a.d88", {disk_a(1)});
  const Image b = image("b.d88", {disk_b(2)});
  RunSetup setup;
  setup.file_size_limit = 5'000;
  expect_outcome(run_on({b, a}, setup),
                 {kDiskB + fixed_line("ADPCM"), kCannotWrite + detail("ADPCM", kTooLarge),
                  kExitFailure, with_images({b, a}, {})});
}

// A name refused is passed over, and the run goes on with the next file
// and the next image. No output replaces any image named on the command
// line, whichever image's file it is, whether the image exists yet or not:
// an image named later is not written by an earlier one, compared by name
// as the folder compares names. A dry run says the same.
TEST(Images, ARefusedNameIsPassedOver) {
  const Image a = image("a.d88", {disk_a(1)});
  const Image b = image("b.d88", {disk_b(2)});
  const Image prog = image("PROG", {disk_b(3)});
  const Bytes next_bytes = tw::pattern(4, 300);
  const Image writes_next =
      image("writes_next.d88",
            {listed_disk({{tw::name_bytes("NEXT.D88"), next_bytes, {}, {}, {}, true}}, 4)});
  const Image c1 = image("c1.d88", {disk_c(5)});
  Files a_but_prog = a.files;
  a_but_prog.erase("PROG");
  const std::string not_prog = not_written("PROG");
  struct Case {
    const char* what;
    std::vector<Image> images;  // in the folder before the run
    std::vector<std::string> args;
    std::vector<std::string> folders;
    Outcome expected;  // files: besides the images, the folders and the links
    std::vector<std::pair<std::string, std::string>> links = {};
  };
  auto next_refused = [&](const std::string& given) {
    return Outcome{writes_next.out + c1.out,
                   not_written("NEXT.D88") + detail("NEXT.D88", "would replace the image") +
                       kCannotOpen + detail(given, kNoSuchFile),
                   kExitFailure, c1.files};
  };
  std::vector<Case> cases = {
      {"a folder where a file goes",
       {a, b},
       {"a.d88", "b.d88"},
       {"PROG"},
       {a.out + b.out, not_prog + detail("PROG", "is a folder"), kExitFailure,
        merged(a_but_prog, b.files)}},
      {"a later image under an earlier image's file's name",
       {a, prog},
       {"a.d88", "PROG"},
       {},
       {a.out + prog.out, not_prog + detail("PROG", "would replace the image"), kExitFailure,
        merged(a_but_prog, prog.files)}},
      {"an earlier image under a later image's file's name",
       {prog, a},
       {"PROG", "a.d88"},
       {},
       {prog.out + a.out, not_prog + detail("PROG", "would replace the image"), kExitFailure,
        merged(prog.files, a_but_prog)}},
      // NEXT.D88 does not exist when the run starts: it cannot be opened,
      // and nothing writes it.
      {"an image named later that does not exist yet",
       {writes_next, c1},
       {"writes_next.d88", "NEXT.D88", "c1.d88"},
       {},
       next_refused("NEXT.D88")},
      {"an image named later by a path with . and .. and repeated separators",
       {writes_next, c1},
       {"writes_next.d88", "./sub/..//NEXT.D88", "c1.d88"},
       {"sub"},
       next_refused("./sub/..//NEXT.D88")},
  };
  // Links of folders are followed: under wine a link of the host's is no
  // link to the tool.
  if (!kToolOnWindows) {
    cases.push_back({"an image named later through a link of the folder",
                     {writes_next, c1},
                     {"writes_next.d88", "here/NEXT.D88", "c1.d88"},
                     {},
                     next_refused("here/NEXT.D88"),
                     {{"here", "."}}});
    // A link of the image's own name leads to NEXT.D88, which is not there
    // yet; so does a link to that link.
    cases.push_back({"an image named later through a link to nothing",
                     {writes_next, c1},
                     {"writes_next.d88", "dang", "c1.d88"},
                     {},
                     next_refused("dang"),
                     {{"dang", "NEXT.D88"}}});
    cases.push_back({"an image named later through a link to a link to nothing",
                     {writes_next, c1},
                     {"writes_next.d88", "twice", "c1.d88"},
                     {},
                     next_refused("twice"),
                     {{"twice", "dang"}, {"dang", "NEXT.D88"}}});
    // The link of its folder leads to one that the run makes.
    Files c1_in_new;
    for (const auto& [name, bytes] : c1.files) c1_in_new["new/" + name] = bytes;
    c1_in_new["new/"] = {};
    cases.push_back({"an image named later through a link to a folder the run makes",
                     {writes_next, c1},
                     {"-d", "new", "writes_next.d88", "nl/NEXT.D88", "c1.d88"},
                     {},
                     {writes_next.out + c1.out,
                      not_written("NEXT.D88") + detail("new/NEXT.D88", "would replace the image") +
                          kCannotOpen + detail("nl/NEXT.D88", kNoSuchFile),
                      kExitFailure, c1_in_new},
                     {{"nl", "new"}}});
  }
  for (const Case& c : cases) {
    for (const bool dry : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (dry ? ", dry run" : ""));
      RunSetup setup;
      setup.folders = c.folders;
      setup.symlinks = c.links;
      setup.args = c.args;
      if (dry) setup.args->insert(setup.args->begin(), "-n");
      Outcome expected = c.expected;
      if (dry) expected.files.clear();
      for (const std::string& folder : c.folders) expected.files[folder + "/"] = {};
      for (const auto& [link, target] : c.links) expected.files[link + " -> " + target] = {};
      expected.files = with_images(c.images, expected.files);
      expect_outcome(run_on(c.images, setup), expected);
    }
  }
}

// A folder given by a path with no room for a name after it, or by one
// longer than the system takes whole (PATH_MAX): its files are created
// through the folder, held open, by their names alone, so the system takes
// them, in a real run and a dry run alike; the longer path is made one part
// at a time, each folder from the one above it.
TEST(Images, AFolderOfTheLongestPathTakesItsFiles) {
  if (kToolOnWindows) GTEST_SKIP() << "the longest path is the POSIX system's, PATH_MAX";
  const Image a = image("a.d88", {disk_a(1)});
  // A path of 4,093 bytes, which the system takes, with no room for a
  // name after it.
  constexpr int kDots = 2'045;
  std::string longest = "out";
  for (int i = 0; i < kDots; ++i) longest += "/.";
  ASSERT_EQ(longest.size(), 4'093U);
  std::string beyond;
  while (beyond.size() <= 4'096) beyond += "./";
  struct Case {
    const char* what;
    std::string folder;                // as -d gives it
    std::vector<std::string> folders;  // there before the run
    std::string files_in;              // where the files land
    Files made;                        // the folders there after a real run
  };
  const Case cases[] = {
      {"a path with no room for a name", longest, {"out"}, "out/", {{"out/", {}}}},
      {"a path longer than the system takes whole",
       beyond + "out/deeper",
       {},
       "out/deeper/",
       {{"out/", {}}, {"out/deeper/", {}}}},
  };
  for (const Case& c : cases) {
    for (const bool dry : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (dry ? ", dry run" : ", real run"));
      RunSetup setup;
      setup.folders = c.folders;
      setup.args = std::vector<std::string>{"-d", c.folder, "a.d88"};
      if (dry) setup.args->insert(setup.args->begin(), "-n");
      Files files;
      for (const std::string& folder : c.folders) files[folder + "/"] = {};
      if (!dry) {
        files = merged(files, c.made);
        for (const auto& [name, bytes] : a.files) files[c.files_in + name] = bytes;
      }
      expect_outcome(run_on({a}, setup), {a.out, "", kExitOk, with_images({a}, files)});
    }
  }
}

// An image whose read fails is said to be so, with the system's reason,
// and the next image is handled.
TEST(Images, AnImageThatCannotBeReadIsLeftForTheNext) {
  if (kToolOnWindows) GTEST_SKIP() << "a preloaded library reaches the reads of a POSIX tool only";
  const Image c = image("c.d88", {disk_c(1)});
  const Image d = image("d.d88", {disk_d(2)});
  // The fault lies in the header of the second disk of `two`, which the
  // index reads, and past every byte any read of c or d asks for: the
  // tool reads a file in blocks of at most 128 KiB.
  constexpr std::size_t kLargestRead = 128 * 1'024;
  const Image two = image("two.d88", {disk_a(3), disk_b(4)});
  const std::size_t fault_at = image("", {disk_a(3)}).bytes.size() + 10;
  for (const Image* small : {&c, &d}) {
    ASSERT_GE(fault_at, (small->bytes.size() + kLargestRead - 1) / kLargestRead * kLargestRead);
  }
  const tunerip::testing::TempFolder log_folder;
  const std::string log = (log_folder.path() / "faults").string();
  RunSetup setup;
  setup.environment = {{"LD_PRELOAD", TUNERIP_READ_FAULT_SHIM},
                       {"TUNERIP_READ_FAULT_AT", std::to_string(fault_at)},
                       {"TUNERIP_READ_FAULT_LOG", log}};
  const Outcome o = run_on({c, two, d}, setup);
  if (!std::filesystem::exists(log)) {
    GTEST_SKIP() << "the tool's reads are out of reach of a preloaded library in this build";
  }
  expect_outcome(o, {c.out + d.out, kCannotRead + detail("two.d88", std::strerror(EIO)),
                     kExitFailure, with_images({c, two, d}, merged(c.files, d.files))});
}

// --- An output folder -------------------------------------------------------------

// The folder and its missing parents are made when the first file is
// about to be written into it; every rule about existing names holds
// there. A run that writes nothing, a dry run among them, makes nothing.
TEST(Images, OutputFolderIsMadeWhenTheFirstFileGoesIn) {
  const Image a = image("a.d88", {disk_a(1)});
  const Image b = image("b.d88", {disk_b(2)});
  const Image text = no_disks("notes.txt", "text\n");
  const Bytes old = tw::pattern(9, 100);
  struct Case {
    const char* what;
    std::vector<Image> images;
    std::vector<std::string> args;
    std::vector<std::string> folders;
    Files before;      // besides the images
    Outcome expected;  // files: besides the images
  };
  // Past 300 characters from the run's folder on, which on Windows the
  // \\?\ form of the path reaches without the system's long-path setting.
  std::string deep = "deep";
  Files deep_folders = {{"deep/", {}}};
  while (deep.size() <= 300) {
    deep += "/" + std::string(40, 'n');
    deep_folders[deep + "/"] = {};
  }
  const Case cases[] = {
      {"a new nested folder",
       {a},
       {"-d", "out/x/y", "a.d88"},
       {},
       {},
       {a.out, "", kExitOk,
        merged({{"out/", {}}, {"out/x/", {}}, {"out/x/y/", {}}}, in_folder("out/x/y", a.files))}},
      {"a folder nested past 300 characters",
       {a},
       {"-d", deep, "a.d88"},
       {},
       {},
       {a.out, "", kExitOk, merged(deep_folders, in_folder(deep, a.files))}},
      {"an existing folder, a file in it replaced",
       {a},
       {"--output-dir=out/", "a.d88"},
       {"out"},
       {{"out/PROG", old}, {"PROG", old}},
       {a.out, "", kExitOk, merged({{"out/", {}}, {"PROG", old}}, in_folder("out", a.files))}},
      {"two images, the last folder given",
       {a, b},
       {"-d", "unused", "--output-dir", "out", "a.d88", "b.d88"},
       {},
       {},
       {a.out + b.out, "", kExitOk,
        merged({{"out/", {}}}, in_folder("out", merged(a.files, b.files)))}},
      // Windows reads away the last space of the folder's name, and its
      // files go there, past 300 characters too.
      {"a folder whose name ends in a space",
       {a},
       {"-d", "out ", "a.d88"},
       {},
       {},
       {a.out, "", kExitOk,
        merged({{host_name("out /", "out/"), {}}}, in_folder(host_name("out ", "out"), a.files))}},
      {"a folder whose name ends in a space, past 300 characters",
       {a},
       {"-d", deep + "/out ", "a.d88"},
       {},
       {},
       {a.out, "", kExitOk,
        merged(merged(deep_folders, {{deep + host_name("/out /", "/out/"), {}}}),
               in_folder(deep + host_name("/out ", "/out"), a.files))}},
      {"a dry run", {a}, {"-n", "-d", "out", "a.d88"}, {}, {}, {a.out, "", kExitOk, {}}},
      {"an image without disks",
       {text},
       {"-d", "out", "notes.txt"},
       {},
       {},
       {text.out, text.err, kExitOk, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup setup;
    setup.args = c.args;
    setup.folders = c.folders;
    setup.files = c.before;
    Outcome expected = c.expected;
    expected.files = with_images(c.images, expected.files);
    expect_outcome(run_on(c.images, setup), expected);
  }
}

// Once found, the output folder is held, and a -b folder's parent from the
// moment its image is open: a folder above it replaced by a link while the
// run waits for its next image (a FIFO) sends no file to where the link
// leads.
TEST(Images, TheOutputFolderIsHeldNotFoundAgainByItsPath) {
  if (kToolOnWindows) {
    GTEST_SKIP() << "Windows holds the folder so that it cannot be moved at all; wine does "
                    "not enforce that";
  }
  const Image a = image("a.d88", {disk_a(1)});
  const Image b = image("next.d88", {disk_b(2)});
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string next;  // the FIFO the second image comes through
    Files files;       // besides base, moved/ and elsewhere/ with its out/
  };
  const Case cases[] = {
      {"-d",
       {"-d", "base/out", "a.d88", "next.d88"},
       "next.d88",
       merged({{"a.d88", a.bytes}, {"next.d88|", {}}, {"moved/out/", {}}},
              in_folder("moved/out", merged(a.files, b.files)))},
      // The second image's folder is made once the folder it lies in has
      // moved.
      {"-b",
       {"-b", "base/a.d88", "base/next.d88"},
       "base/next.d88",
       merged(merged({{"moved/a.d88", a.bytes},
                      {"moved/next.d88|", {}},
                      {"moved/a/", {}},
                      {"moved/next/", {}}},
                     in_folder("moved/a", a.files)),
              in_folder("moved/next", b.files))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup setup;
    setup.args = c.args;
    setup.folders = {"base", "elsewhere", "elsewhere/out"};
    setup.fifos = {c.next};
    setup.while_running = [&](pid_t, const std::filesystem::path& folder) {
      const int fd = ::open((folder / c.next).c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0) << std::strerror(errno);
      // Far more than a pipe holds (64 KiB): once this write returns, the
      // tool is reading the second image, the first one done.
      const std::size_t first = b.bytes.size() - 1'024;
      ASSERT_GT(first, std::size_t{4 * 64 * 1'024});
      ASSERT_EQ(::write(fd, b.bytes.data(), first), static_cast<ssize_t>(first));
      std::filesystem::rename(folder / "base", folder / "moved");
      std::filesystem::create_directory_symlink("elsewhere", folder / "base");
      ASSERT_EQ(::write(fd, b.bytes.data() + first, b.bytes.size() - first),
                static_cast<ssize_t>(b.bytes.size() - first));
      ::close(fd);
    };
    setup.image_name = c.args[c.args.size() - 2];
    expect_outcome(run_tool(a.bytes, setup), {a.out + b.out, "", kExitOk,
                                              merged({{"base -> elsewhere", {}},
                                                      {"elsewhere/", {}},
                                                      {"elsewhere/out/", {}},
                                                      {"moved/", {}}},
                                                     c.files)});
  }
}

// Each failure message with the line that says which file or folder and
// why: the output file as the tool names it, in the folder as given.
TEST(Images, FailuresSayWhichFileAndWhy) {
  const Image a = image("a.d88", {disk_a(1)});
  const Image b = image("b.d88", {disk_b(2)});
  const Image in_out = image("out/PROG", {disk_a(3)});
  const Image dots = image(
      "dots.d88", {listed_disk({{tw::name_bytes(".."), tw::pattern(4, 10), {}, {}, {}, true}}, 4)});
  const std::string a_first = kDiskA + fixed_line("PROG");
  struct Case {
    const char* what;
    std::vector<Image> images;
    std::vector<std::string> args;
    RunSetup setup;
    Outcome expected;  // files: besides the images
  };
  RunSetup file_in_the_way;
  file_in_the_way.files = {{"taken", {}}};
  RunSetup folder_in_the_way;
  folder_in_the_way.folders = {"out", "out/FMDRV"};
  RunSetup limited;
  limited.file_size_limit = 5'000;
  RunSetup limited_in_folder = limited;
  limited_in_folder.folders = {"out", "out/FMDRV"};
  const Case cases[] = {
      {"the folder is a file",
       {a},
       {"-d", "taken", "a.d88"},
       file_in_the_way,
       {a_first, kCannotMakeFolder + detail("taken", kNotAFolder), kExitFailure, {{"taken", {}}}}},
      {"the folder is a file, in a dry run",
       {a, b},
       {"-n", "-d", "taken", "a.d88", "b.d88"},
       file_in_the_way,
       {a_first, kCannotMakeFolder + detail("taken", kNotAFolder), kExitFailure, {{"taken", {}}}}},
      {"a file above the folder",
       {a},
       {"-d", "taken/out", "a.d88"},
       file_in_the_way,
       {a_first,
        kCannotMakeFolder + detail("taken/out", kNotAFolder),
        kExitFailure,
        {{"taken", {}}}}},
      {"a folder where a file goes",
       {a},
       {"-d", "out", "a.d88"},
       folder_in_the_way,
       {a.out,
        not_written("FMDRV") + detail("out/FMDRV", "is a folder"),
        kExitFailure,
        {{"out/", {}},
         {"out/FMDRV/", {}},
         {"out/PROG", a.files.at("PROG")},
         {"out/FMDRV2", a.files.at("FMDRV2")}}}},
      {"the image itself",
       {in_out},
       {"-d", "out", "out/PROG"},
       {},
       {in_out.out,
        not_written("PROG") + detail("out/PROG", "would replace the image"),
        kExitFailure,
        {{"out/", {}},
         {"out/FMDRV", in_out.files.at("FMDRV")},
         {"out/FMDRV2", in_out.files.at("FMDRV2")}}}},
      {"a name the tool refuses",
       {dots},
       {"-d", "out", "dots.d88"},
       {},
       {dots.out, not_written("..") + detail("out/..", "not a valid file name"), kExitFailure, {}}},
      // The folders the run made for it go again with the first file.
      {"the file-size limit, on the first file",
       {b},
       {"-d", "out/x/y", "b.d88"},
       limited,
       {kDiskB + fixed_line("ADPCM"),
        kCannotWrite + detail("out/x/y/ADPCM", kTooLarge),
        kExitFailure,
        {}}},
      {"the file-size limit, in a folder that was there",
       {b},
       {"-d", "out/FMDRV", "b.d88"},
       limited_in_folder,
       {kDiskB + fixed_line("ADPCM"),
        kCannotWrite + detail("out/FMDRV/ADPCM", kTooLarge),
        kExitFailure,
        {{"out/", {}}, {"out/FMDRV/", {}}}}},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
#ifdef TUNERIP_TOOL_SANITIZED
  // The sanitizers' runtime opens files of its own as it checks the tool,
  // and reports a fault where it cannot.
  constexpr bool kDescriptorsCounted = false;
#else
  constexpr bool kDescriptorsCounted = true;
#endif
  if (!kToolOnWindows && kDescriptorsCounted) {
    // The image's descriptor, the folder's and the file's: with one too
    // few the first file fails, with two too few the folder cannot be
    // opened; either way the folders made go again.
    constexpr rlim_t kDescriptorsNeeded = 3;
    RunSetup few_files;
    few_files.more_open_files = kDescriptorsNeeded - 1;
    all.push_back({"too many open files, on the first file",
                   {b},
                   {"-d", "out/x", "b.d88"},
                   few_files,
                   {kDiskB + fixed_line("ADPCM"),
                    kCannotWrite + detail("out/x/ADPCM", std::strerror(EMFILE)),
                    kExitFailure,
                    {}}});
    few_files.more_open_files = kDescriptorsNeeded - 2;
    all.push_back({"too many open files, on the folder",
                   {b},
                   {"-d", "out/x", "b.d88"},
                   few_files,
                   {kDiskB + fixed_line("ADPCM"),
                    kCannotMakeFolder + detail("out/x", std::strerror(EMFILE)),
                    kExitFailure,
                    {}}});
  }
  if (!kToolOnWindows) {
    // Names longer than the system takes, which a dry run asks it about as
    // the real run meets them: a part of -d's path, a -b folder (an image
    // of 250 letters and no extension gets 256), and a part below folders
    // that go beyond what a path may hold whole, which the run makes one
    // at a time and removes again.
    const std::string too_long(300, 'x');
    const Image long_named = image(std::string(250, 'b'), {disk_a(1)});
    std::string beyond;
    while (beyond.size() <= 4'096) beyond += "./";
    const std::string beyond_and_too_long = beyond + "made/" + too_long;
    const std::string long_reason = std::strerror(ENAMETOOLONG);
    for (const bool dry : {false, true}) {
      auto with_dry = [dry](std::vector<std::string> args) {
        if (dry) args.insert(args.begin(), "-n");
        return args;
      };
      all.push_back(
          {dry ? "a part of the folder too long, in a dry run" : "a part of the folder too long",
           {a},
           with_dry({"-d", "out/" + too_long, "a.d88"}),
           {},
           {a_first,
            kCannotMakeFolder + detail("out/" + too_long, long_reason),
            kExitFailure,
            {}}});
      all.push_back({dry ? "a folder beside the image too long, in a dry run"
                         : "a folder beside the image too long",
                     {long_named},
                     with_dry({"-b", long_named.name}),
                     {},
                     {a_first,
                      kCannotMakeFolder + detail(long_named.name + "_files", long_reason),
                      kExitFailure,
                      {}}});
      all.push_back({dry ? "a part too long below a path too long to be named whole, in a dry run"
                         : "a part too long below a path too long to be named whole",
                     {a},
                     with_dry({"-d", beyond_and_too_long, "a.d88"}),
                     {},
                     {a_first,
                      kCannotMakeFolder + detail(beyond_and_too_long, long_reason),
                      kExitFailure,
                      {}}});
    }
    // A link to nothing is no folder either, and is left as it is.
    RunSetup dangling;
    dangling.symlinks = {{"gone", "nowhere"}};
    for (const bool dry : {false, true}) {
      std::vector<std::string> args{"-d", "gone", "a.d88"};
      if (dry) args.insert(args.begin(), "-n");
      all.push_back({dry ? "a link to nothing, in a dry run" : "a link to nothing",
                     {a},
                     args,
                     dangling,
                     {a_first,
                      kCannotMakeFolder + detail("gone", kNotAFolder),
                      kExitFailure,
                      {{"gone -> nowhere", {}}}}});
    }
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.what);
    RunSetup setup = c.setup;
    setup.args = c.args;
    Outcome expected = c.expected;
    expected.files = with_images(c.images, expected.files);
    expect_outcome(run_on(c.images, setup), expected);
  }
}

// On a terminal the line is shown readably, as the other messages: the
// name from the disk decoded as its progress line's is, anywhere else its
// bytes. A terminal of the C locale is sent no byte past ASCII of the
// folder or the name (0x9B would start a control sequence there), but the
// tool's own messages as they are; a UTF-8 terminal no C1 control
// character of the folder's path, nor a byte 0x80 to 0x9F that is no part
// of a character.
TEST(Images, TheLineAfterAFailureShowsTheNameReadablyOnATerminal) {
  if (kToolOnWindows) {
    GTEST_SKIP() << "under wine the console's text comes between wine's own control sequences; "
                    "the decoding is the platform's, shown here on a POSIX terminal";
  }
  const std::string utf8_head = "ディスクCまたはDを認識しました.\n";
  const std::string utf8_done = "切り出しが完了しました.\n";
  const std::string utf8_unwritten = "を書き出せませんでした.\n";
  struct Case {
    const char* locale;
    std::string folder, name;
    std::string shown;  // the terminal's text
  };
  // The file's progress line, its name shown on the terminal as `shown`.
  auto line = [](const std::string& stored, const std::string& shown) {
    return directory_line(stored, 10).replace(std::strlen("cutting ... "), stored.size(), shown);
  };
  const Case cases[] = {
      {"C.UTF-8", "out", "\x83\x66\x81\x5b\x83\x5e",
       utf8_head + line("\x83\x66\x81\x5b\x83\x5e", "データ") + "データ" + utf8_unwritten +
           "tunerip: out/データ: is a folder\n" + utf8_done},
      {"C", "out", "\x83\x66\x81\x5b\x83\x5e",
       kDiskCOrD + line("\x83\x66\x81\x5b\x83\x5e", "?f?[?^") + not_written("?f?[?^") +
           "tunerip: out/?f?[?^: is a folder\n" + kDone},
      {"C.UTF-8", "out", "\x9bJ",
       utf8_head + line("\x9bJ", "妍") + "妍" + utf8_unwritten + "tunerip: out/妍: is a folder\n" +
           utf8_done},
      {"C", "\x9b", "\x9bJ",
       kDiskCOrD + line("\x9bJ", "?J") + not_written("?J") + "tunerip: ?/?J: is a folder\n" +
           kDone},
      // A C1 control character of the folder's path, U+009B, or 0x9B
      // alone: no terminal is sent either.
      {"C.UTF-8", "\xc2\x9bout", "\x9bJ",
       utf8_head + line("\x9bJ", "妍") + "妍" + utf8_unwritten + "tunerip: ?out/妍: is a folder\n" +
           utf8_done},
      {"C.UTF-8", "\x9b", "\x9bJ",
       utf8_head + line("\x9bJ", "妍") + "妍" + utf8_unwritten + "tunerip: ?/妍: is a folder\n" +
           utf8_done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale + (" " + c.shown));
    const Image im =
        image("n.d88",
              {listed_disk({{tw::name_bytes(c.name), tw::pattern(7, 10), {}, {}, {}, true}}, 7)});
    const std::string at = c.folder + "/" + c.name;
    RunSetup setup;
    setup.args = std::vector<std::string>{"-d", c.folder, "n.d88"};
    setup.folders = {c.folder, at};
    setup.environment = {{"LC_ALL", c.locale}};
    const Files files = with_images({im}, {{c.folder + "/", {}}, {at + "/", {}}});
    expect_outcome(run_on({im}, setup),
                   {im.out, not_written(c.name) + detail(at, "is a folder"), kExitFailure, files});
    setup.stdout_to = tunerip::testing::Stdout::kTerminal;
    setup.stderr_terminal = true;
    expect_outcome(run_on({im}, setup), {c.shown, "", kExitFailure, files});
  }
}

// A folder that cannot be made, or written into, for want of permission.
TEST(Images, ReadOnlyFoldersAreSaidToBeSo) {
  if (kToolOnWindows && geteuid() == 0) {
    GTEST_SKIP() << "root: under wine the wineserver, which keeps root's power to write "
                    "anywhere, makes the tool's files and folders";
  }
  const Image a = image("a.d88", {disk_a(1)});
  const Image b = image("b.d88", {disk_b(2)});
  const Image listed = image(
      "c.d88", {listed_disk({{tw::name_bytes("ONE"), tw::pattern(3, 100), {}, {}, {}, true}}, 3)});
  const std::string a_first = kDiskA + fixed_line("PROG");
  // A directory file's line comes once its create is tried.
  const std::string c_first = kDiskCOrD + directory_line("ONE", 100);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Outcome expected;  // files: besides the images
  };
  const Case cases[] = {
      {"under a read-only folder, a directory file",
       {"-d", "locked/out", "c.d88"},
       {c_first,
        kCannotMakeFolder + detail("locked/out", kDenied),
        kExitFailure,
        {{"locked/", {}}}}},
      {"a read-only folder, a directory file",
       {"-d", "locked", "c.d88"},
       {c_first, kCannotWrite + detail("locked/ONE", kDenied), kExitFailure, {{"locked/", {}}}}},
      {"under a read-only folder",
       {"-d", "locked/out", "a.d88"},
       {a_first,
        kCannotMakeFolder + detail("locked/out", kDenied),
        kExitFailure,
        {{"locked/", {}}}}},
      {"a read-only folder",
       {"-d", "locked", "a.d88"},
       {a_first, kCannotWrite + detail("locked/PROG", kDenied), kExitFailure, {{"locked/", {}}}}},
      // Each image has a folder of its own: one that cannot be made ends
      // only its image.
      {"beside an image in a read-only folder, then another image",
       {"-b", "locked/a.d88", "b.d88"},
       {a_first + b.out, kCannotMakeFolder + detail("locked/a", kDenied), kExitFailure,
        merged({{"locked/", {}}, {"locked/a.d88", a.bytes}, {"b/", {}}}, in_folder("b", b.files))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup setup;
    setup.args = c.args;
    setup.folders = {"locked"};
    setup.files = {{"locked/a.d88", a.bytes}};
    setup.read_only_folders = {"locked"};
    setup.permissions_bind = true;
    const Outcome o = run_on({a, b, listed}, setup);
    if (o.status == kNoPermissionChecks) {
      GTEST_SKIP() << "root, and its power to write anywhere cannot be dropped here";
    }
    Outcome expected = c.expected;
    expected.files =
        merged(with_images({a, b, listed}, {{"locked/a.d88", a.bytes}}), expected.files);
    expect_outcome(o, expected);
  }
}

// --- A folder beside each image -----------------------------------------------------

// Each image's files go into a folder beside it, named after it without
// its last extension, or with "_files" added where it has none.
TEST(Images, EachImageGetsAFolderBesideIt) {
  const Image a = image("dumps/game (A).d88", {disk_a(1)});
  const Image b = image("other/game (B).v2.d88", {disk_b(2)});
  const Image bare = image("dumps/game", {disk_a(3)});
  const Image hidden = image(".hidden", {disk_a(4)});
  const Image text = no_disks("dumps/notes.txt", "text\n");
  const Image spaced = image("dumps/y .d88", {disk_a(5)});
  const Image dotted = image("dumps/z..d88", {disk_b(6)});
  // Past 300 characters from the run's folder on.
  std::string deep = "deep";
  Files deep_folders = {{"deep/", {}}};
  while (deep.size() <= 300) {
    deep += "/" + std::string(40, 'n');
    deep_folders[deep + "/"] = {};
  }
  const Image deep_spaced = image(deep + "/y .d88", {disk_a(7)});
  // Windows would make a folder of a name that ends in a space or a dot
  // without it, and then find no file through the name: there the folder
  // takes the end rules of a file's name.
  const std::string spaced_folder = host_name("dumps/y ", "dumps/y_");
  const std::string dotted_folder = host_name("dumps/z.", "dumps/z_");
  const std::string deep_folder = deep + host_name("/y ", "/y_");
  struct Case {
    const char* what;
    std::vector<Image> images;
    std::vector<std::string> options;
    Files before;      // besides the images
    Outcome expected;  // files: besides the images
  };
  const Case cases[] = {
      {"two images in different folders",
       {a, b},
       {"-b"},
       {},
       {a.out + b.out, "", kExitOk,
        merged(in_folder("dumps/game (A)", a.files),
               merged(in_folder("other/game (B).v2", b.files),
                      {{"dumps/game (A)/", {}}, {"other/game (B).v2/", {}}}))}},
      {"no extension, and only a leading dot",
       {bare, hidden},
       {"--beside-image"},
       {},
       {bare.out + hidden.out, "", kExitOk,
        merged(in_folder("dumps/game_files", bare.files),
               merged(in_folder(".hidden_files", hidden.files),
                      {{"dumps/game_files/", {}}, {".hidden_files/", {}}}))}},
      {"a space and a dot before the extension",
       {spaced, dotted},
       {"-b"},
       {},
       {spaced.out + dotted.out, "", kExitOk,
        merged(
            merged(in_folder(spaced_folder, spaced.files), in_folder(dotted_folder, dotted.files)),
            {{spaced_folder + "/", {}}, {dotted_folder + "/", {}}})}},
      {"a space before the extension, past 300 characters",
       {deep_spaced},
       {"-b"},
       {},
       {deep_spaced.out, "", kExitOk,
        merged(merged(deep_folders, {{deep_folder + "/", {}}}),
               in_folder(deep_folder, deep_spaced.files))}},
      {"a dry run, and an image without disks",
       {a, text},
       {"-b", "-n"},
       {},
       {a.out + text.out, text.err, kExitOk, {}}},
      // It ends only its image, in a real run and a dry one.
      {"a file where the folder goes, then another image",
       {a, b},
       {"-b"},
       {{"dumps/game (A)", {}}},
       {kDiskA + fixed_line("PROG") + b.out,
        kCannotMakeFolder + detail("dumps/game (A)", kNotAFolder), kExitFailure,
        merged({{"dumps/game (A)", {}}, {"other/game (B).v2/", {}}},
               in_folder("other/game (B).v2", b.files))}},
      {"a file where the folder goes, in a dry run",
       {a, b},
       {"-b", "-n"},
       {{"dumps/game (A)", {}}},
       {kDiskA + fixed_line("PROG") + b.out,
        kCannotMakeFolder + detail("dumps/game (A)", kNotAFolder),
        kExitFailure,
        {{"dumps/game (A)", {}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup setup;
    std::vector<std::string> args = c.options;
    for (const Image& im : c.images) args.push_back(im.name);
    setup.args = args;
    setup.folders = {"dumps", "other"};
    setup.files = c.before;
    Outcome expected = c.expected;
    expected.files =
        with_images(c.images, merged({{"dumps/", {}}, {"other/", {}}}, expected.files));
    expect_outcome(run_on(c.images, setup), expected);
  }
}

// Images whose names give one folder each get a folder of their own: the
// later one ` (2)` at the end of its name, and so on; the same image given
// again shares its folder, and an image that cannot be opened takes none.
// --verbose says where such an image's files go.
TEST(Images, FoldersBesideImagesAreKeptApart) {
  const Image lower = image("a.d88", {disk_a(1)});
  const Image upper = image("a.D88", {disk_b(2)});
  const Image bare = image("x", {disk_a(3)});
  const Image files = image("x_files.d88", {disk_b(4)});
  const Image third = image("x_files.v2", {disk_c(5)});
  const Image bare_files = image("x_files", {disk_b(6)});
  const Image text = no_disks("n.txt", "text\n");
  const Image other_text = no_disks("n.doc", "text\n");
  struct Case {
    const char* what;
    std::vector<Image> images;
    std::vector<std::string> args;
    Outcome expected;  // files: besides the images
  };
  std::vector<Case> cases = {
      {"no extension, and \"_files\" in the name",
       {bare, files, third},
       {"-b", "x", "x_files.d88", "x_files.v2"},
       {bare.out + files.out + third.out, "", kExitOk,
        merged(merged(in_folder("x_files", bare.files), in_folder("x_files (2)", files.files)),
               merged(in_folder("x_files (3)", third.files),
                      {{"x_files/", {}}, {"x_files (2)/", {}}, {"x_files (3)/", {}}}))}},
      // A folder never takes the path of an image of the run.
      {"a later image at an earlier image's folder",
       {bare, bare_files},
       {"-b", "x", "x_files"},
       {bare.out + bare_files.out, "", kExitOk,
        merged(merged(in_folder("x_files (2)", bare.files),
                      in_folder("x_files_files", bare_files.files)),
               {{"x_files (2)/", {}}, {"x_files_files/", {}}})}},
      {"one image given twice",
       {bare},
       {"-b", "x", "./x"},
       {bare.out + bare.out, "", kExitOk,
        merged(in_folder("x_files", bare.files), {{"x_files/", {}}})}},
      {"an image that cannot be opened takes no folder",
       {files},
       {"-b", "x", "x_files.d88"},
       {files.out, kCannotOpen + detail("x", kNoSuchFile), kExitFailure,
        merged(in_folder("x_files", files.files), {{"x_files/", {}}})}},
      {"said with --verbose, in a dry run too",
       {text, other_text},
       {"-b", "-v", "-n", "n.txt", "n.doc"},
       {text.out + other_text.out,
        text.err + "image 2: files go to n (2)\n" + other_text.err,
        kExitOk,
        {}}},
  };
  if (!kToolOnWindows) {
    // Two files whose names differ only in case (Windows has one of them),
    // the folders compared once resolved.
    cases.push_back({"names that differ in case",
                     {lower, upper},
                     {"-b", "a.d88", "./a.D88"},
                     {lower.out + upper.out, "", kExitOk,
                      merged(merged(in_folder("a", lower.files), in_folder("a (2)", upper.files)),
                             {{"a/", {}}, {"a (2)/", {}}})}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup setup;
    setup.args = c.args;
    Outcome expected = c.expected;
    expected.files = with_images(c.images, expected.files);
    expect_outcome(run_on(c.images, setup), expected);
  }
}

}  // namespace
