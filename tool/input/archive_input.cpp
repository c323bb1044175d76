// Archives through libarchive: the formats that carry a signature of their
// own, the compressions whose libraries the tool is built with, and no
// external program.
#include "input/archive_input.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "d88_image.h"
#include "output/names.h"
#include "platform_files.h"
#include "platform_text.h"
#include "report/crc32.h"

namespace tunerip {
namespace {

// How much the library is handed at a time.
constexpr int kReadBlock = 64 * 1024;

// The bytes the archive library asks for, from a file that can seek (read
// where the library says) or from a stream (read forward; what was read
// while the library looked at the first bytes is kept, so that a stream
// that is no archive can be read again from its start).
class Client {
 public:
  explicit Client(platform::InputFile file) : file_(std::move(file)) {}

  bool seekable() const { return file_.seekable(); }
  platform::InputFile take_file() { return std::move(file_); }
  std::vector<std::uint8_t> take_looked_at() { return std::move(looked_at_); }
  void stop_keeping() {
    keeping_ = false;
    looked_at_.clear();
    looked_at_.shrink_to_fit();
  }
  const std::string& failure() const { return failure_; }

  // The last 8 bytes read from the file, once it has given that many: the
  // trailer of a gzip file read to its end (its CRC-32 and its size modulo
  // 2^32, little-endian).
  bool last_eight(std::array<std::uint8_t, 8>& out) const {
    if (tail_size_ < out.size()) return false;
    out = tail_;
    return true;
  }

  static la_ssize_t read(struct archive* a, void* self, const void** buffer) {
    return static_cast<Client*>(self)->read(a, buffer);
  }
  static la_int64_t skip(struct archive* /*a*/, void* self, la_int64_t request) {
    return static_cast<Client*>(self)->skip(request);
  }
  static la_int64_t seek(struct archive* /*a*/, void* self, la_int64_t offset, int whence) {
    return static_cast<Client*>(self)->seek(offset, whence);
  }

 private:
  la_ssize_t read(struct archive* a, const void** buffer) {
    *buffer = block_.data();
    const int got = file_.seekable() ? file_.read_at(position_, block_.data(), kReadBlock)
                                     : file_.read_forward(block_.data(), kReadBlock);
    if (got < 0) {
      failure_ = platform::error_text(file_.read_error());
      archive_set_error(a, -1, "%s", failure_.c_str());
      return ARCHIVE_FATAL;
    }
    position_ += got;
    keep_tail(got);
    if (keeping_) {
      // Past the budget a stream's bytes could not be kept in memory
      // anyway; a format that reads that far to find its first member is
      // taken as the archive it said it was.
      if (static_cast<std::int64_t>(looked_at_.size()) + got > kStreamMemoryBudget) {
        stop_keeping();
      } else {
        looked_at_.insert(looked_at_.end(), block_.data(), block_.data() + got);
      }
    }
    return got;
  }

  void keep_tail(int got) {
    const auto n = static_cast<std::size_t>(got);
    if (n >= tail_.size()) {
      std::memcpy(tail_.data(), block_.data() + n - tail_.size(), tail_.size());
    } else {
      std::memmove(tail_.data(), tail_.data() + n, tail_.size() - n);
      std::memcpy(tail_.data() + tail_.size() - n, block_.data(), n);
    }
    tail_size_ = std::min(tail_.size(), tail_size_ + n);
  }

  la_int64_t skip(la_int64_t request) {
    if (!file_.seekable() || request < 0) return 0;
    position_ += request;
    return request;
  }

  la_int64_t seek(la_int64_t offset, int whence) {
    la_int64_t base = 0;
    if (whence == SEEK_CUR) base = position_;
    if (whence == SEEK_END) base = size();
    if (base + offset < 0) return ARCHIVE_FATAL;
    position_ = base + offset;
    return position_;
  }

  // The file's size, found by reading single bytes: a seekable input says
  // only how much a read gave.
  std::int64_t size() {
    if (size_ >= 0) return size_;
    std::uint8_t byte = 0;
    std::int64_t low = 0;  // a byte at low - 1 exists (or low is 0)
    std::int64_t high = 1;
    while (file_.read_at(high - 1, &byte, 1) == 1) {
      low = high;
      if (high > (std::int64_t{1} << 61)) break;
      high *= 2;
    }
    // The size is in [low, high): the byte at low - 1 is there, the one at
    // high - 1 is not.
    while (high - low > 1) {
      const std::int64_t mid = low + (high - low) / 2;
      if (file_.read_at(mid - 1, &byte, 1) == 1) {
        low = mid;
      } else {
        high = mid;
      }
    }
    size_ = low;
    return size_;
  }

