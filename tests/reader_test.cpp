// Unit tests of the D88 image reader. Every image is built by the project's
// writer and written to a file of its own, which the reader opens by name.
// (Its other sources of bytes are in byte_source_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "d88_image.h"
#include "d88_writer.h"
#include "image_file.h"

namespace tunerip {
namespace {

namespace fs = std::filesystem;
using testing::open_image_file;
using writer::Bytes;
using writer::DiskSpec;
using writer::Image;
using writer::SectorSpec;
using writer::TrackSpec;

// Destination buffers start out filled with this, so a test sees exactly
// which bytes a call wrote.
constexpr std::uint8_t kUntouched = 0xAA;
constexpr int kN1 = 1;  // size code of 256-byte sectors
constexpr int kLen1 = 256;
constexpr int kIdSize = 4;

// The byte that fills sector r of track t, so every chunk read shows where
// it came from.
std::uint8_t tag_of(int track, int r) { return static_cast<std::uint8_t>(track * 20 + r); }

// `count` sectors (c, h, first_r...) of size code 1, filled with their tags.
TrackSpec tagged_track(int track, int c, int h, int count, int first_r = 1) {
  TrackSpec t = writer::uniform_track(c, h, count, kN1, first_r);
  for (SectorSpec& s : t.sectors) std::fill(s.data.begin(), s.data.end(), tag_of(track, s.id.r));
  return t;
}

// Track t on cylinder t / 2, side t % 2, as on the double-sided disks the
// run reads step across.
DiskSpec double_sided_disk(int tracks, int sectors, const std::string& name = "DISK") {
  DiskSpec d;
  d.name = name;
  for (int t = 0; t < tracks; ++t) d.tracks[t] = tagged_track(t, t / 2, t % 2, sectors);
  return d;
}

std::vector<DiskSpec> named_disks(int count) {
  std::vector<DiskSpec> disks;
  for (int i = 0; i < count; ++i) {
    DiskSpec d;
    d.name = std::string("D").append(std::to_string(i));
    d.tracks[0] = tagged_track(0, 0, 0, 1);
    disks.push_back(std::move(d));
  }
  return disks;
}

struct Span {
  std::uint8_t value;
  int len;
};

// A buffer of `size` bytes as a call should leave it: the spans in order,
// the rest untouched.
Bytes expected_buffer(const std::vector<Span>& spans, int size) {
  Bytes b;
  for (const Span& s : spans) b.insert(b.end(), static_cast<std::size_t>(s.len), s.value);
  b.resize(static_cast<std::size_t>(size), kUntouched);
  return b;
}

Bytes expected_ids(const std::vector<SectorId>& ids, int size) {
  Bytes b;
  for (const SectorId& id : ids) b.insert(b.end(), {id.c, id.h, id.r, id.n});
  b.resize(static_cast<std::size_t>(size), kUntouched);
  return b;
}

SectorId id_of(int c, int h, int r, int n = kN1) {
  return SectorId{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                  static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(n)};
}

// Each test works in a fresh directory of its own (CTest runs tests in
// parallel) that goes away afterwards.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    do {
      dir_ = fs::temp_directory_path() / ("tunerip_reader_" + std::to_string(random()));
    } while (!fs::create_directory(dir_));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Writes `bytes` to a new file and returns its path.
  std::string write(const Bytes& bytes) {
    std::string path = (dir_ / ("image" + std::to_string(files_++) + ".d88")).string();
    EXPECT_TRUE(writer::write_file(path, bytes));
    return path;
  }

  // Opens `bytes` with `reader` and selects disk `index`.
  void open_and_select(D88Image& reader, const Bytes& bytes, int index = 0) {
    const std::string path = write(bytes);
    ASSERT_TRUE(open_image_file(reader, path));
    ASSERT_TRUE(reader.select_disk(index));
  }

  fs::path dir_;
  int files_ = 0;
};

// Every sector operation gives 0 and leaves its buffer alone.
void expect_no_sector_access(D88Image& reader, int track, int c, int h, int r) {
  Bytes dest(64, kUntouched);
  EXPECT_EQ(reader.read_sector(track, c, h, r, kN1, dest.data(), 64), 0);
  EXPECT_EQ(reader.read_sectors(track, c, h, r, kN1, dest.data(), 64), 0);
  EXPECT_EQ(reader.list_sector_ids(track, dest.data(), 64), 0);
  EXPECT_EQ(dest, Bytes(64, kUntouched));
}

// No disk is selected: no number, no media type, and every sector
// operation gives 0 and leaves its buffer alone.
void expect_no_disk_selected(D88Image& reader) {
  EXPECT_EQ(reader.selected_disk(), -1);
  EXPECT_EQ(reader.media_type(), -1);
  expect_no_sector_access(reader, 0, 0, 0, 1);
}

// --- Disk indexing and selection --------------------------------------------

TEST_F(ReaderTest, NewReaderHasNoFileAndNoDisk) {
  D88Image reader;
  EXPECT_EQ(reader.disk_count(), 0);
  expect_no_disk_selected(reader);
  EXPECT_STREQ(reader.disk_name(), "");
  EXPECT_FALSE(reader.select_disk(0));
}

