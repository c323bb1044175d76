/*
 * Gives an empty seed list for any image; a program links either this or archive_seeds.cpp, since
 * both define the same function.
 */
#include "archive_seeds.h"

namespace tunerip::fuzz {

std::vector<std::pair<std::string, writer::Bytes>> archive_seeds(const writer::Bytes& /*image*/) {
  return {};
}

}  // namespace tunerip::fuzz
