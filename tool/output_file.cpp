#include "output_file.h"

#include "console.h"
#include "messages.h"
#include "platform.h"

namespace tunerip {
namespace {

platform::FileIdentity identity_at(const std::string& path) {
  const OutputFile file(platform::open_file(path, "rb"));
  return platform::identity_of(file.get());
}

}  // namespace

bool output_name_allowed(const std::string& name, const std::string& image_path) {
  // No system can create these in the current directory, and the Windows
  // name rules would turn ".." into "._".
  if (name.empty() || name == "." || name == "..") return false;
  const platform::FileIdentity existing = identity_at(platform::file_name_for(name));
  return !existing.known || existing != identity_at(image_path);
}

OutputFile create_output(const std::string& name, const std::string& image_path) {
  if (!output_name_allowed(name, image_path)) return nullptr;
  return OutputFile(platform::open_file(platform::file_name_for(name), "wb"));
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