  platform::InputFile file_;
  std::array<std::uint8_t, kReadBlock> block_{};
  std::int64_t position_ = 0;
  std::int64_t size_ = -1;
  bool keeping_ = true;
  std::vector<std::uint8_t> looked_at_;
  std::array<std::uint8_t, 8> tail_{};
  std::size_t tail_size_ = 0;
  std::string failure_;
};

// A stream's first bytes again, then the rest of it.
class ReplayInput final : public ForwardInput {
 public:
  ReplayInput(std::vector<std::uint8_t> first, platform::InputFile rest)
      : first_(std::move(first)), rest_(std::move(rest)) {}

  int read_forward(std::uint8_t* dest, int len) override {
    if (at_ < first_.size()) {
      const auto n = static_cast<int>(std::min<std::size_t>(len, first_.size() - at_));
      std::memcpy(dest, first_.data() + at_, static_cast<std::size_t>(n));
      at_ += static_cast<std::size_t>(n);
      return n;
    }
    return rest_.read_forward(dest, len);
  }
  platform::SystemError read_error() const override { return rest_.read_error(); }

 private:
  std::vector<std::uint8_t> first_;
  std::size_t at_ = 0;
  platform::InputFile rest_;
};

struct ArchiveDeleter {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<struct archive, ArchiveDeleter>;

// What the current member's reads met.
struct MemberState {
  std::int64_t delivered = 0;  // bytes handed out so far
  Crc32 crc;                   // of those bytes
  bool bad_check = false;
  bool broken = false;  // the archive's structure is lost with it
  std::string failure;  // why its read failed
};

// A member's bytes as the library unpacks them, in order; a hole the
// library skips (a sparse member) reads as zeros.
class MemberInput final : public ForwardInput {
 public:
  MemberInput(struct archive* a, MemberState& state) : archive_(a), state_(state) {}

  int read_forward(std::uint8_t* dest, int len) override {
    while (at_ == size_ && !ended_) next_block();
    if (!state_.failure.empty()) return -1;
    if (ended_ && at_ == size_) return 0;
    int n = 0;
    if (state_.delivered < offset_) {
      n = static_cast<int>(std::min<std::int64_t>(len, offset_ - state_.delivered));
      std::memset(dest, 0, static_cast<std::size_t>(n));
    } else {
      n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(len), size_ - at_));
      std::memcpy(dest, data_ + at_, static_cast<std::size_t>(n));
      at_ += static_cast<std::size_t>(n);
      offset_ += n;
    }
    state_.crc.update(dest, static_cast<std::size_t>(n));
    state_.delivered += n;
    if (state_.delivered > kMaxMemberBytes) {
      state_.failure = "larger than 2 GiB";
      return -1;
    }
    return n;
  }

 private:
  void next_block() {
    const void* data = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(archive_, &data, &size, &offset);
    if (r == ARCHIVE_EOF) {
      ended_ = true;
      return;
    }
    if (r == ARCHIVE_WARN) {
      // The one warning of a member's data is its check value.
      state_.bad_check = true;
    } else if (r < ARCHIVE_WARN) {
      const char* why = archive_error_string(archive_);
      state_.failure = why != nullptr ? why : "unreadable";
      state_.broken = r == ARCHIVE_FATAL;
      ended_ = true;
      return;
    }
    data_ = static_cast<const std::uint8_t*>(data);
    size_ = data != nullptr ? size : 0;
    at_ = 0;
    offset_ = std::max<std::int64_t>(offset, state_.delivered);
    if (r == ARCHIVE_WARN && size_ == 0) ended_ = true;
  }