TEST_F(ReaderTest, IndexesDisksUntilAHeaderCannotBeReadInFull) {
  const auto repeated = [](std::vector<std::string> head, const std::string& fill) {
    head.resize(D88Image::kMaxDisks, fill);
    return head;
  };
  std::vector<std::string> first_64;
  first_64.reserve(D88Image::kMaxDisks);
  for (int i = 0; i < D88Image::kMaxDisks; ++i)
    first_64.push_back(std::string("D").append(std::to_string(i)));

  struct Case {
    const char* what;
    std::function<Bytes()> image;
    std::vector<std::string> names;  // of the disks indexed, in file order
    int cut;         // bytes of the header after the last disk where the image ends inside it
    int unread = 0;  // disks after the first 64, as counted
  };
  const Case cases[] = {
      {"three disks, the last ending with the file",
       [] { return writer::build(named_disks(3)).bytes; },
       {"D0", "D1", "D2"},
       0},
      {"bytes after the last disk, too few for a header",
       [] {
         Bytes b = writer::build(named_disks(3)).bytes;
         b.resize(b.size() + DiskHeader::kSize - 1, 0);
         return b;
       },
       {"D0", "D1", "D2"},
       DiskHeader::kSize - 1},
      {"last header cut short by one byte",
       [] {
         Image img = writer::build(named_disks(3));
         img.bytes.resize(static_cast<std::size_t>(img.disks[2].offset + DiskHeader::kSize - 1));
         return img.bytes;
       },
       {"D0", "D1"},
       DiskHeader::kSize - 1},
      {"empty file", [] { return Bytes{}; }, {}, 0},
      {"file shorter than a header",
       [] {
         Bytes b = writer::build(named_disks(1)).bytes;
         b.resize(DiskHeader::kSize - 1);
         return b;
       },
       {},
       DiskHeader::kSize - 1},
      {"first disk of size 0: its header counts 64 times",
       [] {
         auto disks = named_disks(2);
         disks[0].disk_size = 0;
         return writer::build(disks).bytes;
       },
       repeated({}, "D0"), 0},
      {"later disk of size 0: it fills every index from its own on",
       [] {
         auto disks = named_disks(3);
         disks[1].disk_size = 0;
         return writer::build(disks).bytes;
       },
       repeated({"D0"}, "D1"), 0},
      {"65 disks: the last is never seen, only counted",
       [] { return writer::build(named_disks(65)).bytes; }, first_64, 0, 1},
      {"70 disks and 300 bytes of the header of a 71st",
       [] {
         Bytes b = writer::build(named_disks(70)).bytes;
         b.resize(b.size() + 300, 0);
         return b;
       },
       first_64, 300, 6},
      // Where a disk's size is smaller than its header, the next header
      // would start inside it: the count ends with it.
      {"the 66th disk of size 0 among 70: it ends the count",
       [] {
         auto disks = named_disks(70);
         disks[65].disk_size = 0;
         return writer::build(disks).bytes;
       },
       first_64, 0, 2},
      {"the 65th disk smaller than its header among 70: it ends the count",
       [] {
         auto disks = named_disks(70);
         disks[64].disk_size = DiskHeader::kSize - 1;
         return writer::build(disks).bytes;
       },
       first_64, 0, 1},
      {"the 64th disk of size 0: none after it",
       [] {
         auto disks = named_disks(70);
         disks[63].disk_size = 0;
         return writer::build(disks).bytes;
       },
       first_64, 0, 0},
      // A size that would push the offset past the signed range ends the
      // indexing; read as signed or added in 32 bits it would send the offset
      // backwards and count disks again.
      {"first size field 0x80000000",
       [] {
         auto disks = named_disks(2);
         disks[0].disk_size = 0x80000000u;
         return writer::build(disks).bytes;
       },
       {},
       0},
      {"second size field 0x80000000",
       [] {
         auto disks = named_disks(3);
         disks[1].disk_size = 0x80000000u;
         return writer::build(disks).bytes;
       },
       {"D0"},
       0},
      {"second size field 0xFFFFFFFF",
       [] {
         auto disks = named_disks(3);
         disks[1].disk_size = 0xFFFFFFFFu;
         return writer::build(disks).bytes;
       },
       {"D0"},
       0},
      {"second size field that wraps the offset to 0 in 32 bits",
       [] {
         Image img = writer::build(named_disks(3));
         const auto at = static_cast<std::size_t>(img.disks[1].offset);
         writer::put_le32(img.bytes, at + DiskHeader::kDiskSizeOffset,
                          static_cast<std::uint32_t>(0x100000000 - img.disks[1].offset));
         return img.bytes;
       },
       {"D0"},
       0},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    D88Image reader;
    const std::string path = write(c.image());
    ASSERT_TRUE(open_image_file(reader, path));
    const int count = static_cast<int>(c.names.size());
    ASSERT_EQ(reader.disk_count(), count);
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(reader.select_disk(i)) << "disk " << i;
      EXPECT_EQ(reader.selected_disk(), i);
      EXPECT_EQ(reader.disk_name(), c.names[static_cast<std::size_t>(i)]) << "disk " << i;
    }
    EXPECT_FALSE(reader.select_disk(count));
    // Counted once; a header cut short past the 64th is known after that.
    EXPECT_EQ(reader.count_unread_disks(), c.unread);
    EXPECT_EQ(reader.count_unread_disks(), 0);
    EXPECT_EQ(reader.cut_header().bytes, c.cut);
    if (c.cut > 0) {
      EXPECT_EQ(reader.cut_header().disk, count + c.unread);
    }
    EXPECT_FALSE(reader.read_failed());
  }
}

// The limit is 2,147,483,647 itself: a second disk ending there is indexed,
// one ending a byte later ends the indexing. The second disk starts just
// under 2 GiB, so the file is mostly a hole.
TEST_F(ReaderTest, IndexingEndsWhereTheOffsetWouldPassTheSignedRange) {
  constexpr std::uint32_t kHighOffset = 0x7FFFF000;
  constexpr std::uint32_t kLargestOffset = 0x7FFFFFFF;
  struct Case {
    const char* what;
    std::uint32_t second_size;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"second disk ends at 2,147,483,647", kLargestOffset - kHighOffset, {"LOW", "HIGH"}},
      {"second disk ends one byte past it", kLargestOffset - kHighOffset + 1, {"LOW"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskSpec low;
    low.name = "LOW";
    low.disk_size = kHighOffset;
    DiskSpec high;
    high.name = "HIGH";
    high.disk_size = c.second_size;
    const Image img = writer::build({low, high});
    const auto split = img.bytes.begin() + img.disks[1].offset;

    const std::string path = write(Bytes(img.bytes.begin(), split));
    std::error_code error;
    fs::resize_file(path, kHighOffset, error);
    if (error) GTEST_SKIP() << "cannot make a 2 GiB file here: " << error.message();
    {
      std::ofstream out(path, std::ios::binary | std::ios::app);
      out.write(reinterpret_cast<const char*>(&*split), img.bytes.end() - split);
      ASSERT_TRUE(out.good());
    }

    D88Image reader;
    ASSERT_TRUE(open_image_file(reader, path));
    const int count = static_cast<int>(c.names.size());
    ASSERT_EQ(reader.disk_count(), count);
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(reader.select_disk(i));
      EXPECT_EQ(reader.disk_name(), c.names[static_cast<std::size_t>(i)]);
    }
    fs::remove(path, error);
  }
}

TEST_F(ReaderTest, OpenReplacesTheOpenFileAndAFailedOpenLeavesNoDisks) {
  D88Image reader;
  const std::string three = write(writer::build(named_disks(3)).bytes);
  const std::string one = write(writer::build({double_sided_disk(1, 5, "OTHER")}).bytes);

  ASSERT_TRUE(open_image_file(reader, three));
  ASSERT_TRUE(reader.select_disk(2));

  ASSERT_TRUE(open_image_file(reader, one));
  EXPECT_EQ(reader.disk_count(), 1);
  expect_no_disk_selected(reader);
  EXPECT_FALSE(reader.select_disk(1));
  ASSERT_TRUE(reader.select_disk(0));
  EXPECT_STREQ(reader.disk_name(), "OTHER");

  EXPECT_FALSE(open_image_file(reader, (dir_ / "missing.d88").string()));
  EXPECT_EQ(reader.disk_count(), 0);
  // The track table of "OTHER" is still in the reader; without a file it is
  // never used.
  expect_no_disk_selected(reader);
  EXPECT_FALSE(reader.select_disk(0));
}

TEST_F(ReaderTest, CloseLeavesNoDisks) {
  D88Image reader;
  open_and_select(reader, writer::build({double_sided_disk(1, 5)}).bytes);

  reader.close();
  EXPECT_EQ(reader.disk_count(), 0);
  expect_no_disk_selected(reader);
  EXPECT_FALSE(reader.select_disk(0));

  reader.close();  // closing a closed reader is harmless
  EXPECT_EQ(reader.disk_count(), 0);
}

