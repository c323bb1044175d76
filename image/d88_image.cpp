#include "d88_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace tunerip {
namespace {

constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int32_t>::max();

bool is_byte(int v) { return v >= 0 && v <= 0xFF; }

// Stores an ID given by its key as its four bytes, C first.
void put_id(std::uint8_t* dest, std::uint32_t key) {
  for (int b = 0; b < SectorId::kSize; ++b) dest[b] = static_cast<std::uint8_t>(key >> (8 * b));
}

}  // namespace

// --- Reading ----------------------------------------------------------------

int D88Image::read_through(std::int64_t pos, std::uint8_t* dest, int len) {
  int done = 0;
  while (done < len) {
    const std::int64_t at = pos + done;
    if (!window_.holds(at)) {
      window_ = source_->fetch(at);
      if (!window_.holds(at)) break;
    }
    const int n = static_cast<int>(std::min<std::int64_t>(len - done, window_.end - at));
    std::memcpy(dest + done, window_.data + (at - window_.begin), static_cast<std::size_t>(n));
    done += n;
  }
  return done;
}

// --- Disks ------------------------------------------------------------------

void D88Image::close() {
  source_.reset();
  window_ = {};
  forget_tracks();
  disk_count_ = 0;
  cut_header_ = {};
  unread_from_ = -1;
  selected_disk_ = -1;
  media_type_ = -1;
  write_protect_ = -1;
}

void D88Image::forget_tracks() {
  tracks_.fill(TrackIndex{});
  for (LongScan& scan : long_scans_) scan.resume = -1;
}

D88Image::ChainLink D88Image::link_at(std::int64_t offset) {
  std::uint8_t header[DiskHeader::kSize];
  const int got = source_->read_once(offset, header, DiskHeader::kSize);
  if (got < DiskHeader::kSize) return {.cut_bytes = got > 0 && !source_->failed() ? got : 0};
  // The size is read unsigned here: offsets are signed 32-bit values, so a
  // disk that would end past 2 GiB ends the chain instead of wrapping.
  const auto size = static_cast<std::uint32_t>(read_le32(header + DiskHeader::kDiskSizeOffset));
  if (offset + size > kMaxOffset) return {};
  return {.disk = true, .next = offset + size};
}

bool D88Image::open(std::unique_ptr<ByteSource> source) {
  close();
  if (source == nullptr) return false;
  source_ = std::move(source);

  std::int64_t offset = 0;
  while (disk_count_ < kMaxDisks) {
    disk_offsets_[disk_count_] = static_cast<std::int32_t>(offset);
    const ChainLink link = link_at(offset);
    if (!link.disk) {
      if (link.cut_bytes > 0) cut_header_ = {disk_count_, link.cut_bytes};
      break;
    }
    offset = link.next;
    ++disk_count_;
  }
  // More disks may follow the last one indexed, unless it is itself one
  // that ends a count of them (see count_unread_disks()).
  if (disk_count_ == kMaxDisks && offset >= disk_offsets_[kMaxDisks - 1] + DiskHeader::kSize)
    unread_from_ = offset;
  return true;
}

int D88Image::count_unread_disks() {
  if (source_ == nullptr || unread_from_ < 0) return 0;
  const std::int64_t from = unread_from_;
  unread_from_ = -1;
  int count = 0;
  for (std::int64_t offset = from;;) {
    const ChainLink link = link_at(offset);
    if (source_->failed()) break;
    if (!link.disk) {
      if (link.cut_bytes > 0) cut_header_ = {kMaxDisks + count, link.cut_bytes};
      break;
    }
    ++count;
    // A disk smaller than its header puts the next header inside its own,
    // one of size 0 is followed by itself for ever: the count ends there.
    if (link.next < offset + DiskHeader::kSize) break;
    offset = link.next;
  }
  // The reads went around the window the reader copies from.
  window_ = {};
  return source_->failed() ? -1 : count;
}