  struct archive* archive_;
  MemberState& state_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t at_ = 0;
  std::int64_t offset_ = 0;  // where the current block's next byte goes
  bool ended_ = false;
};

// Whether a header read gave a member's header.
bool is_header(int result) { return result == ARCHIVE_OK || result == ARCHIVE_WARN; }

// A new reader of the formats the tool opens.
ArchiveHandle new_reader() {
  ArchiveHandle a(archive_read_new());
  // Compressions of a whole file, built in or through zlib and liblzma;
  // none that would run an external program.
  archive_read_support_filter_gzip(a.get());
  archive_read_support_filter_xz(a.get());
  archive_read_support_filter_lzma(a.get());
  archive_read_support_filter_compress(a.get());
  // Formats with a signature of their own. Not ISO 9660 or mtree, which
  // can take a disk image's bytes for theirs; raw only to tell a file
  // that is compressed whole (raw under a compression is such a file, raw
  // alone no archive at all).
  archive_read_support_format_zip(a.get());
  archive_read_support_format_7zip(a.get());
  archive_read_support_format_lha(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_format_cab(a.get());
  archive_read_support_format_rar(a.get());
  archive_read_support_format_rar5(a.get());
  archive_read_support_format_cpio(a.get());
  archive_read_support_format_ar(a.get());
  archive_read_support_format_raw(a.get());
  // The LHA reader turns every name into wide characters, which a name of
  // code page 932 bytes fails in any locale but Japanese ones: its names
  // are read as code page 932, the encoding of the Japanese archivers that
  // made such archives.
  archive_read_set_format_option(a.get(), "lha", "hdrcharset", "CP932");
  return a;
}

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int more = 0;
    unsigned min = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3, min = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i <= static_cast<std::size_t>(more)) return false;
    unsigned code = lead & (0x3Fu >> more);
    for (int k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

// Wide characters (UTF-16 where wchar_t has 16 bits, as on Windows; UTF-32
// elsewhere) as UTF-8; a unit that is no character becomes U+FFFD.
std::string utf8_of_wide(const wchar_t* wide) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string out;
  auto put = [&](char32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  };
  for (const wchar_t* p = wide; *p != L'\0'; ++p) {
    auto c = static_cast<char32_t>(*p);
    if constexpr (sizeof(wchar_t) == 2) c &= 0xFFFF;
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00);
      ++p;
    } else if (high || low || c > 0x10FFFF) {
      c = kReplacement;
    }
    put(c);
  }
  return out;
}

// A member's name in UTF-8: as the archive gives it where it is UTF-8
// (the library converts names the archive marks as UTF-8, and those of
// 7z, to the thread's UTF-8), else its bytes read as code page 932, `?`
// for each byte that is no character there. Where the library holds a name
// only as characters that the multibyte text of the thread cannot carry
// (on Windows, a Japanese name of 7z or of LHA in another code page than
// 932), it gives it in UTF-8 on its own.
std::string member_name(struct archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  if (raw == nullptr || *raw == '\0') {
    const wchar_t* wide = archive_entry_pathname_w(entry);
    return wide != nullptr ? utf8_of_wide(wide) : std::string();
  }
  const std::string_view bytes(raw);
  return is_utf8(bytes) ? std::string(bytes) : utf8_from_shift_jis(bytes);
}

class LibArchive final : public Archive {
 public:
  LibArchive(ArchiveHandle a, std::unique_ptr<Client> client, struct archive_entry* first,
             std::string first_name)
      : archive_(std::move(a)),
        client_(std::move(client)),
        pending_(first),
        pending_name_(std::move(first_name)) {}

  bool next(ArchiveMember& member) override;

 private:
  // A file gzipped whole is checked here: the library does not compare the
  // gzip trailer's CRC-32 with the bytes it unpacked. A trailer whose size
  // is not the member's (a file of several gzip members, or bytes after
  // it) says nothing either way.
  bool fails_gzip_check(const MemberState& state) const {
    if (archive_format(archive_.get()) != ARCHIVE_FORMAT_RAW ||
        archive_filter_code(archive_.get(), 0) != ARCHIVE_FILTER_GZIP) {
      return false;
    }
    std::array<std::uint8_t, 8> trailer{};
    if (!client_->last_eight(trailer)) return false;
    const auto le32 = [&](std::size_t at) {
      return static_cast<std::uint32_t>(read_le32(trailer.data() + at));
    };
    constexpr std::size_t kCrcAt = 0;
    constexpr std::size_t kSizeAt = 4;
    return le32(kSizeAt) == static_cast<std::uint32_t>(state.delivered) &&
           le32(kCrcAt) != state.crc.value();
  }

  ArchiveHandle archive_;
  std::unique_ptr<Client> client_;
  struct archive_entry* pending_;  // the header read and not yet handed out
  std::string pending_name_;
  bool ended_ = false;
};

