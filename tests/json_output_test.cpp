// The tool's --json lines, end to end: every line read by a JSON parser
// and checked against the schema by a real validator, and compared with
// what the writer's disk layouts say the lines must hold. Standard error,
// the status and the files stay those of the run without --json.
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "d88_writer.h"
#include "directory_disk.h"
#include "known_disks.h"
#include "tool_runner.h"

namespace {

namespace tw = tunerip::writer;
namespace dd = tunerip::writer::directory_disk;
using nlohmann::json;
using tunerip::testing::Bytes;
using tunerip::testing::host_name;
using tunerip::testing::kToolOnWindows;
using tunerip::testing::Outcome;
using tunerip::testing::run_tool;
using tunerip::testing::RunSetup;
using tunerip::testing::Stdout;

constexpr char kImage[] = "disk.d88";

// Every line of `out`, each checked as it must be for any line: one
// object, ending with the only line end it holds, no byte that drives a
// terminal; and all of them passed through the schema's validator.
std::vector<json> identified_lines_of(const std::string& out) {
  std::vector<json> lines;
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = out.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "a line without its line end";
    if (end == std::string::npos) break;
    const std::string line = out.substr(at, end - at);
    for (unsigned char b : line) EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "byte " << int{b};
    lines.push_back(json::parse(line));  // throws on anything but JSON in UTF-8
    EXPECT_TRUE(lines.back().is_object());
    at = end + 1;
  }
  const std::string command = std::string(TUNERIP_PYTHON) + " " + TUNERIP_VALIDATOR + " " +
                              TUNERIP_SCHEMA + " - >/dev/null";
  FILE* validator = popen(command.c_str(), "w");
  EXPECT_NE(validator, nullptr);
  if (validator != nullptr) {
    std::fwrite(out.data(), 1, out.size(), validator);
    EXPECT_EQ(pclose(validator), 0) << "the schema refuses a line";
  }
  return lines;
}

// The same lines without the CRCs of the image and its disks (disk's
// "crc32" and "crc32_bare", image_end's "size" and "crc32"), which
// TheImageAndItsDisksAreIdentified checks.
std::vector<json> lines_of(const std::string& out) {
  std::vector<json> lines = identified_lines_of(out);
  for (json& line : lines) {
    if (line["type"] == "disk") {
      EXPECT_TRUE(line.contains("crc32") && line.contains("crc32_bare"));
      line.erase("crc32");
      line.erase("crc32_bare");
    } else if (line["type"] == "image_end") {
      EXPECT_TRUE(line.contains("size") && line.contains("crc32"));
      line.erase("size");
      line.erase("crc32");
    }
  }
  return lines;
}

std::string hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::uint8_t b : bytes) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}
std::string hex(const std::string& text) { return hex(Bytes(text.begin(), text.end())); }

