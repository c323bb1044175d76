// Writes the sample image: disks A, B, C and D as a user has them.
#include <cstdio>

#include "known_disks.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("usage: make_sample_image OUTPUT.d88\n", stderr);
    return 1;
  }
  if (!tunerip::writer::write_file(argv[1], tunerip::writer::sample_image().bytes)) {
    std::fprintf(stderr, "make_sample_image: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
