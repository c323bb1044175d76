/*
 * Judges output names and tells refusals from other failures, keeping no state between calls:
 * refusal_of() moves from checks on the name alone to ones that query the folder, and the first
 * match decides the kind.
 */
#include "output/output_error.h"

#include <algorithm>

namespace tunerip {

bool is_plain_name(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

bool OutputError::refused() const {
  return kind != Kind::kNone && (kind != Kind::kSystem || platform::is_name_refused(system));
}

bool leads_to_any(const platform::Folder& folder, const std::string& name,
                  std::span<const platform::FileIdentity> keep) {
  // An empty `keep`, or one with no known identity, can match nothing, so the folder is not
  // queried.
  if (std::none_of(keep.begin(), keep.end(), [](const auto& k) { return k.known; })) return false;
  const platform::FileIdentity identity = folder.identity_of(name);
  // An unknown identity is never compared, so it cannot match an unknown entry of `keep`.
  return identity.known && std::find(keep.begin(), keep.end(), identity) != keep.end();
}

OutputError::Kind refusal_of(const std::string& name, const platform::Folder& folder, bool taken,
                             std::span<const platform::FileIdentity> keep,
                             std::span<const std::string> images,
                             const std::vector<platform::FileIdentity>* run_files) {
  if (!is_plain_name(name)) return OutputError::Kind::kNotAFileName;
  if (std::any_of(images.begin(), images.end(), [&](const std::string& image) {
        return platform::compare_names(name, image) == 0;
      }))
    return OutputError::Kind::kWouldReplaceKept;
  // OutputFile::admit() gets no further than this, since it passes `taken` as false.
  if (!taken || !folder.is_open()) return OutputError::Kind::kNone;
  if (folder.is_folder(name)) return OutputError::Kind::kIsAFolder;
  if (leads_to_any(folder, name, keep)) return OutputError::Kind::kWouldReplaceKept;
  // Null lets an existing file pass; an empty list refuses every one whose identity is known.
  if (run_files != nullptr) {
    // Where nothing has the name (a dry run asks before it knows), there
    // is nothing to keep.
    const platform::FileIdentity identity = folder.identity_of(name);
    if (identity.known &&
        std::find(run_files->begin(), run_files->end(), identity) == run_files->end())
      return OutputError::Kind::kExists;
  }
  return OutputError::Kind::kNone;
}

}  // namespace tunerip
