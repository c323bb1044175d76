// The JSON Lines writer, its lines read back by a JSON parser: escaping,
// text that is not valid UTF-8, Shift_JIS names, hex and ranges.
#include "report/json_line.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "byte_source.h"
#include "d88_writer.h"
#include "report/disk_listing.h"

namespace tunerip {
namespace {

using nlohmann::json;

// The line parsed, after checks that hold for every line: it ends with its
// only newline, and holds no byte that would drive a terminal.
json parsed(std::string_view line) {
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(line[i]);
    EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "byte " << int{b} << " at " << i;
    if (b == 0xC2) {
      EXPECT_GT(static_cast<std::uint8_t>(line[i + 1]), 0x9F) << "C1 control at " << i;
    }
  }
  return json::parse(line);  // throws on anything that is not JSON or not UTF-8
}

const std::string kReplacement = "\xEF\xBF\xBD";
// The pieces in a row (std::string's operator+ trips a false -Wrestrict
// of g++ 12).
std::string cat(std::initializer_list<std::string_view> pieces) {
  std::string s;
  for (std::string_view p : pieces) s.append(p);
  return s;
}

std::string replacements(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kReplacement;
  return s;
}

TEST(JsonLineTest, StringsComeBackAsGivenAndControlsAreEscaped) {
  struct Case {
    std::string in;
    std::string escaped;  // as the line carries it
  };
  const std::vector<Case> cases{
      {"plain", "\"plain\""},
      {"\"q\" \\b", "\"\\\"q\\\" \\\\b\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
      {"\xC2\x80\xC2\x9F", "\"\\u0080\\u009f\""},
      {"\xC2\xA0\xC3\xA9\xE3\x82\xBD\xF0\x9F\x98\x80",
       "\"\xC2\xA0\xC3\xA9\xE3\x82\xBD\xF0\x9F\x98\x80\""},
  };
  JsonLine j;
  for (const Case& c : cases) {
    j.begin("t").key("s");
    EXPECT_TRUE(j.string(c.in));
    const std::string line(j.end());
    EXPECT_EQ(line, "{\"type\":\"t\",\"s\":" + c.escaped + "}\n");
    EXPECT_EQ(parsed(line)["s"], c.in);
  }
}

TEST(JsonLineTest, EachByteOutsideAUtf8CharacterBecomesAReplacement) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases{
      {"a\xFF"
       "b",
       cat({"a", kReplacement, "b"})},
      {"\xC0\x80", replacements(2)},                              // overlong NUL
      {"\xED\xA0\x80", replacements(3)},                          // a surrogate
      {"\xF4\x90\x80\x80", replacements(4)},                      // past U+10FFFF
      {"x\xE3\x81", cat({"x", replacements(2)})},                 // cut short
      {"\x80\xE3\x81\x82", cat({kReplacement, "\xE3\x81\x82"})},  // a stray trail byte
  };
  JsonLine j;
  for (const Case& c : cases) {
    j.begin("t").key("s");
    EXPECT_FALSE(j.string(c.in));
    EXPECT_EQ(parsed(j.end())["s"], c.out);
  }
}

TEST(JsonLineTest, NativeTextCarriesItsBytesOnlyWhenTheyAreNotUtf8) {
  JsonLine j;
  j.begin("file").native_text("path", "out/\xE3\x82\xBD").native_text("written_as", "\x83\x5C");
  const json line = parsed(j.end());
  EXPECT_EQ(line["path"], "out/\xE3\x82\xBD");
  EXPECT_FALSE(line.contains("path_bytes"));
  EXPECT_EQ(line["written_as"], cat({kReplacement, "\\"}));
  EXPECT_EQ(line["written_as_bytes"], "835c");
}

TEST(JsonLineTest, ShiftJisNamesAreReadAsCodePage932) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases{
      {"\x83\x5C\x83\x93\x83\x4F", "\xE3\x82\xBD\xE3\x83\xB3\xE3\x82\xB0"},  // ソング
      {"\xB1\xB2", "\xEF\xBD\xB1\xEF\xBD\xB2"},                              // ｱｲ
      {"\x87\x40\xFA\x40\xED\x40", "\xE2\x91\xA0\xE2\x85\xB0\xE7\xBA\x8A"},  // ①ⅰ纊: the extensions
      {"AB\x82", cat({"AB", kReplacement})},  // a lead byte the name ends in
      {"\x82 A", cat({kReplacement, " A"})},  // a lead byte before no trail byte
      {"\x82"
       "A",
       replacements(2)},                          // a pair with no character
      {"\x80\xA0\xFD\xFE\xFF", replacements(5)},  // bytes that are no character
      {"\x85\x40", replacements(2)},
      {"\x5C\x7E", "\\~"},
      {std::string("A\x01\x7F", 3), std::string("A\x01\x7F", 3)},
  };
  JsonLine j;
  for (const Case& c : cases) {
    j.begin("t").key("name").shift_jis(c.in).key("name_bytes").hex(c.in);
    const json line = parsed(j.end());
    EXPECT_EQ(line["name"], c.out) << line.dump();
    std::string hex;
    for (const char ch : c.in) {
      constexpr std::string_view kDigits = "0123456789abcdef";
      const auto b = static_cast<std::uint8_t>(ch);
      hex += kDigits[b >> 4];
      hex += kDigits[b & 0xF];
    }
    EXPECT_EQ(line["name_bytes"], hex);
  }
}