bool D88Image::select_disk(int index) {
  if (source_ == nullptr) return false;

  // Each selection reads its disk from the file as it is now, not as it
  // was when an earlier disk was read.
  source_->forget();
  window_ = {};
  forget_tracks();
  disk_offset_ = -1;
  selected_disk_ = -1;
  media_type_ = -1;
  write_protect_ = -1;
  disk_size_ = 0;
  name_.fill('\0');

  if (index < 0 || index >= disk_count_) return false;

  std::uint8_t header[DiskHeader::kSize];
  if (read(disk_offsets_[index], header, DiskHeader::kSize) < DiskHeader::kSize) return false;

  for (int t = 0; t < kTrackCount; ++t) {
    track_offsets_[t] =
        read_le32(header + DiskHeader::kTrackTableOffset + t * DiskHeader::kTrackEntrySize);
  }
  media_type_ = header[DiskHeader::kMediaTypeOffset];
  write_protect_ = header[DiskHeader::kWriteProtectOffset];
  disk_size_ = read_le32(header + DiskHeader::kDiskSizeOffset);
  const auto* name_begin = header + DiskHeader::kNameOffset;
  const auto* name_end = std::find(name_begin, name_begin + kNameLength, std::uint8_t{0});
  std::copy(name_begin, name_end, name_.begin());
  disk_offset_ = disk_offsets_[index];
  selected_disk_ = index;
  return true;
}

// --- Sectors ----------------------------------------------------------------
// A track is scanned from its first header: each header is followed by its
// data, and the scan ends at the header whose position reaches its own
// sector count - 1 (a count of 0 never ends it), or where a header cannot be
// read in full. Headers that disagree on the count, or a data size that
// misplaces the next header, must still end the scan, hence "reaches or
// passes". read_sector also gives up at a header with count 0, before its
// ID is looked at; list_sector_ids lists such headers and reads on.
//
// scan_header() is that rule, one header at a time; every scan goes
// through it. The first kIndexedHeaders headers of a track's scan are
// recorded once per track of the selected disk; what a longer scan can find
// is gathered in one pass over the rest (long_scan).

bool D88Image::track_usable(int track) const {
  return source_ != nullptr && track >= 0 && track < kTrackCount && track_offsets_[track] > 0 &&
         track_offsets_[track] <= disk_size_;
}

bool D88Image::scan_header(std::int64_t pos, int position, ScannedHeader& out) {
  std::uint8_t raw[SectorHeader::kSize];
  if (read(pos, raw, SectorHeader::kSize) < SectorHeader::kSize) return false;
  const SectorHeader header = SectorHeader::decode(raw);
  out.key = header.id.key();
  out.sector_count = header.sector_count;
  out.data_size = header.data_size;
  out.status = header.status;
  out.data_position = pos + SectorHeader::kSize;
  out.ends_scan = header.sector_count != 0 && position >= header.sector_count - 1;
  return true;
}

const D88Image::TrackIndex& D88Image::build_index(int track) {
  TrackIndex& index = tracks_[track];
  if (!ids_) {
    ids_.reset(new std::uint32_t[kTrackCount * kIndexedHeaders]);
    data_positions_.reset(new std::int64_t[kTrackCount * kIndexedHeaders]);
    data_sizes_.reset(new std::uint16_t[kTrackCount * kIndexedHeaders]);
    statuses_.reset(new std::uint8_t[kTrackCount * kIndexedHeaders]);
  }

  const int first = track * kIndexedHeaders;
  std::int64_t pos = std::int64_t{disk_offset_} + track_offsets_[track];
  index = TrackIndex{ScanEnd::kCapped, 0, 0, 0};
  bool counts_so_far = true;
  ScannedHeader header;
  while (index.count < kIndexedHeaders) {
    if (!scan_header(pos, index.count, header)) {
      index.end = ScanEnd::kUnreadable;
      break;
    }
    const int i = index.count++;
    ids_[first + i] = header.key;
    data_positions_[first + i] = header.data_position;
    data_sizes_[first + i] = static_cast<std::uint16_t>(header.data_size);
    statuses_[first + i] = header.status;
    pos = header.next();
    counts_so_far = counts_so_far && header.sector_count != 0;
    if (counts_so_far) index.searchable = index.count;
    if (header.ends_scan) {
      index.end = ScanEnd::kLastHeader;
      break;
    }
  }
  index.resume = pos;
  return index;
}

