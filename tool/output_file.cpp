#include "output_file.h"

#include "platform.h"

namespace tunerip {

bool write_output(const OutputRules& rules, const std::string& name, const std::uint8_t* data,
                  int size, const std::function<void()>& announce) {
  // No system can create these in the current directory, and the Windows
  // name rules would turn ".." into "._".
  if (name.empty() || name == "." || name == "..") return false;
  const std::string file_name = platform::file_name_for(name);
  if (rules.dry_run) {
    if (rules.keep.known && platform::identity_of_name(file_name) == rules.keep) return false;
    if (announce) announce();
    return true;
  }
  platform::OutputFile out;
  if (!out.create(file_name, rules.keep)) return false;
  if (announce) announce();
  // The destructor removes what a failed write leaves.
  return out.write(data, static_cast<std::size_t>(size)) && out.commit();
}

}  // namespace tunerip