TEST_F(ReaderTest, SelectionLoadsTheDiskAndAFailedOneClearsIt) {
  // Disk i has media type 0x10 * i and i + 1 sectors on track 0, so the
  // listing shows whose track table is in use.
  std::vector<DiskSpec> disks;
  for (int i = 0; i < 3; ++i) {
    DiskSpec d = double_sided_disk(1, i + 1, "DISK" + std::to_string(i));
    d.media_type = static_cast<std::uint8_t>(0x10 * i);
    disks.push_back(std::move(d));
  }
  D88Image reader;
  const std::string path = write(writer::build(disks).bytes);
  ASSERT_TRUE(open_image_file(reader, path));
  ASSERT_EQ(reader.disk_count(), 3);
  Bytes ids(64, kUntouched);

  const auto expect_selected = [&](int index) {
    SCOPED_TRACE("disk " + std::to_string(index));
    EXPECT_EQ(reader.selected_disk(), index);
    EXPECT_EQ(reader.disk_name(), "DISK" + std::to_string(index));
    EXPECT_EQ(reader.media_type(), 0x10 * index);
    EXPECT_EQ(reader.list_sector_ids(0, ids.data(), 64), kIdSize * (index + 1));
  };
  ASSERT_TRUE(reader.select_disk(2));  // disk_count - 1
  expect_selected(2);
  EXPECT_FALSE(reader.select_disk(3));  // disk_count
  expect_no_disk_selected(reader);
  EXPECT_STREQ(reader.disk_name(), "");
  ASSERT_TRUE(reader.select_disk(0));  // media type 0 is not "none"
  expect_selected(0);
  EXPECT_FALSE(reader.select_disk(-1));
  expect_no_disk_selected(reader);
  EXPECT_STREQ(reader.disk_name(), "");
  ASSERT_TRUE(reader.select_disk(1));
  expect_selected(1);
  EXPECT_EQ(reader.disk_count(), 3);
}

TEST_F(ReaderTest, SelectionFailsWhenTheHeaderIsCutShortAfterOpen) {
  // Two small disks, near each other: whatever the reader kept in memory
  // from selecting the first also holds the second's header, so only a
  // selection that reads the file as it is now sees it cut short.
  const Image img =
      writer::build({double_sided_disk(4, 16, "FIRST"), double_sided_disk(4, 16, "SECOND")});
  const std::string path = write(img.bytes);
  D88Image reader;
  ASSERT_TRUE(open_image_file(reader, path));
  ASSERT_EQ(reader.disk_count(), 2);
  ASSERT_TRUE(reader.select_disk(0));

  fs::resize_file(path, static_cast<std::uintmax_t>(img.disks[1].offset + 100));
  EXPECT_FALSE(reader.select_disk(1));
  expect_no_disk_selected(reader);
  EXPECT_STREQ(reader.disk_name(), "");

  EXPECT_TRUE(reader.select_disk(0));  // its header is still whole
  EXPECT_STREQ(reader.disk_name(), "FIRST");
}

TEST_F(ReaderTest, DiskNameStopsAtTheFirstNulOrAfter16Characters) {
  std::vector<DiskSpec> disks(3);
  disks[0].name = "ABCDEFGHIJKLMNOP";
  disks[1].name = std::string("AB\0CDEFGH", 9);
  disks[2].name = "SHORT";
  Image img = writer::build(disks);
  img.bytes[DiskHeader::kNameLength] = 'Q';  // a name terminator that is not NUL

  D88Image reader;
  const std::string path = write(img.bytes);
  ASSERT_TRUE(open_image_file(reader, path));
  ASSERT_TRUE(reader.select_disk(0));
  EXPECT_STREQ(reader.disk_name(), "ABCDEFGHIJKLMNOP");
  ASSERT_TRUE(reader.select_disk(2));  // nothing of the longer name is left
  EXPECT_STREQ(reader.disk_name(), "SHORT");
  ASSERT_TRUE(reader.select_disk(1));
  EXPECT_STREQ(reader.disk_name(), "AB");
}

// --- Finding and reading one sector -----------------------------------------

TEST_F(ReaderTest, ReadSectorMatchesAllFourIdBytesAndTakesTheFirstMatch) {
  // Stored out of order; the tag says which stored sector was read.
  struct Stored {
    SectorId id;
    std::uint8_t tag;
  };
  const Stored stored[] = {
      {id_of(0, 0, 3, 1), 1}, {id_of(0, 0, 1, 1), 2}, {id_of(0, 0, 2, 2), 3},
      {id_of(0, 0, 2, 1), 4}, {id_of(0, 0, 1, 1), 5}, {id_of(1, 0, 5, 1), 6},
      {id_of(0, 1, 6, 1), 7},
  };
  DiskSpec disk;
  for (const Stored& s : stored) {
    SectorSpec sector;
    sector.id = s.id;
    sector.data.assign(static_cast<std::size_t>(sector_length(s.id.n)), s.tag);
    disk.tracks[0].sectors.push_back(sector);
  }
  D88Image reader;
  open_and_select(reader, writer::build({disk}).bytes);

  struct Case {
    const char* what;
    SectorId want;
    std::vector<Span> read;  // empty: not found
  };
  const Case cases[] = {
      {"first stored", id_of(0, 0, 3, 1), {{1, 256}}},
      {"repeated ID gives the first", id_of(0, 0, 1, 1), {{2, 256}}},
      {"size code 2", id_of(0, 0, 2, 2), {{3, 512}}},
      {"same R after another size code", id_of(0, 0, 2, 1), {{4, 256}}},
      {"last stored", id_of(0, 1, 6, 1), {{7, 256}}},
      {"another cylinder", id_of(1, 0, 5, 1), {{6, 256}}},
      {"size code not stored", id_of(0, 0, 2, 3), {}},
      {"cylinder not matching", id_of(0, 0, 5, 1), {}},
      {"head not matching", id_of(0, 0, 6, 1), {}},
      {"sector not stored", id_of(0, 0, 9, 1), {}},
  };
  constexpr int kDest = 1024;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes dest(kDest, kUntouched);
    const int expected = c.read.empty() ? 0 : c.read[0].len;
    EXPECT_EQ(reader.read_sector(0, c.want.c, c.want.h, c.want.r, c.want.n, dest.data(), kDest),
              expected);
    EXPECT_EQ(dest, expected_buffer(c.read, kDest));
  }
}

TEST_F(ReaderTest, ReadSectorReadsAtMostMaxLenAndOnlyWhatArrived) {
  DiskSpec disk = double_sided_disk(1, 3);
  writer::find_sector(disk, 0, 2)->data.resize(200);  // shorter than its size code says
  Image img = writer::build({disk});
  // The file ends 50 bytes into the data of sector 3.
  img.bytes.resize(
      static_cast<std::size_t>(img.disks[0].sector_offsets[0][2] + SectorHeader::kSize + 50));
  D88Image reader;
  open_and_select(reader, img.bytes);

  struct Case {
    const char* what;
    int r;
    int max_len;
    int expected;
  };
  const Case cases[] = {
      {.what = "whole sector", .r = 1, .max_len = 256, .expected = 256},
      {.what = "max_len smaller than the data", .r = 1, .max_len = 100, .expected = 100},
      {.what = "max_len 0", .r = 1, .max_len = 0, .expected = 0},
      {.what = "max_len larger than the data", .r = 1, .max_len = 1000, .expected = 256},
      {.what = "data shorter than its size code", .r = 2, .max_len = 256, .expected = 200},
      {.what = "file ends inside the data", .r = 3, .max_len = 256, .expected = 50},
  };
  constexpr int kDest = 1024;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes dest(kDest, kUntouched);
    EXPECT_EQ(reader.read_sector(0, 0, 0, c.r, kN1, dest.data(), c.max_len), c.expected);
    EXPECT_EQ(dest, expected_buffer({{tag_of(0, c.r), c.expected}}, kDest));
  }
}

