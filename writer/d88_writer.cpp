/*
 * Turns disk specs into image bytes and records where each part landed. build() assembles each
 * disk in its own buffer: a zeroed header, the tracks, then the tail. The track table and disk
 * size are patched in afterwards, once the real positions are known. Offsets in the header count
 * from the disk's start, those in DiskLayout from the image's start.
 */
#include "d88_writer.h"

#include <algorithm>
#include <fstream>

namespace tunerip::writer {
namespace {

constexpr std::uint8_t kFormatFiller = 0xE5;

void append_sector(Bytes& out, const SectorSpec& s, int default_count) {
  const std::size_t at = out.size();
  out.resize(at + SectorHeader::kSize, 0);
  out[at + SectorHeader::kIdOffset + 0] = s.id.c;
  out[at + SectorHeader::kIdOffset + 1] = s.id.h;
  out[at + SectorHeader::kIdOffset + 2] = s.id.r;
  out[at + SectorHeader::kIdOffset + 3] = s.id.n;
  put_le16(out, at + SectorHeader::kSectorCountOffset,
           static_cast<unsigned>(s.sector_count.value_or(default_count)));
  out[at + SectorHeader::kDensityOffset] = s.density;
  out[at + SectorHeader::kDeletedOffset] = s.deleted;
  out[at + SectorHeader::kStatusOffset] = s.status;
  // An override changes this field alone: all of s.data is stored below, so the next sector still
  // follows the real bytes.
  put_le16(out, at + SectorHeader::kDataSizeOffset,
           static_cast<unsigned>(s.data_size.value_or(static_cast<int>(s.data.size()))));
  out.insert(out.end(), s.data.begin(), s.data.end());
}

}  // namespace

// Keeps the low 16 bits, so 0x1234 is stored as 34 12 and a count of -1 as FF FF. at() throws
// std::out_of_range past the end.
void put_le16(Bytes& bytes, std::size_t pos, unsigned value) {
  bytes.at(pos) = static_cast<std::uint8_t>(value & 0xFF);
  bytes.at(pos + 1) = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

void put_le32(Bytes& bytes, std::size_t pos, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes.at(pos + i) = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

Image build(const std::vector<DiskSpec>& disks) {
  Image image;
  for (const DiskSpec& disk : disks) {
    DiskLayout layout;
    layout.offset = static_cast<std::int64_t>(image.bytes.size());

    Bytes out(DiskHeader::kSize, 0);
    const std::size_t name_len = std::min<std::size_t>(disk.name.size(), DiskHeader::kNameLength);
    std::copy_n(disk.name.begin(), name_len, out.begin() + DiskHeader::kNameOffset);
    out[DiskHeader::kWriteProtectOffset] = disk.write_protect;
    out[DiskHeader::kMediaTypeOffset] = disk.media_type;

    std::map<int, std::uint32_t> offsets;
    for (const auto& [index, track] : disk.tracks) {
      // Taken before the sectors are appended; a track without sectors shares its offset with
      // whatever is stored next.
      offsets[index] = static_cast<std::uint32_t>(out.size());
      layout.track_offsets[index] = layout.offset + static_cast<std::int64_t>(out.size());
      auto& sector_starts = layout.sector_offsets[index];
      for (const SectorSpec& s : track.sectors) {
        sector_starts.push_back(layout.offset + static_cast<std::int64_t>(out.size()));
        append_sector(out, s, static_cast<int>(track.sectors.size()));
      }
    }
    out.insert(out.end(), disk.tail.begin(), disk.tail.end());

    for (const auto& [index, offset] : offsets) {
      // Tracks outside the table are still stored and listed in the layout, but get no entry.
      if (index >= 0 && index < DiskHeader::kTrackCount) {
        put_le32(out, DiskHeader::kTrackTableOffset + index * DiskHeader::kTrackEntrySize, offset);
      }
    }
    // Comes after the real offsets so that an override wins; -1 is stored as FF FF FF FF.
    for (const auto& [index, offset] : disk.track_offset_overrides) {
      put_le32(out, DiskHeader::kTrackTableOffset + index * DiskHeader::kTrackEntrySize,
               static_cast<std::uint32_t>(offset));
    }
    put_le32(out, DiskHeader::kDiskSizeOffset,
             disk.disk_size.value_or(static_cast<std::uint32_t>(out.size())));

    layout.length = static_cast<std::int64_t>(out.size());
    image.bytes.insert(image.bytes.end(), out.begin(), out.end());
    image.disks.push_back(std::move(layout));
  }
  return image;
}

bool write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  f.close();
  // Tested after close(), because buffered bytes may fail to be written until then.
  return !f.fail();
}

TrackSpec uniform_track(int c, int h, int count, int n, int first_r) {
  TrackSpec track;
  for (int i = 0; i < count; ++i) {
    SectorSpec s;
    s.id = SectorId{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                    static_cast<std::uint8_t>(first_r + i), static_cast<std::uint8_t>(n)};
    s.data.assign(static_cast<std::size_t>(sector_length(n)), kFormatFiller);
    track.sectors.push_back(std::move(s));
  }
  return track;
}

// Compares R alone and returns the first match. The pointer leads into `disk`, so changing that
// track's sector vector can invalidate it.
SectorSpec* find_sector(DiskSpec& disk, int track, int r) {
  auto it = disk.tracks.find(track);
  if (it == disk.tracks.end()) return nullptr;
  for (SectorSpec& s : it->second.sectors) {
    if (s.id.r == r) return &s;
  }
  return nullptr;
}

}  // namespace tunerip::writer
