// What the end-to-end tests expect of a run: the tool's messages written
// out here byte for byte (the Japanese texts are Shift_JIS, each with its
// readable form beside it), its progress lines, and the one comparison of
// a run's outcome with the expected one; and a directory disk of named
// files, the fixture most tests of names need.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "known_disks.h"
#include "tool_runner.h"

namespace tunerip::testing {

// --- What the tool prints -----------------------------------------------------

inline const std::string kUsage = "Usage: tunerip [d88file]\n";
// What a wrong command line prints: the usage line, what is wrong, and
// where the help is.
inline std::string wrong_command_line(const std::string& problem) {
  return kUsage + "tunerip: " + problem + "\nTry 'tunerip --help' for more information.\n";
}
// "ファイルをオープンできません.\n"
inline const std::string kCannotOpen =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82"
    "\xdc"
    "\x82\xb9\x82\xf1"
    ".\n";
// "ディスクAを認識しました.\n"
inline const std::string kDiskA =
    "\x83\x66\x83\x42\x83\x58\x83\x4e"
    "A"
    "\x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd"
    ".\n";
// "ディスクBを認識しました.\n"
inline const std::string kDiskB =
    "\x83\x66\x83\x42\x83\x58\x83\x4e"
    "B"
    "\x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd"
    ".\n";
// "ディスクCまたはDを認識しました.\n"
inline const std::string kDiskCOrD =
    "\x83\x66\x83\x42\x83\x58\x83\x4e"
    "C"
    "\x82\xdc\x82\xbd\x82\xcd"
    "D"
    "\x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd"
    ".\n";
// "ファイルに書き込めませんので中断します.\n"
inline const std::string kCannotWrite =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82"
    "\xf1"
    "\x82\xcc\x82\xc5\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb7"
    ".\n";
// "ファイルを読み込めませんので中断します.\n"
inline const std::string kCannotRead =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82"
    "\xf1"
    "\x82\xcc\x82\xc5\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb7"
    ".\n";
// "FATまたはディレクトリを読み込めませんでした.\n"
inline const std::string kSystemAreaShort =
    "FAT"
    "\x82\xdc\x82\xbd\x82\xcd\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xf0\x93\xc7"
    "\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd"
    ".\n";
// "標準出力に書き込めません.\n"
inline const std::string kCannotWriteStdout =
    "\x95\x57\x8f\x80\x8f\x6f\x97\xcd\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc"
    "\x82\xb9\x82\xf1"
    ".\n";
// "切り出しが完了しました.\n"
inline const std::string kDone =
    "\x90\xd8\x82\xe8\x8f\x6f\x82\xb5\x82\xaa\x8a\xae\x97\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd"
    ".\n";

// "フォルダを作成できません.\n"
inline const std::string kCannotMakeFolder =
    "\x83\x74\x83\x48\x83\x8b\x83\x5f\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82"
    "\xf1"
    ".\n";
// "認識できるディスクがありませんでした.\n"
inline const std::string kNothingRecognised =
    "\x94\x46\x8e\xaf\x82\xc5\x82\xab\x82\xe9\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xaa\x82\xa0\x82"
    "\xe8\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd"
    ".\n";

// The line after a failure message: which file or folder, and why. PATH
// with `\` for each `/` on Windows, whose separator that is.
inline std::string detail(std::string path, const std::string& reason) {
  if (kToolOnWindows) std::replace(path.begin(), path.end(), '/', '\\');
  return "tunerip: " + path + ": " + reason + "\n";
}

// "%sの一部を読み込めませんでした.\n" with the file's name.
inline std::string partly_read(const std::string& name) {
  return name +
         "\x82\xcc\x88\xea\x95\x94\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1"
         "\x82\xc5\x82\xb5\x82\xbd"
         ".\n";
}

// "%sを書き出せませんでした.\n" with the file's name: a file passed over, its
// name refused.
inline std::string not_written(const std::string& name) {
  return name +
         "\x82\xf0\x8f\x91\x82\xab\x8f\x6f\x82\xb9\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5"
         "\x82\xbd"
         ".\n";
}

// The progress line of a file of a fixed run.
inline std::string fixed_line(const std::string& name) { return "cutting ... " + name + "\n"; }

// The progress line of a directory file: the name's bytes left-aligned in
// 8 columns (longer names as they are), the size right-aligned in 5.
inline std::string directory_line(std::string name, std::size_t size) {
  if (name.size() < 8) name.resize(8, ' ');
  std::string number = std::to_string(size);
  if (number.size() < 5) number.insert(0, 5 - number.size(), ' ');
  return "cutting ... " + name + "   size = " + number + "\n";
}

// What a run prints for a disk A or a disk B: its message, then the
// progress line of each of its files.
inline std::string disk_a_lines() {
  return kDiskA + fixed_line("PROG") + fixed_line("FMDRV") + fixed_line("FMDRV2");
}
inline std::string disk_b_lines() {
  return kDiskB + fixed_line("ADPCM") + fixed_line("MOPEN") + fixed_line("MOPEN2") +
         fixed_line("MEND") + fixed_line("MEND2") + fixed_line("MBADE");
}

// The files a run writes for a disk A or a disk B that holds `f`.
inline Files disk_a_written(const writer::DiskAFiles& f) {
  return {{"PROG", f.prog}, {"FMDRV", f.fmdrv}, {"FMDRV2", f.fmdrv2}};
}
inline Files disk_b_written(const writer::DiskBFiles& f) {
  return {{"ADPCM", f.adpcm}, {"MOPEN", f.mopen}, {"MOPEN2", f.mopen2},
          {"MEND", f.mend},   {"MEND2", f.mend2}, {"MBADE", f.mbade}};
}

// --- Comparing a run with what it should have done ------------------------------

// The folders hold the same entries with the same bytes; a failure names
// every entry that is missing, unexpected or different, and where.
inline ::testing::AssertionResult same_files(const Files& actual, const Files& expected) {
  std::string faults;
  for (const auto& [name, bytes] : expected) {
    const auto it = actual.find(name);
    if (it == actual.end()) {
      faults += "\n  missing: " + name;
      continue;
    }
    if (it->second == bytes) continue;
    const auto diff =
        std::mismatch(bytes.begin(), bytes.end(), it->second.begin(), it->second.end());
    faults += "\n  " + name + ": " + std::to_string(it->second.size()) + " bytes, expected " +
              std::to_string(bytes.size()) + ", first difference at offset " +
              std::to_string(diff.first - bytes.begin());
  }
  for (const auto& [name, bytes] : actual) {
    if (!expected.contains(name)) faults += "\n  unexpected: " + name;
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "files differ:" << faults;
}

// Everything a run left: status, both streams and the folder, whose
// expected entries `expected.files` lists in full.
inline void expect_outcome(const Outcome& actual, const Outcome& expected) {
  EXPECT_EQ(actual.status, expected.status);
  EXPECT_EQ(actual.out, expected.out);
  EXPECT_EQ(actual.err, expected.err);
  EXPECT_TRUE(same_files(actual.files, expected.files));
}

// The same, with `image` (the image the test wrote, under `image_name`)
// added to the expected folder: it must still be there, unchanged.
inline void expect_outcome(const Outcome& actual, Outcome expected, const Bytes& image,
                           const std::string& image_name = RunSetup{}.image_name) {
  expected.files[image_name] = image;
  expect_outcome(actual, expected);
}

// --- Fixtures -----------------------------------------------------------------

// `len` bytes of `b` from `from` on.
inline Bytes slice(const Bytes& b, std::size_t from, std::size_t len) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(from + len));
}

// The bytes of `a`, then those of `b`.
inline Bytes join(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// A directory disk holding `files` (the name as stored, the data) in
// order, in the next free clusters.
inline writer::DiskSpec directory_disk(const std::vector<std::pair<std::string, Bytes>>& files,
                                       std::uint32_t seed = 5) {
  std::vector<writer::FatFile> fat_files;
  for (const auto& [name, data] : files) {
    writer::FatFile f;
    f.name = writer::name_bytes(name);
    f.data = data;
    fat_files.push_back(std::move(f));
  }
  return writer::fat_disk(fat_files, seed);
}

// --- Parameterised tests -------------------------------------------------------

// Names each case of a parameterised test by its name_of(), which the case
// type's own file defines: the last part of the test's name, the same on
// every run.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& param_info) const {
    return name_of(param_info.param);
  }
};

}  // namespace tunerip::testing
