// The archives are written by libarchive's own writer, as the tests write
// theirs, and the LZH byte by byte (libarchive writes none).
#include "archive_seeds.h"

#include <cstddef>
#include <cstdint>

#include "archive_writer.h"

namespace tunerip::fuzz {
namespace {

// The gzip header's flag of an original file name, and where the name goes
// (RFC 1952): after the fixed header of 10 bytes.
constexpr std::size_t kGzipFlags = 3;
constexpr std::uint8_t kGzipFlagName = 0x08;
constexpr std::size_t kGzipHeaderSize = 10;

// A gzip file that keeps the name of the image it holds, as gzip keeps it:
// the harness's file is named IMAGE, which is no image's name, and the
// tool names the member of a file compressed whole by its own name only
// where the header keeps none.
writer::Bytes gzip_named(writer::Bytes gzip) {
  constexpr char kName[] = "game.d88";
  gzip[kGzipFlags] |= kGzipFlagName;
  gzip.insert(gzip.begin() + kGzipHeaderSize, kName, kName + sizeof kName);  // with its 0
  return gzip;
}

}  // namespace

std::vector<std::pair<std::string, writer::Bytes>> archive_seeds(const writer::Bytes& image) {
  using testing::ArchiveKind;
  using testing::Member;
  const writer::Bytes text{'d', 'i', 's', 'k', '\n'};
  return {
      // Stored, so that the fuzzer's changes to the image's bytes reach
      // the disks (and fail the member's check); a member passed over
      // and an archive inside the archive besides.
      {"archive-zip",
       testing::write_archive(ArchiveKind::kZipStored,
                              {{"GAME.D88", image}, {"README.TXT", text}, {"inner.zip", text}})},
      {"archive-7z", testing::write_archive(ArchiveKind::kSevenZip, {{"game.d88", image}})},
      // Two images in folders: each gets a folder of its own.
      {"archive-tar",
       testing::write_archive(ArchiveKind::kTar, {{"disks/a.d88", image}, {"disks/b.d77", image}})},
      {"archive-gzip", gzip_named(testing::write_archive(ArchiveKind::kGzip, {{"", image}}))},
      // A name in Shift_JIS, as an LHA of the time stores it.
      {"archive-lzh", testing::write_lzh({{"\x83\x51\x81\x5b\x83\x80.d88", image}})},
  };
}

}  // namespace tunerip::fuzz
