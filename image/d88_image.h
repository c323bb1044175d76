// Reader for D88 floppy-disk images.
//
// A D88 file is one or more disks stored back to back. Each disk is
//
//   DiskHeader (688 bytes)
//     0x00  16  disk name, NUL-padded (a full 16 bytes carry no NUL)
//     0x10   1  name terminator
//     0x11   9  reserved
//     0x1A   1  write-protect flag
//     0x1B   1  media type
//     0x1C   4  disk size: bytes from this header to the end of the disk
//     0x20 656  164 track offsets, each from the first byte of this header;
//               0 means the track is absent
//   tracks, anywhere within the disk size
//
// and each track is a run of sectors in any order, each a 16-byte
// SectorHeader followed by its data:
//
//     0x00   4  ID: C (cylinder), H (head), R (record), N (size code)
//     0x04   2  number of sectors in this track
//     0x06   1  density
//     0x07   1  deleted-data mark
//     0x08   1  status
//     0x09   5  reserved
//     0x0E   2  bytes of data that follow this header
//
// All multi-byte fields are little-endian. The next disk starts where the
// previous one's size says; nothing else marks the end of a disk.
//
// The reader reports failure only through its results (false, or a byte
// count of 0 or less than asked) and read_failed(), which tells a failed
// read from the end of the image. It never throws and never prints.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "byte_source.h"

