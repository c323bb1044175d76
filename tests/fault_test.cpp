// Fault tests of the tunerip tool: the built binary on damaged images.
// Whatever the damage, the run ends with a sensible status and message, the
// image is left byte for byte as it was, and what the undamaged disks yield
// comes out whole. (Outputs that cannot be created or written are in
// tool_test.cpp.)

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "d88_writer.h"
#include "expect.h"
#include "known_disks.h"
#include "tool_runner.h"

namespace {

namespace tw = tunerip::writer;
namespace dd = tunerip::writer::directory_disk;
using tunerip::DiskHeader;
using tunerip::SectorHeader;
using tw::Bytes;

using tunerip::testing::Files;
using tunerip::testing::kCannotWrite;
using tunerip::testing::kDone;
using tunerip::testing::kExitFailure;
using tunerip::testing::kExitOk;
using tunerip::testing::kSystemAreaShort;
using tunerip::testing::Outcome;
using tunerip::testing::partly_read;
using tunerip::testing::run_tool;
using tunerip::testing::RunSetup;

// Standard error holds nothing but the warnings for damaged disks.
bool only_warnings(const std::string& err) {
  const std::string partly_read_end = partly_read("");
  std::size_t from = 0;
  while (from < err.size()) {
    const std::size_t end = err.find('\n', from);
    if (end == std::string::npos) return false;
    const std::string line = err.substr(from, end + 1 - from);
    if (line != kSystemAreaShort && !line.ends_with(partly_read_end)) return false;
    from = end + 1;
  }
  return true;
}

// The run ended the way a run over any image may end: completed, with
// status 1 if it warned of damage, or stopped by an output file it could
// not write; never by a signal.
void expect_sensible(const Outcome& o, const Bytes& image) {
  const auto left = o.files.find(RunSetup{}.image_name);
  EXPECT_TRUE(left != o.files.end() && left->second == image) << "the image was changed";
  if (o.out.ends_with(kDone)) {
    EXPECT_TRUE(only_warnings(o.err)) << o.err;
    EXPECT_EQ(o.status, o.err.empty() ? kExitOk : kExitFailure);
  } else {
    EXPECT_EQ(o.status, kExitFailure);
    EXPECT_EQ(o.err, kCannotWrite);
  }
}

// `expected` files all came out, byte for byte.
void expect_files(const Outcome& o, const Files& expected) {
  for (const auto& [name, bytes] : expected) {
    const auto it = o.files.find(name);
    if (it == o.files.end()) {
      ADD_FAILURE() << "missing " << name;
    } else {
      EXPECT_TRUE(it->second == bytes) << name << " differs";
    }
  }
}

// --- Images cut short ----------------------------------------------------------
// The sample image (disks A, B, C, D) cut at each kind of structure
// boundary. The disks wholly before the cut come out as from the whole
// image; the rest may yield anything, but the run must end well.

TEST(Fault, ImageCutShortAtEveryBoundary) {
  const tw::Image sample = tw::sample_image();
  const Outcome whole = run_tool(sample.bytes);
  ASSERT_EQ(whole.status, kExitOk);
  // Which disk each output comes from: the names do not repeat across the
  // sample's disks.
  const std::vector<std::vector<std::string>> names{
      {"PROG", "FMDRV", "FMDRV2"},
      {"ADPCM", "MOPEN", "MOPEN2", "MEND", "MEND2", "MBADE"},
      {"OPENING", "STAGE1", "STAGE2", "BOSS", "ENDING"},
      {"VOICE1", "VOICE2", "EFFECT", "SOUNDTEST", "STAFF"}};

  struct Cut {
    std::string what;
    std::int64_t at;
    std::size_t disk;  // the disk the cut falls in
  };
  std::vector<Cut> cuts{{"empty file", 0, 0}};
  for (std::size_t d = 0; d < sample.disks.size(); ++d) {
    const tw::DiskLayout& l = sample.disks[d];
    const std::string disk = "disk " + std::to_string(d) + ": ";
    const auto& sectors = l.sector_offsets;
    const std::int64_t system_track =
        l.track_offsets.contains(dd::kSystemTrack) ? l.track_offsets.at(dd::kSystemTrack) : 0;
    const std::vector<std::pair<std::string, std::int64_t>> at{
        {"in the name", l.offset + 3},
        {"in the disk size", l.offset + DiskHeader::kDiskSizeOffset + 2},
        {"in the track table", l.offset + DiskHeader::kTrackTableOffset + 5},
        {"after the header", l.offset + DiskHeader::kSize},
        {"in a sector header", sectors.at(0).at(0) + SectorHeader::kDataSizeOffset},
        {"after a sector header", sectors.at(0).at(0) + SectorHeader::kSize},
        {"in sector data", sectors.at(0).at(0) + SectorHeader::kSize + 9},
        {"at track 1", l.track_offsets.at(1)},
        {"in track 1", sectors.at(1).at(2) + 5},
        {"in the system track", system_track + 2 * (SectorHeader::kSize + 256) + 1},
        {"at the last track", l.track_offsets.rbegin()->second},
        {"before the disk's last byte", l.offset + l.length - 1},
    };
    for (const auto& [what, offset] : at) {
      if (offset > l.offset) cuts.push_back({disk + what, offset, d});
    }
  }

  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.what);
    const Bytes image(sample.bytes.begin(), sample.bytes.begin() + cut.at);
    const Outcome o = run_tool(image);
    expect_sensible(o, image);
    EXPECT_TRUE(o.out.ends_with(kDone));
    Files before;
    for (std::size_t d = 0; d < cut.disk; ++d) {
      for (const std::string& name : names[d]) before[name] = whole.files.at(name);
    }
    expect_files(o, before);
  }
}

