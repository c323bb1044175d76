#include "image/d88_image.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tunerip {
namespace {

constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int32_t>::max();

// The largest size code whose nominal length, 128 << n, is still a positive
// 32-bit length.
constexpr int kMaxSizeCode = 23;
constexpr int kNominalLengthBase = 128;

bool read_exact(std::FILE* f, std::uint8_t* dest, std::size_t len) {
  return std::fread(dest, 1, len, f) == len;
}

void seek_to(std::FILE* f, std::int64_t pos) { std::fseek(f, static_cast<long>(pos), SEEK_SET); }

bool id_matches(const SectorId& id, int c, int h, int r, int n) {
  return id.c == c && id.h == h && id.r == r && id.n == n;
}

}  // namespace

void D88Image::close() {
  file_.reset();
  disk_count_ = 0;
  selected_disk_ = -1;
  media_type_ = -1;
}

bool D88Image::open(const char* path) {
  close();
  if (path == nullptr) return true;

  file_.reset(std::fopen(path, "rb"));
  if (!file_) return false;

  std::int64_t offset = 0;
  std::uint8_t header[DiskHeader::kSize];
  while (disk_count_ < kMaxDisks) {
    disk_offsets_[disk_count_] = static_cast<std::int32_t>(offset);
    seek_to(file_.get(), offset);
    if (!read_exact(file_.get(), header, sizeof header)) break;
    // The size is read unsigned here: offsets are signed 32-bit values, so a
    // disk that would end past 2 GiB ends the indexing instead of wrapping.
    const auto size = static_cast<std::uint32_t>(read_le32(header + DiskHeader::kDiskSizeOffset));
    if (offset + size > kMaxOffset) break;
    offset += size;
    ++disk_count_;
  }
  return true;
}

bool D88Image::select_disk(int index) {
  if (!file_) return false;

  disk_offset_ = -1;
  selected_disk_ = -1;
  media_type_ = -1;
  disk_size_ = 0;
  name_.fill('\0');

  if (index < 0 || index >= disk_count_) return false;

  std::uint8_t header[DiskHeader::kSize];
  seek_to(file_.get(), disk_offsets_[index]);
  if (!read_exact(file_.get(), header, sizeof header)) return false;

  for (int t = 0; t < kTrackCount; ++t) {
    track_offsets_[t] =
        read_le32(header + DiskHeader::kTrackTableOffset + t * DiskHeader::kTrackEntrySize);
  }
  media_type_ = header[DiskHeader::kMediaTypeOffset];
  disk_size_ = read_le32(header + DiskHeader::kDiskSizeOffset);
  const auto* name_begin = header + DiskHeader::kNameOffset;
  const auto* name_end = std::find(name_begin, name_begin + kNameLength, std::uint8_t{0});
  std::copy(name_begin, name_end, name_.begin());
  disk_offset_ = disk_offsets_[index];
  selected_disk_ = index;
  return true;
}

bool D88Image::track_usable(int track) const {
  return file_ && track >= 0 && track < kTrackCount && track_offsets_[track] > 0 &&
         track_offsets_[track] <= disk_size_;
}

int D88Image::read_sector(int track, int c, int h, int r, int n, std::uint8_t* dest, int max_len) {
  if (!track_usable(track)) return 0;
  std::FILE* f = file_.get();
  seek_to(f, std::int64_t{disk_offset_} + track_offsets_[track]);

  std::uint8_t raw[SectorHeader::kSize];
  for (int i = 0;; ++i) {
    if (!read_exact(f, raw, sizeof raw)) return 0;  // the image ends inside the track
    const SectorHeader header = SectorHeader::decode(raw);
    // A count of 0 ends the search before the ID is looked at.
    if (header.sector_count == 0) return 0;
    if (id_matches(header.id, c, h, r, n)) {
      const int len = std::clamp(max_len, 0, header.data_size);
      return static_cast<int>(std::fread(dest, 1, static_cast<std::size_t>(len), f));
    }
    std::fseek(f, header.data_size, SEEK_CUR);
    // Headers that disagree on the count, or a data size that misplaces the
    // next header, must still end the scan: stop once the position reaches
    // the count of the header just read.
    if (i >= header.sector_count - 1) return 0;
  }
}

int D88Image::read_sectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int len) {
  if (len <= 0 || n < 0 || n > kMaxSizeCode) return 0;
  int chunk = kNominalLengthBase << n;
  int done = 0;
  while (done < len) {
    chunk = std::min(chunk, len - done);
    if (read_sector(track, c, h, r, n, dest + done, chunk) < chunk) return done;
    done += chunk;
    // Step by pure arithmetic: on a double-sided disk the track after side 0
    // is side 1 of the same cylinder, and after side 1 the next cylinder.
    if (r == last_sector_) {
      ++track;
      if (h == 0) {
        h = 1;
      } else {
        h = 0;
        ++c;
      }
      r = first_sector_;
    } else {
      ++r;
    }
  }
  return done;
}

int D88Image::list_sector_ids(int track, std::uint8_t* dest, int max_len) {
  if (!track_usable(track)) return 0;
  std::FILE* f = file_.get();
  seek_to(f, std::int64_t{disk_offset_} + track_offsets_[track]);

  constexpr int kIdSize = 4;
  int written = 0;
  std::uint8_t raw[SectorHeader::kSize];
  for (int i = 0; written + kIdSize <= max_len; ++i) {
    if (!read_exact(f, raw, sizeof raw)) break;
    const SectorHeader header = SectorHeader::decode(raw);
    std::copy(raw + SectorHeader::kIdOffset, raw + SectorHeader::kIdOffset + kIdSize, dest + written);
    written += kIdSize;
    std::fseek(f, header.data_size, SEEK_CUR);
    // A count of 0 cannot end the listing; a later header's count can.
    if (header.sector_count != 0 && i >= header.sector_count - 1) break;
  }
  return written;
}

}  // namespace tunerip
