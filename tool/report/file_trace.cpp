/*
 * Builds a file's record read by read: begin() clears it, add_read() takes the visits, finish()
 * accounts for the tail, and add_trace_members() writes the result as JSON. Positions count from
 * the file's first byte, so header bytes lie below 0. The mark delivered_to_ carries over from
 * read to read: a visit that delivers bytes starting past it leaves a gap, which is recorded as
 * missing.
 */
#include "report/file_trace.h"

#include <algorithm>

namespace tunerip {
namespace {

// Where the worse of two states goes.
HeaderState worse(HeaderState a, HeaderState b) { return std::max(a, b); }

// Null for kNone, which add_trace_members() turns into a JSON null.
const char* header_name(HeaderState state) {
  switch (state) {
    case HeaderState::kSound:
      return "sound";
    case HeaderState::kFlagged:
      return "flagged";
    case HeaderState::kMissing:
      return "missing";
    case HeaderState::kNone:
      break;
  }
  return nullptr;
}

const char* state_name(DamagedSector::State state) {
  switch (state) {
    case DamagedSector::State::kFlagged:
      return "flagged";
    case DamagedSector::State::kShort:
      return "short";
    case DamagedSector::State::kMissing:
      return "missing";
  }
  return "missing";
}

JsonLine& id_members(JsonLine& line, const SectorId& id) {
  return line.key("c").number(id.c).key("h").number(id.h).key("r").number(id.r).key("n").number(
      id.n);
}

}  // namespace

// The mark starts at the header's first byte, not at 0, so that a header no read delivers shows up
// as a gap like any other.
void FileTrace::begin(std::int64_t size, int header_size) {
  size_ = std::max<std::int64_t>(size, 0);
  header_size_ = std::max(header_size, 0);
  delivered_to_ = -header_size_;
  // The state starts at its best and worse() only ever moves it up the enum's order, so the
  // enumerators must stay ordered from best to worst.
  header_ = header_size_ > 0 ? HeaderState::kSound : HeaderState::kNone;
  missing_.clear();
  flagged_.clear();
  from_.clear();
  damaged_.clear();
}

// Compares with the last range only, so ranges must come in ascending order. Touching ranges join
// as well: [0,256) and then [256,512) become [0,512).
void FileTrace::merge_into(std::vector<ByteRange>& ranges, std::int64_t from, std::int64_t to) {
  if (!ranges.empty() && from <= ranges.back().to) {
    ranges.back().to = std::max(ranges.back().to, to);
  } else {
    ranges.push_back(ByteRange{from, to});
  }
}

// The header's bytes count toward its state, the file's toward the ranges.
void FileTrace::add_missing(std::int64_t from, std::int64_t to) {
  to = std::min(to, size_);
  // Tested before `from` is raised to 0, which would hide the header's part. With a 6-byte header,
  // a gap of [-6,250) marks the header missing and adds [0,250) to the file's ranges.
  if (header_size_ > 0 && from < 0 && to > -header_size_) {
    header_ = worse(header_, HeaderState::kMissing);
  }
  from = std::max<std::int64_t>(from, 0);
  if (from < to) merge_into(missing_, from, to);
}

void FileTrace::add_flagged(std::int64_t from, std::int64_t to) {
  // Bytes skipped before the header are cut off here. Without a header this raises `from` to 0 at
  // least, so the header's state stays kNone.
  from = std::max<std::int64_t>(from, -header_size_);
  to = std::min(to, size_);
  if (from >= to) return;
  if (from < 0) header_ = worse(header_, HeaderState::kFlagged);
  from = std::max<std::int64_t>(from, 0);
  if (from < to) merge_into(flagged_, from, to);
}

void FileTrace::add_sector(const SectorVisit& visit) {
  if (!from_.empty()) {
    SectorRun& run = from_.back();
    // A run grows only by the next sector number on the same track with equal c, h and n. Sectors
    // 1, 2, 3, 5 give a run of three and a run of one; a sector read twice in a row also starts a
    // new run.
    if (run.track == visit.track && run.first.c == visit.id.c && run.first.h == visit.id.h &&
        run.first.n == visit.id.n && run.first.r + run.count == visit.id.r) {
      ++run.count;
    } else {
      from_.push_back(SectorRun{visit.track, visit.id, 1});
    }
  } else {
    from_.push_back(SectorRun{visit.track, visit.id, 1});
  }
  // The order of the tests decides the state: a sector not found has no status to give, and a
  // short one is reported as short whatever its status.
  if (!visit.found) {
    damaged_.push_back(DamagedSector{visit.id, DamagedSector::State::kMissing, std::nullopt});
  } else if (visit.delivered < visit.asked) {
    damaged_.push_back(DamagedSector{visit.id, DamagedSector::State::kShort, visit.status});
  } else if (!SectorHeader::status_is_sound(visit.status)) {
    damaged_.push_back(DamagedSector{visit.id, DamagedSector::State::kFlagged, visit.status});
  }
}

void FileTrace::add_read(std::span<const SectorVisit> visits, std::int64_t placed_at,
                         std::int64_t limit) {
  for (const SectorVisit& visit : visits) {
    // Ending the loop here relies on the visits coming in ascending offset.
    if (visit.offset >= limit) break;
    const std::int64_t begin = placed_at + visit.offset;
    const std::int64_t asked_end =
        placed_at + std::min<std::int64_t>(visit.offset + visit.asked, limit);
    // A sector none of whose asked bytes are the header's or the file's.
    if (asked_end <= -header_size_ || begin >= size_) continue;
    // Comes before the test for delivered bytes, so that a sector that gave nothing is still
    // listed.
    add_sector(visit);
    const std::int64_t end =
        placed_at + std::min<std::int64_t>(visit.offset + visit.delivered, limit);
    // The mark stays where it was, so the next delivering visit or finish() counts these bytes as
    // missing.
    if (end <= begin) continue;
    // If a sector at 0 gives 100 of its 256 bytes, the visit at 256 finds the mark at 100 and
    // records [100,256).
    if (begin > delivered_to_) add_missing(delivered_to_, begin);
    if (!SectorHeader::status_is_sound(visit.status)) add_flagged(begin, end);
    // The mark never moves back, even when a visit ends before bytes already delivered.
    delivered_to_ = std::max(delivered_to_, end);
  }
}

void FileTrace::finish() {
  // Also catches an undelivered header of an empty file: the mark is then -6 for a 6-byte header,
  // below the size of 0.
  if (delivered_to_ < size_) add_missing(delivered_to_, size_);
  delivered_to_ = size_;
}

void add_trace_members(JsonLine& line, const FileTrace& trace) {
  line.key("header");
  if (const char* name = header_name(trace.header())) {
    line.text(name);
  } else {
    line.null();
  }
  line.key("missing").ranges(trace.missing()).key("flagged").ranges(trace.flagged());
  line.key("from").begin_array();
  for (const SectorRun& run : trace.from()) {
    line.int_object({{"track", run.track},
                     {"c", run.first.c},
                     {"h", run.first.h},
                     {"r", run.first.r},
                     {"n", run.first.n},
                     {"count", run.count}});
  }
  line.end_array().key("damaged").begin_array();
  for (const DamagedSector& sector : trace.damaged()) {
    id_members(line.begin_object(), sector.id).key("state").text(state_name(sector.state));
    line.key("status");
    if (sector.status) {
      line.number(*sector.status);
    } else {
      line.null();
    }
    line.end_object();
  }
  line.end_array();
}

}  // namespace tunerip