TEST_F(ReaderTest, ReadSectorStopsAtAHeaderWithCountZero) {
  DiskSpec disk = double_sided_disk(1, 3);
  writer::find_sector(disk, 0, 2)->sector_count = 0;
  DiskSpec first_zero = double_sided_disk(1, 3);
  writer::find_sector(first_zero, 0, 1)->sector_count = 0;
  D88Image reader;
  open_and_select(reader, writer::build({disk, first_zero}).bytes);

  struct Case {
    const char* what;
    int disk;
    int r;
    int expected;
  };
  const Case cases[] = {
      {.what = "matching first header with count 0", .disk = 1, .r = 1, .expected = 0},
      {.what = "sector before the count-0 header", .disk = 0, .r = 1, .expected = 256},
      {.what = "matching header with count 0", .disk = 0, .r = 2, .expected = 0},
      {.what = "sector after the count-0 header", .disk = 0, .r = 3, .expected = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(reader.select_disk(c.disk));
    Bytes dest(kLen1, kUntouched);
    EXPECT_EQ(reader.read_sector(0, 0, 0, c.r, kN1, dest.data(), kLen1), c.expected);
    EXPECT_EQ(dest, expected_buffer({{tag_of(0, c.r), c.expected}}, kLen1));
  }
}

// --- Usable tracks ------------------------------------------------------------

TEST_F(ReaderTest, UnusableTracksGiveNothing) {
  // The disk under test is the second one: a negative offset then points
  // back at real sectors in the first disk, which the reader must not reach.
  const auto base = [] {
    DiskSpec d;
    d.tracks[0] = tagged_track(0, 0, 0, 5);
    d.tracks[1] = tagged_track(1, 0, 1, 5);
    return d;
  };
  const Image plain = writer::build({base(), base()});
  const auto first_disk_length = static_cast<std::int32_t>(plain.disks[0].length);
  const auto track1 =
      static_cast<std::uint32_t>(plain.disks[1].track_offsets.at(1) - plain.disks[1].offset);

  struct Case {
    const char* what;
    int track;
    std::function<void(DiskSpec&)> edit;
    bool usable;
  };
  const Case cases[] = {
      {"track inside the disk", 1, [](DiskSpec&) {}, true},
      {"offset equal to the disk size", 1, [&](DiskSpec& d) { d.disk_size = track1; }, true},
      {"offset past the disk size", 1, [&](DiskSpec& d) { d.disk_size = track1 - 1; }, false},
      {"offset 0", 1, [](DiskSpec& d) { d.track_offset_overrides[1] = 0; }, false},
      {"negative offset", 0,
       [&](DiskSpec& d) { d.track_offset_overrides[0] = DiskHeader::kSize - first_disk_length; },
       false},
      {"track index 164", D88Image::kTrackCount, [](DiskSpec&) {}, false},
      {"track index -1", -1, [](DiskSpec&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskSpec under_test = base();
    c.edit(under_test);
    D88Image reader;
    open_and_select(reader, writer::build({base(), under_test}).bytes, 1);
    const int h = std::clamp(c.track, 0, 1);
    if (c.usable) {
      Bytes dest(kLen1, kUntouched);
      EXPECT_EQ(reader.read_sector(c.track, 0, h, 1, kN1, dest.data(), kLen1), kLen1);
      EXPECT_EQ(reader.read_sectors(c.track, 0, h, 1, kN1, dest.data(), kLen1), kLen1);
      EXPECT_EQ(dest, expected_buffer({{tag_of(c.track, 1), kLen1}}, kLen1));
      EXPECT_EQ(reader.list_sector_ids(c.track, dest.data(), 64), 5 * kIdSize);
    } else {
      expect_no_sector_access(reader, c.track, 0, h, 1);
    }
  }
}

// --- Run reads ----------------------------------------------------------------

TEST_F(ReaderTest, ReadSectorsStepsAcrossSectorsSidesAndTracks) {
  // Tracks 0-5 double-sided with 16 sectors; tracks 10 and 11 carry head
  // numbers 2 and 0, to show what a head other than 0 or 1 steps to.
  DiskSpec disk = double_sided_disk(6, 16);
  disk.tracks[10] = tagged_track(10, 5, 2, 5);
  disk.tracks[11] = tagged_track(11, 6, 0, 5);
  const std::string path = write(writer::build({disk}).bytes);

  const auto chunks = [](int track, int first_r, int count) {
    std::vector<Span> spans;
    for (int r = first_r; r < first_r + count; ++r) spans.push_back({tag_of(track, r), kLen1});
    return spans;
  };
  const auto joined = [](const std::vector<std::vector<Span>>& parts) {
    std::vector<Span> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };

  const std::vector<Span> sector1_and_44 = {{tag_of(0, 1), kLen1}, {tag_of(0, 2), 44}};

  struct Case {
    const char* what;
    int first = 0;  // sector range; 0 keeps the default of a new reader, 1 to 16
    int last = 0;
    int track = 0, c = 0, h = 0, r = 1, n = kN1;  // where the run starts
    int len;
    std::vector<Span> read{};  // their lengths add up to the result
  };
  const Case cases[] = {
      {.what = "within one track", .len = 3 * kLen1, .read = chunks(0, 1, 3)},
      {.what = "default range ends after sector 16",
       .r = 16,
       .len = 2 * kLen1,
       .read = joined({chunks(0, 16, 1), chunks(1, 1, 1)})},
      {.what = "side 0 to side 1",
       .first = 1,
       .last = 5,
       .r = 4,
       .len = 4 * kLen1,
       .read = joined({chunks(0, 4, 2), chunks(1, 1, 2)})},
      {.what = "side 1 to the next cylinder",
       .first = 1,
       .last = 5,
       .track = 1,
       .h = 1,
       .r = 5,
       .len = 2 * kLen1,
       .read = joined({chunks(1, 5, 1), chunks(2, 1, 1)})},
      {.what = "several tracks in full",
       .first = 1,
       .last = 5,
       .len = 20 * kLen1,
       .read = joined({chunks(0, 1, 5), chunks(1, 1, 5), chunks(2, 1, 5), chunks(3, 1, 5)})},
      {.what = "range restarting at sector 3",
       .first = 3,
       .last = 5,
       .track = 2,
       .c = 1,
       .r = 5,
       .len = 3 * kLen1,
       .read = joined({chunks(2, 5, 1), chunks(3, 3, 2)})},
      {.what = "head 2 steps to head 0 of the next cylinder",
       .first = 1,
       .last = 5,
       .track = 10,
       .c = 5,
       .h = 2,
       .r = 5,
       .len = 2 * kLen1,
       .read = joined({chunks(10, 5, 1), chunks(11, 1, 1)})},
      {.what = "only the last chunk is shortened", .len = kLen1 + 44, .read = sector1_and_44},
      {.what = "len smaller than one sector", .len = 10, .read = {{tag_of(0, 1), 10}}},
      {.what = "len 0", .len = 0},
      {.what = "negative len", .len = -5},
      {.what = "size code not stored", .n = 3, .len = 1024},
  };
  constexpr int kDest = 24 * kLen1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    D88Image reader;
    ASSERT_TRUE(open_image_file(reader, path));
    ASSERT_TRUE(reader.select_disk(0));
    if (c.first != 0) reader.set_sector_range(c.first, c.last);
    Bytes dest(kDest, kUntouched);
    int expected = 0;
    for (const Span& s : c.read) expected += s.len;
    EXPECT_EQ(reader.read_sectors(c.track, c.c, c.h, c.r, c.n, dest.data(), c.len), expected);
    EXPECT_EQ(dest, expected_buffer(c.read, kDest));
  }
}

TEST_F(ReaderTest, SectorRangeSurvivesANewSelection) {
  D88Image reader;
  const std::string path = write(
      writer::build({double_sided_disk(2, 16, "FIRST"), double_sided_disk(2, 16, "SECOND")}).bytes);
  ASSERT_TRUE(open_image_file(reader, path));
  reader.set_sector_range(1, 5);
  ASSERT_TRUE(reader.select_disk(0));
  ASSERT_TRUE(reader.select_disk(1));

  Bytes dest(2 * kLen1, kUntouched);
  EXPECT_EQ(reader.read_sectors(0, 0, 0, 5, kN1, dest.data(), 2 * kLen1), 2 * kLen1);
  EXPECT_EQ(dest, expected_buffer({{tag_of(0, 5), kLen1}, {tag_of(1, 1), kLen1}}, 2 * kLen1));
}

TEST_F(ReaderTest, ReadSectorsStopsAtAShortOrMissingSector) {
  // A run over tracks 0 and 1 of five sectors; something is wrong with its
  // third chunk. The result counts the whole chunks before it, and dest holds
  // whatever of the third chunk arrived. read_each_sector() returns the
  // same count, but reads every chunk of the run, each byte that did not
  // arrive a zero (`each`).
  struct Case {
    const char* what;
    std::function<void(DiskSpec&)> edit;
    std::function<void(Image&)> cut = [](Image&) {};  // of the finished image
    int r = 1;                                        // the run starts at (0, 0, r)
    int expected;
    std::vector<Span> read;
    std::vector<Span> each;
  };
  const Case cases[] = {
      {.what = "short third sector",
       .edit = [](DiskSpec& d) { writer::find_sector(d, 0, 3)->data.resize(100); },
       .expected = 2 * kLen1,
       .read = {{tag_of(0, 1), kLen1}, {tag_of(0, 2), kLen1}, {tag_of(0, 3), 100}},
       .each = {{tag_of(0, 1), kLen1},
                {tag_of(0, 2), kLen1},
                {tag_of(0, 3), 100},
                {0, kLen1 - 100},
                {tag_of(0, 4), kLen1},
                {tag_of(0, 5), kLen1}}},
      {.what = "missing third sector",
       .edit =
           [](DiskSpec& d) {
             auto& s = d.tracks[0].sectors;
             s.erase(s.begin() + 2);
           },
       .expected = 2 * kLen1,
       .read = {{tag_of(0, 1), kLen1}, {tag_of(0, 2), kLen1}},
       .each = {{tag_of(0, 1), kLen1},
                {tag_of(0, 2), kLen1},
                {0, kLen1},
                {tag_of(0, 4), kLen1},
                {tag_of(0, 5), kLen1}}},
      {.what = "third sector with another size code",
       .edit = [](DiskSpec& d) { writer::find_sector(d, 0, 3)->id.n = 2; },
       .expected = 2 * kLen1,
       .read = {{tag_of(0, 1), kLen1}, {tag_of(0, 2), kLen1}},
       .each = {{tag_of(0, 1), kLen1},
                {tag_of(0, 2), kLen1},
                {0, kLen1},
                {tag_of(0, 4), kLen1},
                {tag_of(0, 5), kLen1}}},
      {.what = "next track absent",
       .edit = [](DiskSpec& d) { d.track_offset_overrides[1] = 0; },
       .r = 4,
       .expected = 2 * kLen1,
       .read = {{tag_of(0, 4), kLen1}, {tag_of(0, 5), kLen1}},
       .each = {{tag_of(0, 4), kLen1}, {tag_of(0, 5), kLen1}, {0, 3 * kLen1}}},
      {.what = "file ends inside the third sector",
       .edit = [](DiskSpec&) {},
       .cut =
           [](Image& img) {
             img.bytes.resize(static_cast<std::size_t>(img.disks[0].sector_offsets[0][2] +
                                                       SectorHeader::kSize + 40));
           },
       .expected = 2 * kLen1,
       .read = {{tag_of(0, 1), kLen1}, {tag_of(0, 2), kLen1}, {tag_of(0, 3), 40}},
       .each =
           {{tag_of(0, 1), kLen1}, {tag_of(0, 2), kLen1}, {tag_of(0, 3), 40}, {0, 3 * kLen1 - 40}}},
  };
  constexpr int kDest = 6 * kLen1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskSpec disk = double_sided_disk(2, 5);
    c.edit(disk);
    Image img = writer::build({disk});
    c.cut(img);
    D88Image reader;
    open_and_select(reader, img.bytes);
    reader.set_sector_range(1, 5);
    Bytes dest(kDest, kUntouched);
    EXPECT_EQ(reader.read_sectors(0, 0, 0, c.r, kN1, dest.data(), 5 * kLen1), c.expected);
    EXPECT_EQ(dest, expected_buffer(c.read, kDest));
    std::fill(dest.begin(), dest.end(), kUntouched);
    EXPECT_EQ(reader.read_each_sector(0, 0, 0, c.r, kN1, dest.data(), 5 * kLen1), c.expected);
    EXPECT_EQ(dest, expected_buffer(c.each, kDest));
  }
}

// --- Listing sector IDs ---------------------------------------------------------

TEST_F(ReaderTest, ListSectorIdsGivesWholeEntriesInStoredOrder) {
  DiskSpec disk;
  disk.tracks[0] = tagged_track(0, 0, 0, 5);
  // Stored order 3, 1, 5, 2, 4.
  auto& s = disk.tracks[0].sectors;
  s = {s[2], s[0], s[4], s[1], s[3]};
  disk.tracks[1] = tagged_track(1, 0, 1, 26);
  disk.tracks[2] = tagged_track(2, 1, 0, 3);
  disk.tracks[2].sectors.push_back(disk.tracks[2].sectors[0]);  // an ID stored twice
  D88Image reader;
  open_and_select(reader, writer::build({disk}).bytes);

  std::vector<SectorId> first_16_of_26;
  for (int r = 1; r <= 16; ++r) first_16_of_26.push_back(id_of(0, 1, r));
  const std::vector<SectorId> shuffled = {id_of(0, 0, 3), id_of(0, 0, 1), id_of(0, 0, 5),
                                          id_of(0, 0, 2), id_of(0, 0, 4)};

  struct Case {
    const char* what;
    int track;
    int max_len;
    std::vector<SectorId> ids;
  };
  const Case cases[] = {
      {"5 sectors, room for 16", 0, 64, shuffled},
      {"26 sectors, room for 16", 1, 64, first_16_of_26},
      {"room for 2.5 entries", 0, 10, {shuffled[0], shuffled[1]}},
      {"room for less than one entry", 0, 3, {}},
      {"max_len 0", 0, 0, {}},
      {"repeated ID listed twice",
       2,
       64,
       {id_of(1, 0, 1), id_of(1, 0, 2), id_of(1, 0, 3), id_of(1, 0, 1)}},
  };
  constexpr int kDest = 128;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes dest(kDest, kUntouched);
    EXPECT_EQ(reader.list_sector_ids(c.track, dest.data(), c.max_len),
              kIdSize * static_cast<int>(c.ids.size()));
    EXPECT_EQ(dest, expected_ids(c.ids, kDest));
  }
}