void D88Image::note_found(std::vector<SectorVisit>& visits, int track, std::uint32_t key,
                          std::uint8_t status, int stored_length, int offset, int max_len,
                          int delivered) {
  std::uint8_t id[SectorId::kSize];
  put_id(id, key);
  visits.push_back(SectorVisit{.id = SectorId{id[0], id[1], id[2], id[3]},
                               .track = track,
                               .found = true,
                               .status = status,
                               .stored_length = stored_length,
                               .offset = offset,
                               .asked = std::max(max_len, 0),
                               .delivered = delivered});
}

void D88Image::note_missing(std::vector<SectorVisit>& visits, int track, std::uint32_t key,
                            int offset, int max_len) {
  std::uint8_t id[SectorId::kSize];
  put_id(id, key);
  visits.push_back(SectorVisit{.id = SectorId{id[0], id[1], id[2], id[3]},
                               .track = track,
                               .offset = offset,
                               .asked = std::max(max_len, 0)});
}

int D88Image::read_sector(int track, int c, int h, int r, int n, std::uint8_t* dest, int max_len,
                          ReadRecord* record) {
  if (record != nullptr && record->every) [[unlikely]] {
    return read_sector_at<true>(track, c, h, r, n, dest, max_len, record, 0);
  }
  return read_sector_at<false>(track, c, h, r, n, dest, max_len, record, 0);
}

template <bool kEvery>
int D88Image::read_sector_at(int track, int c, int h, int r, int n, std::uint8_t* dest, int max_len,
                             ReadRecord* record, int offset) {
  // An ID given outside a byte is reported by its low bytes; no stored ID
  // holds such a value, so the search finds nothing.
  const auto key_of_request = [&] {
    return SectorId{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                    static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(n)}
        .key();
  };
  if (!track_usable(track) || !is_byte(c) || !is_byte(h) || !is_byte(r) || !is_byte(n)) {
    if constexpr (kEvery) note_missing(record->visits, track, key_of_request(), offset, max_len);
    return 0;
  }
  const std::uint32_t key = key_of_request();
  // A sector found: its visit recorded, every one or a flagged one alone.
  const auto found_one = [&](std::uint8_t status, int stored_length, int got) {
    if (kEvery || (!SectorHeader::status_is_sound(status) && record != nullptr)) [[unlikely]] {
      note_found(record->visits, track, key, status, stored_length, offset, max_len, got);
    }
    return got;
  };

  const TrackIndex& index = indexed_track(track);
  const std::uint32_t* ids = ids_.get() + track * kIndexedHeaders;
  for (int i = 0; i < index.searchable; ++i) {
    if (ids[i] == key) {
      const int entry = track * kIndexedHeaders + i;
      return found_one(
          statuses_[entry], data_sizes_[entry],
          read(data_positions_[entry], dest, std::clamp(max_len, 0, int{data_sizes_[entry]})));
    }
  }
  // The search ends at a header with count 0, or where the track ends.
  if (index.searchable < index.count || index.end != ScanEnd::kCapped) {
    if constexpr (kEvery) note_missing(record->visits, track, key, offset, max_len);
    return 0;
  }

  const LongScan& rest = long_scan(index.resume);
  const LongScanEntry* begin = rest.entries.get();
  const LongScanEntry* end = begin + rest.count;
  const LongScanEntry* found = std::lower_bound(
      begin, end, key, [](const LongScanEntry& e, std::uint32_t id) { return e.id < id; });
  if (found == end || found->id != key) {
    if constexpr (kEvery) note_missing(record->visits, track, key, offset, max_len);
    return 0;
  }
  return found_one(found->status, found->data_size,
                   read(found->data_position, dest, std::clamp(max_len, 0, int{found->data_size})));
}

