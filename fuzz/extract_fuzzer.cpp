// The whole tool over one input, stored as the image file IMAGE in this
// process's scratch folder, in the passes below. Each starts from a fresh
// workspace, as a fresh process would (the buffers start as zeros and
// nothing carries over from the last input), and from a folder that holds
// the image alone. Standard error goes to /dev/null; standard output too,
// but in a --json pass, where every byte of it is caught and checked:
// lines of JSON, each object safe on a terminal, the summary last.
//
//   1. --json, the images IMAGE and NONE (no such file) named on the
//      command line, so that a file of either name is refused; every name
//      of the lines then made in both name forms and checked.
//   2. The same as a dry run, with --verbose: its lines must be those of
//      pass 1, every file written there listed here as not written.
//   3. -b --verbose --json over three names of the image: d/X.d88, a copy
//      d/X.bin, whose folder d/X (2) is a file already, and IMAGE, the
//      first by identity, whose files replace the first's.
//   4. Standard input, a pipe fed with the input and 2.5 MiB of zeros,
//      read with a memory budget of a block or none, so that the scratch
//      file holds the rest and gives it back after its 16 blocks in memory
//      were reused; --verbose, the files into s/t.
//   5. --json with -d IMAGE/out, a path through a file.
//   6. Pass 4 again under a file-size limit of 4,096 bytes, with --json,
//      into f/g: a write of a longer file fails, and so does a block of
//      the stream written to the scratch file, whichever comes first.
//
// Passes 1, 2, 3 and 5 open the file as the command line opens an image
// (open_input()): an input the archive library reads as a ZIP, LZH, 7z,
// tar or gzip is an archive, its image members visited; the stream of
// passes 4 and 6 is read as a bare image.
//
// After every pass the image file must hold the input still.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/run.h"
#include "disks/extract.h"
#include "fuzz_support.h"
#include "input/image_input.h"
#include "json_check.h"
#include "output/names.h"
#include "platform_files.h"
#include "report/console_reporter.h"
#include "report/json_report.h"