TEST_F(ReaderTest, ListSectorIdsGoesOnPastHeadersWithCountZero) {
  const auto zero_counts = [](TrackSpec& t) {
    for (SectorSpec& s : t.sectors) s.sector_count = 0;
  };
  struct Case {
    const char* what;
    std::function<void(DiskSpec&)> edit;  // of tracks 0 (2 sectors) and 1 (5 sectors)
    int max_len;
    std::vector<SectorId> ids;
  };
  const Case cases[] = {
      {"all counts 0: max_len / 4 entries, on into the next track",
       [&](DiskSpec& d) {
         zero_counts(d.tracks[0]);
         zero_counts(d.tracks[1]);
       },
       16,
       {id_of(0, 0, 1), id_of(0, 0, 2), id_of(0, 1, 1), id_of(0, 1, 2)}},
      {"count 0, then count 2 ends the listing",
       [](DiskSpec& d) {
         d.tracks[0].sectors[0].sector_count = 0;
         d.tracks[0].sectors[1].sector_count = 2;
       },
       64,
       {id_of(0, 0, 1), id_of(0, 0, 2)}},
      {"counts 0, then the next track's count 5 ends it at position 4",
       [&](DiskSpec& d) { zero_counts(d.tracks[0]); },
       64,
       {id_of(0, 0, 1), id_of(0, 0, 2), id_of(0, 1, 1), id_of(0, 1, 2), id_of(0, 1, 3)}},
      {"all counts 0 up to the end of the file",
       [&](DiskSpec& d) {
         zero_counts(d.tracks[0]);
         zero_counts(d.tracks[1]);
       },
       64,
       {id_of(0, 0, 1), id_of(0, 0, 2), id_of(0, 1, 1), id_of(0, 1, 2), id_of(0, 1, 3),
        id_of(0, 1, 4), id_of(0, 1, 5)}},
  };
  constexpr int kDest = 128;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskSpec disk;
    disk.tracks[0] = tagged_track(0, 0, 0, 2);
    disk.tracks[1] = tagged_track(1, 0, 1, 5);
    c.edit(disk);
    D88Image reader;
    open_and_select(reader, writer::build({disk}).bytes);
    Bytes dest(kDest, kUntouched);
    EXPECT_EQ(reader.list_sector_ids(0, dest.data(), c.max_len),
              kIdSize * static_cast<int>(c.ids.size()));
    EXPECT_EQ(dest, expected_ids(c.ids, kDest));
  }
}

