// The image reader over one input: every disk and track walked, and then
// a script of reads whose IDs, ranges and lengths come from the input.
//
// The script is the input's last bytes, read as 8-byte steps. They are
// also part of the image; on a real image they are the data of the last
// sector, so the fuzzer can steer the reads without breaking the layout.
// A step's operation byte also says whether its read records every sector
// it visits (a record kept from step to step, as for a file's trace) or
// only the flagged ones, and whether its ID bytes are taken as they are, as
// negative values or past 255, which no sector has.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "byte_source.h"
#include "d88_image.h"
#include "fuzz_support.h"

namespace {

using tunerip::D88Image;
using tunerip::SectorId;

// The walk lists 16 IDs per track, as the tool does, and reads each.
constexpr int kWalkIds = 16;
constexpr int kWalkMaxLen = 1 << 16;

constexpr std::size_t kStepSize = 8;
constexpr std::size_t kMaxSteps = 32;
// A run read stops at the first sector that is missing, but one that
// finds all its sectors deep in a long track costs a long scan for each;
// the chunks of all run reads together are capped so that an input costs
// a bounded number of scans.
constexpr int kMaxRunChunks = 256;

// Failing results are 0 or short counts; anything outside [0, asked] or a
// torn ID is a bug.
void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Each read gets a buffer of exactly the length it is allowed to fill, so
// that the sanitizer sees the first byte written past it. Left
// uninitialised: the reads are what fill it.
std::unique_ptr<std::uint8_t[]> buffer(int len) {
  return std::unique_ptr<std::uint8_t[]>(
      new std::uint8_t[static_cast<std::size_t>(std::max(len, 0))]);
}

void walk(D88Image& image) {
  const auto sector = buffer(kWalkMaxLen);
  const int disks = image.disk_count();
  check(disks >= 0 && disks <= D88Image::kMaxDisks);
  // One disk before and one after the list must fail to select.
  for (int d = -1; d <= disks; ++d) {
    const bool selected = image.select_disk(d);
    check(selected == (d >= 0 && d < disks));
    if (!selected) {
      check(image.selected_disk() == -1);
      continue;
    }
    check(image.selected_disk() == d);
    check(std::strlen(image.disk_name()) <= D88Image::kNameLength);
    check(image.media_type() >= 0 && image.media_type() <= 0xFF);
    for (int t = -1; t <= D88Image::kTrackCount; ++t) {
      constexpr int kIdsLen = kWalkIds * SectorId::kSize;
      const auto ids = buffer(kIdsLen);
      const int listed = image.list_sector_ids(t, ids.get(), kIdsLen);
      check(listed >= 0 && listed <= kIdsLen && listed % SectorId::kSize == 0);
      for (int i = 0; i < listed; i += SectorId::kSize) {
        const std::uint8_t* id = ids.get() + i;
        const int got = image.read_sector(t, id[0], id[1], id[2], id[3], sector.get(), kWalkMaxLen);
        check(got >= 0 && got <= kWalkMaxLen);
      }
    }
  }
}

// A byte read as a two's-complement value, to reach negative arguments.
int as_signed(std::uint8_t b) { return b < 0x80 ? b : b - 0x100; }

// One step: an operation, a track and the four ID bytes, and a 16-bit
// length (one less, so that -1 is reachable).
struct Step {
  const std::uint8_t* p;
  int op() const { return p[0]; }
  int track() const { return static_cast<int>(p[1]) - 32; }  // reaches negative tracks and 164 on
  // An ID byte as bits 3 and 4 of the operation say: as it is, as a
  // signed value, or 256 more.
  int id(int at) const {
    switch ((op() >> 3) & 3) {
      case 1:
        return as_signed(p[at]);
      case 2:
        return p[at] + 0x100;
      default:
        return p[at];
    }
  }
  int c() const { return id(2); }
  int h() const { return id(3); }
  int r() const { return id(4); }
  int n() const { return id(5); }
  int signed_n() const { return as_signed(p[5]); }
  int length() const { return tunerip::read_le16(p + 6) - 1; }
  // Bit 7: the read records every sector it visits.
  bool records_every() const { return (op() & 0x80) != 0; }
  bool ids_are_bytes(int n_value) const {
    const auto is_byte = [](int v) { return v >= 0 && v <= 0xFF; };
    return is_byte(c()) && is_byte(h()) && is_byte(r()) && is_byte(n_value);
  }
};

// The visits a read added to a record of every sector, from `first` on:
// each within the read's buffer, no more than asked of it, nothing from a
// missing sector, and together at least what the read returned.
void check_every(const tunerip::ReadRecord& record, std::size_t first, int len, int got) {
  long long delivered = 0;
  for (std::size_t i = first; i < record.visits.size(); ++i) {
    const tunerip::SectorVisit& v = record.visits[i];
    check(v.delivered >= 0 && v.delivered <= std::max(v.asked, 0));
    check(v.offset >= 0 && v.offset + v.delivered <= std::max(len, 0));
    check(v.found || v.delivered == 0);
    check(!v.found || v.delivered <= v.stored_length);
    delivered += v.delivered;
  }
  check(delivered >= got);
}

void run_script(D88Image& image, const std::uint8_t* data, std::size_t size) {
  const std::size_t steps = std::min(kMaxSteps, size / kStepSize);
  const std::uint8_t* script = data + size - steps * kStepSize;
  int chunks_left = kMaxRunChunks;
  // Kept from step to step, as a file's record is kept from read to read.
  tunerip::ReadRecord every{.every = true};
  for (std::size_t i = 0; i < steps; ++i) {
    const Step s{script + i * kStepSize};
    if (every.visits.size() > 4096) every.visits.clear();
    // The cheap record, fresh for the step, or the one of every sector.
    tunerip::ReadRecord cheap;
    tunerip::ReadRecord& record = s.records_every() ? every : cheap;
    const std::size_t first = record.visits.size();
    // The visits of this step's read.
    const auto visits = [&] {
      return std::span<const tunerip::SectorVisit>(record.visits).subspan(first);
    };
    switch (s.op() % 6) {
      case 0: {
        const int d = as_signed(s.p[1]);
        check(image.select_disk(d) == (d >= 0 && d < image.disk_count()));
        break;
      }
      case 1:
        image.set_sector_range(as_signed(s.p[2]), as_signed(s.p[4]));
        break;
      case 2: {
        const int max_len = s.length();
        auto dest = buffer(max_len);
        const int got =
            image.read_sector(s.track(), s.c(), s.h(), s.r(), s.n(), dest.get(), max_len, &record);
        check(got >= 0 && got <= std::max(max_len, 0));
        // No sector has an ID outside 0-255.
        check(s.ids_are_bytes(s.n()) ||
              (got == 0 && std::ranges::none_of(visits(), tunerip::is_flagged)));
        if (record.every) {
          // The one sector asked for, found or not.
          check(visits().size() == 1 && visits().back().delivered == got);
          check_every(record, first, max_len, got);
        } else {
          check(std::ranges::all_of(visits(), tunerip::is_flagged));
        }
        // At most the one sector found, as asked for, and flagged indeed.
        check(std::ranges::count_if(visits(), tunerip::is_flagged) <= 1);
        for (const tunerip::SectorVisit& f : visits()) {
          if (!tunerip::is_flagged(f)) continue;
          check(f.offset == 0);
          check(f.id == tunerip::SectorId{
                            static_cast<std::uint8_t>(s.c()), static_cast<std::uint8_t>(s.h()),
                            static_cast<std::uint8_t>(s.r()), static_cast<std::uint8_t>(s.n())});
        }
        break;
      }
      case 3: {
        // Lengths up to 8 times 64 KiB, past the tool's largest run.
        const int n = s.signed_n();
        int len = s.length() << ((s.op() >> 5) & 3);
        const bool valid_n = n >= 0 && n <= tunerip::kMaxSizeCode;
        const int chunk = valid_n ? tunerip::sector_length(n) : 1;
        if (valid_n && len > 0) {
          len = static_cast<int>(
              std::min<long long>(len, static_cast<long long>(chunks_left) * chunk));
          chunks_left -= (len + chunk - 1) / chunk;
        }
        auto dest = buffer(len);
        const int got =
            image.read_sectors(s.track(), s.c(), s.h(), s.r(), n, dest.get(), len, &record);
        check(got >= 0 && got <= std::max(len, 0));
        check(got == len || got % chunk == 0);
        check(s.ids_are_bytes(n) ||
              (got == 0 && std::ranges::none_of(visits(), tunerip::is_flagged)));
        if (record.every)
          check_every(record, first, len, got);
        else
          check(std::ranges::all_of(visits(), tunerip::is_flagged));
        // One flagged entry per chunk at the most, in the order read: whole
        // chunks and the short one that ended the run.
        int previous = -1;
        for (const tunerip::SectorVisit& f : visits()) {
          if (!tunerip::is_flagged(f)) continue;
          check(f.id.n == n);
          check(f.offset > previous && f.offset % chunk == 0 && f.offset <= got && f.offset < len);
          previous = f.offset;
        }
        break;
      }
      case 4: {
        const int max_len = s.length();
        auto ids = buffer(max_len);
        const int listed = image.list_sector_ids(s.track(), ids.get(), max_len);
        check(listed >= 0 && listed <= std::max(max_len, 0) && listed % SectorId::kSize == 0);
        break;
      }
      default: {
        // The headers with their status and length: the IDs listed as
        // list_sector_ids() lists them. Up to 4,095 of them (and -1): a
        // buffer of 65,535 headers, made and filled at each step, would
        // halve the harness's speed.
        const int max_count = s.length() >> 4;
        const std::size_t room = static_cast<std::size_t>(std::max(max_count, 0));
        const std::unique_ptr<tunerip::ListedSector[]> headers(new tunerip::ListedSector[room]);
        const int listed = image.list_sector_headers(s.track(), headers.get(), max_count);
        check(listed >= 0 && listed <= std::max(max_count, 0));
        const int ids_len = std::max(max_count, 0) * SectorId::kSize;
        auto ids = buffer(ids_len);
        check(image.list_sector_ids(s.track(), ids.get(), ids_len) == listed * SectorId::kSize);
        for (int k = 0; k < listed; ++k) {
          const tunerip::ListedSector& h = headers[static_cast<std::size_t>(k)];
          const std::uint8_t* id = ids.get() + k * SectorId::kSize;
          check(h.id == SectorId{id[0], id[1], id[2], id[3]});
          check(h.data_size >= 0 && h.data_size <= 0xFFFF);
        }
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > tunerip::fuzz::kMaxInputSize) return 0;
  // The bytes in memory; the extraction harness reads its input as a file.
  const std::vector<std::uint8_t> bytes(data, data + size);
  D88Image image;
  check(image.open(tunerip::memory_source(bytes)));
  walk(image);
  run_script(image, data, size);
  // Bytes in memory end, but no read of them fails.
  check(!image.read_failed());
  // A second open must start over, and a close leaves no disks.
  check(image.open(tunerip::memory_source(bytes)));
  image.close();
  check(image.disk_count() == 0);
  return 0;
}
