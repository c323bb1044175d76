#include "tool/output_file.h"

#include "platform/platform.h"
#include "tool/console.h"
#include "tool/messages.h"

namespace tunerip {
namespace {

platform::FileIdentity identity_at(const std::string& path) {
  const OutputFile file(platform::open_file(path, "rb"));
  return platform::identity_of(file.get());
}

}  // namespace

OutputFile create_output(const std::string& name, const std::string& image_path) {
  // No system can create these in the current directory, and the Windows
  // name rules would turn ".." into "._". A slash, backslash or colon in
  // the name becomes `_`, so that the file always lands in the current
  // directory; a 0x5C that is the second byte of a two-byte character
  // stays, or "ソフ" (83 5C 83 74) would turn into "ダフ".
  if (name.empty() || name == "." || name == "..") return nullptr;
  const std::string file_name = platform::file_name_for(name);
  const platform::FileIdentity existing = identity_at(file_name);
  if (existing.known && existing == identity_at(image_path)) return nullptr;
  return OutputFile(platform::open_file(file_name, "wb"));
}

bool finish_output(OutputFile file, const std::uint8_t* data, int size) {
  const auto len = static_cast<std::size_t>(size);
  // The flush is checked on its own: not every C library's fclose reports
  // a buffered write that fails in it.
  const bool written = std::fwrite(data, 1, len, file.get()) == len && std::fflush(file.get()) == 0;
  return std::fclose(file.release()) == 0 && written;
}

void report_write_failure() {
  std::fflush(stdout);
  print(stderr, messages::kCannotWrite);
}

}  // namespace tunerip
