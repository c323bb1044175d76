// Unit tests of the platform layer's text handling: Shift_JIS units, the
// names files are created under, and the UTF-8 a terminal is sent. Built
// for the system the tool is built for (under wine for Windows).

#include <gtest/gtest.h>

#include <string>

#include "messages.h"
#include "platform.h"

namespace {

namespace tp = tunerip::platform;

TEST(ShiftJis, UnitsAreALeadAndATrailByteOrOneByte) {
  struct Case {
    std::string bytes;
    std::size_t pos, length;
  };
  const Case cases[] = {
      {"A", 0, 1},
      {"\x83\x5c", 0, 2},  // a trail byte that is a backslash
      {"\xe0\x40", 0, 2},  // the first lead byte of the second range
      {"\xfc\xfc", 0, 2},  // the last lead and trail bytes
      {"\x9f\x7f", 0, 1},  // 0x7F is no trail byte
      {"\x81\x3f", 0, 1},  // below the trail range
      {"\x81\xfd", 0, 1},  // above it
      {"\xa0\x40", 0, 1},  // 0xA0 leads nothing
      {"\xb1\xb2", 0, 1},  // half-width katakana are one byte each
      {"\xfd\x40", 0, 1},  // above the lead range
      {"x\x81", 1, 1},     // a lead byte at the end
      {"\x83\x5c\x83\x74", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(tp::shift_jis_unit_length(c.bytes, c.pos), c.length);
  }
}

TEST(WindowsNames, RulesApplyInOrder) {
  struct Case {
    std::u16string name, ruled;
  };
  const Case cases[] = {
      {u"PLAIN.TXT", u"PLAIN.TXT"},
      {u"a<b>c:d\"e", u"a_b_c_d_e"},
      {u"f/g\\h|i?j*", u"f_g_h_i_j_"},
      {std::u16string(u"a\0b\x01\x1f\x7f", 6), u"a_b___"},
      {u"\xff71\xff72\xff73", u"\xff71\xff72\xff73"},  // ｱｲｳ
      // only the last character: a dot or a space
      {u"x..", u"x._"},
      {u"NAME ", u"NAME_"},
      {u" NAME", u" NAME"},
      {u".", u"_"},
      // device names, before the first dot and in any case
      {u"CON", u"_CON"},
      {u"prn", u"_prn"},
      {u"Aux", u"_Aux"},
      {u"nul.x", u"_nul.x"},
      {u"COM1", u"_COM1"},
      {u"com9.a.b", u"_com9.a.b"},
      {u"LPT5", u"_LPT5"},
      {u"CONIN$", u"_CONIN$"},
      {u"conout$.1", u"_conout$.1"},
      {u"CON.", u"CON_"},  // the dot goes first
      {u"NUL ", u"NUL_"},
      {u"COM0", u"COM0"},
      {u"LPT10", u"LPT10"},
      {u"CONS", u"CONS"},
      {u"X.CON", u"X.CON"},
      {u"AUX?", u"AUX_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.name.begin(), c.name.end())));
    EXPECT_TRUE(tp::windows_name_rules(c.name) == c.ruled);
  }
}

// On POSIX a name stays bytes; on Windows it is read as code page 932. A
// separator that is a unit of its own becomes `_` on both.
TEST(FileNames, AreTheBytesOnPosixAndCodePage932OnWindows) {
  struct Case {
    std::string disk_name, posix_name, windows_name;  // windows_name in UTF-8
  };
  const Case cases[] = {
      {"ABC", "ABC", "ABC"},
      {"A/B\\C:D", "A_B_C_D", "A_B_C_D"},
      {"\xb1\xb2\xb3", "\xb1\xb2\xb3", "ｱｲｳ"},
      {"\x83\x66\x81\x5b\x83\x5e", "\x83\x66\x81\x5b\x83\x5e", "データ"},
      {"\x83\x5c\x83\x74", "\x83\x5c\x83\x74", "ソフ"},
      // a lead byte before a separator stays a unit of its own
      {"\x83/", "\x83_", "__"},
      {"\x85\x40X", "\x85\x40X", "__X"},  // a unit with no character
      {"\x80\xa0\xfd\xfe\xff", "\x80\xa0\xfd\xfe\xff", "_____"},
      {"A\x81", "A\x81", "A_"},  // a lead byte with no trail byte
      {"nul.x", "nul.x", "_nul.x"},
      {"A*B", "A*B", "A_B"},
      {"x..", "x..", "x._"},
      {"\x82\xa0.", "\x82\xa0.", "あ_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.disk_name));
#ifdef _WIN32
    EXPECT_EQ(tp::file_name_for(c.disk_name), c.windows_name);
#else
    EXPECT_EQ(tp::file_name_for(c.disk_name), c.posix_name);
#endif
  }
}

TEST(Console, ShiftJisReadsAsCodePage932InUtf8) {
  struct Case {
    std::string sjis, utf8;
  };
  const Case cases[] = {
      {"cutting ... PROG\n", "cutting ... PROG\n"},
      {"\\~", "\\~"},  // a backslash and a tilde, as on Windows
      {"\x83\x66\x81\x5b\x83\x5e", "データ"},
      {"\xb1\xb2\xb3", "ｱｲｳ"},
      {"\x83\x5c\x83\x74", "ソフ"},
      {"\x87\x40\xed\x40", "①纊"},  // NEC and IBM extensions
      // one `?` per byte that has no character, so columns stay
      {"\x85\x40|", "??|"},
      {"\x80\xa0\xfd\xfe\xff", "?????"},
      {"A\x81", "A?"},
      {"\x81 B", "? B"},
      {tunerip::messages::kCannotOpen, "ファイルをオープンできません.\n"},
      {tunerip::messages::kDone, "切り出しが完了しました.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sjis));
    EXPECT_EQ(tp::utf8_from_shift_jis(c.sjis), c.utf8);
  }
}

}  // namespace
