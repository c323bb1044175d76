#include "output_file.h"

#include <filesystem>
#include <system_error>

#include "messages.h"

namespace tunerip {

bool output_name_allowed(const std::string& name, const std::string& image_path) {
  if (name.empty()) return false;
  std::error_code ec;
  return !std::filesystem::equivalent(name, image_path, ec);
}

OutputFile create_output(const std::string& name, const std::string& image_path) {
  if (!output_name_allowed(name, image_path)) return nullptr;
  return OutputFile(std::fopen(name.c_str(), "wb"));
}

bool finish_output(OutputFile file, const std::uint8_t* data, int size) {
  const auto len = static_cast<std::size_t>(size);
  const bool written = std::fwrite(data, 1, len, file.get()) == len;
  return std::fclose(file.release()) == 0 && written;
}

void report_write_failure() {
  std::fflush(stdout);
  std::fputs(messages::kCannotWrite, stderr);
}

}  // namespace tunerip
