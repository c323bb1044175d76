// The whole extraction over one input: the disk loop, both ways of cutting
// files, and the output files, written into this process's scratch folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include "extract.h"
#include "fuzz_support.h"
#include "image_input.h"

namespace {

// The tool prints through the standard streams. glibc lets them be
// reassigned, so the tool's lines go to /dev/null while libFuzzer's own
// output and the sanitizers' reports, which keep the descriptors they
// started with, still reach the console.
class SilencedConsole {
 public:
  SilencedConsole() : out_(stdout), err_(stderr) {
    stdout = null_stream();
    stderr = null_stream();
  }
  SilencedConsole(const SilencedConsole&) = delete;
  SilencedConsole& operator=(const SilencedConsole&) = delete;
  ~SilencedConsole() {
    std::fflush(stdout);
    stdout = out_;
    stderr = err_;
  }

 private:
  static std::FILE* null_stream() {
    static std::FILE* const stream = std::fopen("/dev/null", "w");
    return stream;
  }

  std::FILE* out_;
  std::FILE* err_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > tunerip::fuzz::kMaxInputSize) return 0;
  const tunerip::fuzz::ScratchRun run(data, size);
  if (!run.stored()) return 0;
  {
    // A fresh workspace for every input, as a fresh process would have:
    // the buffers start as zeros and nothing carries over from the last
    // input. The image is opened as the tool opens it, by name.
    auto work = std::make_unique<tunerip::Workspace>();
    tunerip::ImageInput input = tunerip::open_image(tunerip::fuzz::kImageName);
    const tunerip::platform::FileIdentity keep[] = {input.identity};
    const tunerip::OutputRules rules{.dry_run = false, .keep = keep};
    tunerip::OutputFolder current;
    tunerip::ImageOutput output(rules, current);
    const SilencedConsole silenced;
    const tunerip::ImageOutcome outcome =
        tunerip::extract_image(*work, std::move(input), output, false).outcome;
    if (outcome == tunerip::ImageOutcome::kNotOpened) __builtin_trap();
  }
  // Whatever the directory names, the image itself is never written to.
  if (!run.input_unchanged()) __builtin_trap();
  return 0;
}