namespace tunerip {

// Unsigned little-endian values assembled byte by byte; the 32-bit value is
// returned in a signed 32-bit integer, as the format's offsets are used.
constexpr int read_le16(const std::uint8_t* p) {
  return static_cast<int>(static_cast<unsigned>(p[0]) | (static_cast<unsigned>(p[1]) << 8));
}

constexpr std::int32_t read_le32(const std::uint8_t* p) {
  const std::uint32_t v =
      static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
      (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  return static_cast<std::int32_t>(v);
}

// The largest size code whose nominal length, 128 << n, is still a positive
// 32-bit length.
constexpr int kMaxSizeCode = 23;

// The nominal length of a sector of size code `n`, 0 to kMaxSizeCode.
constexpr int sector_length(int n) { return 128 << n; }

// The four ID bytes of a sector.
struct SectorId {
  static constexpr int kSize = 4;  // as stored, and as list_sector_ids() lists it

  std::uint8_t c = 0;  // cylinder
  std::uint8_t h = 0;  // head (side)
  std::uint8_t r = 0;  // sector number
  std::uint8_t n = 0;  // size code: sector_length(n) bytes

  friend bool operator==(const SectorId&, const SectorId&) = default;

  // The four bytes as one number, C in the low byte (read_le32 of the ID as
  // stored): what a lookup compares.
  constexpr std::uint32_t key() const {
    return static_cast<std::uint32_t>(c) | (static_cast<std::uint32_t>(h) << 8) |
           (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(n) << 24);
  }
};

// Layout of the 688-byte disk header.
struct DiskHeader {
  static constexpr int kSize = 688;
  static constexpr int kNameOffset = 0x00;
  static constexpr int kNameLength = 16;
  static constexpr int kWriteProtectOffset = 0x1A;
  static constexpr int kMediaTypeOffset = 0x1B;
  static constexpr int kDiskSizeOffset = 0x1C;
  static constexpr int kTrackTableOffset = 0x20;
  static constexpr int kTrackCount = 164;
  static constexpr int kTrackEntrySize = 4;
};
static_assert(DiskHeader::kTrackTableOffset +
                  DiskHeader::kTrackCount * DiskHeader::kTrackEntrySize ==
              DiskHeader::kSize);

// Layout of the 16-byte sector header.
struct SectorHeader {
  static constexpr int kSize = 16;
  static constexpr int kIdOffset = 0x00;
  static constexpr int kSectorCountOffset = 0x04;
  static constexpr int kDensityOffset = 0x06;
  static constexpr int kDeletedOffset = 0x07;
  static constexpr int kStatusOffset = 0x08;
  static constexpr int kDataSizeOffset = 0x0E;

  // The status byte is what the drive reported when the disk was dumped.
  // Only the first two say the sector was read without error; any other
  // value means its stored bytes may be wrong.
  static constexpr std::uint8_t kStatusNormal = 0x00;
  static constexpr std::uint8_t kStatusDeletedData = 0x10;
  static constexpr std::uint8_t kStatusIdCrcError = 0xA0;
  static constexpr std::uint8_t kStatusDataCrcError = 0xB0;
  static constexpr std::uint8_t kStatusNoAddressMark = 0xE0;
  static constexpr std::uint8_t kStatusNoDataMark = 0xF0;
  // 0x00 and 0x10 differ in one bit only: one test for both.
  static_assert(kStatusNormal == 0 && (kStatusDeletedData & (kStatusDeletedData - 1)) == 0);
  static constexpr bool status_is_sound(std::uint8_t status) {
    return (status & ~kStatusDeletedData) == 0;
  }

  SectorId id;
  int sector_count = 0;  // sectors in this track, as this header claims
  int data_size = 0;     // bytes of data that follow this header
  std::uint8_t status = kStatusNormal;

  static SectorHeader decode(const std::uint8_t* p) {
    SectorHeader h;
    h.id = SectorId{p[kIdOffset], p[kIdOffset + 1], p[kIdOffset + 2], p[kIdOffset + 3]};
    h.sector_count = read_le16(p + kSectorCountOffset);
    h.data_size = read_le16(p + kDataSizeOffset);
    h.status = p[kStatusOffset];
    return h;
  }
};

// One sector a read asked for, in the order asked: found or missing, and
// what it gave.
struct SectorVisit {
  SectorId id;
  int track = 0;
  bool found = false;                                 // the track holds a sector of this ID
  std::uint8_t status = SectorHeader::kStatusNormal;  // when found
  int stored_length = 0;                              // bytes of data its header gives, when found
  int offset = 0;     // where its bytes went, counted from the read's `dest`
  int asked = 0;      // bytes the read asked of it
  int delivered = 0;  // bytes it put there: fewer than asked when short
};

// Whether `visit` is of a sector found whose status byte marks it as bad:
// its bytes are the dump's best copy, but may be wrong.
inline bool is_flagged(const SectorVisit& visit) {
  return visit.found && !SectorHeader::status_is_sound(visit.status);
}

// What the reads into one destination visited, in the order read: the one
// record of a read, from which whether its bytes are whole, the warnings
// and a file's trace are all told. With `every` (a trace is wanted), each
// sector asked for, the missing one that ends a run read and the short one
// included; else, the cheap form, only the sectors found flagged
// (is_flagged()), all a read needs to tell whether its bytes are sound.
// The reads add to it.
struct ReadRecord {
  bool every = false;
  std::vector<SectorVisit> visits{};
};

// One sector header of a track as a listing gives it.
struct ListedSector {
  SectorId id;
  std::uint8_t status = SectorHeader::kStatusNormal;
  int data_size = 0;  // bytes of data that follow the header
};

class D88Image {
 public:
  static constexpr int kMaxDisks = 64;
  static constexpr int kTrackCount = DiskHeader::kTrackCount;
  static constexpr int kNameLength = DiskHeader::kNameLength;

  D88Image() = default;
  D88Image(const D88Image&) = delete;
  D88Image& operator=(const D88Image&) = delete;

  // Indexes the disks of `source`, in place of the image open before.
  // False only when `source` is null (the reader is then closed).
  bool open(std::unique_ptr<ByteSource> source);

  // Lets the image go: no disks, none selected.
  void close();

  // True once a read of the image failed for a reason other than its end
  // (an I/O error): counts returned since then may be short of what the
  // image holds. Cleared only by the next open.
  bool read_failed() const { return source_ != nullptr && source_->failed(); }
  // Why, where the system said.
  platform::SystemError read_error() const {
    return source_ != nullptr ? source_->error() : platform::SystemError{};
  }
  // Where, when not in the image itself: the folder of the scratch file
  // that held a stream's bytes (ByteSource::failed_in()). Empty otherwise.
  std::string read_failed_in() const {
    return source_ != nullptr ? source_->failed_in() : std::string();
  }

  int disk_count() const { return disk_count_; }

  // Where the image ends inside a disk header, which ends the disks there:
  // the index that disk would have had (disk_count()) and how many bytes of
  // its header the image holds. `bytes` is 0 where the image ends at the
  // end of a disk, or the index ended for another reason (a failed read, a
  // size past 2 GiB, kMaxDisks; count_unread_disks() then finds where the
  // chain of disks after them ends).
  struct CutHeader {
    int disk = 0;
    int bytes = 0;
  };
  CutHeader cut_header() const { return cut_header_; }

  // The disks after the first kMaxDisks, which are not indexed: how many
  // follow there, each found as the index finds a disk (a whole header,
  // the disk ending before 2 GiB). A disk smaller than its header ends the
  // count, the last indexed one too: the header after it would start
  // inside its own, and with size 0 the disk would follow itself for ever
  // (a file of zeros is 64 times one disk, and no more). Reads the chain
  // of headers on the first call; where it ends inside a header,
  // cut_header() says so from then on. 0 where nothing follows, and after
  // the first call; -1 when a read fails, read_failed() then true.
  int count_unread_disks();

  // Selects disk `index` (0-based, in file order). A failed selection
  // leaves no disk selected.
  bool select_disk(int index);
  int selected_disk() const { return selected_disk_; }
  const char* disk_name() const { return name_.data(); }
  int media_type() const { return media_type_; }
  // The selected disk's write-protect byte (0x1A), where its header starts
  // in the image, and the disk size its header gives, as stored.
  int write_protect() const { return write_protect_; }
  std::int64_t disk_offset() const { return disk_offset_; }
  std::uint32_t disk_size() const { return static_cast<std::uint32_t>(disk_size_); }

  // Where a run read of read_sectors() leaves a track (after `last`) and
  // where it continues on the next track (at `first`). Belongs to the
  // reader, not to a disk: selecting another disk keeps it.
  void set_sector_range(int first, int last) {
    first_sector_ = first;
    last_sector_ = last;
  }

  // Reads the first sector of `track` whose ID is exactly (c, h, r, n), at
  // most `max_len` bytes, into `dest`. Returns the bytes that arrived, or 0
  // when the track is unusable or holds no such sector. The sector's visit
  // is added to `record`, if given, as its form says.
  int read_sector(int track, int c, int h, int r, int n, std::uint8_t* dest, int max_len,
                  ReadRecord* record = nullptr);

  // Reads `len` bytes of consecutive sectors of size code `n` from (c, h, r)
  // of `track` on, stepping to the next side or cylinder after the sector
  // range's last sector. Returns the bytes of the whole chunks that arrived.
  // Each sector's visit, to the short or missing one that ends the run, is
  // added to `record`, if given, as its form says, in the order read.
  int read_sectors(int track, int c, int h, int r, int n, std::uint8_t* dest, int len,
                   ReadRecord* record = nullptr);

  // The same run with every sector of it looked up on its own by its ID,
  // a missing or short one ending nothing: each sector of the run that
  // holds its bytes gives them, and a missing sector's bytes, or those a
  // short one lacks, are zeros in `dest`. Returns what read_sectors()
  // returns, the bytes of the whole chunks before the first missing or
  // short sector, so that a caller tells a whole run as before; `record`
  // gets the visits of every sector of the run, as its form says.
  int read_each_sector(int track, int c, int h, int r, int n, std::uint8_t* dest, int len,
                       ReadRecord* record = nullptr);

  // Whether the selected disk's track table gives `track` a place within
  // the disk; the other tracks are absent.
  bool has_track(int track) const { return track_usable(track); }

  // Writes the IDs of the track's sectors in stored order, SectorId::kSize
  // bytes each, whole entries only and at most `max_len` bytes. Returns
  // bytes written.
  int list_sector_ids(int track, std::uint8_t* dest, int max_len);

  // The same headers, at most `max_count` of them, each with its status
  // and the length of its data as stored. Returns how many were listed.
  int list_sector_headers(int track, ListedSector* dest, int max_count);

  // Hands the image's bytes from `pos` on, at most `len` of them, to
  // `take(const std::uint8_t* data, std::size_t size)` in order, a window
  // at a time, as they are: for what is told of the image's own bytes
  // (their CRC-32). Returns how many the image holds there.
  template <typename Take>
  std::int64_t visit_bytes(std::int64_t pos, std::int64_t len, Take take) {
    std::int64_t done = 0;
    while (done < len && source_ != nullptr) {
      const std::int64_t at = pos + done;
      if (!window_.holds(at)) {
        window_ = source_->fetch(at);
        if (!window_.holds(at)) break;
      }
      const std::int64_t n = std::min(len - done, window_.end - at);
      take(window_.data + (at - window_.begin), static_cast<std::size_t>(n));
      done += n;
    }
    return done;
  }

 private:
  // Copies up to `len` bytes from `pos` on into `dest`; returns how many the
  // image holds there (fewer also after a failed read).
  int read(std::int64_t pos, std::uint8_t* dest, int len) {
    if (len > 0 && pos >= window_.begin && window_.end - pos >= len) {
      std::memcpy(dest, window_.data + (pos - window_.begin), static_cast<std::size_t>(len));
      return len;
    }
    return read_through(pos, dest, len);
  }
  int read_through(std::int64_t pos, std::uint8_t* dest, int len);

  // One header of a track's scan, read at `position` (0 for the track's
  // first header): what it holds, where its data lies, and whether the scan
  // ends with it.
  struct ScannedHeader {
    std::uint32_t key = 0;  // its ID, as SectorId::key() gives it
    int sector_count = 0;
    int data_size = 0;
    std::uint8_t status = SectorHeader::kStatusNormal;
    std::int64_t data_position = 0;
    bool ends_scan = false;

    std::int64_t next() const { return data_position + data_size; }
  };
  // False when the header at `pos` cannot be read in full: the scan ends
  // before it.
  bool scan_header(std::int64_t pos, int position, ScannedHeader& out);

  // The disk header at `offset` as the index takes it: a disk, and where
  // the next header starts; or the end of the chain, with the bytes of the
  // header the image holds where it ends inside it. The one rule of open()
  // and count_unread_disks().
  struct ChainLink {
    bool disk = false;
    std::int64_t next = 0;
    int cut_bytes = 0;
  };
  ChainLink link_at(std::int64_t offset);

  // Why the indexed part of a track's scan ended; kCapped means the scan
  // goes on past the index at `resume`.
  enum class ScanEnd : std::uint8_t { kNotBuilt, kLastHeader, kUnreadable, kCapped };
  struct TrackIndex {
    ScanEnd end = ScanEnd::kNotBuilt;
    int count = 0;       // headers indexed
    int searchable = 0;  // leading headers with a sector count other than 0
    std::int64_t resume = 0;
  };
  // Headers indexed per track: more than any track of a real disk holds
  // (26 sectors at the most, a few more on some copy-protected tracks), so
  // that only damaged tracks are scanned past the index. The index of the
  // tracks in use is all a disk touches of its 164 x 64 x 14 bytes.
  static constexpr int kIndexedHeaders = 64;

  // What a scan past the index can find, kept whole for the tracks whose
  // scans run long: each ID's first header before the scan ends (or meets a
  // count of 0), sorted by ID. Such a scan can pass 65,535 headers, and a
  // damaged disk can send every sector read there; one pass over it then
  // serves them all. Keyed by where the scan resumes, which fixes the
  // positions that follow; a few of them are kept, each of a fixed size.
  struct LongScanEntry {
    std::uint32_t id;
    std::uint16_t data_size;
    std::uint8_t status;  // in what would be padding: the entry stays 16 bytes
    std::int64_t data_position;
  };
  struct LongScan {
    std::int64_t resume = -1;
    int count = 0;
    std::uint64_t last_use = 0;
    std::unique_ptr<LongScanEntry[]> entries;
  };
  // Two, 1 MiB each: a run read steps from one track to the next, so a run
  // that crosses from one long track into another keeps using both.
  static constexpr int kLongScans = 2;
  // No header past this position can be reached: its sector count, at most
  // 65,535, has ended the scan by then.
  static constexpr int kMaxScanHeaders = 65'535;

  bool track_usable(int track) const;
  // Calls `visit(key, status, data_size)` for each header of the track's
  // scan in stored order, at most `max_count` of them; returns how many.
  // The one listing rule of list_sector_ids and list_sector_headers.
  template <typename Visit>
  int list_track(int track, int max_count, Visit visit);
  // read_sector(), with the offset a visited sector is recorded at, and
  // read_sectors(); each in one copy that records every visit and one that
  // records only a flagged sector, if any.
  template <bool kEvery>
  int read_sector_at(int track, int c, int h, int r, int n, std::uint8_t* dest, int max_len,
                     ReadRecord* record, int offset);
  // With kEach, read_each_sector()'s run.
  template <bool kEvery, bool kEach>
  int read_run(int track, int c, int h, int r, int n, std::uint8_t* dest, int len,
               ReadRecord* record);
  // The visit of the sector of `key` on `track` added to `visits`: found,
  // with its header's status and data size and the bytes it gave, or
  // missing. Out of the way of the reads.
  static void note_found(std::vector<SectorVisit>& visits, int track, std::uint32_t key,
                         std::uint8_t status, int stored_length, int offset, int max_len,
                         int delivered);
  static void note_missing(std::vector<SectorVisit>& visits, int track, std::uint32_t key,
                           int offset, int max_len);
  const LongScan& long_scan(std::int64_t resume);
  // The index of `track`, built on first use.
  const TrackIndex& indexed_track(int track) {
    return tracks_[track].end != ScanEnd::kNotBuilt ? tracks_[track] : build_index(track);
  }
  const TrackIndex& build_index(int track);
  void forget_tracks();

  std::unique_ptr<ByteSource> source_;
  ByteWindow window_;  // the source's bytes that read() copies from
  int selected_disk_ = -1;
  int disk_count_ = 0;
  CutHeader cut_header_;
  // Where the header after the last indexed disk starts when the index
  // stopped at kMaxDisks, until count_unread_disks(); -1 otherwise.
  std::int64_t unread_from_ = -1;
  int first_sector_ = 1;
  int last_sector_ = 16;
  std::array<std::int32_t, kMaxDisks> disk_offsets_{};
  std::int32_t disk_size_ = 0;
  std::int32_t disk_offset_ = 0;
  std::array<std::int32_t, kTrackCount> track_offsets_{};
  int media_type_ = -1;
  int write_protect_ = -1;
  std::array<char, kNameLength + 1> name_{};
  // The selected disk's tracks, indexed on first use. Track t's headers are
  // entries t * kIndexedHeaders on of four arrays allocated once and left
  // uninitialised, so that only the pages of the tracks in use are touched:
  // the IDs (C, H, R, N in bits 0..7, 8..15, 16..23, 24..31), scanned by a
  // search, and where each sector's data lies, how long it is and its
  // status byte.
  std::array<TrackIndex, kTrackCount> tracks_{};
  std::unique_ptr<std::uint32_t[]> ids_;
  std::unique_ptr<std::int64_t[]> data_positions_;
  std::unique_ptr<std::uint16_t[]> data_sizes_;
  std::unique_ptr<std::uint8_t[]> statuses_;
  std::array<LongScan, kLongScans> long_scans_{};
  std::uint64_t long_scan_clock_ = 0;
};

}  // namespace tunerip
