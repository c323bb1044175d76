// Writes the images the browser tests drop on the page, into the folder
// given: a damaged copy of the sample image (sectors missing from disks B
// and C), one with a flagged, a short and a missing sector, a directory disk
// whose Japanese file names meet every rule of the Windows name form, one
// with a name no system can create (passed over), one of more files than the
// page lists at first, one of four disks and 500 files, one whose damaged
// file's name ends in a lead byte with no trail byte, one whose first files
// of disks C and D have their headers missing and flagged, and a text file that
// is no image at all.
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "known_disks.h"

namespace {

using tunerip::writer::Bytes;
using tunerip::writer::DiskSpec;
using tunerip::writer::sample_disks;

// Track 60 of disk B lies inside ADPCM; sector 3 of track 2 on disk C
// inside the third cluster (4) of its first file.
constexpr int kAdpcmTrack = 60;
constexpr int kClusterTrack = 2;
constexpr int kClusterSector = 3;

Bytes damaged_image() {
  std::vector<DiskSpec> disks = sample_disks();
  disks[1].tracks.erase(kAdpcmTrack);
  auto& sectors = disks[2].tracks.at(kClusterTrack).sectors;
  std::erase_if(sectors, [](const auto& s) { return s.id.r == kClusterSector; });
  return tunerip::writer::build(disks).bytes;
}

// The sample image with a sector of each kind of damage: on disk B, inside
// ADPCM, one the dump flagged (status 0xB0) on track 56 and one short on
// track 58; on disk C one missing from the second file's cluster.
constexpr int kFlaggedTrack = 56;
constexpr int kShortTrack = 58;
constexpr int kDamagedSector = 2;
constexpr std::uint8_t kFlaggedStatus = 0xB0;
constexpr std::size_t kShortLength = 100;
constexpr int kMissingTrack = 3;
constexpr int kMissingSector = 2;

Bytes marked_image() {
  std::vector<DiskSpec> disks = sample_disks();
  for (auto& sector : disks[1].tracks.at(kFlaggedTrack).sectors) {
    if (sector.id.r == kDamagedSector) sector.status = kFlaggedStatus;
  }
  for (auto& sector : disks[1].tracks.at(kShortTrack).sectors) {
    if (sector.id.r == kDamagedSector) sector.data.resize(kShortLength);
  }
  std::erase_if(disks[2].tracks.at(kMissingTrack).sectors,
                [](const auto& s) { return s.id.r == kMissingSector; });
  return tunerip::writer::build(disks).bytes;
}

// The sample image with the first sector of a file, which holds its header
// (its length): that of STAGE2 on disk C (track 3) missing, that of VOICE1
// on disk D (track 1) flagged.
constexpr int kHeaderTrack = 3;
constexpr int kFlaggedHeaderTrack = 1;
constexpr int kHeaderSector = 1;

Bytes header_image() {
  std::vector<DiskSpec> disks = sample_disks();
  std::erase_if(disks[2].tracks.at(kHeaderTrack).sectors,
                [](const auto& s) { return s.id.r == kHeaderSector; });
  for (auto& sector : disks[3].tracks.at(kFlaggedHeaderTrack).sectors) {
    if (sector.id.r == kHeaderSector) sector.status = kFlaggedStatus;
  }
  return tunerip::writer::build(disks).bytes;
}

// Names as the disk stores them (Shift_JIS): a katakana whose second byte
// is 0x5C, a device name, a colon, a trailing dot, a question mark, the
// wave dash (U+FF5E in code page 932), half-width katakana, a byte with no
// character, and a name of nine bytes.
Bytes names_image() {
  using tunerip::writer::FatFile;
  const std::vector<std::string> names = {
      "\x83\x5c\x83\x74\x83\x67",  // ソフト
      "CON",
      "A:B",
      "END.",
      "Q?",
      "\x82\xa0\x81\x60",  // あ〜
      "\xb1\xb2\xb3",      // ｱｲｳ
      "\xfd"
      "X",
      "NINEBYTES",
  };
  std::vector<FatFile> files;
  std::uint32_t seed = 10;
  for (const std::string& name : names) {
    const Bytes bytes(name.begin(), name.end());
    files.push_back(FatFile{bytes, tunerip::writer::pattern(seed, 100 + seed), {}, {}, {}, true});
    ++seed;
  }
  DiskSpec disk = tunerip::writer::fat_disk(files, 5);
  disk.name = "NAMES";
  return tunerip::writer::build({disk}).bytes;
}

// A directory disk whose second entry is named "." (which no system can
// create in a folder): the tool passes it over, with a warning.
Bytes stopped_image() {
  using tunerip::writer::FatFile;
  std::vector<FatFile> files;
  std::uint32_t seed = 30;
  for (const char* name : {"FIRST", ".", "LAST"}) {
    files.push_back(FatFile{tunerip::writer::name_bytes(name),
                            tunerip::writer::pattern(seed, 200 + seed),
                            {},
                            {},
                            {},
                            true});
    ++seed;
  }
  DiskSpec disk = tunerip::writer::fat_disk(files, 6);
  disk.name = "STOPS";
  return tunerip::writer::build({disk}).bytes;
}

// Two directory disks of kManyPerDisk small files each, more than the page
// lists at first; the first disk's first two entries share one name and
// have no data stored, so that the tool gives the same warning twice.
constexpr int kManyPerDisk = 110;
constexpr int kTwinLength = 5000;
// Room for a directory entry's name and its NUL.
constexpr std::size_t kNameLength = 10;

Bytes many_image() {
  using tunerip::writer::FatFile;
  std::vector<DiskSpec> disks;
  std::uint32_t seed = 50;
  for (int d = 0; d < 2; ++d) {
    std::vector<FatFile> files;
    for (int i = 0; i < kManyPerDisk; ++i) {
      const bool twin = d == 0 && i < 2;
      std::array<char, kNameLength> name{};
      std::snprintf(name.data(), name.size(), "F%d_%d", d, i);
      files.push_back(FatFile{tunerip::writer::name_bytes(twin ? "TWIN" : name.data()),
                              tunerip::writer::pattern(seed, 20 + i),
                              twin ? std::optional<int>(kTwinLength) : std::nullopt,
                              {},
                              {},
                              true});
      ++seed;
    }
    disks.push_back(tunerip::writer::fat_disk(files, seed));
    disks.back().name = "MANY";
  }
  return tunerip::writer::build(disks).bytes;
}

// Four directory disks of kFourPerDisk files of up to a cluster each.
constexpr int kFourDisks = 4;
constexpr int kFourPerDisk = 125;
constexpr int kFourLengthStep = 97;
constexpr int kFourLongest = 2000;

Bytes four_image() {
  using tunerip::writer::FatFile;
  std::vector<DiskSpec> disks;
  std::uint32_t seed = 400;
  for (int d = 0; d < kFourDisks; ++d) {
    std::vector<FatFile> files;
    for (int i = 0; i < kFourPerDisk; ++i) {
      std::array<char, kNameLength> name{};
      std::snprintf(name.data(), name.size(), "D%d_%03d", d, i);
      const std::size_t length = static_cast<std::size_t>((i * kFourLengthStep + d) % kFourLongest);
      files.push_back(FatFile{tunerip::writer::name_bytes(name.data()),
                              tunerip::writer::pattern(seed, length),
                              {},
                              {},
                              {},
                              true});
      ++seed;
    }
    disks.push_back(tunerip::writer::fat_disk(files, seed));
    disks.back().name = "FOUR";
  }
  return tunerip::writer::build(disks).bytes;
}

// A directory disk whose one file, named "AB" and a lead byte with no trail
// byte after it, claims more bytes than it has: its warning follows the
// name's lone byte.
Bytes lone_lead_image() {
  using tunerip::writer::FatFile;
  DiskSpec disk = tunerip::writer::fat_disk(
      {FatFile{Bytes{'A', 'B', 0x83}, tunerip::writer::pattern(70, 40), kTwinLength, {}, {}, true}},
      7);
  disk.name = "LONE";
  return tunerip::writer::build({disk}).bytes;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: make_web_images FOLDER\n", stderr);
    return 1;
  }
  const std::string folder = argv[1];
  const std::string text = "This is a text file, not a disk image.\n";
  const struct {
    const char* name;
    Bytes bytes;
  } outputs[] = {{"damaged.d88", damaged_image()},
                 {"names.d88", names_image()},
                 {"stopped.d88", stopped_image()},
                 {"many.d88", many_image()},
                 {"marked.d88", marked_image()},
                 {"four.d88", four_image()},
                 {"lone.d88", lone_lead_image()},
                 {"header.d88", header_image()},
                 {"notes.txt", Bytes(text.begin(), text.end())}};
  for (const auto& [name, bytes] : outputs) {
    if (!tunerip::writer::write_file(folder + "/" + name, bytes)) {
      std::fprintf(stderr, "make_web_images: cannot write %s/%s\n", folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
