// End-to-end tests of -l: the listing on standard output, byte for byte,
// its CRCs against zlib's over the writer's bytes (the image's, each
// disk's with and without its header's name and flags, each file's as a
// real run writes it), and standard error and the status as the dry run
// has them.
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "d88_writer.h"
#include "expect.h"
#include "known_disks.h"
#include "tool_runner.h"

#ifdef TUNERIP_LISTING_ARCHIVES
#include "archive_writer.h"
#endif

namespace {

namespace tw = tunerip::writer;
using tunerip::testing::Bytes;
using tunerip::testing::host_name;
using tunerip::testing::kExitFailure;
using tunerip::testing::kExitOk;
using tunerip::testing::Outcome;
using tunerip::testing::run_tool;
using tunerip::testing::RunSetup;

constexpr char kImage[] = "game.d88";

std::string crc_of(const Bytes& bytes) {
  const auto crc = static_cast<std::uint32_t>(
      crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

// Bytes [from, from + len) of `b`, as far as it holds them.
Bytes part(const Bytes& b, std::int64_t from, std::int64_t len) {
  const auto begin = static_cast<std::size_t>(from);
  const std::size_t end = std::min(b.size(), begin + static_cast<std::size_t>(len));
  return {b.begin() + static_cast<std::ptrdiff_t>(begin),
          b.begin() + static_cast<std::ptrdiff_t>(end)};
}

// The listing's line for disk `d` of `image`: its CRCs from the bytes.
std::string disk_row(const tw::Image& image, const Bytes& bytes, int d, const std::string& name,
                     const std::string& kind, const std::string& size,
                     const std::string& after = "") {
  const tw::DiskLayout& layout = image.disks[static_cast<std::size_t>(d)];
  Bytes own = part(bytes, layout.offset, layout.length);
  const std::string crc = crc_of(own);
  std::fill_n(own.begin(), 0x1B, 0);
  return "  disk " + std::to_string(d) + " \"" + name + "\"  " + kind + "  " + size +
         " bytes  crc32 " + crc + "  (without name and flags: " + crc_of(own) + ")" + after + "\n";
}

// The run with -l, and the dry run's standard error and status, which
// must be its own.
Outcome listed(const Bytes& image, RunSetup setup, const std::vector<std::string>& args) {
  setup.args = args;
  setup.args->insert(setup.args->begin(), "-n");
  const Outcome dry = run_tool(image, setup);
  setup.args = args;
  setup.args->insert(setup.args->begin(), "-l");
  Outcome o = run_tool(image, setup);
  EXPECT_EQ(o.err, dry.err);
  EXPECT_EQ(o.status, dry.status);
  EXPECT_EQ(o.files, dry.files);
  return o;
}

// The files a real run writes, for their CRCs.
tunerip::testing::Files written(const Bytes& image, RunSetup setup) {
  setup.args = std::vector<std::string>{kImage};
  return run_tool(image, setup).files;
}

// A row of the listing: size, CRC, state, name and what follows it.
std::string row(const std::string& size, const std::string& crc, const std::string& state,
                const std::string& name, const std::string& details = "") {
  std::string line = std::string(4 + 9 - size.size(), ' ') + size + "  " + crc + "  " + state +
                     std::string(9 - state.size(), ' ') + name;
  if (!details.empty())
    line += std::string(9 - std::min<std::size_t>(9, name.size()) + 2, ' ') + details;
  return line + "\n";
}

TEST(ListingTest, TheSample) {
  const tw::Image image = tw::build(tw::sample_disks());
  RunSetup setup;
  setup.image_name = kImage;
  const Outcome o = listed(image.bytes, setup, {kImage});
  const tunerip::testing::Files files = written(image.bytes, setup);
  auto ok = [&](const std::string& size, const std::string& name) {
    return row(size, crc_of(files.at(name)), "ok", name);
  };
  const std::string expected =
      std::string(kImage) + "  1,529,376 bytes  crc32 " + crc_of(image.bytes) + "\n" +
      disk_row(image, image.bytes, 0, "TUNE DISK A", "A", "415,840") + ok("4,864", "PROG") +
      ok("4,096", "FMDRV") + ok("2,650", "FMDRV2") +
      disk_row(image, image.bytes, 1, "TUNE DISK B", "B", "415,840") + ok("69,632", "ADPCM") +
      ok("5,120", "MOPEN") + ok("3,072", "MOPEN2") + ok("1,022", "MEND") + ok("1,022", "MEND2") +
      ok("1,022", "MBADE") + disk_row(image, image.bytes, 2, "TUNE DISK C", "C/D", "348,848") +
      ok("5,000", "OPENING") + ok("2,042", "STAGE1") + ok("300", "STAGE2") + ok("12,000", "BOSS") +
      ok("4,090", "ENDING") + disk_row(image, image.bytes, 3, "TUNE DISK D", "C/D", "348,848") +
      ok("700", "VOICE1") + ok("9,000", "VOICE2") + ok("1", "EFFECT") + ok("3,500", "SOUNDTEST") +
      ok("1,700", "STAFF") + "  19 files, 130,833 bytes, 0 damaged, 0 refused\n";
  EXPECT_EQ(o.out, expected);
  EXPECT_EQ(o.status, kExitOk);
}

// An image read through a pipe is listed as the same file is: the same
// bytes, the same CRCs.
TEST(ListingTest, APipeIsListedAsItsFile) {
  const Bytes image = tw::build(tw::sample_disks()).bytes;
  RunSetup file;
  file.image_name = kImage;
  RunSetup pipe = file;
  pipe.piped_input = image;
  const Outcome from_file = listed(image, file, {kImage});
  const Outcome from_pipe = listed(image, pipe, {"-"});
  EXPECT_EQ("-" + from_file.out.substr(std::string(kImage).size()), from_pipe.out);
}

// Missing, short and flagged sectors, a name refused, two names that meet,
// a disk passed over: each file's state, and its damage as byte ranges.
TEST(ListingTest, ADamagedImage) {
  // Disk B: ADPCM lacks the third sector of track 53; MOPEN's second
  // sector (track 51) is marked as bad.
  tw::DiskSpec b = tw::disk_b(tw::sample_disk_b_files(5), 5);
  auto& track_53 = b.tracks[53].sectors;
  track_53.erase(track_53.begin() + 2);
  tw::find_sector(b, 51, 2)->status = 0xB0;
  // A directory disk: ONE with a short sector (the third of cluster 22,
  // track 11), SUB refused (a folder there), X:1 and X_1 meeting as X_1,
  // abc and ABC meeting on Windows, HDR whose header's sector (track 30,
  // cluster 60) is marked as bad.
  const Bytes one = tw::pattern(1, 3 * 2'048 - 6);
  const Bytes sub = tw::pattern(2, 100);
  const Bytes colon = tw::pattern(3, 30);
  const Bytes underscore = tw::pattern(4, 40);
  const Bytes lower = tw::pattern(5, 10);
  const Bytes upper = tw::pattern(6, 20);
  const std::vector<tw::FatFile> fat_files{
      tw::FatFile{tw::name_bytes("ONE"), one, {}, {20, 21, 22}, {}, true},
      tw::FatFile{tw::name_bytes("SUB"), sub, {}, {}, {}, true},
      tw::FatFile{tw::name_bytes("X:1"), colon, {}, {}, {}, true},
      tw::FatFile{tw::name_bytes("X_1"), underscore, {}, {}, {}, true},
      tw::FatFile{tw::name_bytes("abc"), lower, {}, {}, {}, true},
      tw::FatFile{tw::name_bytes("ABC"), upper, {}, {}, {}, true},
      tw::FatFile{tw::name_bytes("HDR"), tw::pattern(7, 300), {}, {60}, {}, true}};
  tw::DiskSpec c = tw::fat_disk(fat_files, 4);
  tw::find_sector(c, 11, 3)->data.resize(100);
  tw::find_sector(c, 30, 1)->status = 0xB0;
  // A disk passed over: 9 sectors on track 1.
  tw::DiskSpec other;
  other.name = "DATA";
  other.tracks[1] = tw::uniform_track(0, 1, 9, 1);
  const tw::Image image = tw::build({b, c, other});
  RunSetup setup;
  setup.image_name = kImage;
  setup.folders = {"SUB"};
  const Outcome o = listed(image.bytes, setup, {kImage});
  const tunerip::testing::Files files = written(image.bytes, setup);
  auto ok = [&](const std::string& size, const std::string& name) {
    return row(size, crc_of(files.at(name)), "ok", name);
  };
  const std::string expected =
      std::string(kImage) + "  766,628 bytes  crc32 " + crc_of(image.bytes) + "\n" +
      disk_row(image, image.bytes, 0, "TUNE DISK B", "B", "414,800") +
      row("69,632", crc_of(files.at("ADPCM")), "damaged", "ADPCM", "bytes 7,168-69,632 missing") +
      row("5,120", crc_of(files.at("MOPEN")), "damaged", "MOPEN", "bytes 1,024-2,048 flagged") +
      ok("3,072", "MOPEN2") + ok("1,022", "MEND") + ok("1,022", "MEND2") + ok("1,022", "MBADE") +
      disk_row(image, image.bytes, 1, "TUNE DATA", "C/D", "348,692") +
      row("6,138", crc_of(files.at("ONE")), "damaged", "ONE", "bytes 4,702-6,138 missing") +
      row("100", crc_of(sub), "refused", "SUB", "is a folder") +
      row("30", crc_of(colon), "ok", "X_1") + row("40", crc_of(underscore), "ok", "X_1 (2)") +
      row("10", crc_of(lower), "ok", "abc") +
      row("20", crc_of(upper), "ok", host_name("ABC", "ABC (2)")) +
      row("300", crc_of(files.at("HDR")), "damaged", "HDR", "header flagged; bytes 0-250 flagged") +
      disk_row(image, image.bytes, 2, "DATA", "-", "3,136",
               "  passed over: track 1 has 9 sectors, neither 5 nor 16") +
      "  13 files, 87,528 bytes, 4 damaged, 1 refused\n";
  EXPECT_EQ(o.out, expected);
  EXPECT_EQ(o.status, kExitFailure);
}

// Several images: one missing, one a text file; the run's totals last.
TEST(ListingTest, SeveralImages) {
  const tw::Image image = tw::build({tw::disk_a(tw::sample_disk_a_files(3), 3)});
  RunSetup setup;
  setup.image_name = kImage;
  const Bytes text{'h', 'i', '\n'};
  setup.files["notes.txt"] = text;
  const Outcome o = listed(image.bytes, setup, {kImage, "gone.d88", "notes.txt"});
  const tunerip::testing::Files files = written(image.bytes, setup);
  auto ok = [&](const std::string& size, const std::string& name) {
    return row(size, crc_of(files.at(name)), "ok", name);
  };
  const std::string expected =
      std::string(kImage) + "  415,840 bytes  crc32 " + crc_of(image.bytes) + "\n" +
      disk_row(image, image.bytes, 0, "TUNE DISK A", "A", "415,840") + ok("4,864", "PROG") +
      ok("4,096", "FMDRV") + ok("2,650", "FMDRV2") +
      "  3 files, 11,610 bytes, 0 damaged, 0 refused\n"
      "gone.d88  not opened: " +
      tunerip::testing::system_text(ENOENT, "File not found") +
      "\n"
      "  0 files, 0 bytes, 0 damaged, 0 refused\n"
      "notes.txt  3 bytes  crc32 " +
      crc_of(text) +
      "\n"
      "  image ends 3 bytes into the header of disk 0; nothing after it is read\n"
      "  no disk recognised\n"
      "  0 files, 0 bytes, 0 damaged, 0 refused\n"
      "3 images, 3 files, 11,610 bytes, 0 damaged, 0 refused\n";
  EXPECT_EQ(o.out, expected);
  EXPECT_EQ(o.status, kExitFailure);
}

// Two disks that differ only in their name and write-protect byte: one
// crc32_bare, two crc32s.
TEST(ListingTest, DisksThatDifferOnlyInNameAndFlagsCompareBare) {
  const tw::DiskSpec a = tw::disk_a(tw::sample_disk_a_files(3), 3);
  tw::DiskSpec renamed = a;
  renamed.name = "OTHER NAME";
  renamed.write_protect = 0x10;
  const tw::Image image = tw::build({a, renamed});
  RunSetup setup;
  setup.image_name = kImage;
  const Outcome o = listed(image.bytes, setup, {kImage});
  const std::string first = disk_row(image, image.bytes, 0, "TUNE DISK A", "A", "415,840");
  const std::string second = disk_row(image, image.bytes, 1, "OTHER NAME", "A", "415,840");
  EXPECT_NE(o.out.find(first), std::string::npos);
  EXPECT_NE(o.out.find(second), std::string::npos);
  const auto bare = [](const std::string& line) { return line.substr(line.rfind(": ")); };
  EXPECT_EQ(bare(first), bare(second));
  EXPECT_NE(first.substr(first.find("crc32 "), 14), second.substr(second.find("crc32 "), 14));
}

#ifdef TUNERIP_LISTING_ARCHIVES
// An archive of two images: each member listed as an image of its own,
// ARCHIVE/MEMBER, the CRC its unpacked bytes'.
TEST(ListingTest, AnArchiveOfTwoImages) {
  const tw::Image first = tw::build({tw::disk_a(tw::sample_disk_a_files(3), 3)});
  const std::vector<tw::FatFile> fat_files{
      tw::FatFile{tw::name_bytes("ONE"), tw::pattern(1, 500), {}, {}, {}, true}};
  const tw::Image second = tw::build({tw::fat_disk(fat_files, 4)});
  const Bytes zip = tunerip::testing::write_archive(
      tunerip::testing::ArchiveKind::kZipStored, {{"a.d88", first.bytes}, {"b.d88", second.bytes}});
  RunSetup setup;
  setup.image_name = "games.zip";
  const Outcome o = listed(zip, setup, {"games.zip"});
  RunSetup plain = setup;
  plain.args = std::vector<std::string>{"games.zip"};
  const tunerip::testing::Files files = run_tool(zip, plain).files;
  const std::string expected = host_name("games.zip/a.d88", "games.zip\\a.d88") +
                               "  415,840 bytes  crc32 " + crc_of(first.bytes) + "\n" +
                               disk_row(first, first.bytes, 0, "TUNE DISK A", "A", "415,840") +
                               row("4,864", crc_of(files.at("PROG")), "ok", "PROG") +
                               row("4,096", crc_of(files.at("FMDRV")), "ok", "FMDRV") +
                               row("2,650", crc_of(files.at("FMDRV2")), "ok", "FMDRV2") +
                               "  3 files, 11,610 bytes, 0 damaged, 0 refused\n" +
                               host_name("games.zip/b.d88", "games.zip\\b.d88") +
                               "  348,848 bytes  crc32 " + crc_of(second.bytes) + "\n" +
                               disk_row(second, second.bytes, 0, "TUNE DATA", "C/D", "348,848") +
                               row("500", crc_of(tw::pattern(1, 500)), "ok", "ONE") +
                               "  1 file, 500 bytes, 0 damaged, 0 refused\n"
                               "2 images, 4 files, 12,110 bytes, 0 damaged, 0 refused\n";
  EXPECT_EQ(o.out, expected);
  EXPECT_EQ(o.status, kExitOk);
}
#endif

}  // namespace
