// Where the reader's bytes come from: a file that can seek, read in
// blocks; a stream (a pipe, a FIFO, standard input) read forward only as
// far as it has been asked, into memory and past a budget into a scratch
// file; or bytes already in memory.
//
// A source hands out windows: runs of its bytes held in memory, which the
// reader copies from until it needs a byte outside the one it has.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform_files.h"

namespace tunerip {

// Bytes [begin, end) of a source, held at `data`. Empty when begin == end.
struct ByteWindow {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  const std::uint8_t* data = nullptr;

  bool holds(std::int64_t pos) const { return pos >= begin && pos < end; }
};

class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource() = default;

  // A window that holds byte `pos`, valid until the next call of fetch(),
  // read_once() or forget(). An empty window where the source holds no
  // byte at `pos`: at or past its end, or because a read failed.
  virtual ByteWindow fetch(std::int64_t pos) = 0;

  // Copies up to `len` bytes from `pos` on into `dest` and returns how
  // many there are, fewer only at the source's end or on a failed read.
  // For reads far apart, such as the disk headers: a file source reads
  // them straight from the file, keeping no block.
  virtual int read_once(std::int64_t pos, std::uint8_t* dest, int len);

  // Drops what was kept of a file that may have changed since. Bytes that
  // exist only in memory, once read from a stream, stay.
  virtual void forget() {}

  // Reads a stream to its end (or its first failed read), as far as its
  // memory budget and scratch file hold it, so that whatever is known only
  // at the end is known before its bytes are used. Nothing for a file.
  virtual void read_to_end() {}

  // True once a read failed for any reason other than the end of the
  // source. It stays true.
  bool failed() const { return failed_; }
  // Why the first failed read failed, where the system said.
  platform::SystemError error() const { return error_; }
  // Where it failed when not in the source itself: the folder of the
  // scratch file a stream's bytes went to. Empty otherwise.
  const std::string& failed_in() const { return failed_in_; }

 protected:
  void fail(platform::SystemError error = {}) {
    if (!failed_) error_ = error;
    failed_ = true;
  }
  void fail_in(const std::string& folder, platform::SystemError error) {
    if (!failed_) failed_in_ = folder;
    fail(error);
  }

 private:
  bool failed_ = false;
  platform::SystemError error_;
  std::string failed_in_;
};

// Bytes that come only forward, each once: a file that cannot seek, or a
// member of an archive as it is unpacked.
class ForwardInput {
 public:
  ForwardInput() = default;
  ForwardInput(const ForwardInput&) = delete;
  ForwardInput& operator=(const ForwardInput&) = delete;
  virtual ~ForwardInput() = default;

  // The next bytes, at most `len`: their count (which may be fewer than
  // `len` before the end), 0 at the end, -1 on failure.
  virtual int read_forward(std::uint8_t* dest, int len) = 0;
  // Why the read that returned -1 failed, where the system said.
  virtual platform::SystemError read_error() const { return {}; }
};

// An open file read forward; null when `file` is not open.
std::unique_ptr<ForwardInput> forward_input(platform::InputFile file);

// An open file: read in blocks when it can seek, forward when not; null
// when `file` is not open.
std::unique_ptr<ByteSource> file_source(platform::InputFile file);

// How much of a stream is kept in memory before the rest goes to a scratch
// file. A stream is read as far as the disk headers and the sector scans
// reach, and a damaged or crafted image can send them some gigabytes past
// its real bytes (a track scan may pass 65,535 headers of up to 64 KiB
// each), so memory alone cannot hold what a stream may need. 64 MiB holds
// an image of some fifty 2HD disks whole, far more than any real image,
// and keeps the tool's peak memory under 80 MB whatever the stream holds.
constexpr std::int64_t kStreamMemoryBudget = std::int64_t{64} << 20;

// A file read forward (file_source() for a file that cannot seek): its
// first `memory_budget` bytes (rounded down to whole blocks of 128 KiB) kept
// in memory, the bytes after them in a scratch file once read. A read
// that needs the scratch file where none can be made, or whose bytes
// cannot be written to it or read back, fails as a read of the stream
// would.
std::unique_ptr<ByteSource> stream_source(platform::InputFile file,
                                          std::int64_t memory_budget = kStreamMemoryBudget);
// The same over any bytes that come forward; null when `input` is.
std::unique_ptr<ByteSource> stream_source(std::unique_ptr<ForwardInput> input,
                                          std::int64_t memory_budget = kStreamMemoryBudget);

// Bytes in memory, kept by the source.
std::unique_ptr<ByteSource> memory_source(std::vector<std::uint8_t> bytes);

}  // namespace tunerip
