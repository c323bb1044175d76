// Unit tests of the tool's text handling: Shift_JIS units, the names files
// are created under, and the UTF-8 a terminal is sent. Built for the
// system the tool is built for (under wine for Windows); both name forms
// are checked on every system.

#include "output/names.h"

#include <gtest/gtest.h>

#include <string>

#include "report/messages.h"

namespace {

namespace tt = tunerip;
using tunerip::platform::NameForm;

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
    EXPECT_EQ(tt::shift_jis_unit_length(c.bytes, c.pos), c.length);
  }
}

TEST(WindowsNames, RulesApplyInOrder) {
  struct Case {
    std::string name, ruled;
  };
  const Case cases[] = {
      {"PLAIN.TXT", "PLAIN.TXT"},
      {"a<b>c:d\"e", "a_b_c_d_e"},
      {"f/g\\h|i?j*", "f_g_h_i_j_"},
      {std::string("a\0b\x01\x1f\x7f", 6), "a_b___"},
      {"ｱｲｳ", "ｱｲｳ"},
      {"データ.", "データ_"},
      // only the last character: a dot or a space
      {"x..", "x._"},
      {"NAME ", "NAME_"},
      {" NAME", " NAME"},
      {".", "_"},
      // device names, before the first dot and in any case
      {"CON", "_CON"},
      {"prn", "_prn"},
      {"Aux", "_Aux"},
      {"nul.x", "_nul.x"},
      {"COM1", "_COM1"},
      {"com9.a.b", "_com9.a.b"},
      {"LPT5", "_LPT5"},
      {"CONIN$", "_CONIN$"},
      {"conout$.1", "_conout$.1"},
      {"CON.", "CON_"},  // the dot goes first
      {"NUL ", "NUL_"},
      {"COM0", "COM0"},
      {"LPT10", "LPT10"},
      {"CONS", "CONS"},
      {"X.CON", "X.CON"},
      {"AUX?", "AUX_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(tt::windows_name_rules(c.name), c.ruled);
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
      {"CON", "CON", "_CON"},
      {"E*F", "E*F", "E_F"},
      {"\xe5\xe5\xe5\xe5\xe5\xe5\xe5\xe5\xe5", "\xe5\xe5\xe5\xe5\xe5\xe5\xe5\xe5\xe5", "裹裹裹裹_"},
      {"\x83\x7c\\", "\x83\x7c_", "ポ_"},  // a trail byte that is `|` stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.disk_name));
    EXPECT_EQ(tt::file_name_for(c.disk_name, NameForm::kStoredBytes), c.posix_name);
    EXPECT_EQ(tt::file_name_for(c.disk_name, NameForm::kWindowsText), c.windows_name);
    // The name the tool's lines show is the file's, in Shift_JIS.
    EXPECT_EQ(tt::shown_name_for(c.disk_name, NameForm::kStoredBytes), c.posix_name);
    EXPECT_EQ(tt::utf8_from_shift_jis(tt::shown_name_for(c.disk_name, NameForm::kWindowsText)),
              c.windows_name);
#ifdef _WIN32
    EXPECT_EQ(tt::file_name_for(c.disk_name), c.windows_name);
#else
    EXPECT_EQ(tt::file_name_for(c.disk_name), c.posix_name);
#endif
  }
}

// The number that keeps a file apart goes before the last dot that is not
// the name's first character, else at the end; the same rule for the
// stored bytes and the Windows text.
TEST(FileNames, ANumberGoesBeforeTheLastDot) {
  struct Case {
    std::string name;
    int number;
    std::string numbered;
  };
  const Case cases[] = {
      {"ABC", 2, "ABC (2)"},
      {"ABC.BIN", 2, "ABC (2).BIN"},
      {"A.B.C", 3, "A.B (3).C"},
      {".profile", 2, ".profile (2)"},
      {"_CON", 2, "_CON (2)"},
      {"X.", 12, "X (12)."},
      {"\x83\x66\x81\x5b\x83\x5e.X", 2, "\x83\x66\x81\x5b\x83\x5e (2).X"},
      {"データ.X", 2, "データ (2).X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tt::with_number(c.name, c.number), c.numbered);
  }
}

// One set of control characters, each caller putting its own mark in
// their place: `?` in what a terminal is shown, `_` in a Windows name and
// `\xNN` in a --verbose disk line. The bytes around them, 0x20, 0x7E and
// 0x80, stay.
TEST(ControlCharacters, AreOneSetWhateverTakesTheirPlace) {
  struct Case {
    std::string text, shown, windows, verbose;
  };
  const Case cases[] = {
      {std::string("\0", 1), "?", "_", ""},  // a disk name ends at its NUL
      {"\x1f", "?", "_", "\\x1F"},           // the last below the space
      {"\x7f", "?", "_", "\\x7F"},           // DEL
      {" ~", " ~", " ~", " ~"},              // the first and last printable
      {"\x80", "\x80", "\x80", "\x80"},      // not ASCII
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(tt::without_control_characters(c.text), c.shown);
    EXPECT_EQ(tt::windows_name_rules("A" + c.text + "A"), "A" + c.windows + "A");
    EXPECT_EQ(tt::escaped_name(("A" + c.text).c_str()), "A" + c.verbose);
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
      {tunerip::messages::kCannotOpen.text, "ファイルをオープンできません.\n"},
      {tunerip::messages::kDone, "切り出しが完了しました.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sjis));
    EXPECT_EQ(tt::utf8_from_shift_jis(c.sjis), c.utf8);
  }
}

}  // namespace