std::string crc_of(const Bytes& bytes) {
  const auto crc = static_cast<std::uint32_t>(
      crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

// The disk line's sector list, from the layout: tracks in order, each
// track's sectors as stored.
json sectors_of(const tw::DiskSpec& disk) {
  json list = json::array();
  for (const auto& [track, layout] : disk.tracks) {
    for (const tw::SectorSpec& s : layout.sectors) {
      list.push_back({{"track", track},
                      {"c", s.id.c},
                      {"h", s.id.h},
                      {"r", s.id.r},
                      {"n", s.id.n},
                      {"status", s.status},
                      {"length", s.data_size.value_or(static_cast<int>(s.data.size()))}});
    }
  }
  return list;
}

json disk_line(const tw::DiskSpec& disk, const tw::DiskLayout& layout, int index, json kind,
               const std::string& why) {
  return {{"type", "disk"},
          {"index", index},
          {"offset", layout.offset},
          {"size", disk.disk_size.value_or(static_cast<std::uint32_t>(layout.length))},
          {"name", disk.name},
          {"name_bytes", hex(disk.name)},
          {"write_protect", disk.write_protect},
          {"media", disk.media_type},
          {"kind", kind},
          {"why", why},
          {"sectors", sectors_of(disk)}};
}

const std::string kWhyA = "disk A: track 1 has 5 sectors and the marker is A";
const std::string kWhyB = "disk B: track 1 has 5 sectors and the marker is B";
const std::string kWhyCD =
    "disk C or D: track 1 has 16 sectors or more, and the allocation table and directory pass "
    "the test";

// Runs of sectors as a file line lists them, each added sector joining
// the run before when it follows it on the same track.
struct Runs {
  json list = json::array();
  void add(int track, int c, int h, int r, int n) {
    if (!list.empty()) {
      json& last = list.back();
      if (last["track"] == track && last["c"] == c && last["h"] == h && last["n"] == n &&
          last["r"].get<int>() + last["count"].get<int>() == r) {
        last["count"] = last["count"].get<int>() + 1;
        return;
      }
    }
    list.push_back({{"track", track}, {"c", c}, {"h", h}, {"r", r}, {"n", n}, {"count", 1}});
  }
};

// A fixed file's run of `sectors` sectors of 1,024 bytes from (track, r)
// on, 5 a track.
json fixed_runs(int track, int r, int sectors) {
  Runs runs;
  for (int i = 0; i < sectors; ++i) {
    runs.add(track, track / 2, track % 2, r, 3);
    if (++r > 5) {
      r = 1;
      ++track;
    }
  }
  return runs.list;
}

// A directory file's sectors: for each cluster of its chain, those of
// the sectors its read asks for (8, or what the last cluster's mark
// gives) that hold bytes of its header or data.
json directory_runs(const std::vector<int>& chain, int last_sectors, int size) {
  Runs runs;
  const int total = 6 + size;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const dd::ClusterPlace place = dd::cluster_place(chain[i]);
    const int asked = i + 1 == chain.size() ? last_sectors : dd::kClusterSectors;
    for (int s = 0; s < asked; ++s) {
      const int start = static_cast<int>(i) * dd::kClusterSize + s * dd::kSectorSize;
      if (start >= total) break;
      runs.add(place.track, place.c, place.h, place.r + s, dd::kSizeCode);
    }
  }
  return runs.list;
}

// What a file line says besides its trace.
json file_line(int disk, const std::string& name, const Bytes& bytes, const std::string& folder,
               bool written) {
  const std::string file = name;
  return {{"type", "file"},
          {"disk", disk},
          {"name", name},
          {"name_bytes", hex(name)},
          {"written_as", file},
          {"path", folder.empty() ? file : folder + "/" + file},
          {"size", bytes.size()},
          {"crc32", crc_of(bytes)},
          {"written", written},
          {"refused", nullptr},
          {"complete", true},
          {"header", nullptr},
          {"missing", json::array()},
          {"flagged", json::array()},
          {"from", json::array()},
          {"damaged", json::array()}};
}

json summary(int status, int images, int files) {
  return {{"type", "summary"}, {"status", status}, {"images", images}, {"files", files}};
}

json image_line(const std::string& path, const std::string& folder) {
  return {{"type", "image"}, {"path", path}, {"folder", folder}};
}

json image_end(const std::string& path, const std::string& outcome, int files) {
  return {{"type", "image_end"}, {"path", path}, {"outcome", outcome}, {"files", files}};
}

json damaged(int c, int h, int r, int n, const char* state, json status) {
  return {{"c", c}, {"h", h}, {"r", r}, {"n", n}, {"state", state}, {"status", status}};
}

json part_unread(int disk, const std::string& name) {
  return {{"type", "warning"},
          {"disk", disk},
          {"file", name},
          {"code", "part-unread"},
          {"message", name + "の一部を読み込めませんでした."},
          {"english", "Part of " + name + " could not be read."}};
}

// The note that the image ends `bytes` into the header of disk `disk`.
json cut_header_note(int disk, int bytes) {
  const std::string line = "image ends " + std::to_string(bytes) +
                           " bytes into the header of disk " + std::to_string(disk) +
                           "; nothing after it is read";
  return {{"type", "note"}, {"code", "header-cut"}, {"disk", disk},
          {"bytes", bytes}, {"message", line},      {"english", line}};
}

// The chains of a directory disk's files as its layout stores them: the
// allocation table's links from each directory entry's first cluster.
struct Chain {
  std::vector<int> clusters;
  int last_sectors = 0;
};
std::vector<Chain> chains_of(tw::DiskSpec& disk) {
  const Bytes& fat = tw::find_sector(disk, dd::kSystemTrack, dd::kFatSector)->data;
  std::vector<Chain> chains;
  for (int e = 0; e < dd::kEntryCount; ++e) {
    const int sector = dd::kDirectoryFirstSector + e * dd::kEntrySize / dd::kSectorSize;
    const Bytes& dir = tw::find_sector(disk, dd::kSystemTrack, sector)->data;
    const std::uint8_t* entry = dir.data() + (e * dd::kEntrySize) % dd::kSectorSize;
    if (entry[0] == dd::kEndOfDirectory) break;
    if (entry[0] == dd::kEmptyEntry) continue;
    Chain chain;
    int k = entry[dd::kFirstClusterOffset];
    for (;;) {
      chain.clusters.push_back(k);
      if (fat[k] >= dd::kLastClusterMark) {
        chain.last_sectors = fat[k] == dd::kFullLastCluster ? 8 : fat[k] & 7;
        break;
      }
      k = fat[k];
    }
    chains.push_back(chain);
  }
  return chains;
}

const char* const kFixedA[] = {"PROG", "FMDRV", "FMDRV2"};
const char* const kFixedB[] = {"ADPCM", "MOPEN", "MOPEN2", "MEND", "MEND2", "MBADE"};

// The lines of the sample's run: those of its disks and their files, the
// files' bytes taken from what the run wrote (or, in a dry run, from
// `bytes_of`).
std::vector<json> sample_lines(const std::vector<tw::DiskSpec>& layouts, const tw::Image& image,
                               const tunerip::testing::Files& files, bool written) {
  struct Fixed {
    int track, r, skip, size;
  };
  const Fixed a[] = {{1, 1, 0, 4'864}, {79, 1, 2, 4'096}, {78, 2, 6, 2'650}};
  const Fixed b[] = {{52, 1, 0, 69'632}, {51, 1, 0, 5'120}, {50, 3, 0, 3'072},
                     {65, 5, 2, 1'022},  {65, 4, 2, 1'022}, {66, 1, 2, 1'022}};
  std::vector<json> lines{image_line(kImage, ".")};
  int count = 0;
  auto add_fixed = [&](int disk, const char* name, const Fixed& f) {
    json line = file_line(disk, name, files.at(name), "", written);
    line["from"] = fixed_runs(f.track, f.r, (f.skip + f.size + 1'023) / 1'024);
    lines.push_back(line);
    ++count;
  };
  lines.push_back(disk_line(layouts[0], image.disks[0], 0, "A", kWhyA));
  for (int i = 0; i < 3; ++i) add_fixed(0, kFixedA[i], a[i]);
  lines.push_back(disk_line(layouts[1], image.disks[1], 1, "B", kWhyB));
  for (int i = 0; i < 6; ++i) add_fixed(1, kFixedB[i], b[i]);
  for (int d = 2; d < 4; ++d) {
    lines.push_back(disk_line(layouts[d], image.disks[d], d, "C/D", kWhyCD));
    tw::DiskSpec layout = layouts[d];
    const std::vector<Chain> chains = chains_of(layout);
    const std::vector<tw::FatFile> fat = tw::sample_fat_files(d == 2 ? 'C' : 'D', d + 1);
    for (std::size_t i = 0; i < fat.size(); ++i) {
      const std::string name(fat[i].name.begin(), fat[i].name.end());
      json line = file_line(d, name, fat[i].data, "", written);
      line["header"] = "sound";
      line["from"] = directory_runs(chains[i].clusters, chains[i].last_sectors,
                                    static_cast<int>(fat[i].data.size()));
      lines.push_back(line);
      ++count;
    }
  }
  lines.push_back(image_end(kImage, "finished", count));
  lines.push_back(summary(0, 1, count));
  return lines;
}

// A file line with its trace members left out, and the line expected
// of a whole file of disk 0 in the current folder without them.
json strip_trace(json line) {
  for (const char* member : {"header", "missing", "flagged", "from", "damaged"}) {
    line.erase(member);
  }
  return line;
}
json lines_of_file(const std::string& name, const Bytes& bytes, bool written) {
  return strip_trace(file_line(0, name, bytes, "", written));
}

void expect_lines(const std::vector<json>& got, const std::vector<json>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i;
}

// The run with --json and the same run without: standard error, status
// and files alike.
Outcome run_both(const Bytes& image, std::vector<std::string> args) {
  RunSetup plain;
  plain.image_name = kImage;
  plain.args = args;
  const Outcome without = run_tool(image, plain);
  args.insert(args.begin(), "--json");
  RunSetup with = plain;
  with.args = args;
  const Outcome o = run_tool(image, with);
  EXPECT_EQ(o.err, without.err);
  EXPECT_EQ(o.status, without.status);
  EXPECT_EQ(o.files, without.files);
  return o;
}

TEST(JsonOutputTest, TheSampleAndItsDryRun) {
  const std::vector<tw::DiskSpec> layouts = tw::sample_disks();
  const tw::Image image = tw::build(layouts);
  const Outcome real = run_both(image.bytes, {kImage});
  EXPECT_EQ(real.status, 0);
  expect_lines(lines_of(real.out), sample_lines(layouts, image, real.files, true));
  // Every file's CRC against zlib's over the file as written.
  for (const json& line : lines_of(real.out)) {
    if (line["type"] != "file") continue;
    EXPECT_EQ(line["crc32"], crc_of(real.files.at(line["path"].get<std::string>())));
  }
  const Outcome dry = run_both(image.bytes, {"-n", kImage});
  EXPECT_EQ(dry.files.size(), 1U);
  expect_lines(lines_of(dry.out), sample_lines(layouts, image, real.files, false));
}

// The image and each disk named by the CRC-32 of its bytes as read
// (zlib's over the same bytes), from a file and through a pipe alike; the
// disk also without its header's name, reserved and write-protect bytes,
// so that two disks that differ only there have one crc32_bare. A disk the
// image ends inside is counted as far as the image holds it; an image not
// opened has none.
TEST(JsonOutputTest, TheImageAndItsDisksAreIdentified) {
  tw::DiskSpec a = tw::disk_a(tw::sample_disk_a_files(3), 3);
  tw::DiskSpec renamed = a;
  renamed.name = "OTHER NAME";
  renamed.write_protect = 0x10;
  const tw::Image built = tw::build({a, renamed, a});
  // The last disk cut short, and bytes past it that no disk needs.
  Bytes bytes = built.bytes;
  bytes.resize(static_cast<std::size_t>(built.disks[2].offset + 1'000));
  auto disk_bytes = [&](int d, bool bare) {
    const tw::DiskLayout& layout = built.disks[static_cast<std::size_t>(d)];
    const auto from = static_cast<std::size_t>(layout.offset);
    Bytes part(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(std::min(
                                   bytes.size(), from + static_cast<std::size_t>(layout.length))));
    if (bare) std::fill_n(part.begin(), 0x1B, 0);
    return part;
  };
  RunSetup file;
  file.image_name = kImage;
  file.args = std::vector<std::string>{"--json", "-n", kImage, "gone.d88"};
  RunSetup pipe = file;
  pipe.args = std::vector<std::string>{"--json", "-n", "-"};
  pipe.piped_input = bytes;
  for (const RunSetup& setup : {file, pipe}) {
    const std::vector<json> lines = identified_lines_of(run_tool(bytes, setup).out);
    std::vector<json> disks;
    std::vector<json> ends;
    for (const json& line : lines) {
      if (line["type"] == "disk") disks.push_back(line);
      if (line["type"] == "image_end") ends.push_back(line);
    }
    ASSERT_EQ(disks.size(), 3U);
    for (int d = 0; d < 3; ++d) {
      SCOPED_TRACE(d);
      EXPECT_EQ(disks[static_cast<std::size_t>(d)]["crc32"], crc_of(disk_bytes(d, false)));
      EXPECT_EQ(disks[static_cast<std::size_t>(d)]["crc32_bare"], crc_of(disk_bytes(d, true)));
    }
    EXPECT_NE(disks[0]["crc32"], disks[1]["crc32"]);
    EXPECT_EQ(disks[0]["crc32_bare"], disks[1]["crc32_bare"]);
    ASSERT_GE(ends.size(), 1U);
    EXPECT_EQ(ends[0]["size"], bytes.size());
    EXPECT_EQ(ends[0]["crc32"], crc_of(bytes));
    if (ends.size() == 2) {
      EXPECT_EQ(ends[1]["size"], nullptr);
      EXPECT_EQ(ends[1]["crc32"], nullptr);
    }
  }
}

// One file of a damaged disk, as its line and warnings tell it.
struct DamageCase {
  const char* what;
  std::function<tw::DiskSpec()> disk;
  std::vector<json> lines;  // after the disk line, before image_end
};

// Disk B with ADPCM's sectors as `change` leaves them; the other files
// whole.
tw::DiskSpec damaged_b(const std::function<void(tw::DiskSpec&)>& change) {
  tw::DiskSpec disk = tw::disk_b(tw::sample_disk_b_files(5), 5);
  change(disk);
  return disk;
}

TEST(JsonOutputTest, DamageIsTracedToItsSectors) {
  const tw::DiskBFiles b = tw::sample_disk_b_files(5);
  // ADPCM, 68 sectors from track 52 on, 5 a track.
  auto adpcm = [&](bool complete, json missing, json flagged, json from, json bad) {
    json line = file_line(0, "ADPCM", {}, "", true);
    line.erase("size");
    line.erase("crc32");
    line["complete"] = complete;
    line["missing"] = missing;
    line["flagged"] = flagged;
    line["from"] = from;
    line["damaged"] = json::array({bad});
    return line;
  };
  const json to_53_3 =
      json::array({{{"track", 52}, {"c", 26}, {"h", 0}, {"r", 1}, {"n", 3}, {"count", 5}},
                   {{"track", 53}, {"c", 26}, {"h", 1}, {"r", 1}, {"n", 3}, {"count", 3}}});
  struct Case {
    const char* what;
    std::function<void(tw::DiskSpec&)> change;
    json line;
    bool salvage = false;  // with --salvage
  };
  const std::vector<Case> cases{
      {"a sector marked 0xB0", [](tw::DiskSpec& d) { tw::find_sector(d, 52, 4)->status = 0xB0; },
       adpcm(false, json::array(), json::array({{3'072, 4'096}}), fixed_runs(52, 1, 68),
             damaged(26, 0, 4, 3, "flagged", 0xB0))},
      {"a missing sector",
       [](tw::DiskSpec& d) {
         auto& s = d.tracks[53].sectors;
         s.erase(s.begin() + 2);
       },
       adpcm(false, json::array({{7'168, 69'632}}), json::array(), to_53_3,
             damaged(26, 1, 3, 3, "missing", nullptr))},
      {"a short sector", [](tw::DiskSpec& d) { tw::find_sector(d, 53, 3)->data.resize(100); },
       adpcm(false, json::array({{7'268, 69'632}}), json::array(), to_53_3,
             damaged(26, 1, 3, 3, "short", 0))},
      // --salvage: every sector of the run visited, only the damaged one's
      // bytes missing.
      {"a missing sector, --salvage",
       [](tw::DiskSpec& d) {
         auto& s = d.tracks[53].sectors;
         s.erase(s.begin() + 2);
       },
       adpcm(false, json::array({{7'168, 8'192}}), json::array(), fixed_runs(52, 1, 68),
             damaged(26, 1, 3, 3, "missing", nullptr)),
       true},
      {"a short sector, --salvage",
       [](tw::DiskSpec& d) { tw::find_sector(d, 53, 3)->data.resize(100); },
       adpcm(false, json::array({{7'268, 8'192}}), json::array(), fixed_runs(52, 1, 68),
             damaged(26, 1, 3, 3, "short", 0)),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{kImage};
    if (c.salvage) args.insert(args.begin(), "--salvage");
    const Outcome o = run_both(tw::build({damaged_b(c.change)}).bytes, args);
    const std::vector<json> lines = lines_of(o.out);
    ASSERT_GE(lines.size(), 4U);
    json adpcm_line = lines[2];
    EXPECT_EQ(adpcm_line["size"], 69'632);
    EXPECT_EQ(adpcm_line["crc32"], crc_of(o.files.at("ADPCM")));
    adpcm_line.erase("size");
    adpcm_line.erase("crc32");
    EXPECT_EQ(adpcm_line, c.line);
    EXPECT_EQ(lines[3], part_unread(0, "ADPCM"));
    EXPECT_EQ(lines.back(), summary(1, 1, 6));
    EXPECT_EQ(lines[lines.size() - 2], image_end(kImage, "warnings", 6));
  }
}

// A directory disk of three files on given clusters.
struct DirectoryCase {
  const char* what;
  std::function<void(tw::DiskSpec&)> change;
  bool system_area_warning;
  json first;            // the first file's trace members, over the defaults
  json second;           // the second's
  bool salvage = false;  // with --salvage
};

TEST(JsonOutputTest, DirectoryDamageIsTracedToItsSectors) {
  // ONE: 3 clusters, 20, 21, 130, full; TWO: 1 cluster, 40, 2 sectors.
  const Bytes one = tw::pattern(1, 3 * 2'048 - 6);
  const Bytes two = tw::pattern(2, 300);
  const std::vector<tw::FatFile> files{
      tw::FatFile{tw::name_bytes("ONE"), one, {}, {20, 21, 130}, {}, true},
      tw::FatFile{tw::name_bytes("TWO"), two, {}, {40}, {}, true}};
  const json one_from = directory_runs({20, 21, 130}, 8, static_cast<int>(one.size()));
  const json two_from = directory_runs({40}, 2, static_cast<int>(two.size()));
  // Cluster 130 is track 65 (C 32, H 1), sectors 1 to 8.
  const std::vector<DirectoryCase> cases{
      {"nothing wrong", [](tw::DiskSpec&) {}, false, json::object(), json::object()},
      {"the header's sector marked 0xB0",
       [](tw::DiskSpec& d) { tw::find_sector(d, 10, 1)->status = 0xB0; },
       false,
       {{"complete", false},
        {"header", "flagged"},
        {"flagged", {{0, 250}}},
        {"damaged", {damaged(5, 0, 1, 1, "flagged", 0xB0)}}},
       json::object()},
      {"a sector of the last cluster marked 0xB0",
       [](tw::DiskSpec& d) { tw::find_sector(d, 65, 3)->status = 0xB0; },
       false,
       {{"complete", false},
        {"flagged", {{2 * 2'048 + 2 * 256 - 6, 2 * 2'048 + 3 * 256 - 6}}},
        {"damaged", {damaged(32, 1, 3, 1, "flagged", 0xB0)}}},
       json::object()},
      {"half the allocation table read",
       [](tw::DiskSpec& d) {
         tw::find_sector(d, dd::kSystemTrack, dd::kFatSector)->data.resize(128);
       },
       true,
       // Cluster 21's link to 130 was read; 130's entry was not, so it is
       // read whole and the chain ends there: ONE is whole all the same,
       // but its chain is cut.
       {{"complete", false}, {"damaged", json::array()}},
       json::object()},
      // Cluster 20 is track 10 (C 5, H 0), sectors 1 to 8: with --salvage
      // its sectors after the third give their bytes.
      {"the third sector of a cluster missing, --salvage",
       [](tw::DiskSpec& d) {
         auto& s = d.tracks[10].sectors;
         s.erase(std::find_if(s.begin(), s.end(), [](const auto& x) { return x.id.r == 3; }));
       },
       false,
       {{"complete", false},
        {"missing", {{2 * 256 - 6, 3 * 256 - 6}}},
        {"damaged", {damaged(5, 0, 3, 1, "missing", nullptr)}}},
       json::object(),
       true},
  };
  for (const DirectoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    tw::DiskSpec disk = tw::fat_disk(files, 9);
    c.change(disk);
    const tw::Image image = tw::build({disk});
    std::vector<std::string> args{kImage};
    if (c.salvage) args.insert(args.begin(), "--salvage");
    const Outcome o = run_both(image.bytes, args);
    const std::vector<json> lines = lines_of(o.out);
    json one_line = file_line(0, "ONE", one, "", true);
    one_line["header"] = "sound";
    one_line["from"] = one_from;
    one_line.update(c.first);
    // The bytes of a missing sector are zeros (tool_test.cpp, Salvage).
    if (c.salvage) one_line["crc32"] = crc_of(o.files.at("ONE"));
    json two_line = file_line(0, "TWO", two, "", true);
    two_line["header"] = "sound";
    two_line["from"] = two_from;
    two_line.update(c.second);
    std::vector<json> expected{image_line(kImage, "."),
                               disk_line(disk, image.disks[0], 0, "C/D", kWhyCD)};
    if (c.system_area_warning) {
      expected.push_back({{"type", "warning"},
                          {"disk", 0},
                          {"file", nullptr},
                          {"code", "system-area-unread"},
                          {"message", "FATまたはディレクトリを読み込めませんでした."},
                          {"english", "Could not read the FAT or the directory."}});
    }
    expected.push_back(one_line);
    if (!one_line["complete"].get<bool>()) expected.push_back(part_unread(0, "ONE"));
    expected.push_back(two_line);
    const bool warned = c.system_area_warning || !one_line["complete"].get<bool>();
    expected.push_back(image_end(kImage, warned ? "warnings" : "finished", 2));
    expected.push_back(summary(warned ? 1 : 0, 1, 2));
    expect_lines(lines, expected);
  }
}

TEST(JsonOutputTest, SeveralImagesOneMissingOneText) {
  const tw::DiskSpec a = tw::disk_a(tw::sample_disk_a_files(3), 3);
  const tw::Image image = tw::build({a});
  RunSetup setup;
  setup.image_name = kImage;
  setup.files["notes.txt"] = Bytes{'h', 'i', '\n'};
  setup.args = std::vector<std::string>{"--json", kImage, "gone.d88", "notes.txt"};
  const Outcome o = run_tool(image.bytes, setup);
  EXPECT_EQ(o.status, 1);
  const std::vector<json> lines = lines_of(o.out);
  std::vector<json> expected{image_line(kImage, "."), disk_line(a, image.disks[0], 0, "A", kWhyA)};
  const int sizes[] = {4'864, 4'096, 2'650};
  const int starts[][2] = {{1, 1}, {79, 1}, {78, 2}};
  const int skips[] = {0, 2, 6};
  for (int i = 0; i < 3; ++i) {
    json line = file_line(0, kFixedA[i], o.files.at(kFixedA[i]), "", true);
    EXPECT_EQ(line["size"], sizes[i]);
    line["from"] = fixed_runs(starts[i][0], starts[i][1], (skips[i] + sizes[i] + 1'023) / 1'024);
    expected.push_back(line);
  }
  expected.push_back(image_end(kImage, "finished", 3));
  expected.push_back(image_line("gone.d88", "."));
  expected.push_back({{"type", "failure"},
                      {"code", "cannot-open"},
                      {"path", "gone.d88"},
                      {"reason", tunerip::testing::system_text(ENOENT, "File not found")},
                      {"message", "ファイルをオープンできません."},
                      {"english", "Cannot open the file."}});
  expected.push_back(image_end("gone.d88", "not-opened", 0));
  expected.push_back(image_line("notes.txt", "."));
  // Three bytes of what would be the header of disk 0: said even though no
  // disk came before (--verbose says it only after a disk's line).
  expected.push_back(cut_header_note(0, 3));
  expected.push_back({{"type", "note"},
                      {"code", "nothing-known"},
                      {"message", "認識できるディスクがありませんでした."},
                      {"english", "No disk could be recognised."}});
  expected.push_back(image_end("notes.txt", "finished", 0));
  expected.push_back(summary(1, 3, 3));
  expect_lines(lines, expected);
}

// What of an image is not read gets a note after the last disk's lines,
// as --verbose says it: the disks past the 64th, counted, and a disk
// header the image ends inside, after the 64th too. The status stays.
TEST(JsonOutputTest, NotesOfWhatIsNotRead) {
  const json nothing_known = {{"type", "note"},
                              {"code", "nothing-known"},
                              {"message", "認識できるディスクがありませんでした."},
                              {"english", "No disk could be recognised."}};
  const json six_unread = {
      {"type", "note"},
      {"code", "disks-unread"},
      {"disks", 6},
      {"message", "image holds 6 more disks after disk 63; only the first 64 are read"},
      {"english", "image holds 6 more disks after disk 63; only the first 64 are read"}};
  struct Case {
    const char* what;
    int disks;
    std::size_t cut;  // bytes of a further header
    std::vector<json> notes;
  };
  const Case cases[] = {
      {"one disk, then 300 bytes of a header", 1, 300, {cut_header_note(1, 300)}},
      {"70 disks", 70, 0, {six_unread}},
      {"70 disks, then 300 bytes of a header", 70, 300, {six_unread, cut_header_note(70, 300)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Disks of a header alone, each passed over.
    const std::vector<tw::DiskSpec> disks(static_cast<std::size_t>(c.disks));
    const tw::Image image = tw::build(disks);
    Bytes bytes = image.bytes;
    bytes.resize(bytes.size() + c.cut, 0);
    for (const bool dry : {false, true}) {
      SCOPED_TRACE(dry ? "dry run" : "real run");
      const Outcome o = run_both(
          bytes, dry ? std::vector<std::string>{"-n", kImage} : std::vector<std::string>{kImage});
      EXPECT_EQ(o.status, 0);
      std::vector<json> expected{image_line(kImage, ".")};
      for (int i = 0; i < std::min(c.disks, 64); ++i) {
        expected.push_back(disk_line(disks[static_cast<std::size_t>(i)],
                                     image.disks[static_cast<std::size_t>(i)], i, nullptr,
                                     "passed over: track 1 is absent"));
      }
      expected.insert(expected.end(), c.notes.begin(), c.notes.end());
      expected.push_back(nothing_known);
      expected.push_back(image_end(kImage, "finished", 0));
      expected.push_back(summary(0, 1, 0));
      expect_lines(lines_of(o.out), expected);
    }
  }
}

// `complete` tells whether a file's bytes are whole, whether it was
// written or not: a file passed over, its name refused, gets no warning
// that part of it could not be read, but its line says it all the same.
TEST(JsonOutputTest, ARefusedFileNotReadWholeIsIncomplete) {
  const Bytes dot = tw::pattern(2, 20);
  // "." on cluster 40: track 20, sectors 1 to 8, the header in sector 1.
  tw::DiskSpec directory_disk =
      tw::fat_disk({tw::FatFile{tw::name_bytes("."), dot, {}, {40}, {}, true}}, 4);
  tw::find_sector(directory_disk, 20, 1)->status = 0xB0;
  const tw::DiskSpec fixed_disk =
      damaged_b([](tw::DiskSpec& d) { tw::find_sector(d, 52, 4)->status = 0xB0; });
  struct Case {
    const char* what;
    tw::DiskSpec disk;
    std::vector<std::string> folders;  // in the way of an output
    std::size_t line;                  // the refused file's line
    std::string refused;
  };
  const Case cases[] = {
      {"a directory file", directory_disk, {}, 2, "not a valid file name"},
      {"a fixed file", fixed_disk, {"ADPCM"}, 2, "is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool dry : {false, true}) {
      SCOPED_TRACE(dry ? "dry run" : "real run");
      RunSetup setup;
      setup.image_name = kImage;
      setup.folders = c.folders;
      setup.args = dry ? std::vector<std::string>{"--json", "-n", kImage}
                       : std::vector<std::string>{"--json", kImage};
      const Outcome o = run_tool(tw::build({c.disk}).bytes, setup);
      EXPECT_EQ(o.status, 1);
      const std::vector<json> lines = lines_of(o.out);
      ASSERT_GT(lines.size(), c.line + 1);
      EXPECT_EQ(lines[c.line]["refused"], c.refused);
      EXPECT_EQ(lines[c.line]["written"], false);
      EXPECT_EQ(lines[c.line]["complete"], false);
      EXPECT_EQ(lines[c.line]["flagged"].size(), 1U);
      EXPECT_EQ(lines[c.line + 1]["code"], "not-written");
      EXPECT_EQ(o.err.find("\x88\xea\x95\x94"), std::string::npos) << "a partial-read warning";
    }
  }
}

TEST(JsonOutputTest, NamesThatAreNoPlainText) {
  struct Name {
    Bytes stored;
    std::string decoded;       // code page 932, U+FFFD for each byte of no character
    std::string posix_file;    // the file name as UTF-8 with U+FFFD
    bool posix_valid;          // its bytes are valid UTF-8
    std::string windows_file;  // the Windows name
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<Name> names{
      {{'A', 0x01, 'B'},
       "A\x01"
       "B",
       "A\x01"
       "B",
       true,
       "A_B"},
      {{'A', 'B', 0x81}, "AB" + fffd, "AB" + fffd, false, "AB_"},
      {{0x80, 0xFD, 'A'}, fffd + fffd + "A", fffd + fffd + "A", false, "__A"},
      {{0x83, 0x5C, 'X'}, "ソX", fffd + "\\X", false, "ソX"},
  };
  std::vector<tw::FatFile> files;
  for (std::size_t i = 0; i < names.size(); ++i) {
    files.push_back(tw::FatFile{
        names[i].stored, tw::pattern(static_cast<std::uint32_t>(i), 10), {}, {}, {}, true});
  }
  const tw::DiskSpec disk = tw::fat_disk(files, 4);
  const Outcome o = run_both(tw::build({disk}).bytes, {kImage});
  const std::vector<json> lines = lines_of(o.out);
  ASSERT_EQ(lines.size(), 4 + names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Name& n = names[i];
    const json& line = lines[2 + i];
    EXPECT_EQ(line["name"], n.decoded);
    EXPECT_EQ(line["name_bytes"], hex(n.stored));
    const std::string file = kToolOnWindows ? n.windows_file : n.posix_file;
    EXPECT_EQ(line["written_as"], file);
    EXPECT_EQ(line["path"], file);
    const bool valid = kToolOnWindows || n.posix_valid;
    EXPECT_EQ(line.contains("written_as_bytes"), !valid);
    EXPECT_EQ(line.contains("path_bytes"), !valid);
    if (!valid) {
      EXPECT_EQ(line["written_as_bytes"], hex(n.stored));
    }
  }
}

// A warning's name is read on its own: one that ends in a lead byte with
// no trail byte garbles nothing of the message after it.
TEST(JsonOutputTest, AWarningAfterANameEndingInALeadByteIsWhole) {
  constexpr int kClaimedLength = 5000;
  const tw::DiskSpec disk = tw::fat_disk(
      {tw::FatFile{{'A', 'B', 0x83}, tw::pattern(1, 40), kClaimedLength, {}, {}, true}}, 7);
  const Outcome o = run_both(tw::build({disk}).bytes, {kImage});
  const std::vector<json> lines = lines_of(o.out);
  const auto warning = std::find_if(lines.begin(), lines.end(),
                                    [](const json& line) { return line["type"] == "warning"; });
  ASSERT_NE(warning, lines.end());
  // The name as shown: on Windows the name written, whose lone lead byte
  // the Windows rules replace.
  const std::string shown = kToolOnWindows ? "AB_" : "AB\xEF\xBF\xBD";
  EXPECT_EQ((*warning)["message"], shown + "の一部を読み込めませんでした.");
  EXPECT_EQ((*warning)["english"], "Part of " + shown + " could not be read.");
}

// A name the tool refuses is passed over: its line says why, and its
// warning follows it; a name that meets another's output name gets a
// number, and its line says the name written.
TEST(JsonOutputTest, RefusedAndNumberedNames) {
  const Bytes ab = tw::pattern(1, 10);
  const Bytes dot = tw::pattern(2, 20);
  const Bytes colon = tw::pattern(3, 30);
  const Bytes underscore = tw::pattern(4, 40);
  const std::vector<tw::FatFile> files{
      tw::FatFile{tw::name_bytes("AB"), ab, {}, {}, {}, true},
      tw::FatFile{tw::name_bytes("."), dot, {}, {}, {}, true},
      tw::FatFile{tw::name_bytes("X:1"), colon, {}, {}, {}, true},
      tw::FatFile{tw::name_bytes("X_1"), underscore, {}, {}, {}, true}};
  const tw::DiskSpec disk = tw::fat_disk(files, 4);
  const Bytes image = tw::build({disk}).bytes;
  for (const bool dry : {false, true}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    const Outcome o = run_both(
        image, dry ? std::vector<std::string>{"-n", kImage} : std::vector<std::string>{kImage});
    EXPECT_EQ(o.status, 1);
    const std::vector<json> lines = lines_of(o.out);
    ASSERT_EQ(lines.size(), 9U);
    auto file = [&](const std::string& name, const Bytes& bytes, const std::string& written_as) {
      json line = lines_of_file(name, bytes, !dry);
      line["written_as"] = written_as;
      line["path"] = written_as;
      return line;
    };
    EXPECT_EQ(strip_trace(lines[2]), file("AB", ab, "AB"));
    json refused = file(".", dot, "");
    refused["written"] = false;
    refused["refused"] = "not a valid file name";
    EXPECT_EQ(strip_trace(lines[3]), refused);
    EXPECT_EQ(lines[4], json({{"type", "warning"},
                              {"disk", 0},
                              {"file", "."},
                              {"code", "not-written"},
                              {"message", ".を書き出せませんでした."},
                              {"english", "Could not write .."}}));
    EXPECT_EQ(strip_trace(lines[5]), file("X:1", colon, "X_1"));
    EXPECT_EQ(strip_trace(lines[6]), file("X_1", underscore, "X_1 (2)"));
    EXPECT_EQ(lines[7], image_end(kImage, "warnings", 4));
    EXPECT_EQ(lines[8], summary(1, 1, 4));
  }
}

TEST(JsonOutputTest, TheFolderOfDashDAndDashB) {
  const tw::DiskSpec a = tw::disk_a(tw::sample_disk_a_files(3), 3);
  const Bytes image = tw::build({a}).bytes;
  struct Case {
    std::vector<std::string> args;
    std::string folder;
  };
  const std::vector<Case> cases{{{"-d", "out", kImage}, "out"}, {{"-b", kImage}, "disk"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const Outcome o = run_both(image, c.args);
    const std::vector<json> lines = lines_of(o.out);
    ASSERT_EQ(lines.size(), 7U);
    EXPECT_EQ(lines[0], image_line(kImage, c.folder));
    for (int i = 0; i < 3; ++i) {
      // The path as the system has it: with a backslash on Windows.
      const std::string path = c.folder + "/" + kFixedA[i];
      EXPECT_EQ(lines[2 + i]["path"], c.folder + (kToolOnWindows ? "\\" : "/") + kFixedA[i]);
      EXPECT_EQ(lines[2 + i]["written_as"], kFixedA[i]);
      EXPECT_EQ(lines[2 + i]["crc32"], crc_of(o.files.at(path)));
    }
  }
}

// A folder that cannot be made: with -b it ends only its image
// ("no-folder"), with -d the run ("stopped", and nothing after it).
TEST(JsonOutputTest, AFolderThatCannotBeMade) {
  const tw::DiskSpec a = tw::disk_a(tw::sample_disk_a_files(3), 3);
  const tw::Image image = tw::build({a});
  auto failure = [](const std::string& path) {
    return json({{"type", "failure"},
                 {"code", "cannot-make-folder"},
                 {"path", path},
                 {"reason", "not a folder"},
                 {"message", "フォルダを作成できません."},
                 {"english", "Cannot create the folder."}});
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string folder;  // of the first image: a file stands there
    const char* outcome;
    bool second_handled;
  };
  const std::vector<Case> cases{
      {"beside the image", {"--json", "-b", kImage, "two.d88"}, "disk", "no-folder", true},
      {"the output folder", {"--json", "-d", "out", kImage, "two.d88"}, "out", "stopped", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup setup;
    setup.image_name = kImage;
    setup.files["two.d88"] = image.bytes;
    setup.files[c.folder] = Bytes{'x'};
    setup.args = c.args;
    const Outcome o = run_tool(image.bytes, setup);
    EXPECT_EQ(o.status, 1);
    std::vector<json> expected{image_line(kImage, c.folder),
                               disk_line(a, image.disks[0], 0, "A", kWhyA), failure(c.folder),
                               image_end(kImage, c.outcome, 0)};
    if (c.second_handled) {
      expected.push_back(image_line("two.d88", "two"));
      expected.push_back(disk_line(a, image.disks[0], 0, "A", kWhyA));
      for (const char* name : kFixedA) {
        json line = lines_of_file(name, o.files.at(std::string("two/") + name), true);
        line["path"] = std::string("two") + (kToolOnWindows ? "\\" : "/") + name;
        expected.push_back(line);
      }
      expected.push_back(image_end("two.d88", "finished", 3));
    }
    expected.push_back(summary(1, 2, c.second_handled ? 3 : 0));
    std::vector<json> lines = lines_of(o.out);
    for (json& line : lines) {
      if (line["type"] == "file") line = strip_trace(line);
    }
    expect_lines(lines, expected);
  }
}

}  // namespace

// A terminal whose locale is not UTF-8 would take bytes 0x80 to 0x9F of
// UTF-8 (ホ is E3 83 9B) for control characters: it gets the same lines
// with each character past ASCII as its \uXXXX escape, a surrogate pair
// past U+FFFF (the file's name as written, bytes that are no UTF-8, is
// U+FFFD and `z`). A UTF-8 terminal, like a pipe, gets the UTF-8 itself.
TEST(JsonOutputTest, ATerminalOfAnotherLocaleGetsAsciiEscapes) {
  if (kToolOnWindows) GTEST_SKIP() << "a console is shown text whatever the locale";
  const std::string image_name = "ホ😀.d88";
  const tw::DiskSpec disk =
      tw::fat_disk({tw::FatFile{{0x83, 0x7A}, tw::pattern(3, 20), {}, {}, {}, true}}, 5);
  const Bytes image = tw::build({disk}).bytes;
  const auto run = [&](Stdout to, const char* locale) {
    RunSetup setup;
    setup.image_name = image_name;
    setup.args = std::vector<std::string>{"--json", "-n", image_name};
    setup.stdout_to = to;
    setup.environment = {{"LC_ALL", locale}};
    return run_tool(image, setup).out;
  };
  const std::string piped = run(Stdout::kPipe, "C");
  ASSERT_NE(piped.find("ホ"), std::string::npos);
  std::string escaped = piped;
  for (const auto& [character, escape] : {std::pair<std::string, std::string>{"ホ", "\\u30db"},
                                          {"😀", "\\ud83d\\ude00"},
                                          {"\xEF\xBF\xBD", "\\ufffd"}}) {
    for (std::size_t at = escaped.find(character); at != std::string::npos;
         at = escaped.find(character, at))
      escaped.replace(at, character.size(), escape);
  }
  EXPECT_EQ(run(Stdout::kTerminal, "C.UTF-8"), piped);
  const std::string ascii = run(Stdout::kTerminal, "C");
  EXPECT_EQ(ascii, escaped);
  EXPECT_EQ(lines_of(ascii), lines_of(piped));
}
