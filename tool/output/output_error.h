// Why an output file could not be made, and the one place that refuses
// an output name.
//
// Included by the output code alone (output/); the rest of the tool sees
// OutputError through image_output.h.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform_files.h"

namespace tunerip {

// Why an output file could not be made or finished.
struct OutputError {
  enum class Kind {
    kNone,
    kSystem,            // a system call failed: `system` says why
    kNotAFileName,      // the name is empty, "." or ".."
    kIsAFolder,         // a folder has the name
    kWouldReplaceKept,  // the name leads to a file that must be kept (the image)
    kExists,            // with -k: the name leads to a file from before the run
    kNotAFolder,        // an output folder's path leads to a file, to nothing through a link,
                        // or through a file
  };
  Kind kind = Kind::kNone;
  platform::SystemError system;  // with kSystem; platform::error_text() gives its text

  // Whether the name was refused, by the tool (any kind but kSystem) or by
  // the system as a name (platform::is_name_refused()): the run passes over
  // the file. Any other failure is the system's, and ends the run.
  bool refused() const;

  friend bool operator==(const OutputError&, const OutputError&) = default;
};

// Whether `name` is one a folder can hold at all: not empty, "." or "..".
bool is_plain_name(std::string_view name);

// Whether `name` in `folder` leads, by whatever link, to one of `keep`.
bool leads_to_any(const platform::Folder& folder, const std::string& name,
                  std::span<const platform::FileIdentity> keep);

// Why no file may be created under `name` in `folder`, or kNone when one
// may: the name is no plain name (empty, "." or ".."); or it is, as the
// folder compares names, one of `images`, the names of the run's images
// that lie in that folder, whether they exist yet or not; or, when
// something has the name already (`taken`), that is a folder, or one of
// `keep` by whatever link, or (with `run_files`, -k) a file that is none
// of `run_files`, the files the run wrote itself, by whatever link. Every
// refusal of an output name stands here:
// OutputFile::admit() asks the first part before the folder is looked at,
// OutputFile::create() the second once the name proves taken (a dry run
// takes every name for taken). A folder that is not open (a dry run's, not
// there yet) holds nothing.
OutputError::Kind refusal_of(const std::string& name, const platform::Folder& folder, bool taken,
                             std::span<const platform::FileIdentity> keep,
                             std::span<const std::string> images = {},
                             const std::vector<platform::FileIdentity>* run_files = nullptr);

}  // namespace tunerip