bool LibArchive::next(ArchiveMember& member) {
  const platform::Utf8Conversions utf8;
  member = ArchiveMember{};
  for (;;) {
    if (ended_) return false;
    struct archive_entry* entry = pending_;
    std::string name = std::move(pending_name_);
    pending_ = nullptr;
    if (entry == nullptr) {
      const int r = archive_read_next_header(archive_.get(), &entry);
      if (r == ARCHIVE_EOF) {
        ended_ = true;
        return false;
      }
      if (r < ARCHIVE_WARN) {
        const char* why = archive_error_string(archive_.get());
        set_broken(!client_->failure().empty() ? client_->failure()
                   : why != nullptr            ? why
                                               : "unreadable");
        ended_ = true;
        return false;
      }
      name = member_name(entry);
    }
    // Folders are only where the members are.
    if (archive_entry_filetype(entry) == AE_IFDIR) continue;
    member.name = std::move(name);
    if (archive_entry_filetype(entry) != AE_IFREG) {
      member.kind = ArchiveMember::Kind::kOther;
      return true;
    }
    if (!is_image_name(member.name)) {
      member.kind = is_archive_name(member.name) ? ArchiveMember::Kind::kArchive
                                                 : ArchiveMember::Kind::kOther;
      return true;
    }
    if (archive_entry_is_encrypted(entry) != 0) {
      member.kind = ArchiveMember::Kind::kFailed;
      member.reason = "encrypted";
      return true;
    }
    if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) > kMaxMemberBytes) {
      member.kind = ArchiveMember::Kind::kFailed;
      member.reason = "larger than 2 GiB";
      return true;
    }
    MemberState state;
    std::unique_ptr<ByteSource> source =
        stream_source(std::make_unique<MemberInput>(archive_.get(), state));
    source->read_to_end();
    member.bad_check = state.bad_check || fails_gzip_check(state);
    if (source->failed()) {
      member.kind = ArchiveMember::Kind::kFailed;
      member.reason = !state.failure.empty()      ? state.failure
                      : source->error().code != 0 ? platform::error_text(source->error())
                                                  : std::string("unreadable");
      if (state.broken) {
        set_broken(member.reason);
        ended_ = true;
      }
      return true;
    }
    member.kind = ArchiveMember::Kind::kImage;
    member.source = std::move(source);
    return true;
  }
}

}  // namespace

int image_members(const char* path) {
  if (is_standard_input(path)) return -1;
  platform::InputFile file = platform::InputFile::open(path);
  if (!file.is_open() || !file.seekable()) return -1;
  const platform::Utf8Conversions utf8;
  Client client(std::move(file));
  ArchiveHandle a = new_reader();
  archive_read_set_callback_data(a.get(), &client);
  archive_read_set_read_callback(a.get(), &Client::read);
  archive_read_set_skip_callback(a.get(), &Client::skip);
  archive_read_set_seek_callback(a.get(), &Client::seek);
  client.stop_keeping();
  if (archive_read_open1(a.get()) != ARCHIVE_OK) return -1;
  int images = 0;
  struct archive_entry* entry = nullptr;
  while (is_header(archive_read_next_header(a.get(), &entry))) {
    // A file compressed whole is one image, whatever its header names.
    if (archive_format(a.get()) == ARCHIVE_FORMAT_RAW) return 1;
    if (archive_entry_filetype(entry) == AE_IFREG && is_image_name(member_name(entry))) ++images;
    if (archive_read_data_skip(a.get()) < ARCHIVE_WARN) break;
  }
  return images;
}

OpenedInput open_input(const char* path) {
  OpenedInput opened;
  ImageInput& image = opened.image;
  image.path = path;
  platform::InputFile file = is_standard_input(path)
                                 ? platform::InputFile::standard_input(image.error)
                                 : platform::InputFile::open(path, image.error);
  image.identity = file.identity();
  if (!file.is_open()) return opened;

  const platform::Utf8Conversions utf8;
  auto client = std::make_unique<Client>(std::move(file));
  ArchiveHandle a = new_reader();
  archive_read_set_callback_data(a.get(), client.get());
  archive_read_set_read_callback(a.get(), &Client::read);
  if (client->seekable()) {
    archive_read_set_skip_callback(a.get(), &Client::skip);
    archive_read_set_seek_callback(a.get(), &Client::seek);
  }
  struct archive_entry* first = nullptr;
  bool is_archive = archive_read_open1(a.get()) == ARCHIVE_OK &&
                    is_header(archive_read_next_header(a.get(), &first));
  // Raw alone is any file at all.
  if (is_archive && archive_format(a.get()) == ARCHIVE_FORMAT_RAW &&
      archive_filter_count(a.get()) <= 1) {
    is_archive = false;
  }
  if (is_archive) {
    std::string name = member_name(first);
    // A file compressed whole names its member by the name its header
    // kept, or else by its own name without the compression's extension.
    if (archive_format(a.get()) == ARCHIVE_FORMAT_RAW && (name.empty() || name == "data")) {
      const std::string own = path;
      const std::size_t start = platform::name_start(own);
      const std::size_t dot = own.rfind('.');
      name = dot != std::string::npos && dot > start ? own.substr(start, dot - start)
                                                     : own.substr(start);
    }
    client->stop_keeping();
    opened.archive =
        std::make_unique<LibArchive>(std::move(a), std::move(client), first, std::move(name));
    return opened;
  }
  a.reset();
  std::vector<std::uint8_t> looked_at = client->take_looked_at();
  platform::InputFile back = client->take_file();
  image.source =
      back.seekable()
          ? file_source(std::move(back))
          : stream_source(std::make_unique<ReplayInput>(std::move(looked_at), std::move(back)));
  return opened;
}

}  // namespace tunerip
