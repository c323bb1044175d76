// Writes the images the browser tests drop on the page, into the folder
// given: a damaged copy of the sample image (sectors missing from disks B
// and C), one with a flagged, a short and a missing sector, a directory disk
// whose Japanese file names meet every rule of the Windows name form, one
// with a name no system can create (passed over), one of more files than the
// page lists at first, one of four disks and 500 files, one whose damaged
// file's name ends in a lead byte with no trail byte, one whose first files
// of disks C and D have their headers missing and flagged, a text file that
// is no image at all, and two archives: an LZH (level 0, stored, `-lh0-`,
// written here byte by byte, since libarchive writes no LZH) of the damaged
// image, and a 7z (LZMA2, libarchive's writer) of the marked image under a
// Japanese name in a folder.
#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <memory>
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

// --- Archives -----------------------------------------------------------------

// LZH's CRC-16: reflected, polynomial 0x8005 (0xA001 reflected), from 0.
constexpr std::uint16_t kLzhCrcPolynomial = 0xA001;

std::uint16_t lzh_crc16(const Bytes& bytes) {
  std::uint16_t crc = 0;
  for (const std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ byte);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ kLzhCrcPolynomial : crc >> 1);
    }
  }
  return crc;
}

void put_le(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A level-0 header: its length past its first two bytes, their sum, the
// method, the packed and the original size, the MS-DOS time, the attribute,
// the level, the name's length and bytes, the data's CRC-16; then the data
// (stored), and the archive's end, a 0 byte.
constexpr std::uint8_t kLzhHeaderBase = 22;
constexpr std::uint32_t kLzhDosTime = 0x5A210000;  // 2025-01-01 00:00
constexpr std::uint8_t kLzhArchiveAttribute = 0x20;

Bytes lzh_archive(const Bytes& name, const Bytes& data) {
  Bytes header;
  header.push_back(static_cast<std::uint8_t>(kLzhHeaderBase + name.size()));
  header.push_back(0);
  for (const char c : std::string("-lh0-")) header.push_back(static_cast<std::uint8_t>(c));
  put_le(header, static_cast<std::uint32_t>(data.size()), 4);
  put_le(header, static_cast<std::uint32_t>(data.size()), 4);
  put_le(header, kLzhDosTime, 4);
  header.push_back(kLzhArchiveAttribute);
  header.push_back(0);
  header.push_back(static_cast<std::uint8_t>(name.size()));
  header.insert(header.end(), name.begin(), name.end());
  put_le(header, lzh_crc16(data), 2);
  std::uint8_t sum = 0;
  for (std::size_t i = 2; i < header.size(); ++i) sum = static_cast<std::uint8_t>(sum + header[i]);
  header[1] = sum;
  header.insert(header.end(), data.begin(), data.end());
  header.push_back(0);
  return header;
}

// The member's name: ASCII, which libarchive's LZH reader takes in any
// locale (it converts a name to wide characters by the locale's rules).
const Bytes kLzhMemberName{'G', 'A', 'M', 'E', '.', 'D', '8', '8'};

struct ArchiveFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// A 7z of one member, its name given in UTF-8 (the writer converts it to
// the UTF-16 7z stores by the locale's rules: main sets a UTF-8 one),
// packed with LZMA2.
constexpr const char* k7zMemberName = "ディスク/マーク.d88";
constexpr la_int64_t k7zTime = 1735689600;  // 2025-01-01 00:00 UTC
constexpr int kMemberMode = 0644;

bool write_7z(const std::string& path, const Bytes& data) {
  const std::unique_ptr<archive, ArchiveFree> a(archive_write_new());
  const std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
  if (!a || !entry || archive_write_set_format_7zip(a.get()) != ARCHIVE_OK ||
      archive_write_set_format_option(a.get(), "7zip", "compression", "lzma2") != ARCHIVE_OK ||
      archive_write_open_filename(a.get(), path.c_str()) != ARCHIVE_OK)
    return false;
  archive_entry_set_pathname_utf8(entry.get(), k7zMemberName);
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), kMemberMode);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
  archive_entry_set_mtime(entry.get(), k7zTime, 0);
  return archive_write_header(a.get(), entry.get()) == ARCHIVE_OK &&
         archive_write_data(a.get(), data.data(), data.size()) ==
             static_cast<la_ssize_t>(data.size()) &&
         archive_write_close(a.get()) == ARCHIVE_OK;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: make_web_images FOLDER\n", stderr);
    return 1;
  }
  const std::string folder = argv[1];
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
    std::fputs("make_web_images: no C.UTF-8 locale\n", stderr);
    return 1;
  }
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
                 {"notes.txt", Bytes(text.begin(), text.end())},
                 {"game.lzh", lzh_archive(kLzhMemberName, damaged_image())}};
  for (const auto& [name, bytes] : outputs) {
    if (!tunerip::writer::write_file(folder + "/" + name, bytes)) {
      std::fprintf(stderr, "make_web_images: cannot write %s/%s\n", folder.c_str(), name);
      return 1;
    }
  }
  if (!write_7z(folder + "/disk.7z", marked_image())) {
    std::fprintf(stderr, "make_web_images: cannot write %s/disk.7z\n", folder.c_str());
    return 1;
  }
  return 0;
}
