// FNV-1a, the hash of names each system's name_hash() takes over the units
// it compares names by (platform_text.h): names are a few bytes, for which
// it is cheaper than the standard library's hash.
//
// Included by the systems' implementations of name_hash() alone.
#pragma once

#include <cstddef>

namespace tunerip::platform {

class NameHash {
 public:
  void add(std::size_t unit) { value_ = (value_ ^ unit) * kPrime; }
  std::size_t value() const { return value_; }

 private:
  static constexpr auto kStart = static_cast<std::size_t>(14'695'981'039'346'656'037ULL);
  static constexpr auto kPrime = static_cast<std::size_t>(1'099'511'628'211ULL);
  std::size_t value_ = kStart;
};

}  // namespace tunerip::platform
