// Unit tests of where the reader's bytes come from: a file, a stream read
// forward in memory and past its budget in a scratch file, bytes in
// memory, and a source whose reads fail part-way.
#include "byte_source.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "d88_image.h"
#include "d88_writer.h"
#include "expect.h"
#include "image_file.h"
#include "known_disks.h"
#include "tool_runner.h"

namespace tunerip {
namespace {

using testing::open_image_file;
using testing::TempFolder;
using writer::Bytes;

constexpr int kIdSize = 4;
constexpr int kListLen = 64;
constexpr int kSectorLen = 1'024;
constexpr int kRunLen = 3 * kSectorLen;
// The block a stream is kept and spilled in.
constexpr int kBlock = 128 * 1'024;

// Everything the reader answers about an image, as one string of bytes:
// for every disk its name and media type, for every track the IDs listed,
// each listed sector read, and a run read from the first of them, with
// every count. Two sources that hold the same bytes give the same answers.
Bytes answers(D88Image& reader) {
  Bytes out;
  auto put_int = [&out](int v) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  };
  auto put = [&out](const std::uint8_t* p, int n) { out.insert(out.end(), p, p + n); };
  put_int(reader.disk_count());
  for (int d = 0; d < reader.disk_count(); ++d) {
    put_int(reader.select_disk(d) ? 1 : 0);
    put(reinterpret_cast<const std::uint8_t*>(reader.disk_name()),
        static_cast<int>(std::strlen(reader.disk_name())));
    put_int(reader.media_type());
    reader.set_sector_range(1, 5);
    for (int t = 0; t < D88Image::kTrackCount; ++t) {
      std::uint8_t ids[kListLen];
      const int listed = reader.list_sector_ids(t, ids, kListLen);
      put_int(listed);
      put(ids, listed);
      std::vector<std::uint8_t> data(kRunLen);
      for (int i = 0; i < listed; i += kIdSize) {
        const int got = reader.read_sector(t, ids[i], ids[i + 1], ids[i + 2], ids[i + 3],
                                           data.data(), kSectorLen);
        put_int(got);
        put(data.data(), got);
      }
      if (listed > 0) {
        const int got =
            reader.read_sectors(t, ids[0], ids[1], ids[2], ids[3], data.data(), kRunLen);
        put_int(got);
        put(data.data(), got);
      }
    }
  }
  return out;
}

// A pipe with a thread that writes `bytes` into it, and then `then` more
// zeros, until the reading end is closed. How much it managed to write is
// `written()` once the reading end is gone.
class Feeder {
 public:
  explicit Feeder(Bytes bytes, std::size_t then = 0) {
    // A write into a pipe whose reader has gone must fail, not end the test.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read_end_ = fds[0];
    thread_ = std::thread([this, fd = fds[1], bytes = std::move(bytes), then] {
      Bytes all = bytes;
      all.resize(bytes.size() + then, 0);
      std::size_t done = 0;
      while (done < all.size()) {
        const ssize_t n =
            write(fd, all.data() + done, std::min<std::size_t>(all.size() - done, 4'096));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      written_ = done;
      close(fd);
    });
  }
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;
  ~Feeder() { finish(); }

  // The reading end, as a path that opens it.
  std::string path() const { return "/dev/fd/" + std::to_string(read_end_); }

  // Closes this object's descriptor of the reading end, once a reader has
  // opened its own.
  void let_go() {
    if (read_end_ >= 0) close(read_end_);
    read_end_ = -1;
  }

  // Waits for the writer, which ends once every reader has gone.
  std::size_t finish() {
    let_go();
    if (thread_.joinable()) thread_.join();
    return written_;
  }

 private:
  int read_end_ = -1;
  std::thread thread_;
  std::size_t written_ = 0;
};

TEST(ByteSource, DirectoryCannotBeOpened) {
  const TempFolder folder;
  D88Image reader;
  EXPECT_FALSE(open_image_file(reader, folder.path().string()));
  EXPECT_EQ(reader.disk_count(), 0);
  EXPECT_FALSE(reader.read_failed());
  EXPECT_EQ(open_image(folder.path().string().c_str()).source, nullptr);
}

TEST(ByteSource, EverySourceGivesTheAnswersOfTheFile) {
  const TempFolder folder;
  const Bytes sample = writer::sample_image().bytes;
  // A 17-sector track, to reach past the first headers of a scan, and a
  // disk cut short inside its data.
  writer::DiskSpec long_track;
  long_track.tracks[1] = writer::uniform_track(0, 1, 17, 3);
  Bytes cut = writer::build({long_track, long_track}).bytes;
  cut.resize(cut.size() - 3'000);

  for (const Bytes& image : {sample, cut}) {
    const std::string path = (folder.path() / "image.d88").string();
    ASSERT_TRUE(writer::write_file(path, image));
    D88Image from_file;
    ASSERT_TRUE(open_image_file(from_file, path));
    const Bytes expected = answers(from_file);

    D88Image from_memory;
    ASSERT_TRUE(from_memory.open(memory_source(image)));
    EXPECT_EQ(answers(from_memory), expected);

    Feeder feeder(image);
    D88Image from_pipe;
    ASSERT_TRUE(open_image_file(from_pipe, feeder.path()));
    feeder.let_go();  // the reader has the pipe open on its own
    EXPECT_EQ(answers(from_pipe), expected);

    // All but the first block of the stream in a scratch file.
    Feeder spilling_feeder(image);
    D88Image spilling;
    ASSERT_TRUE(spilling.open(
        stream_source(platform::InputFile::open(spilling_feeder.path().c_str()), kBlock)));
    spilling_feeder.let_go();
    EXPECT_EQ(answers(spilling), expected);
    EXPECT_FALSE(from_file.read_failed() || from_memory.read_failed() || from_pipe.read_failed() ||
                 spilling.read_failed());
  }
}

// One disk followed by 32 MiB of zeros, which the index reads as 63 more
// headers of size 0 at the disk's end: the stream is read only about as
// far as that.
TEST(ByteSource, StreamIsReadNoFurtherThanAsked) {
  const Bytes image = writer::build({writer::fixed_disk('A', 1)}).bytes;
  constexpr std::size_t kOffered = std::size_t{32} << 20;
  constexpr std::size_t kSlack = std::size_t{1} << 20;  // chunks and the pipe's own buffer
  Feeder feeder(image, kOffered);
  {
    D88Image reader;
    ASSERT_TRUE(open_image_file(reader, feeder.path()));
    feeder.let_go();
    EXPECT_EQ(reader.disk_count(), D88Image::kMaxDisks);
    ASSERT_TRUE(reader.select_disk(0));
    std::uint8_t ids[kListLen];
    EXPECT_EQ(reader.list_sector_ids(1, ids, kListLen), 5 * kIdSize);
  }
  EXPECT_LT(feeder.finish(), image.size() + kSlack);
}

// Bytes that tell every position from the others (no block of them is all
// zeros), with runs of zeros of whole blocks and of parts of blocks, which
// the scratch file leaves unwritten: between blocks of data, straddling
// block edges, and at the end.
Bytes spill_pattern() {
  Bytes bytes(std::size_t{26} * kBlock + 5'000);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 2'654'435'761U) >> 13) | 1;
  auto zero = [&bytes](std::size_t from, std::size_t to) {
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from),
              bytes.begin() + static_cast<std::ptrdiff_t>(to), 0);
  };
  zero(std::size_t{5} * kBlock - 100, std::size_t{9} * kBlock + 100);
  zero(std::size_t{12} * kBlock, std::size_t{13} * kBlock);
  zero(std::size_t{22} * kBlock, bytes.size());
  return bytes;
}

// A stream whose memory budget is two blocks: every read, whether it lies
// in memory, in the scratch file, in a block left unwritten or across the
// edges between them, gives the stream's bytes, in any order and after
// the scratch file's blocks have been read back many times over (there
// are more of them than blocks kept at hand).
TEST(ByteSource, SpilledStreamReadsBack) {
  const Bytes bytes = spill_pattern();
  const auto size = static_cast<std::int64_t>(bytes.size());
  Feeder feeder(bytes);
  const auto source = stream_source(platform::InputFile::open(feeder.path().c_str()), 2 * kBlock);
  ASSERT_NE(source, nullptr);
  feeder.let_go();

  auto check = [&](std::int64_t pos, int len) {
    SCOPED_TRACE(::testing::Message() << "at " << pos << ", " << len << " bytes");
    Bytes got(static_cast<std::size_t>(len));
    const int expected = static_cast<int>(std::clamp<std::int64_t>(size - pos, 0, len));
    ASSERT_EQ(source->read_once(pos, got.data(), len), expected);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + expected,
                           bytes.begin() + static_cast<std::ptrdiff_t>(pos)));
  };
  // Far ahead first: the stream is read through to there at once.
  check(20 * kBlock + 7, 3 * kBlock);
  struct Case {
    std::int64_t pos;
    int len;
  };
  const Case cases[] = {
      {0, 10},                        // memory
      {2 * kBlock - 5, 10},           // across the budget
      {5 * kBlock - 200, 300},        // into the zeros
      {6 * kBlock, kBlock},           // a block of zeros never written
      {9 * kBlock - 50, 300},         // out of the zeros
      {12 * kBlock - 1, kBlock + 2},  // around a whole block of zeros
      {0, static_cast<int>(size)},    // everything, in one read
      {size - 4'000, 10'000},         // the end, in the block still being read
      {size, 1},                      // past the end
  };
  for (const Case& c : cases) check(c.pos, c.len);
  // Backwards, a page at a time: every block taken from the file again.
  for (std::int64_t pos = size - 4'096; pos >= 0; pos -= 4'096) check(pos, 4'096);
  EXPECT_FALSE(source->failed());
}

// Where no scratch file can be made, the bytes within the budget still
// read, and the first read past it fails, as a failed read of the stream
// would.
TEST(ByteSource, NoScratchFileIsAReadFailure) {
  const TempFolder folder;
  const char* before = std::getenv("TMPDIR");
  const std::string kept = before != nullptr ? before : "";
  setenv("TMPDIR", (folder.path() / "missing").c_str(), 1);
  const Bytes bytes = spill_pattern();
  Feeder feeder(bytes);
  const auto source = stream_source(platform::InputFile::open(feeder.path().c_str()), 2 * kBlock);
  feeder.let_go();
  std::uint8_t got[16];
  EXPECT_EQ(source->read_once(2 * kBlock - 16, got, 16), 16);
  EXPECT_FALSE(source->failed());
  EXPECT_EQ(source->read_once(2 * kBlock - 8, got, 16), 8);
  EXPECT_TRUE(source->failed());
  EXPECT_EQ(source->failed_in(), (folder.path() / "missing").string());
  if (before != nullptr) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

// A range no position can name fails at once, and the image file and the
// scratch file give the same reason for it, on a read and on a write.
TEST(ByteSource, RangeOutsideAnyFileIsRefused) {
  const TempFolder folder;
  const std::string path = (folder.path() / "image.d88").string();
  ASSERT_TRUE(writer::write_file(path, Bytes(16, 0)));
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* what;
    std::int64_t position;
    int len;
  };
  const Case cases[] = {
      {"position before the start", -1, 1},
      {"negative length", 0, -1},
      {"range past the largest position", kLargest, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint8_t bytes[1] = {};
    const platform::InputFile image = platform::InputFile::open(path.c_str());
    ASSERT_TRUE(image.is_open());
    EXPECT_EQ(image.read_at(c.position, bytes, c.len), -1);
    const platform::SystemError refused = image.read_error();
    EXPECT_NE(refused, platform::SystemError{});

    platform::ScratchFile written = platform::ScratchFile::create();
    ASSERT_TRUE(written.is_open());
    EXPECT_FALSE(written.write_at(c.position, bytes, c.len));
    EXPECT_EQ(written.error(), refused);

    const platform::ScratchFile read = platform::ScratchFile::create();
    ASSERT_TRUE(read.is_open());
    EXPECT_EQ(read.read_at(c.position, bytes, c.len), -1);
    EXPECT_EQ(read.error(), refused);
  }
}

// The tool on a stream that holds more than it keeps in memory: a disk of
// nothing but its header and zeros, as long as the budget, before the
// sample image's disks. Piped, it gives what the sample image gives (the
// disk of zeros is passed over without a word); with no scratch file to be
// had or written (on POSIX, where $TMPDIR says where it goes), it stops as
// on any failed read of the image, and the line after the message names
// the scratch file's folder, not the image.
TEST(ByteSource, ToolReadsPastTheMemoryBudget) {
  const Bytes sample = writer::sample_image().bytes;
  constexpr auto kPadSize = static_cast<std::uint32_t>(kStreamMemoryBudget + kBlock);
  Bytes image(kPadSize + sample.size(), 0);
  for (int b = 0; b < 4; ++b)
    image[DiskHeader::kDiskSizeOffset + b] = static_cast<std::uint8_t>(kPadSize >> (8 * b));
  std::copy(sample.begin(), sample.end(), image.begin() + kPadSize);

  testing::Outcome expected = testing::run_tool(sample);
  ASSERT_EQ(expected.status, testing::kExitOk) << expected.err;
  ASSERT_GT(expected.files.size(), 10U);
  expected.files.erase("disk.d88");

  // The image goes in through the pipe alone; the folder gets an empty one.
  testing::RunSetup piped;
  piped.args = std::vector<std::string>{"-"};
  piped.piped_input = image;
  testing::Outcome from_pipe = testing::run_tool({}, piped);
  from_pipe.files.erase("disk.d88");
  testing::expect_outcome(from_pipe, expected);

  // Wine takes the Windows tool's folder for temporary files from its own
  // settings, whatever the environment says.
  if (testing::kToolOnWindows) return;
  struct Case {
    const char* what;
    const char* folder;  // $TMPDIR, in the tool's folder
    int error;
    testing::Files files;  // besides the image
  };
  // A file-size limit stands for a full disk where no small file system
  // can be mounted: the first block written there, past the limit, fails.
  constexpr rlim_t kNoRoom = 4'096;
  const Case cases[] = {
      {"a missing folder", "missing", ENOENT, {}},
      {"a read-only folder", "locked", EACCES, {{"locked/", {}}}},
      {"a full folder", "full", ENOSPC, {{"full/", {}}}},
      {"a folder whose files may not grow", "limited", EFBIG, {{"limited/", {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::RunSetup setup = piped;
    setup.environment["TMPDIR"] = c.folder;
    if (c.error == EACCES) {
      setup.read_only_folders = {c.folder};
      setup.permissions_bind = true;
    }
    if (c.error == ENOSPC) {
      setup.folders = {c.folder};
      setup.full_folder = c.folder;
    }
    if (c.error == EFBIG) {
      setup.folders = {c.folder};
      setup.file_size_limit = kNoRoom;
    }
    testing::Outcome no_scratch = testing::run_tool({}, setup);
    if (no_scratch.status == testing::kNoPermissionChecks ||
        no_scratch.status == testing::kNoFullFolder)
      continue;
    no_scratch.files.erase("disk.d88");
    testing::expect_outcome(
        no_scratch, {"", testing::kCannotRead + testing::detail(c.folder, std::strerror(c.error)),
                     testing::kExitFailure, c.files});
  }
}

// Serves `bytes` but fails every read that reaches byte `fail_at` or any
// later byte before their end, as a damaged medium does.
class FailingSource final : public ByteSource {
 public:
  FailingSource(Bytes bytes, std::int64_t fail_at) : bytes_(std::move(bytes)), fail_at_(fail_at) {}

  ByteWindow fetch(std::int64_t pos) override {
    const auto size = static_cast<std::int64_t>(bytes_.size());
    if (pos < 0 || pos >= size) return {};
    if (pos >= fail_at_) {
      fail();
      return {};
    }
    return {0, std::min(size, fail_at_), bytes_.data()};
  }

 private:
  Bytes bytes_;
  std::int64_t fail_at_;
};

// A read that fails at byte N gives the counts that an image ending at N
// gives, and in addition the error; reads that stay before N give no
// error.
TEST(ByteSource, FailedReadIsToldFromTheEnd) {
  writer::DiskSpec disk;
  disk.tracks[0] = writer::uniform_track(0, 0, 5, 3);
  disk.tracks[1] = writer::uniform_track(0, 1, 5, 3);
  const writer::Image img = writer::build({disk});
  const std::int64_t second_track = img.disks[0].track_offsets.at(1);
  const std::int64_t sector_data = img.disks[0].sector_offsets.at(1).at(2) + SectorHeader::kSize;

  struct Case {
    const char* what;
    std::int64_t at;
    bool failed_after_open;
  };
  const Case cases[] = {
      {"first byte", 0, true},
      {"in the disk header", 100, true},
      {"at the second track", second_track, false},
      {"in a sector's data", sector_data + 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    D88Image cut;
    ASSERT_TRUE(cut.open(memory_source(
        Bytes(img.bytes.begin(), img.bytes.begin() + static_cast<std::ptrdiff_t>(c.at)))));
    D88Image failing;
    ASSERT_TRUE(failing.open(std::make_unique<FailingSource>(img.bytes, c.at)));
    EXPECT_EQ(failing.read_failed(), c.failed_after_open);
    EXPECT_EQ(failing.disk_count(), cut.disk_count());
    EXPECT_EQ(answers(failing), answers(cut));
    EXPECT_TRUE(failing.read_failed());
    EXPECT_FALSE(cut.read_failed());
    // A new open starts without the error.
    EXPECT_TRUE(failing.open(memory_source(img.bytes)));
    EXPECT_FALSE(failing.read_failed());
  }
}

}  // namespace
}  // namespace tunerip
