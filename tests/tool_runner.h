// Runs the built tunerip in a fresh folder and collects everything it
// leaves: standard output, standard error, exit status and every entry of
// the folder. Shared by the end-to-end and the fault tests.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "d88_writer.h"

namespace tunerip::testing {

using writer::Bytes;

// Every entry of the folder and of the folders in it by path: file
// contents; an empty value under "name/" for a folder, "name|" for a FIFO
// and "name -> target" for a symbolic link, which is never followed.
using Files = std::map<std::string, Bytes>;

// Whether the tool under test is built for Windows (and run under wine):
// names on a disk are then created as their code page 932 text.
#ifdef TUNERIP_TOOL_ON_WINDOWS
inline constexpr bool kToolOnWindows = true;
#else
inline constexpr bool kToolOnWindows = false;
#endif

// The name a file of the folder has where the tool runs: `posix` (bytes)
// or `windows` (UTF-8).
inline std::string host_name(const std::string& posix, const std::string& windows) {
  return kToolOnWindows ? windows : posix;
}

// The system's text for an error, as the tool under test says it after a
// failure: strerror()'s for `posix` (an errno value), or Windows's English
// text, `windows`, without its closing full stop.
inline std::string system_text(int posix, const char* windows) {
  return kToolOnWindows ? windows : std::strerror(posix);
}

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
// A tool that never ends is stopped by a CPU-time limit and shows up as a
// status above this.
inline constexpr int kSignalStatus = 128;
inline constexpr rlim_t kCpuSeconds = 10;
// A tool that waits for ever (on a FIFO, say) is killed after this long
// without a byte on either stream: SIGKILL, a status above kSignalStatus.
inline constexpr int kQuietSeconds = 60;

// Where the tool's standard output goes.
enum class Stdout {
  kPipe,        // a pipe the runner reads: Outcome::out
  kClosed,      // descriptor 1 closed when the tool starts
  kFull,        // /dev/full: every write fails with ENOSPC
  kReaderGone,  // a pipe whose reading end is closed: every write fails with EPIPE
  kBlocked,     // a pipe the runner has filled but for room for a few lines: the
                // tool's write that does not fit waits until while_running() is done
  kTerminal,    // a pseudo-terminal (raw: no CR added) the runner reads: Outcome::out
  kFile,        // a regular file outside the folder, read once the tool has gone:
                // Outcome::out
};

// Under wine a terminal is the tool's console: what the tool writes there
// with WriteConsoleW, wine shows in the terminal's UTF-8, whatever the
// locale, between control sequences of its own, with CR LF for LF. The
// text without them.
std::string console_text(const std::string& shown);

struct RunSetup {
  std::string image_name = "disk.d88";
  std::optional<std::vector<std::string>> args;  // default: the image's name
  // Made in the folder before the run, in this order: folders, files, hard
  // links (name, existing file), symbolic links (name, target) and FIFOs.
  std::vector<std::string> folders;
  Files files;
  std::vector<std::pair<std::string, std::string>> hard_links;
  std::vector<std::pair<std::string, std::string>> symlinks;
  std::vector<std::string> fifos;
  // Folders made read-only (r-x for all) last; best left empty, so that a
  // test run by another user than root can still remove them.
  std::vector<std::string> read_only_folders;
  std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE of the tool; SIGXFSZ left as it is
  // How many descriptors the tool may open beyond those it starts with
  // (RLIMIT_NOFILE of the tool, counted from the highest one it inherits).
  std::optional<rlim_t> more_open_files;
  // RLIMIT_CORE of the tool raised as far as the hard limit lets it, so
  // that a signal that dumps core leaves a core file (in the folder, where
  // the system writes them there).
  bool core_files = false;
  // A folder of the tool's folder on which a file system of kFullFolderBytes
  // is mounted for the tool alone (in a mount namespace of its own), so
  // that a write of more fails with ENOSPC. Root only; where it cannot be
  // arranged, the run ends with kNoFullFolder and nothing else.
  std::optional<std::string> full_folder;
  bool close_stdin = false;
  Stdout stdout_to = Stdout::kPipe;
  // Runs once the tool has started, with its process id and its folder.
  std::function<void(pid_t, const std::filesystem::path&)> while_running;
  // Standard input of the tool, the test's own by default: a file opened
  // for reading (a name in the folder, or any path), or bytes fed through a
  // pipe by a process of their own, which stops once the tool has gone.
  std::optional<std::string> input_file;
  std::optional<Bytes> piped_input;
  std::map<std::string, std::string> environment;  // added to the tool's
  // Standard input and standard error on the terminal too, alone or with
  // standard output (Stdout::kTerminal). What the terminal shows, the
  // streams on it in the order they reached it, is Outcome::out when
  // standard output is on it, Outcome::err otherwise.
  bool stdin_terminal = false;
  bool stderr_terminal = false;
  // Unless set, the tool runs with TUNERIP_NO_PAUSE in its environment, so
  // that no test takes a terminal of wine's for a console window of the
  // tool's own, which would wait for a key; when set, the variable is
  // taken out of the environment unless `environment` gives it.
  bool may_own_console = false;
  // Once the terminal has shown this text, while the tool still runs a
  // moment later, one key is typed on the terminal.
  std::optional<std::string> key_after;
  // Under wine: the tool started by cmd /c, with which it shares cmd's
  // console, as in a Command Prompt.
  bool through_cmd = false;
  // The tool is held to the permissions of files and folders even when the
  // tests run as root (as in CI): its process has no power to override
  // them (CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH left out of the
  // capabilities it starts with). Where that cannot be arranged, the run
  // ends with kNoPermissionChecks and nothing else.
  bool permissions_bind = false;
};

// The status of a run whose setup asked for permissions_bind where the
// tool could not be held to them: the test should be skipped.
inline constexpr int kNoPermissionChecks = 125;
// The same for full_folder.
inline constexpr int kNoFullFolder = 124;
inline constexpr std::size_t kFullFolderBytes = 64 * 1024;

struct Outcome {
  std::string out;
  std::string err;
  int status = kExitOk;
  Files files;  // the image included
};

// What else a run can tell, for the tests that ask.
struct RunNotes {
  bool key_typed = false;  // the tool still ran after it showed `key_after`
  // The folder the tool ran in, as the system resolves it (removed since).
  std::filesystem::path folder;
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

// The user's folder for temporary files that wine gives the tool
// (GetTempPathW), as a Unix path, and as the tool names it; none where the
// tool does not run under wine.
struct WineTemporaryFolder {
  std::filesystem::path unix_path;
  std::string windows_path;  // "C:\\users\\NAME\\Temp"
};
std::optional<WineTemporaryFolder> wine_temporary_folder();

// Writes `image` into a fresh folder and runs the tool there.
Outcome run_tool(const Bytes& image, const RunSetup& setup = {}, RunNotes* notes = nullptr);

}  // namespace tunerip::testing
