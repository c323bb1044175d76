#include "output/folder_names.h"

#include <algorithm>
#include <cstring>

#include "output/names.h"
#include "platform_files.h"

namespace tunerip {

namespace {

// The first table of a folder's names, in bits of its slot count.
constexpr int kFirstTableBits = 6;
// Spreads a name's hash over the table (Fibonacci hashing): the slot is
// taken from the product's top bits, which every bit of the hash moves.
constexpr std::uint64_t kSpread = 0x9E37'79B9'7F4A'7C15ULL;

}  // namespace

std::size_t FolderNames::home(std::uint64_t hash) const {
  return static_cast<std::size_t>((hash * kSpread) >> (64 - table_bits_));
}

const FolderNames::Entry* FolderNames::find(std::string_view file, std::uint64_t hash) const {
  if (table_.empty()) return nullptr;
  const std::size_t mask = table_.size() - 1;
  for (std::size_t i = home(hash); table_[i].used(); i = (i + 1) & mask) {
    const Entry& e = table_[i];
    if (e.hash == hash && platform::compare_names(e.file(), file) == 0) return &e;
  }
  return nullptr;
}

int FolderNames::number_for(const std::string& stored, const std::string& file, int from) const {
  const Entry* const entry = find(file, platform::name_hash(file));
  // A new name, or the disk name's own file again.
  if (entry == nullptr || entry->stored() == stored) return 1;
  // The name is another disk name's: this one has had a number since its
  // first file, if it had one.
  if (const auto own = numbered_.find(stored); own != numbered_.end()) return own->second;
  int number = std::max(from, 2);
  for (std::string name = with_number(file, number);
       find(name, platform::name_hash(name)) != nullptr; name = with_number(file, number)) {
    ++number;
  }
  return number;
}

void FolderNames::keep(Entry& entry, std::string_view file, std::string_view stored) {
  // Both in one piece of the arena.
  const std::size_t size = file.size() + stored.size();
  if (free_ == nullptr || size > room_) {
    room_ = std::max(size, kArenaPiece);
    arena_.push_back(std::unique_ptr<char[]>(new char[room_]));
    free_ = arena_.back().get();
  }
  char* const bytes = free_;
  std::memcpy(bytes, file.data(), file.size());
  std::memcpy(bytes + file.size(), stored.data(), stored.size());
  free_ += size;
  room_ -= size;
  entry.bytes = bytes;
  entry.file_size = static_cast<std::uint32_t>(file.size());
  entry.stored_size = static_cast<std::uint32_t>(stored.size());
}

void FolderNames::note_written(const std::string& stored, int number, const std::string& file) {
  if (number != 1) numbered_.try_emplace(stored, number);
  const std::uint64_t hash = platform::name_hash(file);
  if (find(file, hash) != nullptr) return;
  if ((used_ + 1) * 2 > table_.size()) {
    // Full to half: twice the slots, every name placed again.
    table_bits_ = table_bits_ == 0 ? kFirstTableBits : table_bits_ + 1;
    std::vector<Entry> old(std::size_t{1} << table_bits_);
    old.swap(table_);
    const std::size_t mask = table_.size() - 1;
    for (const Entry& e : old) {
      if (!e.used()) continue;
      std::size_t i = home(e.hash);
      while (table_[i].used()) i = (i + 1) & mask;
      table_[i] = e;
    }
  }
  const std::size_t mask = table_.size() - 1;
  std::size_t i = home(hash);
  while (table_[i].used()) i = (i + 1) & mask;
  table_[i].hash = hash;
  keep(table_[i], file, stored);
  ++used_;
}

}  // namespace tunerip
