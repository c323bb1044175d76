// Runs the built tunerip in a fresh folder and collects everything it
// leaves: standard output, standard error, exit status and every entry of
// the folder. Shared by the end-to-end and the fault tests.
#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "d88_writer.h"

namespace tunerip::testing {

using writer::Bytes;

// Every entry of the folder by name: file contents, or an empty value under
// "name/" for a folder.
using Files = std::map<std::string, Bytes>;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
// A tool that never ends is stopped by a CPU-time limit and shows up as a
// status above this.
inline constexpr int kSignalStatus = 128;
inline constexpr rlim_t kCpuSeconds = 10;

struct RunSetup {
  std::string image_name = "disk.d88";
  std::optional<std::vector<std::string>> args;  // default: the image's name
  std::vector<std::string> folders;              // made in the folder before the run
  Files files;                                   // written into the folder before the run
  std::optional<rlim_t> file_size_limit;         // RLIMIT_FSIZE of the tool
  // Standard input of the tool, the test's own by default: a file opened
  // for reading (a name in the folder, or any path), or bytes fed through a
  // pipe by a process of their own, which stops once the tool has gone.
  std::optional<std::string> input_file;
  std::optional<Bytes> piped_input;
  std::map<std::string, std::string> environment;  // set for the tool
};

struct Outcome {
  std::string out;
  std::string err;
  int status = kExitOk;
  Files files;  // the image included
};

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

Bytes read_whole(const std::filesystem::path& path);
Files list_folder(const std::filesystem::path& folder);

// Writes `image` into a fresh folder and runs the tool there.
Outcome run_tool(const Bytes& image, const RunSetup& setup = {});

}  // namespace tunerip::testing
