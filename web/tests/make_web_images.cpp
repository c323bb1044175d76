// Writes the images the browser tests drop on the page, into the folder
// given: a damaged copy of the sample image (sectors missing from disks B
// and C), a directory disk whose Japanese file names meet every rule of
// the Windows name form, one whose run stops at a name no system can
// create, and a text file that is no image at all.
#include <cstdio>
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
// create in a folder): the run stops there, after the first file.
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
                 {"notes.txt", Bytes(text.begin(), text.end())}};
  for (const auto& [name, bytes] : outputs) {
    if (!tunerip::writer::write_file(folder + "/" + name, bytes)) {
      std::fprintf(stderr, "make_web_images: cannot write %s/%s\n", folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
