// End-to-end tests of images inside archives: each image member visited as
// a run over it alone would visit it, named ARCHIVE/MEMBER; other members
// passed over; -b's folders; archives that cannot be read, or whose
// member fails its check. The archives are written by libarchive's own
// writer, and patched byte by byte where a damaged one is needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_writer.h"
#include "d88_writer.h"
#include "expect.h"
#include "known_disks.h"
#include "tool_runner.h"

namespace {

namespace tw = tunerip::writer;
using tunerip::testing::ArchiveKind;
using tunerip::testing::detail;
using tunerip::testing::disk_a_lines;
using tunerip::testing::disk_a_written;
using tunerip::testing::disk_b_lines;
using tunerip::testing::disk_b_written;
using tunerip::testing::expect_outcome;
using tunerip::testing::Files;
using tunerip::testing::kCannotRead;
using tunerip::testing::kDone;
using tunerip::testing::kExitFailure;
using tunerip::testing::kExitOk;
using tunerip::testing::kNothingRecognised;
using tunerip::testing::kToolOnWindows;
using tunerip::testing::Member;
using tunerip::testing::Outcome;
using tunerip::testing::partly_read;
using tunerip::testing::run_tool;
using tunerip::testing::RunSetup;
using tunerip::testing::write_archive;
using tunerip::testing::write_lzh;
using tw::Bytes;

// An image of disk A and one of disk B, what a run over each prints and
// the files it writes.
struct Image {
  Bytes bytes;
  std::string out;
  Files files;
};

Image image_a(std::uint32_t seed) {
  const tw::DiskAFiles f = tw::sample_disk_a_files(seed);
  return {tw::build({tw::disk_a(f, seed)}).bytes, disk_a_lines() + kDone, disk_a_written(f)};
}

Image image_b(std::uint32_t seed) {
  const tw::DiskBFiles f = tw::sample_disk_b_files(seed);
  return {tw::build({tw::disk_b(f, seed)}).bytes, disk_b_lines() + kDone, disk_b_written(f)};
}

// `files` as they lie in `folder`, with the folder and those above it.
Files in_folder(const std::string& folder, const Files& files) {
  Files placed;
  for (const auto& [name, bytes] : files) placed[folder + '/' + name] = bytes;
  for (std::size_t slash = folder.find('/'); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    placed[folder.substr(0, slash + 1)] = {};
  }
  placed[folder + '/'] = {};
  return placed;
}

Files merged(Files a, const Files& b) {
  for (const auto& [name, bytes] : b) a[name] = bytes;
  return a;
}

// The member path as the tool names it.
std::string member(const std::string& archive, const std::string& name) {
  std::string path = archive + '/' + name;
  if (kToolOnWindows) {
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
  }
  return path;
}

// The ZIP's first member, stored, with byte `at` of its data flipped; or
// with its flags saying it is encrypted.
Bytes with_data_byte_flipped(Bytes zip, std::size_t at) {
  constexpr std::size_t kLocalHeader = 30;
  const std::size_t name_length = zip[26] | (zip[27] << 8);
  const std::size_t extra_length = zip[28] | (zip[29] << 8);
  zip[kLocalHeader + name_length + extra_length + at] ^= 0xFF;
  return zip;
}

// Every size field of a ZIP's members (local and central headers) made to
// claim `size` bytes.
Bytes claiming(Bytes zip, std::uint32_t size) {
  auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
  };
  for (std::size_t i = 0; i + 4 <= zip.size(); ++i) {
    if (zip[i] != 'P' || zip[i + 1] != 'K') continue;
    if (zip[i + 2] == 3 && zip[i + 3] == 4) put(i + 22);  // local: uncompressed size
    if (zip[i + 2] == 1 && zip[i + 3] == 2) put(i + 24);  // central: uncompressed size
  }
  return zip;
}

Bytes marked_encrypted(Bytes zip) {
  zip[6] |= 1;
  for (std::size_t i = 0; i + 4 <= zip.size(); ++i) {
    if (zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2) zip[i + 8] |= 1;
  }
  return zip;
}