namespace {

namespace fz = tunerip::fuzz;
using tunerip::Options;

// A check that fails says which, on descriptor 2, before the trap.
void check(bool ok, int line = __builtin_LINE()) {
  if (ok) return;
  fz::lift_limit();  // standard error may be a file
  const std::string text = "extract_fuzzer.cpp:" + std::to_string(line) + ": check failed\n";
  (void)::write(2, text.data(), text.size());
  __builtin_trap();
}

constexpr char kMissingImage[] = "NONE";
constexpr std::size_t kStreamBlock = 128 * 1024;
// Past 16 blocks of the scratch file, the number of blocks it is read back
// through, and a few more.
constexpr std::size_t kStreamZeros = 20 * kStreamBlock;
constexpr std::size_t kWriteLimit = 4'096;

// One run of the tool as its command line gives it; with `capture`, what
// it wrote on standard output.
std::string run_tool(const Options& options, bool capture) {
  auto work = std::make_unique<tunerip::Workspace>();
  const std::unique_ptr<tunerip::Reporter> reporter = tunerip::make_reporter(options);
  fz::StandardOutputCapture out(!capture);
  const fz::SilencedStandardError err;
  tunerip::extract_images(*work, options, *reporter);
  return out.text();
}

// A name in both forms, as the rules of names.h say each must be.
void check_name_forms(const std::string& stored) {
  using tunerip::platform::NameForm;
  const std::string posix = tunerip::file_name_for(stored, NameForm::kStoredBytes);
  check(posix == tunerip::shown_name_for(stored, NameForm::kStoredBytes));
  check(posix.size() == stored.size() && posix.find('/') == std::string::npos);
  for (std::size_t pos = 0; pos < posix.size();) {
    const std::size_t length = tunerip::shift_jis_unit_length(posix, pos);
    check(length != 1 || (posix[pos] != '\\' && posix[pos] != ':'));
    pos += length;
  }
  const std::string windows = tunerip::file_name_for(stored, NameForm::kWindowsText);
  const std::string shown = tunerip::shown_name_for(stored, NameForm::kWindowsText);
  // Code page 932 reads the name shown as the name created, which the
  // Windows rules leave as it is.
  check(tunerip::utf8_from_shift_jis(shown) == windows);
  check(tunerip::windows_name_rules(windows) == windows);
  check(windows.find_first_of("<>:\"/\\|?*") == std::string::npos);
  check(windows.empty() || (windows.back() != '.' && windows.back() != ' '));
  check(tunerip::with_number(windows, 2).size() == windows.size() + 4);
  // Shown on a terminal: as long, and no control character left.
  const std::string terminal = tunerip::name_for_terminal(stored);
  check(terminal.size() == stored.size());
  for (const char c : terminal) check(!tunerip::is_control_character(static_cast<std::uint8_t>(c)));
  // A --verbose line's escapes: no control character left, and a name
  // with neither a control character nor a backslash as it is.
  const std::string escaped = tunerip::escaped_name(stored);
  bool plain = true;
  for (const char c : stored)
    plain = plain && c != '\\' && !tunerip::is_control_character(static_cast<std::uint8_t>(c));
  for (const char c : escaped) check(!tunerip::is_control_character(static_cast<std::uint8_t>(c)));
  check(!plain || escaped == stored);
}

// The image read from standard input, fed with `data` and zeros, held in
// memory up to `budget` bytes; into `folder`, under `limit` bytes a file
// when not 0. With `json`, the lines it wrote.
std::string run_stream(const std::uint8_t* data, std::size_t size, const char* folder, bool json,
                       std::size_t limit) {
  const std::int64_t budget = size > kStreamBlock ? static_cast<std::int64_t>(kStreamBlock) : 0;
  const fz::StandardInputFeed feed(data, size, kStreamZeros);
  check(feed.ok());
  auto work = std::make_unique<tunerip::Workspace>();
  tunerip::ImageInput input;
  input.path = tunerip::kStandardInput;
  tunerip::platform::InputFile file = tunerip::platform::InputFile::standard_input(input.error);
  input.identity = file.identity();
  input.source = tunerip::stream_source(std::move(file), budget);
  check(input.source != nullptr);
  const tunerip::OutputRules rules{.dry_run = false, .keep = {}};
  tunerip::OutputFolder out_folder(folder);
  tunerip::ImageOutput output(rules, out_folder);
  // --verbose on the console, or --json.
  std::unique_ptr<tunerip::Reporter> reporter;
  if (json)
    reporter = std::make_unique<tunerip::JsonReporter>(false);
  else
    reporter = std::make_unique<tunerip::ConsoleReporter>(true);
  fz::StandardOutputCapture out(!json);
  tunerip::ImageOutcome outcome{};
  {
    const fz::SilencedStandardError err;
    std::unique_ptr<fz::FileSizeLimit> limited;
    if (limit != 0) limited = std::make_unique<fz::FileSizeLimit>(limit);
    reporter->image_started(input.path, output.folder(), nullptr, 1, false);
    const tunerip::ImageReport report =
        tunerip::extract_image(*work, std::move(input), output, *reporter);
    outcome = report.outcome;
    reporter->image_ended(tunerip::kStandardInput, report, false);
    reporter->run_ended(outcome == tunerip::ImageOutcome::kVisited ? 0 : 1, 1);
  }
  check(outcome != tunerip::ImageOutcome::kNotOpened);
  // Without a limit, the scratch file takes whatever the stream holds.
  check(limit != 0 || outcome != tunerip::ImageOutcome::kReadFailed);
  return out.text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > fz::kMaxExtractInputSize) return 0;
  const fz::ScratchRun run(data, size);
  if (!run.stored()) return 0;
  // A stream's scratch file goes into the scratch folder, in memory.
  static const bool scratch_set = ::setenv("TMPDIR", fz::ScratchRun::folder().c_str(), 1) == 0;
  check(scratch_set);

  // 1 and 2: the real run and the dry run.
  Options options;
  options.json = true;
  options.images = {fz::kImageName, kMissingImage};
  const std::string real = run_tool(options, true);
  check(fz::json_run_ok(real));
  for (const std::string& name : fz::stored_names(real)) check_name_forms(name);
  check(run.input_unchanged());
  fz::ScratchRun::clear_outputs();
  options.dry_run = true;
  options.verbose = true;
  const std::string dry = run_tool(options, true);
  check(fz::json_run_ok(dry) && dry == fz::as_dry_run(real));
  check(run.input_unchanged());

  // 3: -b, folders that collide.
  check(::mkdir("d", 0755) == 0);
  options = {};
  options.json = true;
  options.verbose = true;
  options.beside_image = true;
  options.images = {"d/X.d88", "d/X.bin", fz::kImageName};
  check(::link(fz::kImageName, "d/X.d88") == 0 && fz::write_file("d/X.bin", data, size) &&
        fz::write_file("d/X (2)", nullptr, 0));
  check(fz::json_run_ok(run_tool(options, true)));
  check(run.input_unchanged());
  fz::ScratchRun::clear_outputs();

  // 4: a stream.
  run_stream(data, size, "s/t", false, 0);
  fz::ScratchRun::clear_outputs();

  // 5: an output folder through a file.
  options = {};
  options.json = true;
  options.output_dir = "IMAGE/out";
  options.images = {fz::kImageName};
  check(fz::json_run_ok(run_tool(options, true)));
  check(run.input_unchanged());

  // 6: writes that fail.
  check(fz::json_run_ok(run_stream(data, size, "f/g", true, kWriteLimit)));
  check(run.input_unchanged());
  return 0;
}
