// What the harnesses share: the input size caps, a scratch folder of this
// process where the extraction harness stores its input as an image file
// (the tool reads its image by name) and the tool writes its output, and
// the plumbing that runs the tool as a process would: standard output
// caught whole, a stream fed through a pipe, a file-size limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

namespace tunerip::fuzz {

// One sector scan reads at most a sector header per 16 bytes of image, so
// 1 MiB bounds a scan at 65,536 headers: about what a sector count of
// 65,535 can ask for. Every seed disk (at most about 700 KB) fits, and all
// the structures are reached through offsets that may point at the same
// bytes, so a larger file reaches nothing new and only slows the fuzzer.
inline constexpr std::size_t kMaxInputSize = std::size_t{1} << 20;

// The extraction harness runs each input some ten times over (extract_fuzzer.cpp),
// so it takes less: 256 KiB, two of a stream's 128-KiB blocks, enough for a
// stream held in memory up to its budget of one block and read on past it into
// the scratch file. Whatever a scan of more headers than 16,384 would find in
// the tool, a track of that many of them, aliased by the other tracks, finds
// too: the disk listing's cap, the long scans and the run reads are reached
// within the size, and the compact seed disks are at most 98,640 bytes.
inline constexpr std::size_t kMaxExtractInputSize = std::size_t{256} << 10;

// The name the input is stored under: short enough that a directory entry
// (9 characters) can name it, which the tool must refuse to overwrite.
inline constexpr char kImageName[] = "IMAGE";

// One input's stay in the scratch folder: stores the input there as
// kImageName and makes the folder the current directory; on destruction
// removes whatever else was written there and returns to the directory
// it came from, where libFuzzer keeps its corpus and crash files.
class ScratchRun {
 public:
  ScratchRun(const std::uint8_t* data, std::size_t size);
  ScratchRun(const ScratchRun&) = delete;
  ScratchRun& operator=(const ScratchRun&) = delete;
  ~ScratchRun();

  // False when the input could not be stored in full.
  bool stored() const { return stored_; }

  // True when the stored image still holds exactly the input.
  bool input_unchanged() const;

  // Removes everything but the image from the folder.
  static void clear_outputs();

  // The scratch folder, as an absolute path.
  static const std::string& folder();

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  bool stored_ = false;
};

// Writes `size` bytes to the file `path` (made anew); false when it cannot.
bool write_file(const char* path, const std::uint8_t* data, std::size_t size);

// Everything written to standard output (descriptor 1) while it lives, by
// whatever FILE* or call: the descriptor leads into a pipe that a thread
// drains, and goes back to where it led before when text() is asked for.
// With `discard`, into /dev/null instead, and nothing is kept.
class StandardOutputCapture {
 public:
  explicit StandardOutputCapture(bool discard = false);
  StandardOutputCapture(const StandardOutputCapture&) = delete;
  StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;
  ~StandardOutputCapture();

  // Ends the capture (once) and gives what was written.
  const std::string& text();

 private:
  void end();

  int saved_ = -1;
  int read_end_ = -1;
  bool ended_ = false;
  std::string text_;
  std::thread drain_;
};

// The tool's standard error, and that of any FILE* it holds from an earlier
// pass, into /dev/null: `stderr` is reassigned (glibc lets it be), while
// libFuzzer and the sanitizers keep descriptor 2 and still reach the
// console.
class SilencedStandardError {
 public:
  SilencedStandardError();
  SilencedStandardError(const SilencedStandardError&) = delete;
  SilencedStandardError& operator=(const SilencedStandardError&) = delete;
  ~SilencedStandardError();

 private:
  std::FILE* saved_;
};

// Standard input (descriptor 0) as a pipe that a thread fills with `size`
// bytes of `data` and then `zeros` zero bytes, and closes; the thread stops
// early once nothing reads the pipe any more. Descriptor 0 is restored when
// the feed goes.
class StandardInputFeed {
 public:
  StandardInputFeed(const std::uint8_t* data, std::size_t size, std::size_t zeros);
  StandardInputFeed(const StandardInputFeed&) = delete;
  StandardInputFeed& operator=(const StandardInputFeed&) = delete;
  ~StandardInputFeed();

  bool ok() const { return saved_ >= 0; }

 private:
  int saved_ = -1;
  std::thread fill_;
};

// A limit on the size of any file the process writes (RLIMIT_FSIZE) while it
// lives: a write past it fails with EFBIG (SIGXFSZ is ignored). Should the
// process crash meanwhile, the limit is lifted first, so that libFuzzer
// can still write the input that crashed it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes);
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit();
};

// Lifts the limit of a FileSizeLimit in force, from a signal handler too.
void lift_limit();

}  // namespace tunerip::fuzz
