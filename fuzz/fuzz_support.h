// What the harnesses share: the input size cap, and a scratch folder of
// this process where the extraction harness stores its input as an image
// file (the tool reads its image by name) and the tool writes its output.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tunerip::fuzz {

// One sector scan reads at most a sector header per 16 bytes of image, so
// 1 MiB bounds a scan at 65,536 headers: about what a sector count of
// 65,535 can ask for. Every seed disk (at most about 415 KB) fits, and all
// the structures are reached through offsets that may point at the same
// bytes, so a larger file reaches nothing new and only slows the fuzzer.
inline constexpr std::size_t kMaxInputSize = std::size_t{1} << 20;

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

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  bool stored_ = false;
};

}  // namespace tunerip::fuzz
