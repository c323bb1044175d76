// What one output file is made of: the sectors its reads visited and the
// health of each of its bytes, gathered from the reports of those reads
// (D88Image::read_sectors) as the file's bytes are placed. It keeps
// nothing beyond the file being traced: begin() starts the next one in the
// same storage.
//
// Included by the reporter interface and --json (and its test).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "d88_image.h"
#include "report/json_line.h"

namespace tunerip {

// The worst state among a file's header bytes (the 6 bytes of disks C and
// D that give its length): all delivered by sound sectors, some delivered
// by a sector marked as bad, or some delivered by no read.
enum class HeaderState : std::uint8_t { kNone, kSound, kFlagged, kMissing };

// Sectors `first.r` to `first.r + count - 1` of one track, all of size
// code `first.n`, visited one after another.
struct SectorRun {
  int track = 0;
  SectorId first;
  int count = 0;

  friend bool operator==(const SectorRun&, const SectorRun&) = default;
};

// A visited sector that did not give all it was asked for, whole and
// sound. A sector both short and marked as bad counts as short.
struct DamagedSector {
  enum class State : std::uint8_t { kFlagged, kShort, kMissing };
  SectorId id;
  State state = State::kFlagged;
  std::optional<std::uint8_t> status;  // none when missing

  friend bool operator==(const DamagedSector&, const DamagedSector&) = default;
};

class FileTrace {
 public:
  // Starts the trace of a file of `size` bytes, whose reads deliver
  // `header_size` bytes before it that are not written (0: none).
  void begin(std::int64_t size, int header_size);

  // Adds the visits of one read, in the file's order: byte d of the read's
  // `dest` is byte `placed_at` + d of the file (below 0 for the header and
  // for bytes skipped), for d below `limit` (what the file takes of the
  // read) only. Visits wholly outside the header and the file are left
  // out. The reads must come in order of where they put their bytes.
  void add_read(std::span<const SectorVisit> visits, std::int64_t placed_at, std::int64_t limit);

  // Ends the trace: the bytes after the last one delivered are missing.
  void finish();

  // Half-open ranges of the file's bytes, merged and in order: those no
  // read delivered (zeros in the file), and those delivered by a sector
  // whose status marks it as bad.
  std::span<const ByteRange> missing() const { return missing_; }
  std::span<const ByteRange> flagged() const { return flagged_; }
  HeaderState header() const { return header_; }
  // The visited sectors, in the order read, as runs and as the damaged ones.
  std::span<const SectorRun> from() const { return from_; }
  std::span<const DamagedSector> damaged() const { return damaged_; }

 private:
  void add_missing(std::int64_t from, std::int64_t to);
  void add_flagged(std::int64_t from, std::int64_t to);
  void add_sector(const SectorVisit& visit);
  static void merge_into(std::vector<ByteRange>& ranges, std::int64_t from, std::int64_t to);

  std::int64_t size_ = 0;
  int header_size_ = 0;
  std::int64_t delivered_to_ = 0;  // the end of the bytes delivered so far
  HeaderState header_ = HeaderState::kNone;
  std::vector<ByteRange> missing_;
  std::vector<ByteRange> flagged_;
  std::vector<SectorRun> from_;
  std::vector<DamagedSector> damaged_;
};

// The trace's members of a file's line: "header" (null without a
// header), "missing", "flagged", "from" and "damaged".
void add_trace_members(JsonLine& line, const FileTrace& trace);

}  // namespace tunerip