// --- Malformed tracks ---------------------------------------------------------

// Track 0 is the disk's last track or is followed by track 1, whose sectors
// are on cylinder 9 so that a scan running into it is visible. Every scan
// must end, and with the results below.
TEST_F(ReaderTest, ScansOfMalformedTracksEnd) {
  const auto counts = [](const std::vector<int>& values) {
    return [values](DiskSpec& d) {
      for (std::size_t i = 0; i < values.size(); ++i)
        d.tracks[0].sectors[i].sector_count = values[i];
    };
  };
  const auto track0 = [](const std::vector<int>& rs) {
    std::vector<SectorId> ids;
    ids.reserve(rs.size());
    for (int r : rs) ids.push_back(id_of(0, 0, r));
    return ids;
  };
  const SectorId next1 = id_of(9, 0, 1);
  const SectorId next2 = id_of(9, 0, 2);
  const SectorId next3 = id_of(9, 0, 3);
  const SectorId next4 = id_of(9, 0, 4);

  struct Case {
    const char* what;
    int sectors;              // stored in track 0, sector r filled with tag_of(0, r)
    bool next_track = false;  // track 1 on cylinder 9, sector r filled with tag_of(1, r)
    std::function<void(DiskSpec&)> edit;
    std::vector<SectorId> found{};      // read_sector finds these on track 0, each whole
    int found_size = kLen1;             // ... of this many bytes
    std::vector<SectorId> not_found{};  // ... and not these
    int list_max_len = 64;
    std::vector<SectorId> ids{};  // listed
  };
  std::vector<SectorId> two_hundred;
  for (int r = 1; r <= 200; ++r) two_hundred.push_back(id_of(0, 0, r));
  // A data size of 0 makes the zero-filled data of sector 1 read as 16
  // headers of count 0; sector 2's real header then ends the listing.
  std::vector<SectorId> through_zeros(17, id_of(0, 0, 0, 0));
  through_zeros[0] = id_of(0, 0, 1);
  through_zeros.push_back(id_of(0, 0, 2));

  const Case cases[] = {
      {.what = "a later header's count 1 is already passed",
       .sectors = 5,
       .next_track = true,
       .edit = counts({5, 5, 1, 5, 5}),
       .found = track0({1, 2, 3}),
       .not_found = {id_of(0, 0, 4), id_of(0, 0, 5), next1},
       .ids = track0({1, 2, 3})},
      {.what = "counts smaller than the sectors stored",
       .sectors = 5,
       .next_track = true,
       .edit = counts({2, 2, 2, 2, 2}),
       .found = track0({1, 2}),
       .not_found = {id_of(0, 0, 3), id_of(0, 0, 5), next1},
       .ids = track0({1, 2})},
      // The scan goes on into track 1, whose own count 5 then ends it.
      {.what = "counts larger than the sectors stored",
       .sectors = 2,
       .next_track = true,
       .edit = counts({4, 4}),
       .found = {next1, next2, next3},
       .not_found = {next4},
       .ids = {id_of(0, 0, 1), id_of(0, 0, 2), next1, next2, next3}},
      {.what = "a data size that lands the next header inside the data",
       .sectors = 5,
       .edit =
           [](DiskSpec& d) {
             SectorSpec& s = d.tracks[0].sectors[0];
             std::fill(s.data.begin(), s.data.end(), 0);
             s.data_size = 0;
           },
       .not_found = track0({2, 3}),
       .list_max_len = 4096,
       .ids = through_zeros},
      // R 1's data then runs over R 2, whose header is never read.
      {.what = "a data size that skips the next sector",
       .sectors = 5,
       .edit =
           [](DiskSpec& d) { d.tracks[0].sectors[0].data_size = 2 * kLen1 + SectorHeader::kSize; },
       .found = track0({1, 3, 5}),
       .not_found = track0({2}),
       .ids = track0({1, 3, 4, 5})},
      {.what = "headers that run to the end of the file",
       .sectors = 3,
       .edit = counts({10, 10, 10}),
       .found = track0({1, 3}),
       .not_found = track0({4}),
       .ids = track0({1, 2, 3})},
      {.what = "count 65535 with one byte of data",
       .sectors = 200,
       .edit =
           [](DiskSpec& d) {
             for (SectorSpec& s : d.tracks[0].sectors) {
               s.sector_count = 65535;
               s.data.resize(1);
             }
           },
       .found = track0({1, 63, 64, 65, 66, 200}),
       .found_size = 1,
       .not_found = track0({201}),
       .list_max_len = 4096,
       .ids = two_hundred},
  };
  constexpr int kDest = 4096 + 64;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskSpec disk;
    disk.tracks[0] = tagged_track(0, 0, 0, c.sectors);
    if (c.next_track) disk.tracks[1] = tagged_track(1, 9, 0, 5);
    c.edit(disk);
    D88Image reader;
    open_and_select(reader, writer::build({disk}).bytes);

    Bytes dest(kDest, kUntouched);
    for (const SectorId& id : c.found) {
      SCOPED_TRACE("C " + std::to_string(id.c) + " R " + std::to_string(id.r));
      std::fill(dest.begin(), dest.end(), kUntouched);
      ASSERT_EQ(reader.read_sector(0, id.c, id.h, id.r, id.n, dest.data(), kLen1), c.found_size);
      const int track = id.c == 0 ? 0 : 1;
      EXPECT_EQ(dest, expected_buffer({{tag_of(track, id.r), c.found_size}}, kDest));
    }
    for (const SectorId& id : c.not_found) {
      EXPECT_EQ(reader.read_sector(0, id.c, id.h, id.r, id.n, dest.data(), kLen1), 0)
          << "C " << int{id.c} << " R " << int{id.r};
    }

    std::fill(dest.begin(), dest.end(), kUntouched);
    EXPECT_EQ(reader.list_sector_ids(0, dest.data(), c.list_max_len),
              kIdSize * static_cast<int>(c.ids.size()));
    EXPECT_EQ(dest, expected_ids(c.ids, kDest));
  }
}

