#include "output_file.h"

#include <cstdio>

#include "messages.h"
#include "platform.h"

namespace tunerip {

bool write_output(const ToolState& state, const std::string& name, const std::uint8_t* data,
                  int size, const std::function<void()>& announce) {
  if (state.dry_run) {
    const platform::FileIdentity image = state.image.identity();
    if (name.empty() || (image.known && platform::identity_of_name(name) == image)) return false;
    if (announce) announce();
    return true;
  }
  platform::OutputFile out;
  if (!out.create(name, state.image.identity())) return false;
  if (announce) announce();
  // The destructor removes what a failed write leaves.
  return out.write(data, static_cast<std::size_t>(size)) && out.commit();
}

void report_write_failure() { std::fputs(messages::kCannotWrite, stderr); }

int finish_console(int status) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  std::fputs(messages::kCannotWriteStdout, stderr);
  return kExitFailure;
}

}  // namespace tunerip
