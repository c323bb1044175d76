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

// Whether the `len` bytes at `data` (a whole number of pages) are all
// zero: word by word, a page at a time, so that a block of data is told
// apart at its first page.
bool all_zeros(const std::uint8_t* data, int len) {
  constexpr int kPage = 4'096;
  for (int page = 0; page < len; page += kPage) {
    std::uint64_t any = 0;
    for (int i = page; i < page + kPage; i += static_cast<int>(sizeof any)) {
      std::uint64_t word = 0;
      std::memcpy(&word, data + i, sizeof word);
      any |= word;
    }
    if (any != 0) return false;
  }
  return true;
}

// A file that can only be read forward (a pipe, a FIFO, a terminal), read
// on only when a byte past what has been read is asked for: a stream that
// never ends is read no further than the disk index and the sector reads
// reach. Its first bytes, up to the memory budget, stay in memory in
// blocks that never move. Each block after them goes to a scratch file
// once it is full and is read back through a few blocks in memory, as a
// seekable file is. A block of zeros, what most of a stream that runs far
// past its disks holds, is not written: it stays a hole in the file, or
// lies past the last block written.
class StreamSource final : public ByteSource {
 public:
  static constexpr int kBlockSize = 128 * 1024;
  // The scratch file is read back through as many blocks as a seekable
  // file (BlockFileSource::kSlots), for the same reasons.
  static constexpr int kSlots = 16;

  StreamSource(std::unique_ptr<ForwardInput> input, std::int64_t memory_budget)
      : input_(std::move(input)),
        budget_(std::max<std::int64_t>(memory_budget, 0) / kBlockSize * kBlockSize),
        tail_begin_(budget_),
        written_end_(budget_) {}

  ByteWindow fetch(std::int64_t pos) override;
  void read_to_end() override {
    while (!ended_ && !failed()) read_more();
  }

 private:
  struct Slot {
    std::int64_t block = -1;
    std::uint64_t last_use = 0;
    std::unique_ptr<std::uint8_t[]> data;
  };

  void read_more();
  bool retire_tail();
  Slot& least_recently_used();
  const std::uint8_t* spilled_block(std::int64_t begin);

  std::unique_ptr<ForwardInput> input_;
  const std::int64_t budget_;  // a whole number of blocks
  std::int64_t size_ = 0;      // bytes read so far
  bool ended_ = false;
  // Bytes [0, min(size_, budget_)).
  std::vector<std::unique_ptr<std::uint8_t[]>> memory_;
  // Made when the stream is read past the budget. Byte `pos` of the stream
  // is at `pos - budget_` there.
  platform::ScratchFile spill_;
  std::string spill_folder_;  // where it was made, for a failure's line
  // The block being read into: bytes [tail_begin_, size_), not yet written.
  std::unique_ptr<std::uint8_t[]> tail_;
  std::int64_t tail_begin_;
  // The blocks from here to tail_begin_ are zeros, never written.
  std::int64_t written_end_;
  std::uint64_t clock_ = 0;
  std::array<Slot, kSlots> slots_{};
};

ByteWindow StreamSource::fetch(std::int64_t pos) {
  if (pos < 0) return {};
  while (pos >= size_ && !ended_ && !failed()) read_more();
  if (pos >= size_) return {};
  const std::int64_t begin = pos - pos % kBlockSize;
  if (pos < budget_) {
    return {begin, std::min(size_, begin + kBlockSize),
            memory_[static_cast<std::size_t>(begin / kBlockSize)].get()};
  }
  if (pos >= tail_begin_) return {tail_begin_, size_, tail_.get()};
  const std::uint8_t* data = spilled_block(begin);
  if (data == nullptr) return {};
  return {begin, begin + kBlockSize, data};
}

