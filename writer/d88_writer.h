// Builds D88 image files from a description of their disks, tracks and
// sectors. Counts, sizes and offsets are right by default; every header
// field can be overridden, tracks can be placed anywhere, and the finished
// bytes are a plain vector to cut short or append to, so a malformed image
// is one line on top of a good one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "d88_image.h"

namespace tunerip::writer {

using Bytes = std::vector<std::uint8_t>;

struct SectorSpec {
  SectorId id;
  Bytes data;
  std::optional<int> sector_count;  // default: the number of sectors in the track
  std::optional<int> data_size;     // default: data.size()
  std::uint8_t density = 0;
  std::uint8_t deleted = 0;
  std::uint8_t status = 0;
};

struct TrackSpec {
  std::vector<SectorSpec> sectors;
};

struct DiskSpec {
  std::string name;  // up to 16 bytes are stored; a 17th and later are dropped
  std::uint8_t media_type = 0x00;
  std::uint8_t write_protect = 0x00;
  // Tracks by index, stored after the header in index order.
  std::map<int, TrackSpec> tracks;
  // Track-table entries written instead of the real offsets (also for
  // indices that hold no track), e.g. 0, negative or past the disk.
  std::map<int, std::int32_t> track_offset_overrides;
  std::optional<std::uint32_t> disk_size;  // default: the bytes the disk takes
  Bytes tail;                              // stored after the tracks, within the disk
};

// Where build() put things, as absolute file offsets.
struct DiskLayout {
  std::int64_t offset = 0;
  std::int64_t length = 0;                                  // bytes stored for this disk
  std::map<int, std::int64_t> track_offsets;                // absolute start of each stored track
  std::map<int, std::vector<std::int64_t>> sector_offsets;  // absolute start of each sector header
};

struct Image {
  Bytes bytes;
  std::vector<DiskLayout> disks;
};

Image build(const std::vector<DiskSpec>& disks);

// Writes `bytes` to `path`; false when the file cannot be written in full.
bool write_file(const std::string& path, const Bytes& bytes);

void put_le16(Bytes& bytes, std::size_t pos, unsigned value);
void put_le32(Bytes& bytes, std::size_t pos, std::uint32_t value);

// A track of `count` sectors R = first_r, first_r + 1, ... of size code n,
// each holding sector_length(n) bytes of 0xE5, the usual filler of a
// formatted disk.
TrackSpec uniform_track(int c, int h, int count, int n, int first_r = 1);

// The sector of `track` with number `r`, or null.
SectorSpec* find_sector(DiskSpec& disk, int track, int r);

}  // namespace tunerip::writer
