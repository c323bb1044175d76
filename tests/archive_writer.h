// Archives for the tests, written by libarchive's own writer: members of
// given names and bytes in a ZIP (stored, or deflated), a 7z or a tar, or
// one file gzipped whole.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <utility>
#include <vector>

#include "d88_writer.h"

namespace tunerip::testing {

enum class ArchiveKind { kZipStored, kZipDeflated, kSevenZip, kTar, kGzip };

struct Member {
  std::string name;  // its bytes as the archive stores them
  writer::Bytes bytes;
};

inline writer::Bytes write_archive(ArchiveKind kind, const std::vector<Member>& members) {
  struct archive* a = archive_write_new();
  switch (kind) {
    case ArchiveKind::kZipStored:
      archive_write_set_format_zip(a);
      archive_write_set_options(a, "zip:compression=store");
      break;
    case ArchiveKind::kZipDeflated:
      archive_write_set_format_zip(a);
      break;
    case ArchiveKind::kSevenZip:
      archive_write_set_format_7zip(a);
      break;
    case ArchiveKind::kTar:
      archive_write_set_format_pax_restricted(a);
      break;
    case ArchiveKind::kGzip:
      archive_write_set_format_raw(a);
      archive_write_add_filter_gzip(a);
      break;
  }
  // Large enough for any archive of the tests.
  std::vector<unsigned char> out(64 << 20);
  std::size_t used = 0;
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const Member& m : members) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_copy_pathname(e, m.name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(m.bytes.size()));
    archive_write_header(a, e);
    archive_write_data(a, m.bytes.data(), m.bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return writer::Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(used));
}

}  // namespace tunerip::testing