TEST(Archives, EachImageMemberIsVisitedAsAnImage) {
  const Image a = image_a(1);
  const Image b = image_b(2);
  // ゲーム.d88 in code page 932, which the archive does not mark as UTF-8.
  const std::string cp932_name = "\x83\x51\x81\x5b\x83\x80.d88";
  const Bytes one = write_archive(ArchiveKind::kZipStored, {{cp932_name, a.bytes}});
  const Bytes inner = write_archive(ArchiveKind::kZipDeflated, {{"inner.d88", b.bytes}});
  const Bytes two = write_archive(ArchiveKind::kZipDeflated, {{"disks/A.d88", a.bytes},
                                                              {"readme.txt", Bytes{'h', 'i', '\n'}},
                                                              {"disks/B.D88", b.bytes},
                                                              {"more.zip", inner}});
  const Bytes seven = write_archive(ArchiveKind::kSevenZip, {{"A.d88", a.bytes}});
  const Bytes lzh = write_lzh({{"readme.txt", Bytes{'x'}}, {cp932_name, b.bytes}});
  const Bytes tar =
      write_archive(ArchiveKind::kTar, {{"link.d88", {}, "/etc/passwd"}, {"x/B.d88", b.bytes}});
  const Bytes gz = write_archive(ArchiveKind::kGzip, {{"game.d88", a.bytes}});
  const Bytes hostile =
      write_archive(ArchiveKind::kZipStored,
                    {{"../up.d88", a.bytes}, {"/abs/B.d88", b.bytes}, {"C:\\x.d88", a.bytes}});
  const Bytes text_only = write_archive(ArchiveKind::kZipStored, {{"notes.txt", Bytes{'x'}}});

  struct Case {
    const char* what;
    std::string name;
    Bytes archive;
    std::vector<std::string> args;  // the archive's name after these
    Outcome expected;               // files: besides the archive
    bool piped = false;             // the archive on standard input, "-" its name
  };
  const Case cases[] = {
      {"a ZIP of one image named in code page 932",
       "game.zip",
       one,
       {},
       {a.out, "", kExitOk, a.files}},
      {"-b: its files straight into the archive's folder",
       "game.zip",
       one,
       {"-b"},
       {a.out, "", kExitOk, in_folder("game", a.files)}},
      {"two images in folders, a text and a ZIP passed over",
       "set.zip",
       two,
       {},
       {a.out + b.out, "", kExitOk, merged(a.files, b.files)}},
      {"-b: a folder for each image, inside the archive's; .d88.zip is named after the image",
       "set.d88.zip",
       two,
       {"-b"},
       {a.out + b.out, "", kExitOk,
        merged(in_folder("set/A", a.files), in_folder("set/B", b.files))}},
      {"a 7z", "a.7z", seven, {}, {a.out, "", kExitOk, a.files}},
      {"an LZH with a code page 932 name",
       "b.lzh",
       lzh,
       {"-b"},
       {b.out, "", kExitOk, in_folder("b", b.files)}},
      {"a tar, its link named as an image passed over",
       "b.tar",
       tar,
       {},
       {b.out, "", kExitOk, b.files}},
      {"a gzipped image",
       "game.d88.gz",
       gz,
       {"-d", "out"},
       {a.out, "", kExitOk, in_folder("out", a.files)}},
      {"an archive through a pipe",
       "-",
       two,
       {"-d", "out"},
       {a.out + b.out, "", kExitOk, in_folder("out", merged(a.files, b.files))},
       true},
      {"names that climb or are absolute write only into the folders",
       "h.zip",
       hostile,
       {"-b"},
       {a.out + b.out + a.out, "", kExitOk,
        merged(merged(in_folder("h/up", a.files), in_folder("h/B", b.files)),
               in_folder("h/x", a.files))}},
      {"no image inside", "t.zip", text_only, {}, {kDone, kNothingRecognised, kExitOk, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup setup;
    std::vector<std::string> args = c.args;
    args.push_back(c.piped ? "-" : c.name);
    setup.args = args;
    Outcome expected = c.expected;
    if (c.piped) {
      setup.image_name = "unused";
      setup.piped_input = c.archive;
      expected.files["unused"] = c.archive;
    } else {
      setup.image_name = c.name;
      expected.files[c.name] = c.archive;
    }
    expect_outcome(run_tool(c.archive, setup), expected);
  }
}

TEST(Archives, DamagedArchivesSaySoAndTheRunGoesOn) {
  const Image a = image_a(3);
  const Image b = image_b(4);
  const Bytes zip =
      write_archive(ArchiveKind::kZipStored, {{"a.d88", a.bytes}, {"b.d88", b.bytes}});
  const Bytes bad_crc = with_data_byte_flipped(zip, 5'000);
  const Bytes encrypted = marked_encrypted(zip);
  const Bytes huge =
      claiming(write_archive(ArchiveKind::kZipStored, {{"big.d88", Bytes(16)}}), 3u << 30);
  // A gzip whose trailer's CRC-32 is off by one bit: libarchive does not
  // check it, the tool does.
  Bytes gz = write_archive(ArchiveKind::kGzip, {{"a.d88", a.bytes}});
  gz[gz.size() - 8] ^= 1;

  // The files of a member that fails its CRC are those of its bytes as
  // unpacked, byte 5,000 changed: what a plain run over those bytes writes.
  Bytes changed = a.bytes;
  changed[5'000] ^= 0xFF;
  Files unpacked = run_tool(changed).files;
  unpacked.erase("disk.d88");
  std::string suspect_err = detail(member("bad.zip", "a.d88"), "bad CRC");
  std::string suspect_gz_err = detail(member("a.d88.gz", "a.d88"), "bad CRC");
  for (const char* name : {"PROG", "FMDRV", "FMDRV2"}) {
    suspect_err += partly_read(name);
    suspect_gz_err += partly_read(name);
  }
  Files damaged = a.files;
  Bytes& prog = damaged["PROG"];
  // Byte 5,000 of the image lies in the marker-free sectors of PROG's run
  // or after; whichever file holds it, the tool writes what it unpacked.
  (void)prog;

  struct Case {
    const char* what;
    std::string name;
    Bytes archive;
    Outcome expected;
  };
  const Case cases[] = {
      {"a member that fails its CRC is extracted, every file warned of",
       "bad.zip",
       bad_crc,
       {a.out + b.out, suspect_err, kExitFailure, merged(unpacked, b.files)}},
      {"a gzipped image whose CRC does not match is extracted, every file warned of",
       "a.d88.gz",
       gz,
       {a.out, suspect_gz_err, kExitFailure, a.files}},
      {"a member that claims 3 GiB is not read",
       "huge.zip",
       huge,
       {"",
        kCannotRead + detail(member("huge.zip", "big.d88"), "larger than 2 GiB"),
        kExitFailure,
        {}}},
      {"an encrypted member cannot be read; the next is",
       "enc.zip",
       encrypted,
       {b.out, kCannotRead + detail(member("enc.zip", "a.d88"), "encrypted"), kExitFailure,
        b.files}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup setup;
    setup.image_name = c.name;
    Outcome actual = run_tool(c.archive, setup);
    Outcome expected = c.expected;
    expected.files[c.name] = c.archive;
    expect_outcome(actual, expected);
  }
}

}  // namespace

namespace {

// With --json, a member is named by its archive and its name, a member
// passed over gets its note, and one whose CRC fails says so before its
// disks, every file of it incomplete.
TEST(Archives, JsonLinesNameTheMemberAndItsCheck) {
  const Image a = image_a(5);
  const Bytes zip =
      write_archive(ArchiveKind::kZipStored, {{"a.d88", a.bytes}, {"notes.txt", Bytes{'x'}}});
  const Bytes bad = with_data_byte_flipped(zip, 5'000);
  RunSetup setup;
  setup.image_name = "bad.zip";
  setup.args = std::vector<std::string>{"--json", "-n", "bad.zip"};
  const Outcome out = run_tool(bad, setup);
  // The paths as JSON writes them: a `\` of a Windows path escaped.
  auto json = [](std::string text) {
    for (std::size_t at = text.find('\\'); at != std::string::npos; at = text.find('\\', at + 2))
      text.insert(at, 1, '\\');
    return text;
  };
  const std::string path = json(member("bad.zip", "a.d88"));
  EXPECT_EQ(out.out.rfind("{\"type\":\"image\",\"path\":\"" + path +
                              "\",\"folder\":\".\",\"archive\":\"bad.zip\",\"member\":\"a.d88\"}\n"
                              "{\"type\":\"note\",\"code\":\"bad-crc\",\"path\":\"" +
                              path + "\"",
                          0),
            0U);
  EXPECT_NE(out.out.find("{\"type\":\"note\",\"code\":\"not-an-image\",\"path\":\"" +
                         json(member("bad.zip", "notes.txt")) + "\""),
            std::string::npos);
  std::size_t files = 0, incomplete = 0;
  for (std::size_t at = out.out.find("{\"type\":\"file\""); at != std::string::npos;
       at = out.out.find("{\"type\":\"file\"", at + 1)) {
    ++files;
    const std::size_t end = out.out.find('\n', at);
    if (out.out.substr(at, end - at).find("\"complete\":false") != std::string::npos) ++incomplete;
  }
  EXPECT_EQ(files, a.files.size());
  EXPECT_EQ(incomplete, files);
  EXPECT_EQ(out.status, kExitFailure);
}

}  // namespace