// Tracks longer than the reader's index are searched on past it: the first
// of a repeated ID still wins, a count of 0 still ends the search, and
// tracks that share one place in the file, or take turns, give the same.
TEST_F(ReaderTest, LongTracksAreSearchedPastTheirFirstHeaders) {
  constexpr int kSectors = 200;
  const auto long_track = [](std::uint8_t first_tag) {
    TrackSpec t = writer::uniform_track(0, 0, kSectors, kN1);
    for (int i = 0; i < kSectors; ++i) {
      std::fill(t.sectors[i].data.begin(), t.sectors[i].data.end(),
                static_cast<std::uint8_t>(first_tag + i));
    }
    t.sectors[150].id.r = 121;        // a second R 121, after the first
    t.sectors[100].id.r = 65;         // a second R 65, after the first at position 64
    t.sectors[180].sector_count = 0;  // ends a search here
    return t;
  };
  DiskSpec disk;
  disk.tracks[0] = long_track(0);
  disk.tracks[4] = long_track(100);
  const writer::Image built = writer::build({disk});
  disk.track_offset_overrides[2] = static_cast<std::int32_t>(built.disks[0].track_offsets.at(0));
  D88Image reader;
  open_and_select(reader, writer::build({disk}).bytes);

  struct Case {
    int r;
    int position;  // of the sector read; -1: none
  };
  // The reader indexes a track's first 64 headers (positions 0 to 63) and
  // searches the rest apart: the positions around 64 are where a search
  // hands over from one to the other.
  const Case cases[] = {
      {.r = 1, .position = 0},     {.r = 63, .position = 62},   {.r = 64, .position = 63},
      {.r = 65, .position = 64},   {.r = 66, .position = 65},   {.r = 100, .position = 99},
      {.r = 121, .position = 120}, {.r = 170, .position = 169}, {.r = 180, .position = 179},
      {.r = 181, .position = -1},  {.r = 190, .position = -1},  {.r = 151, .position = -1},
      {.r = 201, .position = -1},  {.r = 101, .position = -1}};
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      for (const auto& [track, first_tag] : {std::pair{0, 0}, {4, 100}, {2, 0}}) {
        SCOPED_TRACE("track " + std::to_string(track) + " R " + std::to_string(c.r));
        Bytes dest(kLen1, kUntouched);
        const int got = reader.read_sector(track, 0, 0, c.r, kN1, dest.data(), kLen1);
        if (c.position < 0) {
          EXPECT_EQ(got, 0);
          EXPECT_EQ(dest, Bytes(kLen1, kUntouched));
        } else {
          EXPECT_EQ(got, kLen1);
          EXPECT_EQ(dest, Bytes(kLen1, static_cast<std::uint8_t>(first_tag + c.position)));
        }
      }
    }
  }
}

// A listing of headers gives what the listing of IDs does, each ID with its
// status and stored length, past the first 64 headers too.
TEST_F(ReaderTest, ListSectorHeadersGivesEachStatusAndStoredLength) {
  DiskSpec disk = double_sided_disk(2, 5);
  disk.tracks[0] = tagged_track(0, 0, 0, 100);
  writer::find_sector(disk, 0, 2)->status = 0xB0;
  writer::find_sector(disk, 0, 3)->data.resize(100);
  writer::find_sector(disk, 0, 90)->status = 0xF0;
  writer::find_sector(disk, 0, 90)->data.resize(7);
  D88Image reader;
  open_and_select(reader, writer::build({disk}).bytes);

  for (const int max_count : {0, 3, 64, 99, 100, 200}) {
    SCOPED_TRACE("at most " + std::to_string(max_count));
    std::vector<ListedSector> listed(200);
    const int count = reader.list_sector_headers(0, listed.data(), max_count);
    ASSERT_EQ(count, std::min(max_count, 100));
    std::vector<std::uint8_t> ids(static_cast<std::size_t>(max_count) * kIdSize);
    EXPECT_EQ(reader.list_sector_ids(0, ids.data(), max_count * kIdSize), count * kIdSize);
    for (int i = 0; i < count; ++i) {
      const ListedSector& l = listed[static_cast<std::size_t>(i)];
      const int r = i + 1;
      EXPECT_EQ(l.id, id_of(0, 0, r));
      EXPECT_EQ(l.status, r == 2 ? 0xB0 : r == 90 ? 0xF0 : 0x00) << r;
      EXPECT_EQ(l.data_size, r == 3 ? 100 : r == 90 ? 7 : kLen1) << r;
    }
  }
  std::vector<ListedSector> listed(8);
  EXPECT_EQ(reader.list_sector_headers(1, listed.data(), 8), 5);
  EXPECT_EQ(reader.list_sector_headers(2, listed.data(), 8), 0);  // absent
}

// --- Status bytes ---------------------------------------------------------------

