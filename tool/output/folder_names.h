// The names a run has written into one folder.
//
// Included by output_folder.h alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tunerip {

// The names a run has written into one folder, by the name on the disk
// each came from, so that no file of the run is replaced by that of a
// different disk name: where two disk names give one output name (the
// separator rule, the Windows rules, a folder that ignores case), the
// later gets a number (with_number(), names.h). Names are told apart as the
// folder tells them (platform::compare_names()). A file that was there
// before the run is no file of the run's.
class FolderNames {
 public:
  // The number the file of the disk name `stored`, created as `file`, is
  // to get: the one that disk name got here before, so that its later file
  // replaces its earlier one; else 1 (none) when no file of the run has the
  // name `file` here, or the smallest from `from` (at least 2) on whose
  // with_number() of `file` no file of the run has.
  int number_for(const std::string& stored, const std::string& file, int from = 2) const;
  // Whether the disk name `stored` got a number here.
  bool has_number(const std::string& stored) const { return numbered_.contains(stored); }
  // The file of the disk name `stored` was written here as `file`, with
  // `number`.
  void note_written(const std::string& stored, int number, const std::string& file);

 private:
  // One name written, with the hash it was placed by and the disk name it
  // came from, both kept in `arena_`; a slot of the table with no bytes is
  // free. 24 bytes: a folder of thousands of files has twice as many.
  struct Entry {
    std::uint64_t hash = 0;
    const char* bytes = nullptr;  // the name written, then the disk name
    std::uint32_t file_size = 0;
    std::uint32_t stored_size = 0;

    bool used() const { return bytes != nullptr; }
    std::string_view file() const { return {bytes, file_size}; }
    std::string_view stored() const { return {bytes + file_size, stored_size}; }
  };
  // The entry of `file`, whose platform::name_hash() is `hash`; null when
  // no file of the run has that name here.
  const Entry* find(std::string_view file, std::uint64_t hash) const;
  // The slot where the probe for `hash` starts.
  std::size_t home(std::uint64_t hash) const;
  // `entry` given copies of `file` and `stored` kept in `arena_`.
  void keep(Entry& entry, std::string_view file, std::string_view stored);

  // Where the names written are kept: a folder can take thousands of
  // files, and their names are let go all at once with the folder, not
  // one allocation at a time. Pieces of kArenaPiece bytes, a longer pair
  // of names in a piece of its own; `room_` bytes are left at `free_`.
  static constexpr std::size_t kArenaPiece = 16 * 1024;
  std::vector<std::unique_ptr<char[]>> arena_;
  char* free_ = nullptr;
  std::size_t room_ = 0;
  // Each name written, as created: one look-up for a file whose name is
  // new or its own. Open addressing with linear probes over a power of two
  // of slots, at most half of them used.
  std::vector<Entry> table_;
  int table_bits_ = 0;
  std::size_t used_ = 0;
  // The disk names that got a number, with it.
  std::unordered_map<std::string, int> numbered_;
};

}  // namespace tunerip
