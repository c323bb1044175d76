/*
 * Turns the events of a run into JSON lines. Most handlers first let ConsoleReporter do its part,
 * then fill the shared line_ from begin() onward and send it off through write(). State kept
 * between events ties the lines together: image_started() resets the image's file count and CRC
 * state, disk() and unread_end() feed identity_, file() counts, and image_ended() and run_ended()
 * report the results. The handlers thus rely on that order of events, and since there is one
 * line_, a line must be written before the next is begun.
 */
#include "report/json_report.h"

#include "input/archive_input.h"
#include "platform_files.h"
#include "report/console.h"
#include "report/disk_listing.h"
#include "report/messages.h"

namespace tunerip {
namespace {

// The switch has no default, so a compiler can warn when an outcome is added and not named here.
// kStopped leaves the switch for the last return, which also gives an unlisted value a name.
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
  // Takes off one line end at most; an empty message comes back as it is.
  return message.ends_with('\n') ? message.substr(0, message.size() - 1) : message;
}

// The folder's name in the lines: "." for the current folder.
constexpr std::string_view kCurrentFolder = ".";

// `format` with `name` in place of its "%s", if it has one, as one string:
// each read from Shift_JIS on its own.
void add_with_name(JsonLine& line, std::string_view format, std::string_view name) {
  // In "Part of %s could not be read." the mark is at 8, so the pieces are "Part of ", the name
  // and the text from 10 on. Where the format starts with "%s", as the Shift_JIS form does, the
  // first piece is empty. Only the first "%s" is replaced.
  const std::size_t at = format.find("%s");
  if (at == std::string_view::npos) {
    line.shift_jis(format);
  } else {
    line.shift_jis({format.substr(0, at), name, format.substr(at + 2)});
  }
}

}  // namespace

// A disk line of 1,280 sectors, the longest of a real disk, and more.
constexpr std::size_t kLineRoom = 128 * 1024;

// The room is asked for once, as line_ serves all the lines of the run.
JsonReporter::JsonReporter(bool verbose) : ConsoleReporter(verbose) { line_.reserve(kLineRoom); }

// Closes the object begun in line_ and prints it. A handler must have called begin() and given
// each key its value before this.
void JsonReporter::write() { print_json_line(line_.end()); }

// Clears what belongs to one image, while run_files_ goes on counting. Without the reset of
// whole_, an image that fails early would be reported with the size and CRC-32 of the one before
// it.
void JsonReporter::image_started(const std::string& path, const std::string& folder,
                                 const ArchiveName* in_archive, int number, bool renamed) {
  ConsoleReporter::image_started(path, folder, in_archive, number, renamed);
  image_files_ = 0;
  identity_.begin();
  whole_.reset();
  line_.begin("image").native_text("path", path);
  // An empty folder means the current one and is written as ".", so the value is not an empty
  // string.
  line_.native_text("folder", folder.empty() ? kCurrentFolder : std::string_view(folder));
  if (in_archive != nullptr) {
    line_.native_text("archive", in_archive->archive);
    line_.key("member").text(in_archive->member);
  }
  write();
}

// Both notes hold plain English as their message, so it goes in through text() and not
// shift_jis(), and has no line end to take off.
void JsonReporter::member_passed_over(const std::string& path, bool nested) {
  ConsoleReporter::member_passed_over(path, nested);
  const messages::Coded& note = nested ? messages::kArchiveNotOpened : messages::kNotAnImage;
  line_.begin("note").key("code").text(note.code);
  line_.native_text("path", path);
  line_.key("message").text(note.text).key("english").text(note.english);
  write();
}

void JsonReporter::image_suspect(const std::string& path) {
  ConsoleReporter::image_suspect(path);
  const messages::Coded& note = messages::kBadCheck;
  line_.begin("note").key("code").text(note.code);
  line_.native_text("path", path);
  line_.key("message").text(note.text).key("english").text(note.english);
  write();
}

// Calls disk_line() and not ConsoleReporter::disk(), whose recognition message has no place among
// the JSON lines. The index, offset and size come from the disk selected in `image`, so the disk
// reported must still be the selected one; `index` itself goes to disk_line() alone.
void JsonReporter::disk(D88Image& image, int index, DiskKind kind, const std::string& verdict) {
  disk_line(image, index, verdict);
  line_.begin("disk")
      .key("index")
      .number(image.selected_disk())
      .key("offset")
      .number(image.disk_offset())
      .key("size")
      .number(image.disk_size());
  const DiskIdentity id = identity_.disk(image);
  line_.key("crc32").hex32(id.crc32).key("crc32_bare").hex32(id.crc32_bare);
  const std::string_view name = image.disk_name();
  // The name is given twice: as text, and as hex of the stored bytes, which keeps bytes that do
  // not decode to a character.
  line_.key("name").shift_jis(name).key("name_bytes").hex(name);
  line_.key("write_protect").number(image.write_protect()).key("media").number(image.media_type());
  line_.key("kind");
  // kind_name() may give null, which becomes a JSON null, so the key "kind" is there for each
  // disk.
  if (const char* k = kind_name(kind)) {
    line_.text(k);
  } else {
    line_.null();
  }
  line_.key("why").text(verdict).key("sectors");
  // The key "sectors" is already written, and add_sector_list() supplies its value. "sectors_cut"
  // appears only where that call returns false, so a reader must take its absence as false.
  if (!add_sector_list(line_, image, sectors_)) line_.key("sectors_cut").boolean(true);
  write();
}

void JsonReporter::system_area_short(int disk) {
  ConsoleReporter::system_area_short(disk);
  // The null file makes this a warning about the disk: its "file" is null. The message has no
  // "%s", so the name can stay empty.
  warning(disk, nullptr, messages::kSystemAreaShort);
}

