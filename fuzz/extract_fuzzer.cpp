// The whole extraction over one input: the disk loop, both ways of cutting
// files, and the output files, written into this process's scratch folder;
// once as a plain run and once with --json, whose every line must be a
// JSON object that is safe on a terminal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "disks/extract.h"
#include "fuzz_support.h"
#include "input/image_input.h"
#include "json_check.h"
#include "report/json_report.h"

namespace {

// The tool prints through the standard streams. glibc lets them be
// reassigned, so the tool's lines go to /dev/null while libFuzzer's own
// output and the sanitizers' reports, which keep the descriptors they
// started with, still reach the console.
// With `json_lines`, standard output goes there instead (a stream kept in
// memory).
class SilencedConsole {
 public:
  explicit SilencedConsole(std::FILE* json_lines = nullptr) : out_(stdout), err_(stderr) {
    stdout = json_lines != nullptr ? json_lines : null_stream();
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

// The lines of standard output, kept in memory.
class MemoryStream {
 public:
  MemoryStream() : file_(open_memstream(&data_, &size_)) {}
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  ~MemoryStream() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  std::FILE* file() const { return file_; }
  // What was written so far.
  std::string_view text() {
    std::fflush(file_);
    return {data_, size_};
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

// One run over the image, as the tool runs it: a fresh workspace, as a
// fresh process would have (the buffers start as zeros and nothing carries
// over from the last input), the image opened by name.
void extract(tunerip::Reporter& reporter, std::FILE* json_lines) {
  auto work = std::make_unique<tunerip::Workspace>();
  tunerip::ImageInput input = tunerip::open_image(tunerip::fuzz::kImageName);
  const tunerip::platform::FileIdentity keep[] = {input.identity};
  const tunerip::OutputRules rules{.dry_run = false, .keep = keep};
  tunerip::OutputFolder current;
  tunerip::ImageOutput output(rules, current);
  const SilencedConsole silenced(json_lines);
  reporter.image_started(tunerip::fuzz::kImageName, output.folder(), nullptr, 1, false);
  const tunerip::ImageReport report =
      tunerip::extract_image(*work, std::move(input), output, reporter);
  if (report.outcome == tunerip::ImageOutcome::kNotOpened) __builtin_trap();
  reporter.image_ended(tunerip::fuzz::kImageName, report, false);
  reporter.run_ended(0, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > tunerip::fuzz::kMaxInputSize) return 0;
  const tunerip::fuzz::ScratchRun run(data, size);
  if (!run.stored()) return 0;
  {
    tunerip::ConsoleReporter console(false);
    extract(console, nullptr);
  }
  {
    MemoryStream lines;
    if (lines.file() == nullptr) __builtin_trap();
    auto json = std::make_unique<tunerip::JsonReporter>(false);
    extract(*json, lines.file());
    if (!tunerip::fuzz::json_lines_ok(lines.text())) __builtin_trap();
  }
  // Whatever the directory names, the image itself is never written to.
  if (!run.input_unchanged()) __builtin_trap();
  return 0;
}
