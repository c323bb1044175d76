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
  std::string link_to = {};  // a symbolic link to this, in place of a file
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
    archive_entry_set_perm(e, 0644);
    if (!m.link_to.empty()) {
      archive_entry_set_filetype(e, AE_IFLNK);
      archive_entry_copy_symlink(e, m.link_to.c_str());
      archive_write_header(a, e);
      archive_entry_free(e);
      continue;
    }
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_size(e, static_cast<la_int64_t>(m.bytes.size()));
    archive_write_header(a, e);
    archive_write_data(a, m.bytes.data(), m.bytes.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return writer::Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(used));
}

// An LZH archive of stored (-lh0-) members with level-0 headers, written
// byte by byte (libarchive writes no LZH): each header, its name's bytes as
// given, the CRC-16 of the member's bytes, then the bytes; a 0 ends it.
inline writer::Bytes write_lzh(const std::vector<Member>& members) {
  auto crc16 = [](const writer::Bytes& bytes) {
    unsigned crc = 0;
    for (const std::uint8_t b : bytes) {
      crc ^= b;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
  };
  auto le = [](writer::Bytes& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  writer::Bytes out;
  for (const Member& m : members) {
    writer::Bytes h;
    for (const char c : std::string("-lh0-")) h.push_back(static_cast<std::uint8_t>(c));
    const auto size = static_cast<std::uint32_t>(m.bytes.size());
    le(h, size, 4);         // packed size
    le(h, size, 4);         // original size
    le(h, 0x5A210000u, 4);  // an MS-DOS time: 2025-01-01 00:00
    h.push_back(0x20);      // attribute: an archive file
    h.push_back(0);         // header level 0
    h.push_back(static_cast<std::uint8_t>(m.name.size()));
    for (const char c : m.name) h.push_back(static_cast<std::uint8_t>(c));
    le(h, crc16(m.bytes), 2);
    unsigned sum = 0;
    for (const std::uint8_t b : h) sum += b;
    out.push_back(static_cast<std::uint8_t>(h.size()));
    out.push_back(static_cast<std::uint8_t>(sum));
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), m.bytes.begin(), m.bytes.end());
  }
  out.push_back(0);
  return out;
}

}  // namespace tunerip::testing