const D88Image::LongScan& D88Image::long_scan(std::int64_t resume) {
  LongScan* victim = long_scans_.data();
  for (LongScan& scan : long_scans_) {
    if (scan.resume == resume) {
      scan.last_use = ++long_scan_clock_;
      return scan;
    }
    if (scan.last_use < victim->last_use) victim = &scan;
  }

  LongScan& scan = *victim;
  if (!scan.entries) scan.entries.reset(new LongScanEntry[kMaxScanHeaders]);
  scan.resume = resume;
  scan.count = 0;
  scan.last_use = ++long_scan_clock_;
  std::int64_t pos = resume;
  ScannedHeader header;
  for (int i = kIndexedHeaders; scan.count < kMaxScanHeaders && scan_header(pos, i, header); ++i) {
    if (header.sector_count == 0) break;  // where read_sector's search gives up
    scan.entries[scan.count++] =
        LongScanEntry{header.key, static_cast<std::uint16_t>(header.data_size), header.status,
                      header.data_position};
    pos = header.next();
    if (header.ends_scan) break;
  }
  // Stable, so that the first of a repeated ID stays in front.
  std::stable_sort(scan.entries.get(), scan.entries.get() + scan.count,
                   [](const LongScanEntry& a, const LongScanEntry& b) { return a.id < b.id; });
  return scan;
}

int D88Image::read_sectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int len,
                           ReadRecord* record) {
  // Two copies of the run, so that a read that records only the flagged
  // sectors pays for no other record in its loop.
  if (record != nullptr && record->every) [[unlikely]] {
    return read_run<true, false>(track, c, h, r, n, dest, len, record);
  }
  return read_run<false, false>(track, c, h, r, n, dest, len, record);
}

int D88Image::read_each_sector(int track, int c, int h, int r, int n, std::uint8_t* dest, int len,
                               ReadRecord* record) {
  if (record != nullptr && record->every) [[unlikely]] {
    return read_run<true, true>(track, c, h, r, n, dest, len, record);
  }
  return read_run<false, true>(track, c, h, r, n, dest, len, record);
}

template <bool kEvery, bool kEach>
int D88Image::read_run(int track, int c, int h, int r, int n, std::uint8_t* dest, int len,
                       ReadRecord* record) {
  if (len <= 0 || n < 0 || n > kMaxSizeCode) {
    if constexpr (kEach) {
      if (len > 0) std::memset(dest, 0, static_cast<std::size_t>(len));
    }
    return 0;
  }
  int chunk = sector_length(n);
  int done = 0;
  // With kEach, the bytes before the first chunk that fell short.
  int whole = -1;
  while (done < len) {
    chunk = std::min(chunk, len - done);
    const int got = read_sector_at<kEvery>(track, c, h, r, n, dest + done, chunk, record, done);
    if (got < chunk) {
      if constexpr (!kEach) {
        return done;
      } else {
        std::memset(dest + done + got, 0, static_cast<std::size_t>(chunk - got));
        if (whole < 0) whole = done;
      }
    }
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
  return whole >= 0 ? whole : done;
}

template <typename Visit>
int D88Image::list_track(int track, int max_count, Visit visit) {
  if (!track_usable(track)) return 0;
  const TrackIndex& index = indexed_track(track);
  const int first = track * kIndexedHeaders;

  int i = 0;
  for (; i < index.count && i < max_count; ++i) {
    visit(ids_[first + i], statuses_[first + i], int{data_sizes_[first + i]});
  }
  if (i < index.count || index.end != ScanEnd::kCapped) return i;

  // A count of 0 cannot end the listing; a later header's count can.
  std::int64_t pos = index.resume;
  ScannedHeader header;
  for (; i < max_count && scan_header(pos, i, header); ++i) {
    visit(header.key, header.status, header.data_size);
    pos = header.next();
    if (header.ends_scan) {
      ++i;
      break;
    }
  }
  return i;
}

int D88Image::list_sector_ids(int track, std::uint8_t* dest, int max_len) {
  int written = 0;
  list_track(track, std::max(max_len, 0) / SectorId::kSize,
             [&](std::uint32_t key, std::uint8_t, int) {
               put_id(dest + written, key);
               written += SectorId::kSize;
             });
  return written;
}

int D88Image::list_sector_headers(int track, ListedSector* dest, int max_count) {
  int listed = 0;
  list_track(track, max_count, [&](std::uint32_t key, std::uint8_t status, int data_size) {
    std::uint8_t id[SectorId::kSize];
    put_id(id, key);
    dest[listed++] = ListedSector{SectorId{id[0], id[1], id[2], id[3]}, status, data_size};
  });
  return listed;
}

}  // namespace tunerip
