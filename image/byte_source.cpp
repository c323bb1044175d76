#include "byte_source.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

namespace tunerip {

int ByteSource::read_once(std::int64_t pos, std::uint8_t* dest, int len) {
  int done = 0;
  while (done < len) {
    const std::int64_t at = pos + done;
    const ByteWindow window = fetch(at);
    if (!window.holds(at)) break;
    const int n = static_cast<int>(std::min<std::int64_t>(len - done, window.end - at));
    std::memcpy(dest + done, window.data + (at - window.begin), static_cast<std::size_t>(n));
    done += n;
  }
  return done;
}

namespace {

constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();

// A file that can seek, read through a fixed number of large aligned
// blocks. A track scan reads many 16-byte headers a few hundred bytes
// apart, and a directory disk's files are gathered 256 bytes at a time:
// served from blocks in memory, they cost the file one read per block
// instead of a read each. The file is read unbuffered; the blocks are the
// buffer.
class BlockFileSource final : public ByteSource {
 public:
  // Large enough that a disk of 2D tracks (about 350 KB) takes 3 or 4
  // reads and one of 2HD tracks (about 1.3 MB) 10 or 11, small enough that
  // a disk whose files lie on a few tracks reads little more than those.
  static constexpr int kBlockSize = 128 * 1024;
  // A selection forgets every block, so the blocks in use all belong to one
  // disk, and 16 of them (2 MiB) hold any disk whole. A new block takes the
  // least recently used slot, which after forget() means the slots in
  // order from the first: a disk read in a few places far apart reuses the
  // few slots the disks before it used. Direct-mapped slots (block mod 16)
  // would spread those blocks over slots never touched before, each costing
  // 32 fresh pages, and made a run over the typical image 5 to 8% slower.
  static constexpr int kSlots = 16;

  explicit BlockFileSource(platform::InputFile file) : file_(std::move(file)) {}

  ByteWindow fetch(std::int64_t pos) override;
  int read_once(std::int64_t pos, std::uint8_t* dest, int len) override;
  void forget() override;

 private:
  struct Slot {
    std::int64_t block = -1;
    int valid = 0;  // bytes of the block that the file holds
    std::uint64_t last_use = 0;
    std::unique_ptr<std::uint8_t[]> data;
  };

  platform::InputFile file_;
  // The file holds no byte at or past this: a read came up short there,
  // and nothing past it is asked of the file again.
  std::int64_t end_ = kNoEnd;
  std::uint64_t clock_ = 0;
  std::array<Slot, kSlots> slots_{};
};

ByteWindow BlockFileSource::fetch(std::int64_t pos) {
  if (pos < 0 || pos >= end_ || failed()) return {};
  const std::int64_t block = pos / kBlockSize;
  Slot* slot = nullptr;
  Slot* victim = slots_.data();
  for (Slot& s : slots_) {
    if (s.block == block) {
      slot = &s;
      break;
    }
    if (s.last_use < victim->last_use) victim = &s;
  }
  const std::int64_t start = block * kBlockSize;
  if (slot == nullptr) {
    slot = victim;
    if (!slot->data) slot->data.reset(new std::uint8_t[kBlockSize]);
    slot->block = -1;
    const int got = file_.read_at(start, slot->data.get(), kBlockSize);
    if (got < 0) {
      fail(file_.read_error());
      return {};
    }
    slot->block = block;
    slot->valid = got;
    if (got < kBlockSize) end_ = std::min(end_, start + got);
  }
  slot->last_use = ++clock_;
  if (pos >= start + slot->valid) return {};
  return {start, start + slot->valid, slot->data.get()};
}

int BlockFileSource::read_once(std::int64_t pos, std::uint8_t* dest, int len) {
  if (pos < 0 || pos >= end_ || len <= 0 || failed()) return 0;
  const int got = file_.read_at(pos, dest, len);
  if (got < 0) {
    fail(file_.read_error());
    return 0;
  }
  if (got < len) end_ = std::min(end_, pos + got);
  return got;
}

void BlockFileSource::forget() {
  end_ = kNoEnd;
  for (Slot& s : slots_) {
    s.block = -1;
    s.valid = 0;
    s.last_use = 0;
  }
}

// A file that can only be read forward (a pipe, a FIFO, a terminal): what
// has been read stays in memory, in chunks that never move, and the file
// is read on only when a byte past them is asked for. So a stream that
// never ends is read no further than the disk index and the sector reads
// reach.
class StreamSource final : public ByteSource {
 public:
  static constexpr int kChunkSize = 128 * 1024;

  explicit StreamSource(platform::InputFile file) : file_(std::move(file)) {}

  ByteWindow fetch(std::int64_t pos) override {
    if (pos < 0) return {};
    while (pos >= size_ && !ended_ && !failed()) read_more();
    if (pos >= size_) return {};
    const auto chunk = static_cast<std::size_t>(pos / kChunkSize);
    const std::int64_t begin = pos - pos % kChunkSize;
    return {begin, std::min(size_, begin + kChunkSize), chunks_[chunk].get()};
  }

 private:
  void read_more() {
    const auto offset = static_cast<int>(size_ % kChunkSize);
    if (offset == 0) chunks_.emplace_back(new std::uint8_t[kChunkSize]);
    const int got = file_.read_forward(chunks_.back().get() + offset, kChunkSize - offset);
    if (got < 0) {
      fail(file_.read_error());
    } else if (got == 0) {
      ended_ = true;
    } else {
      size_ += got;
    }
  }

  platform::InputFile file_;
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
  std::int64_t size_ = 0;  // bytes read so far
  bool ended_ = false;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  ByteWindow fetch(std::int64_t pos) override {
    const auto size = static_cast<std::int64_t>(bytes_.size());
    if (pos < 0 || pos >= size) return {};
    return {0, size, bytes_.data()};
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<ByteSource> file_source(platform::InputFile file) {
  if (!file.is_open()) return nullptr;
  if (file.seekable()) return std::make_unique<BlockFileSource>(std::move(file));
  return std::make_unique<StreamSource>(std::move(file));
}

std::unique_ptr<ByteSource> memory_source(std::vector<std::uint8_t> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

}  // namespace tunerip