void StreamSource::read_more() {
  std::uint8_t* dest = nullptr;
  int room = 0;
  if (size_ < budget_) {
    const auto offset = static_cast<int>(size_ % kBlockSize);
    if (offset == 0) memory_.emplace_back(new std::uint8_t[kBlockSize]);
    dest = memory_.back().get() + offset;
    room = kBlockSize - offset;
  } else {
    if (!tail_) {
      spill_folder_ = platform::scratch_folder();
      spill_ = platform::ScratchFile::create();
      if (!spill_.is_open()) {
        fail_in(spill_folder_, spill_.error());
        return;
      }
      tail_.reset(new std::uint8_t[kBlockSize]);
    }
    if (size_ == tail_begin_ + kBlockSize && !retire_tail()) {
      fail_in(spill_folder_, spill_.error());
      return;
    }
    const auto offset = static_cast<int>(size_ - tail_begin_);
    dest = tail_.get() + offset;
    room = kBlockSize - offset;
  }
  const int got = input_->read_forward(dest, room);
  if (got < 0) {
    fail(input_->read_error());
  } else if (got == 0) {
    ended_ = true;
  } else {
    size_ += got;
  }
}

// Writes the full tail block to the scratch file and starts the next one.
// The block stays at hand in the least recently used slot, whose buffer
// becomes the new tail: a scan that reads on past a block's end may still
// look back into it.
bool StreamSource::retire_tail() {
  if (!all_zeros(tail_.get(), kBlockSize)) {
    if (!spill_.write_at(tail_begin_ - budget_, tail_.get(), kBlockSize)) return false;
    written_end_ = tail_begin_ + kBlockSize;
  }
  Slot& slot = least_recently_used();
  if (!slot.data) slot.data.reset(new std::uint8_t[kBlockSize]);
  std::swap(slot.data, tail_);
  slot.block = tail_begin_ / kBlockSize;
  slot.last_use = ++clock_;
  tail_begin_ += kBlockSize;
  return true;
}

StreamSource::Slot& StreamSource::least_recently_used() {
  Slot* victim = slots_.data();
  for (Slot& s : slots_) {
    if (s.last_use < victim->last_use) victim = &s;
  }
  return *victim;
}

// The block of the scratch file that starts at stream position `begin`,
// a whole block before the tail; null when it cannot be read back.
const std::uint8_t* StreamSource::spilled_block(std::int64_t begin) {
  const std::int64_t block = begin / kBlockSize;
  for (Slot& s : slots_) {
    if (s.block == block) {
      s.last_use = ++clock_;
      return s.data.get();
    }
  }
  Slot& slot = least_recently_used();
  if (!slot.data) slot.data.reset(new std::uint8_t[kBlockSize]);
  slot.block = -1;
  if (begin >= written_end_) {
    std::memset(slot.data.get(), 0, kBlockSize);
  } else if (spill_.read_at(begin - budget_, slot.data.get(), kBlockSize) != kBlockSize) {
    fail_in(spill_folder_, spill_.error());
    return nullptr;
  }
  slot.block = block;
  slot.last_use = ++clock_;
  return slot.data.get();
}

class FileForward final : public ForwardInput {
 public:
  explicit FileForward(platform::InputFile file) : file_(std::move(file)) {}
  int read_forward(std::uint8_t* dest, int len) override { return file_.read_forward(dest, len); }
  platform::SystemError read_error() const override { return file_.read_error(); }

 private:
  platform::InputFile file_;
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
  return stream_source(std::move(file));
}

std::unique_ptr<ForwardInput> forward_input(platform::InputFile file) {
  if (!file.is_open()) return nullptr;
  return std::make_unique<FileForward>(std::move(file));
}

std::unique_ptr<ByteSource> stream_source(platform::InputFile file, std::int64_t memory_budget) {
  return stream_source(forward_input(std::move(file)), memory_budget);
}

std::unique_ptr<ByteSource> stream_source(std::unique_ptr<ForwardInput> input,
                                          std::int64_t memory_budget) {
  if (input == nullptr) return nullptr;
  return std::make_unique<StreamSource>(std::move(input), memory_budget);
}

std::unique_ptr<ByteSource> memory_source(std::vector<std::uint8_t> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

}  // namespace tunerip