// --- Hostile tables ---------------------------------------------------------------
constexpr int kLastTrack = dd::kTracks - 1;

// A damaged disk C next to a disk B. The damaged disk may yield little or
// nothing, but the run ends well and disk B comes out whole. Damage that
// reaches past the end of the file puts the damaged disk last.

TEST(Fault, HostileTablesStayInTheirDisk) {
  const tw::DiskBFiles b_files = tw::sample_disk_b_files(2);
  const tw::DiskSpec b = tw::disk_b(b_files, 2);
  const Files b_whole{{"ADPCM", b_files.adpcm},   {"MOPEN", b_files.mopen},
                      {"MOPEN2", b_files.mopen2}, {"MEND", b_files.mend},
                      {"MEND2", b_files.mend2},   {"MBADE", b_files.mbade}};
  const std::vector<tw::FatFile> c_files = tw::sample_fat_files('C', 3);

  using Edit = std::function<void(tw::DiskSpec&)>;
  auto offset = [](int track, std::int32_t value) {
    return [=](tw::DiskSpec& d) { d.track_offset_overrides[track] = value; };
  };
  auto every_sector = [](int track, const std::function<void(tw::SectorSpec&)>& change) {
    return [=](tw::DiskSpec& d) {
      for (tw::SectorSpec& s : d.tracks.at(track).sectors) change(s);
    };
  };
  auto counts = [&](int track, int count) {
    return every_sector(track, [count](tw::SectorSpec& s) { s.sector_count = count; });
  };
  auto data_sizes = [&](int track, int size) {
    return every_sector(track, [size](tw::SectorSpec& s) { s.data_size = size; });
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // Cluster 2, the first of OPENING, is on track 1; cluster 5 (STAGE1's
  // second) on track 2.
  struct Case {
    const char* what;
    Edit edit;
    bool last = false;  // the damaged disk goes after disk B
  };
  const Case cases[] = {
      {"system track past the file", offset(dd::kSystemTrack, 0x0100'0000)},
      {"system track offset negative", offset(dd::kSystemTrack, -1)},
      {"system track offset most negative", offset(dd::kSystemTrack, kMin)},
      {"system track offset 0x7FFFFFFF", offset(dd::kSystemTrack, kMax)},
      {"shape track past the file", offset(1, 0x0100'0000)},
      {"shape track offset 0x7FFFFFFF", offset(1, kMax)},
      {"cluster track offset negative", offset(2, -DiskHeader::kSize)},
      {"every track at the system track",
       [](tw::DiskSpec& d) {
         const auto at =
             static_cast<std::int32_t>(tw::build({d}).disks[0].track_offsets.at(dd::kSystemTrack));
         for (int t = 0; t < DiskHeader::kTrackCount; ++t) d.track_offset_overrides[t] = at;
       }},
      {"system track counts 0", counts(dd::kSystemTrack, 0)},
      {"system track counts 65535", counts(dd::kSystemTrack, 65'535)},
      {"shape track counts 65535", counts(1, 65'535)},
      {"cluster track counts 65535", counts(2, 65'535)},
      {"last track counts 65535, to the end of the file", counts(kLastTrack, 65'535), true},
      {"directory data sizes 65535", data_sizes(dd::kSystemTrack, 65'535)},
      {"cluster data sizes 0", data_sizes(2, 0)},
      {"last track data sizes past the end of the file", data_sizes(kLastTrack, 65'535), true},
      {"disk size past the end of the file",
       [](tw::DiskSpec& d) {
         d.disk_size = 0x7FFF'0000u;
         d.track_offset_overrides[dd::kSystemTrack] = 0x7FFE'0000;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tw::DiskSpec damaged = tw::fat_disk(c_files, 3);
    c.edit(damaged);
    const std::vector<tw::DiskSpec> disks =
        c.last ? std::vector{b, damaged} : std::vector{damaged, b};
    const Bytes image = tw::build(disks).bytes;
    const Outcome o = run_tool(image);
    expect_sensible(o, image);
    EXPECT_TRUE(o.out.ends_with(kDone));
    expect_files(o, b_whole);
  }
}

}  // namespace