void JsonReporter::cutting(std::string_view /*shown*/, std::optional<int> /*size*/) {}

// Counts the file for the image and for the run whether or not it was written, so a refused file
// is in both counts. ConsoleReporter::file() is not called.
void JsonReporter::file(int disk, const FileLine& file, const FileFacts& facts) {
  ++image_files_;
  ++run_files_;
  // Fills the trace kept in the reporter, which add_trace_members() reads further down; it must be
  // filled before that, or the line would tell the previous file's trace.
  facts.trace(trace_);
  line_.begin("file").key("disk").number(disk);
  line_.key("name").shift_jis(file.stored).key("name_bytes").hex(file.stored);
  line_.native_text("written_as", file.file).native_text("path", file.path);
  line_.key("size").number(file.size).key("crc32").hex32(facts.crc32());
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

void JsonReporter::partly_read(int disk, std::string_view stored, const std::string& shown) {
  ConsoleReporter::partly_read(disk, stored, shown);
  warning(disk, &stored, messages::kPartlyRead, shown);
}

// The reason goes to the console alone. The JSON warning has the stored name as its "file" and the
// shown name inside its message.
void JsonReporter::passed_over(int disk, std::string_view stored, const std::string& folder,
                               const std::string& shown, const std::string& reason) {
  ConsoleReporter::passed_over(disk, stored, folder, shown, reason);
  warning(disk, &stored, messages::kNotWritten, shown);
}

// The line end is taken off the console text, while the English has none. Both go through
// add_with_name(), as the name put into the English is Shift_JIS too.
void JsonReporter::warning(int disk, const std::string_view* file, const messages::Coded& message,
                           std::string_view name) {
  line_.begin("warning").key("disk").number(disk).key("file");
  if (file != nullptr) {
    line_.shift_jis(*file);
  } else {
    line_.null();
  }
  line_.key("code").text(message.code);
  line_.key("message");
  add_with_name(line_, without_line_end(message.text), name);
  line_.key("english");
  add_with_name(line_, message.english, name);
  write();
}

// Shared by failure() and write_failure(). The message is a console text in Shift_JIS with a line
// end, hence shift_jis() and without_line_end(); it is not searched for "%s".
void JsonReporter::failure_line(const messages::Coded& message, std::string_view path,
                                std::string_view reason) {
  line_.begin("failure").key("code").text(message.code);
  line_.native_text("path", path).key("reason").text(reason);
  line_.key("message")
      .shift_jis(without_line_end(message.text))
      .key("english")
      .text(message.english);
  write();
}

void JsonReporter::failure(const messages::Coded& message, const std::string& path,
                           const std::string& reason) {
  ConsoleReporter::failure(message, path, reason);
  failure_line(message, path, reason);
}

void JsonReporter::write_failure(const std::string& folder, const std::string& shown,
                                 const std::string& file, const std::string& reason) {
  ConsoleReporter::write_failure(folder, shown, file, reason);
  // The console gets folder and file apart; the line needs them joined into the path the file was
  // to have.
  failure_line(messages::kCannotWrite, platform::path_in_folder(folder, file), reason);
}

void JsonReporter::unread_end(D88Image& image, int disks) {
  tell_unread_end(image, disks);
  // The one place that sets whole_. An image whose visit ends before this call keeps it empty, and
  // image_ended() then writes nulls.
  whole_ = identity_.whole(image);
}

void JsonReporter::nothing_recognised() {
  ConsoleReporter::nothing_recognised();
  const messages::Coded& note = messages::kNothingRecognised;
  line_.begin("note").key("code").text(note.code);
  line_.key("message").shift_jis(without_line_end(note.text)).key("english").text(note.english);
  write();
}

// This note's text is made at run time and so has no Coded entry: its code stands here, and the
// same English serves as message and gloss.
void JsonReporter::unread_disks(int disks, const std::string& line) {
  line_.begin("note").key("code").text("disks-unread").key("disks").number(disks);
  // The console says it in English alone, in the --verbose line.
  line_.key("message").text(without_line_end(line)).key("english").text(without_line_end(line));
  write();
}

void JsonReporter::cut_header(int disk, int bytes, const std::string& line) {
  line_.begin("note").key("code").text("header-cut").key("disk").number(disk);
  line_.key("bytes").number(bytes);
  line_.key("message").text(without_line_end(line)).key("english").text(without_line_end(line));
  write();
}

// Empty on purpose: the inherited completion message would put a line that is not JSON on standard
// output.
void JsonReporter::image_done() {}

// `no_folder` goes before the outcome in the report: with it set, the line says "no-folder"
// whatever report.outcome holds.
void JsonReporter::image_ended(const std::string& path, const ImageReport& report, bool no_folder) {
  line_.begin("image_end").native_text("path", path);
  line_.key("outcome").text(no_folder ? "no-folder" : outcome_name(report.outcome));
  line_.key("files").number(image_files_);
  // The image's bytes, where it was read to its end.
  line_.key("size");
  // Both keys are written in either case, with values or with nulls, so the line keeps one shape.
  if (whole_.has_value()) {
    line_.number(whole_->size).key("crc32").hex32(whole_->crc32);
  } else {
    line_.null().key("crc32").null();
  }
  write();
}

// The number of images is the caller's; the number of files is the reporter's own, summed over the
// images.
void JsonReporter::run_ended(int status, int images) {
  line_.begin("summary").key("status").number(status).key("images").number(images);
  line_.key("files").number(run_files_);
  write();
}

}  // namespace tunerip
