/*
 * Opens a bare image from a path or standard input, and derives the names that images and archive
 * members go by. The naming functions work on text alone: they look at no file and keep no state.
 * Both name tests compare the extension from lower_extension() with a fixed list, and
 * folder_path_of_archive() relies on the image test.
 */
#include "input/image_input.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "input/archive_input.h"

namespace tunerip {
namespace {

// The text after the last dot, with ASCII capitals lowered and other bytes kept: `GAME.D88` gives
// `d88`. A dot in a folder's name does not count, so `disks.d88/readme` gives an empty string.
std::string lower_extension(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

bool in_list(const std::string& ext, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

}  // namespace

bool is_image_name(const std::string& name) {
  return in_list(lower_extension(name), {"d88", "d77", "d68", "88d", "d98", "d8u"});
}

bool is_archive_name(const std::string& name) {
  return in_list(lower_extension(name), {"zip", "lzh", "lha", "7z", "gz", "tgz", "xz", "txz", "tar",
                                         "cab", "rar", "cpio", "z", "iso"});
}

ImageInput open_image(const char* path) {
  ImageInput input;
  input.path = path;
  platform::InputFile file = is_standard_input(path)
                                 ? platform::InputFile::standard_input(input.error)
                                 : platform::InputFile::open(path, input.error);
  // Taken before the move below hands the file over to the source.
  input.identity = file.identity();
  input.source = file_source(std::move(file));
  return input;
}

platform::FileIdentity identity_of_image(const char* path) {
  platform::SystemError ignored;
  if (is_standard_input(path)) return platform::InputFile::standard_input(ignored).identity();
  return platform::identity_of_name(path);
}

std::string member_path(const std::string& archive, const std::string& member) {
  std::string path = archive;
  std::size_t start = 0;
  while (start <= member.size()) {
    // Without a further slash the member's end closes the last part: `disks/a.d88` gives 0 to 5,
    // then 6 to 11, and start 12 ends the loop. Empty parts are skipped.
    const std::size_t slash = std::min(member.find('/', start), member.size());
    if (slash > start) path = platform::path_in_folder(path, member.substr(start, slash - start));
    start = slash + 1;
  }
  return path;
}

std::string folder_path_of_archive(const std::string& archive) {
  const std::size_t start = platform::name_start(archive);
  const std::size_t dot = archive.rfind('.');
  // A name whose only dot is its first character has no extension to remove.
  if (dot == std::string::npos || dot <= start) return archive;
  std::string inner = archive.substr(0, dot);
  return is_image_name(inner.substr(start)) ? inner : archive;
}

std::string member_folder_name(const std::string& member) {
  std::string name = member.substr(
      member.find_last_of("/\\") == std::string::npos ? 0 : member.find_last_of("/\\") + 1);
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::string_view(":*?\"<>|").find(c) != std::string_view::npos)
      c = '_';
  }
  // What the extension leaves must name a folder of its own.
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  // Windows drops a folder name's trailing spaces and dots. `...d88` has the stem `..` and becomes
  // `.._.d88`.
  if (stem.empty() || stem == "." || stem == ".." || stem.back() == ' ' || stem.back() == '.')
    return stem + "_" + (dot == std::string::npos ? std::string() : name.substr(dot));
  return name;
}

}  // namespace tunerip
