/*
 * Reports a run as JSON lines. Each report method fills the shared line_ and ends with write(),
 * which closes and prints it, so one line must be finished before the next begins. image() starts
 * an image's file count, file() raises that count and the run's, and image_end() and summary()
 * print them. The calls therefore have to follow the run: image(), its disks, files and warnings,
 * image_end(), and summary() after the last image.
 */
#include "json_report.h"

#include "console.h"
#include "disk_listing.h"
#include "messages.h"

namespace tunerip {
namespace {

// Null for a disk that was passed over; disk() writes that as a JSON null.
const char* kind_name(DiskKind kind) {
  switch (kind) {
    case DiskKind::kA:
      return "A";
    case DiskKind::kB:
      return "B";
    case DiskKind::kCOrD:
      return "C/D";
    case DiskKind::kPassedOver:
      break;
  }
  return nullptr;
}

// The last enumerator leaves the switch for the final return, so a value outside the enumeration
// gets a name too. failure_name() and outcome_name() work the same way.
const char* warning_name(WarningCode code) {
  switch (code) {
    case WarningCode::kPartUnread:
      return "part-unread";
    case WarningCode::kSystemAreaUnread:
      return "system-area-unread";
    case WarningCode::kNotWritten:
      break;
  }
  return "not-written";
}

const char* failure_name(FailureCode code) {
  switch (code) {
    case FailureCode::kCannotOpen:
      return "cannot-open";
    case FailureCode::kCannotRead:
      return "cannot-read";
    case FailureCode::kCannotWrite:
      return "cannot-write";
    case FailureCode::kCannotMakeFolder:
      break;
  }
  return "cannot-make-folder";
}

const char* outcome_name(ImageOutcome outcome) {
  switch (outcome) {
    case ImageOutcome::kVisited:
      return "finished";
    case ImageOutcome::kWarned:
      return "warnings";
    case ImageOutcome::kNotOpened:
      return "not-opened";
    case ImageOutcome::kReadFailed:
      return "not-read";
    case ImageOutcome::kStopped:
      break;
  }
  return "stopped";
}

// A message of messages.h without its line end.
std::string_view without_line_end(std::string_view message) {
  // At most one line end goes, and an empty message comes back empty. The result is a view into
  // the message, which must outlive it.
  return message.ends_with('\n') ? message.substr(0, message.size() - 1) : message;
}

// The folder's name in the lines: "." for the current folder.
constexpr std::string_view kCurrentFolder = ".";

// `format` with `name` in place of its "%s", if it has one, as one string:
// each read from Shift_JIS on its own.
void add_with_name(JsonLine& line, std::string_view format, std::string_view name) {
  // Only the first "%s" is replaced; a format without one drops the name.
  const std::size_t at = format.find("%s");
  if (at == std::string_view::npos) {
    line.shift_jis(format);
  } else {
    // A Shift_JIS character can take two bytes. Were the parts joined first, a name ending in a
    // lone lead byte would take the first byte of the text after it as its second half.
    line.shift_jis({format.substr(0, at), name, format.substr(at + 2)});
  }
}

}  // namespace

// A disk line of 1,280 sectors, the longest of a real disk, and more.
constexpr std::size_t kLineRoom = 128 * 1024;

// Room is taken once, before the first line: 131,072 bytes over 1,280 sectors is about 102 bytes
// for each.
JsonReport::JsonReport() { line_.reserve(kLineRoom); }

void JsonReport::write() { print_json_line(line_.end()); }

void JsonReport::image(std::string_view path, const std::string& folder,
                       const ArchiveName* in_archive) {
  // Only the image's count starts again; run_files_ goes on over the whole run.
  image_files_ = 0;
  line_.begin("image").native_text("path", path);
  line_.native_text("folder", folder.empty() ? kCurrentFolder : std::string_view(folder));
  // A bare image's line has neither of these keys. The member's name is already UTF-8 and goes in
  // as text, while the archive's path is in the system's encoding.
  if (in_archive != nullptr) {
    line_.native_text("archive", in_archive->archive);
    line_.key("member").text(in_archive->member);
  }
  write();
}

// Changes no count, and gives the same English text under both keys.
void JsonReport::member_passed_over(std::string_view path, bool nested) {
  line_.begin("note").key("code").text(nested ? "archive-not-opened" : "not-an-image");
  line_.native_text("path", path);
  const char* text = nested ? messages::english::kArchiveNotOpened : messages::english::kNotAnImage;
  line_.key("message").text(text).key("english").text(text);
  write();
}

void JsonReport::disk(D88Image& image, DiskKind kind, const std::string& why) {
  line_.begin("disk")
      .key("index")
      .number(image.selected_disk())
      .key("offset")
      .number(image.disk_offset())
      .key("size")
      .number(image.disk_size());
  const std::string_view name = image.disk_name();
  // The name is given as text and as hex, so that its exact bytes can be had even where they are
  // no valid Shift_JIS.
  line_.key("name").shift_jis(name).key("name_bytes").hex(name);
  line_.key("write_protect").number(image.write_protect()).key("media").number(image.media_type());
  line_.key("kind");
  // The key is already written, so exactly one value has to follow on either branch.
  if (const char* k = kind_name(kind)) {
    line_.text(k);
  } else {
    line_.null();
  }
  line_.key("why").text(why).key("sectors");
  // The list is the value of the "sectors" key written just above. "sectors_cut" appears only when
  // the list was not written in full; a reader takes its absence as a complete list.
  if (!add_sector_list(line_, image, sectors_)) line_.key("sectors_cut").boolean(true);
  write();
}

// Counts each file reported, also one whose "written" is false, so the totals are not the number
// of files on disk.
void JsonReport::file(int disk, const FileLine& file) {
  ++image_files_;
  ++run_files_;
  line_.begin("file").key("disk").number(disk);
  line_.key("name").shift_jis(file.stored).key("name_bytes").hex(file.stored);
  line_.native_text("written_as", file.file).native_text("path", file.path);
  line_.key("size").number(file.size).key("crc32").hex32(file.crc32);
  line_.key("written").boolean(file.written).key("refused");
  if (file.refused != nullptr) {
    line_.text(*file.refused);
  } else {
    line_.null();
  }
  line_.key("complete").boolean(file.complete);
  add_trace_members(line_, trace_);
  write();
}

// A null `file` gives a JSON null under "file".
void JsonReport::warning(int disk, const std::string_view* file, WarningCode code,
                         std::string_view message, std::string_view english,
                         std::string_view name) {
  line_.begin("warning").key("disk").number(disk).key("file");
  if (file != nullptr) {
    line_.shift_jis(*file);
  } else {
    line_.null();
  }
  line_.key("code").text(warning_name(code));
  line_.key("message");
  add_with_name(line_, without_line_end(message), name);
  line_.key("english");
  // The English text goes through the Shift_JIS conversion as well, because the name put into it
  // is in that encoding. It is used as given, with no line end removed.
  add_with_name(line_, english, name);
  write();
}

void JsonReport::failure(FailureCode code, std::string_view path, std::string_view reason,
                         std::string_view message) {
  // Holds the text for kCannotMakeFolder, whose case below changes nothing; this matches the name
  // failure_name() falls back to.
  const char* english = messages::english::kCannotMakeFolder;
  switch (code) {
    case FailureCode::kCannotOpen:
      english = messages::english::kCannotOpen;
      break;
    case FailureCode::kCannotRead:
      english = messages::english::kCannotRead;
      break;
    case FailureCode::kCannotWrite:
      english = messages::english::kCannotWrite;
      break;
    case FailureCode::kCannotMakeFolder:
      break;
  }
  line_.begin("failure").key("code").text(failure_name(code));
  line_.native_text("path", path).key("reason").text(reason);
  // The message is converted from Shift_JIS; the reason above is written as text without that
  // conversion.
  line_.key("message").shift_jis(without_line_end(message)).key("english").text(english);
  write();
}

void JsonReport::nothing_recognised() {
  line_.begin("note").key("code").text("nothing-known");
  line_.key("message")
      .shift_jis(without_line_end(messages::kNothingRecognised))
      .key("english")
      .text(messages::english::kNothingRecognised);
  write();
}

void JsonReport::unread_disks(int disks, std::string_view line) {
  line_.begin("note").key("code").text("disks-unread").key("disks").number(disks);
  // The console says it in English alone, in the --verbose line.
  line_.key("message").text(without_line_end(line)).key("english").text(without_line_end(line));
  write();
}

void JsonReport::cut_header(int disk, int bytes, std::string_view line) {
  line_.begin("note").key("code").text("header-cut").key("disk").number(disk);
  line_.key("bytes").number(bytes);
  line_.key("message").text(without_line_end(line)).key("english").text(without_line_end(line));
  write();
}

void JsonReport::image_end(std::string_view path, ImageOutcome outcome, bool no_folder) {
  line_.begin("image_end").native_text("path", path);
  // A missing folder takes precedence over the outcome, whatever that is.
  line_.key("outcome").text(no_folder ? "no-folder" : outcome_name(outcome));
  line_.key("files").number(image_files_);
  write();
}

void JsonReport::summary(int status, int images) {
  line_.begin("summary").key("status").number(status).key("images").number(images);
  // The sum over all images, where image_end() gives the count since the last image().
  line_.key("files").number(run_files_);
  write();
}

}  // namespace tunerip