TEST(JsonLineTest, NumbersRangesArraysAndObjects) {
  JsonLine j;
  const std::vector<ByteRange> ranges{{0, 6}, {1'024, 69'632}};
  j.begin("disk")
      .key("index")
      .number(0)
      .key("big")
      .number(std::numeric_limits<std::int64_t>::max())
      .key("neg")
      .number(-1)
      .key("crc32")
      .hex32(0x0000'ABCD)
      .key("ok")
      .boolean(true)
      .key("no")
      .boolean(false)
      .key("kind")
      .null()
      .key("missing")
      .ranges(ranges)
      .key("none")
      .ranges({})
      .key("sectors")
      .begin_array();
  for (int r = 1; r <= 2; ++r) j.begin_object().key("r").number(r).end_object();
  j.end_array().key("last").begin_object().key("x").begin_array();  // left open: end() closes
  const std::string line(j.end());
  const json v = parsed(line);
  EXPECT_EQ(v["type"], "disk");
  EXPECT_EQ(v["big"], std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(v["neg"], -1);
  EXPECT_EQ(v["crc32"], "0000abcd");
  EXPECT_EQ(v["ok"], true);
  EXPECT_EQ(v["no"], false);
  EXPECT_TRUE(v["kind"].is_null());
  EXPECT_EQ(v["missing"], json::parse("[[0,6],[1024,69632]]"));
  EXPECT_EQ(v["none"], json::array());
  EXPECT_EQ(v["sectors"], json::parse(R"([{"r":1},{"r":2}])"));
  EXPECT_EQ(v["last"], json::parse(R"({"x":[]})"));
}

TEST(JsonLineTest, ALineReusesTheBufferOfTheOneBefore) {
  JsonLine j;
  j.begin("image").key("path").text(std::string(200, 'a'));
  const char* first = j.end().data();
  j.begin("image").key("path").text(std::string(100, 'b'));
  const std::string_view second = j.end();
  EXPECT_EQ(second.data(), first);
  EXPECT_EQ(parsed(second)["path"], std::string(100, 'b'));
}

// A disk's line lists every sector header of every track present, in
// track order and stored order, with status and stored length; a track of
// more headers than the listing first has room for is listed whole.
TEST(JsonLineTest, ADiskListsEverySectorHeader) {
  writer::DiskSpec disk;
  disk.tracks[0] = writer::uniform_track(0, 0, 3, 1);
  disk.tracks[2] = writer::uniform_track(1, 0, 2, 3, 5);
  disk.tracks[2].sectors[0].status = 0xB0;
  disk.tracks[2].sectors[1].data.resize(100);
  disk.tracks[5] = writer::uniform_track(2, 1, 150, 0);
  D88Image image;
  ASSERT_TRUE(image.open(memory_source(writer::build({disk}).bytes)));
  ASSERT_TRUE(image.select_disk(0));

  json expected = json::array();
  for (const auto& [track, layout] : disk.tracks) {
    for (const writer::SectorSpec& sector : layout.sectors) {
      expected.push_back({{"track", track},
                          {"c", sector.id.c},
                          {"h", sector.id.h},
                          {"r", sector.id.r},
                          {"n", sector.id.n},
                          {"status", sector.status},
                          {"length", sector.data.size()}});
    }
  }
  JsonLine line;
  std::vector<ListedSector> scratch;
  for (int pass = 0; pass < 2; ++pass) {  // the second with the grown scratch
    line.begin("disk").key("sectors");
    add_sector_list(line, image, scratch);
    EXPECT_EQ(parsed(line.end())["sectors"], expected);
  }
}

// A sector's object holds its fields in the declared order, as the page's
// worker reads them, each a plain decimal.
TEST(JsonLineTest, ASectorsFieldsComeInTheirDeclaredOrder) {
  writer::DiskSpec disk;
  disk.tracks[3] = writer::uniform_track(1, 1, 1, 2);
  disk.tracks[3].sectors[0].status = 0xA0;
  D88Image image;
  ASSERT_TRUE(image.open(memory_source(writer::build({disk}).bytes)));
  ASSERT_TRUE(image.select_disk(0));
  const std::array<int, kSectorFields.size()> values = {3, 1, 1, 1, 2, 0xA0, 512};
  std::string object = "{";
  for (std::size_t f = 0; f < kSectorFields.size(); ++f) {
    if (f > 0) object += ',';
    object += '"' + std::string(kSectorFields[f]) + "\":" + std::to_string(values[f]);
  }
  object += '}';

  JsonLine line;
  std::vector<ListedSector> scratch;
  line.begin("disk").key("sectors");
  add_sector_list(line, image, scratch);
  EXPECT_EQ(line.end(), R"({"type":"disk","sectors":[)" + object + "]}\n");
}

}  // namespace
}  // namespace tunerip
