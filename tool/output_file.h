// Output files of the tool: created in the current directory, written in
// one piece, and checked all the way to the close, where a buffered write
// reports a full disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace tunerip {

struct OutputCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using OutputFile = std::unique_ptr<std::FILE, OutputCloser>;

// Whether `name` may be written at all: not when it is empty, nor when it
// names the image being read, as truncating that would destroy the input
// halfway through the run. A dry run makes these checks and no others.
bool output_name_allowed(const std::string& name, const std::string& image_path);

// Creates (or truncates) `name` for binary writing. Null when it cannot be
// created or output_name_allowed() says no.
OutputFile create_output(const std::string& name, const std::string& image_path);

// Writes `size` bytes and closes the file; false unless all of it arrived.
bool finish_output(OutputFile file, const std::uint8_t* data, int size);

// Prints the write-failure message, after whatever progress lines are
// still buffered so that the console shows them in order.
void report_write_failure();

}  // namespace tunerip