// A sector whose status is neither 0x00 nor 0x10 is reported with its ID,
// its status and where its bytes went, by a single read and by a run read,
// among a track's first headers and past them; its bytes are read as ever.
TEST_F(ReaderTest, ReadsReportTheSectorsMarkedAsBad) {
  DiskSpec disk = double_sided_disk(4, 5);
  disk.tracks[0] = tagged_track(0, 0, 0, 100);
  writer::find_sector(disk, 0, 3)->status = 0xB0;
  writer::find_sector(disk, 0, 4)->status = 0x10;
  writer::find_sector(disk, 0, 81)->status = 0xE0;  // past the first 64 headers
  writer::find_sector(disk, 2, 5)->status = 0xA0;
  writer::find_sector(disk, 3, 2)->status = 0xF0;
  writer::find_sector(disk, 3, 2)->data.resize(100);
  D88Image reader;
  open_and_select(reader, writer::build({disk}).bytes);

  struct Case {
    int r;
    std::vector<SectorVisit> flagged;
  };
  const auto flagged_at = [](SectorId id, std::uint8_t status) {
    return SectorVisit{.id = id, .found = true, .status = status};
  };
  const Case cases[] = {{3, {flagged_at(id_of(0, 0, 3), 0xB0)}},
                        {4, {}},
                        {81, {flagged_at(id_of(0, 0, 81), 0xE0)}},
                        {5, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("R " + std::to_string(c.r));
    Bytes dest(kLen1, kUntouched);
    ReadRecord record;
    EXPECT_EQ(reader.read_sector(0, 0, 0, c.r, kN1, dest.data(), kLen1, &record), kLen1);
    EXPECT_EQ(dest, Bytes(kLen1, tag_of(0, c.r)));
    const std::vector<SectorVisit>& flagged = record.visits;
    ASSERT_EQ(flagged.size(), c.flagged.size());
    for (std::size_t i = 0; i < flagged.size(); ++i) {
      EXPECT_TRUE(is_flagged(flagged[i]));
      EXPECT_EQ(flagged[i].id, c.flagged[i].id);
      EXPECT_EQ(flagged[i].status, c.flagged[i].status);
      EXPECT_EQ(flagged[i].offset, 0);
    }
  }

  // From track 2 sector 4 on: R 5 is flagged, and track 3's short R 2,
  // which ends the run, is reported too. The list is added to.
  reader.set_sector_range(1, 5);
  Bytes dest(4 * kLen1, kUntouched);
  ReadRecord record{.visits = {flagged_at(id_of(9, 9, 9), 0xFF)}};
  EXPECT_EQ(reader.read_sectors(2, 1, 0, 4, kN1, dest.data(), 4 * kLen1, &record), 3 * kLen1);
  const std::vector<SectorVisit>& flagged = record.visits;
  EXPECT_EQ(dest, expected_buffer({{tag_of(2, 4), kLen1},
                                   {tag_of(2, 5), kLen1},
                                   {tag_of(3, 1), kLen1},
                                   {tag_of(3, 2), 100}},
                                  4 * kLen1));
  ASSERT_EQ(flagged.size(), 3U);
  EXPECT_EQ(flagged[1].id, id_of(1, 0, 5));
  EXPECT_EQ(flagged[1].status, 0xA0);
  EXPECT_EQ(flagged[1].offset, kLen1);
  EXPECT_EQ(flagged[2].id, id_of(1, 1, 2));
  EXPECT_EQ(flagged[2].status, 0xF0);
  EXPECT_EQ(flagged[2].offset, 3 * kLen1);
}

// Each read reports every sector it asked for, in order: found or missing,
// its status and stored length, where its bytes went and how many came. A
// run read's report ends with the sector that ended it.
TEST_F(ReaderTest, ReadsReportEverySectorTheyVisited) {
  DiskSpec disk = double_sided_disk(4, 5);
  std::erase_if(disk.tracks[0].sectors, [](const SectorSpec& s) { return s.id.r == 3; });
  writer::find_sector(disk, 1, 2)->data.resize(100);
  writer::find_sector(disk, 1, 4)->status = 0xB0;
  writer::find_sector(disk, 3, 2)->status = 0x10;
  D88Image reader;
  open_and_select(reader, writer::build({disk}).bytes);
  reader.set_sector_range(1, 5);

  const auto found = [](int track, SectorId id, std::uint8_t status, int stored, int offset,
                        int asked, int delivered) {
    return SectorVisit{id, track, true, status, stored, offset, asked, delivered};
  };
  const auto missing = [](int track, SectorId id, int offset, int asked) {
    return SectorVisit{id, track, false, 0, 0, offset, asked, 0};
  };
  struct Case {
    const char* what;
    bool run;  // read_sectors, else read_sector
    int track, c, h, r;
    int len;
    int returned;
    std::vector<SectorVisit> visits;
  };
  const Case cases[] = {
      {"a run up to a missing sector",
       true,
       0,
       0,
       0,
       1,
       4 * kLen1,
       2 * kLen1,
       {found(0, id_of(0, 0, 1), 0, kLen1, 0, kLen1, kLen1),
        found(0, id_of(0, 0, 2), 0, kLen1, kLen1, kLen1, kLen1),
        missing(0, id_of(0, 0, 3), 2 * kLen1, kLen1)}},
      {"a run up to a short sector",
       true,
       1,
       0,
       1,
       1,
       3 * kLen1,
       kLen1,
       {found(1, id_of(0, 1, 1), 0, kLen1, 0, kLen1, kLen1),
        found(1, id_of(0, 1, 2), 0, 100, kLen1, kLen1, 100)}},
      {"a run over a 0xB0 sector, its last chunk in part",
       true,
       1,
       0,
       1,
       3,
       2 * kLen1 + 10,
       2 * kLen1 + 10,
       {found(1, id_of(0, 1, 3), 0, kLen1, 0, kLen1, kLen1),
        found(1, id_of(0, 1, 4), 0xB0, kLen1, kLen1, kLen1, kLen1),
        found(1, id_of(0, 1, 5), 0, kLen1, 2 * kLen1, 10, 10)}},
      {"a run crossing tracks",
       true,
       2,
       1,
       0,
       4,
       4 * kLen1,
       4 * kLen1,
       {found(2, id_of(1, 0, 4), 0, kLen1, 0, kLen1, kLen1),
        found(2, id_of(1, 0, 5), 0, kLen1, kLen1, kLen1, kLen1),
        found(3, id_of(1, 1, 1), 0, kLen1, 2 * kLen1, kLen1, kLen1),
        found(3, id_of(1, 1, 2), 0x10, kLen1, 3 * kLen1, kLen1, kLen1)}},
      {"a run from an absent track",
       true,
       9,
       4,
       1,
       1,
       kLen1,
       0,
       {missing(9, id_of(4, 1, 1), 0, kLen1)}},
      {"one sector, missing", false, 0, 0, 0, 3, kLen1, 0, {missing(0, id_of(0, 0, 3), 0, kLen1)}},
      {"one short sector",
       false,
       1,
       0,
       1,
       2,
       kLen1,
       100,
       {found(1, id_of(0, 1, 2), 0, 100, 0, kLen1, 100)}},
      {"one sector, in part",
       false,
       1,
       0,
       1,
       4,
       10,
       10,
       {found(1, id_of(0, 1, 4), 0xB0, kLen1, 0, 10, 10)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes dest(static_cast<std::size_t>(c.len), kUntouched);
    // The report is added to, as the list of flagged sectors is.
    ReadRecord record{.every = true, .visits = {missing(99, id_of(9, 9, 9), -1, 0)}};
    const int got =
        c.run ? reader.read_sectors(c.track, c.c, c.h, c.r, kN1, dest.data(), c.len, &record)
              : reader.read_sector(c.track, c.c, c.h, c.r, kN1, dest.data(), c.len, &record);
    const std::vector<SectorVisit>& report = record.visits;
    EXPECT_EQ(got, c.returned);
    ASSERT_EQ(report.size(), c.visits.size() + 1);
    for (std::size_t i = 0; i < c.visits.size(); ++i) {
      SCOPED_TRACE("visit " + std::to_string(i));
      const SectorVisit& v = report[i + 1];
      const SectorVisit& e = c.visits[i];
      EXPECT_EQ(v.id, e.id);
      EXPECT_EQ(v.track, e.track);
      EXPECT_EQ(v.found, e.found);
      EXPECT_EQ(v.status, e.status);
      EXPECT_EQ(v.stored_length, e.stored_length);
      EXPECT_EQ(v.offset, e.offset);
      EXPECT_EQ(v.asked, e.asked);
      EXPECT_EQ(v.delivered, e.delivered);
    }
  }
}

}  // namespace
}  // namespace tunerip
