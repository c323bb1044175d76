// Images as people keep them: inside ZIP, LZH, 7z or tar archives, or
// compressed whole (a .d88.gz). An image argument is taken for an archive
// by its bytes alone, and only when the archive library reads it as a
// format with a signature of its own and reads its first member's header;
// anything else is an image, read exactly as a bare one.
//
// Included by the input code (input/), the run, and the --json reporter for an
// archive's name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "byte_source.h"
#include "input/image_input.h"

namespace tunerip {

// The largest member the tool unpacks: past it, a member is refused
// rather than read (the scratch file would take it all).
inline constexpr std::int64_t kMaxMemberBytes = std::int64_t{2} << 30;

// One member of an archive, as Archive::next() hands it out.
struct ArchiveMember {
  enum class Kind : std::uint8_t {
    kImage,    // a disk image: `source` holds its bytes, read to their end
    kOther,    // not an image by its name (or not a file): passed over
    kArchive,  // an archive inside the archive: not opened
    kFailed,   // an image that could not be read: `reason` says why
  };
  Kind kind = Kind::kOther;
  std::string name;  // UTF-8, folders joined by '/', as the archive names it
  std::unique_ptr<ByteSource> source;
  // The member's check value (its CRC-32) did not match its bytes: any of
  // them may be wrong.
  bool bad_check = false;
  std::string reason;  // why a kFailed member could not be read, in English
};

class Archive {
 public:
  Archive() = default;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  virtual ~Archive() = default;

  // The next member in the archive's order; false at the archive's end or
  // where its structure is lost (then broken() is true and reason() says
  // why).
  virtual bool next(ArchiveMember& member) = 0;
  bool broken() const { return !reason_.empty(); }
  const std::string& reason() const { return reason_; }

 protected:
  void set_broken(std::string reason) { reason_ = std::move(reason); }

 private:
  std::string reason_;
};

// What an image argument is once opened: an archive, whose members are the
// images, or an image (opened or not) as open_image() gives it.
struct OpenedInput {
  ImageInput image;
  std::unique_ptr<Archive> archive;  // null for a bare image
};

// Opens the argument `path` (kStandardInput for standard input) and looks
// at its first bytes. A stream's bytes read while looking are read again
// by the image's source.
OpenedInput open_input(const char* path);

// What names a member of an archive in the --json lines: the archive as
// given, and the member as the archive names it (UTF-8, folders joined by
// '/').
struct ArchiveName {
  const char* archive = nullptr;
  std::string member;
};

// How a member is named wherever an image is named: `ARCHIVE/MEMBER`, the
// member's folders joined by the system's separator.
std::string member_path(const std::string& archive, const std::string& member);

// The path whose -b folder is the archive's: the archive's own, or with
// its last extension gone where that leaves an image's name
// (`game.d88.zip` is `game.d88`, and so `game/`).
std::string folder_path_of_archive(const std::string& archive);

// The name of a member's own folder inside the archive's (with its
// extension, which the folder does not get): the member's name without its
// folders, every character a folder name cannot hold as `_`.
std::string member_folder_name(const std::string& member);

// How many images an archive that can be read again holds (the members'
// headers alone are read); -1 for a stream, which is read only once.
int image_members(const char* path);

// Whether a member's name names a disk image by its extension (.d88, .d77,
// .d68, .88d, .d98, .d8u, in any case); and whether it names an archive.
bool is_image_name(const std::string& name);
bool is_archive_name(const std::string& name);

}  // namespace tunerip
