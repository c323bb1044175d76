// The D88 format pinned by bytes written out by hand, field by field, from
// the format's own description: a file of two disks, the first with one
// track of three sectors of different sizes, the second with one sector.
// The reader and the writer both lay out fields through the constants of
// d88_image.h, so every other test would pass with a wrong offset there;
// this one does not take them.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "d88_image.h"
#include "d88_writer.h"
#include "image_file.h"
#include "tool_runner.h"

namespace tunerip {
namespace {

using testing::open_image_file;
using writer::Bytes;

// The image is built from runs of bytes; long runs of one value are spelt
// as a count and the value.
struct Run {
  std::size_t count;
  std::uint8_t value;
};
void put(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) out.push_back(byte);
}
void put(Bytes& out, Run run) { out.insert(out.end(), run.count, run.value); }

// Disk 0: 0x2B0 header bytes + track 2 at 0x2B0 (0x3B0 bytes) = 0x660.
// Disk 1: 0x2B0 header bytes + track 163 at 0x2B0 (0x90 bytes) = 0x340.
Bytes hand_written_image() {
  Bytes b;
  // --- Disk 0, at file offset 0x000 ---
  put(b, {'F', 'I', 'X', 'T', 'U', 'R', 'E', ' ',  // 0x00: disk name, 16 bytes, no NUL
          'D', 'I', 'S', 'K', ' ', 'O', 'N', 'E'});
  put(b, {0x00});              // 0x10: name terminator
  put(b, Run{9, 0x00});        // 0x11: reserved
  put(b, {0x10});              // 0x1A: write-protect flag (protected)
  put(b, {0x20});              // 0x1B: media type (2HD)
  put(b, {0x60, 0x06, 0, 0});  // 0x1C: disk size 0x660
  put(b, Run{2 * 4, 0x00});    // 0x20: tracks 0 and 1 absent
  put(b, {0xB0, 0x02, 0, 0});  // 0x28: track 2 at 0x2B0
  put(b, Run{161 * 4, 0x00});  // 0x2C: tracks 3 to 163 absent
  // Track 2, at disk offset 0x2B0: cylinder 1, side 0, stored as R = 3, 1, 2.
  put(b, {0x01, 0x00, 0x03, 0x01});  // 0x00: C 1, H 0, R 3, N 1
  put(b, {0x03, 0x00});              // 0x04: 3 sectors in this track
  put(b, {0x00});                    // 0x06: density (double)
  put(b, {0x00});                    // 0x07: deleted-data mark (none)
  put(b, {0x00});                    // 0x08: status (no error)
  put(b, Run{5, 0x00});              // 0x09: reserved
  put(b, {0x00, 0x01});              // 0x0E: 256 bytes of data follow
  put(b, Run{256, 0x33});            // the data of R 3
  put(b, {0x01, 0x00, 0x01, 0x00});  // 0x00: C 1, H 0, R 1, N 0
  put(b, {0x03, 0x00});              // 0x04: 3 sectors in this track
  put(b, {0x40});                    // 0x06: density (single)
  put(b, {0x00});                    // 0x07: deleted-data mark (none)
  put(b, {0x00});                    // 0x08: status (no error)
  put(b, Run{5, 0x00});              // 0x09: reserved
  put(b, {0x80, 0x00});              // 0x0E: 128 bytes of data follow
  put(b, Run{128, 0x11});            // the data of R 1
  put(b, {0x01, 0x00, 0x02, 0x02});  // 0x00: C 1, H 0, R 2, N 2
  put(b, {0x03, 0x00});              // 0x04: 3 sectors in this track
  put(b, {0x00});                    // 0x06: density (double)
  put(b, {0x10});                    // 0x07: deleted-data mark (deleted)
  put(b, {0xB0});                    // 0x08: status (data CRC error)
  put(b, Run{5, 0x00});              // 0x09: reserved
  put(b, {0x00, 0x02});              // 0x0E: 512 bytes of data follow
  put(b, Run{512, 0x22});            // the data of R 2

  // --- Disk 1, at file offset 0x660 ---
  put(b, {'S', 'E', 'C', 'O', 'N', 'D'});  // 0x00: disk name
  put(b, Run{10, 0x00});                   //       and its NUL padding
  put(b, {0x00});                          // 0x10: name terminator
  put(b, Run{9, 0x00});                    // 0x11: reserved
  put(b, {0x00});                          // 0x1A: write-protect flag (writable)
  put(b, {0x10});                          // 0x1B: media type (2DD)
  put(b, {0x40, 0x03, 0, 0});              // 0x1C: disk size 0x340
  put(b, Run{163 * 4, 0x00});              // 0x20: tracks 0 to 162 absent
  put(b, {0xB0, 0x02, 0, 0});              // 0x2AC: track 163 at 0x2B0
  // Track 163, the table's last, at disk offset 0x2B0: cylinder 81, side 1.
  put(b, {0x51, 0x01, 0x01, 0x00});  // 0x00: C 81, H 1, R 1, N 0
  put(b, {0x01, 0x00});              // 0x04: 1 sector in this track
  put(b, Run{8, 0x00});              // 0x06: density, mark, status, reserved
  put(b, {0x80, 0x00});              // 0x0E: 128 bytes of data follow
  put(b, Run{128, 0x44});            // the data
  return b;
}

// The same two disks as the writer describes them.
std::vector<writer::DiskSpec> described_disks() {
  auto sector = [](SectorId id, std::size_t size, std::uint8_t fill) {
    writer::SectorSpec s;
    s.id = id;
    s.data.assign(size, fill);
    return s;
  };
  writer::DiskSpec first;
  first.name = "FIXTURE DISK ONE";
  first.write_protect = 0x10;
  first.media_type = 0x20;
  writer::TrackSpec& track = first.tracks[2];
  track.sectors.push_back(sector({.c = 1, .h = 0, .r = 3, .n = 1}, 256, 0x33));
  track.sectors.push_back(sector({.c = 1, .h = 0, .r = 1, .n = 0}, 128, 0x11));
  track.sectors.back().density = 0x40;
  track.sectors.push_back(sector({.c = 1, .h = 0, .r = 2, .n = 2}, 512, 0x22));
  track.sectors.back().deleted = 0x10;
  track.sectors.back().status = 0xB0;

  writer::DiskSpec second;
  second.name = "SECOND";
  second.media_type = 0x10;
  second.tracks[163].sectors.push_back(sector({.c = 81, .h = 1, .r = 1, .n = 0}, 128, 0x44));
  return {first, second};
}

TEST(HandWrittenImage, WriterWritesTheseBytes) {
  EXPECT_EQ(writer::build(described_disks()).bytes, hand_written_image());
}

TEST(HandWrittenImage, ReaderReadsEveryField) {
  const testing::TempFolder folder;
  const std::string path = (folder.path() / "fixture.d88").string();
  ASSERT_TRUE(writer::write_file(path, hand_written_image()));
  D88Image reader;
  ASSERT_TRUE(open_image_file(reader, path));
  ASSERT_EQ(reader.disk_count(), 2);

  ASSERT_TRUE(reader.select_disk(0));
  EXPECT_STREQ(reader.disk_name(), "FIXTURE DISK ONE");
  EXPECT_EQ(reader.media_type(), 0x20);
  std::uint8_t ids[16] = {};
  ASSERT_EQ(reader.list_sector_ids(2, ids, sizeof ids), 12);
  EXPECT_EQ(Bytes(ids, ids + 12), (Bytes{1, 0, 3, 1, 1, 0, 1, 0, 1, 0, 2, 2}));
  EXPECT_EQ(reader.list_sector_ids(1, ids, sizeof ids), 0);
  EXPECT_EQ(reader.list_sector_ids(3, ids, sizeof ids), 0);

  struct Sector {
    int r, n, size;
    std::uint8_t fill;
  };
  for (const Sector s : {Sector{.r = 3, .n = 1, .size = 256, .fill = 0x33},
                         Sector{.r = 1, .n = 0, .size = 128, .fill = 0x11},
                         Sector{.r = 2, .n = 2, .size = 512, .fill = 0x22}}) {
    SCOPED_TRACE("R " + std::to_string(s.r));
    Bytes data(1024, 0xAA);
    ASSERT_EQ(reader.read_sector(2, 1, 0, s.r, s.n, data.data(), 1024), s.size);
    Bytes expected(1024, 0xAA);
    std::fill_n(expected.begin(), s.size, s.fill);
    EXPECT_EQ(data, expected);
  }

  ASSERT_TRUE(reader.select_disk(1));
  EXPECT_STREQ(reader.disk_name(), "SECOND");
  EXPECT_EQ(reader.media_type(), 0x10);
  Bytes data(256, 0xAA);
  ASSERT_EQ(reader.read_sector(163, 81, 1, 1, 0, data.data(), 256), 128);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 128), Bytes(128, 0x44));
  EXPECT_FALSE(reader.select_disk(2));
}

}  // namespace
}  // namespace tunerip
