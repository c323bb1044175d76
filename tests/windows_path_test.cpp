// The Windows layer as functions (run under wine in the cross build):
// paths as it hands them to the file-system calls, the \\?\ form once a
// path is long, made from its full path, so that a path means the same on
// either side of the length; and the system's texts for errors, in the
// first language that has them.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows_paths.h"
#include "windows_text.h"

namespace {

using tunerip::platform::kLongFilePath;
using tunerip::platform::kLongFolderPath;
using tunerip::platform::long_path_form;
using tunerip::platform::PathUse;
using tunerip::platform::system_path;

const std::wstring kPrefix = L"\\\\?\\";

// The process's current folder, as GetFullPathNameW starts from it.
std::wstring current_folder() {
  std::wstring folder(MAX_PATH, L'\0');
  const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  folder.resize(n);
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder;
}

// `full`, of `size` units: "C:\" and then 'n's.
std::wstring path_of_size(std::size_t size) { return L"C:\\" + std::wstring(size - 3, L'n'); }

struct FormCase {
  const char* what;
  std::wstring full;
  PathUse use;
  std::wstring expected;
};

TEST(WindowsPaths, LongFullPathsTakeTheVerbatimForm) {
  const std::wstring unc_tail(kLongFilePath, L'u');
  const FormCase cases[] = {
      {"a folder just short", path_of_size(kLongFolderPath - 1), PathUse::kFolder,
       path_of_size(kLongFolderPath - 1)},
      {"a folder at the length", path_of_size(kLongFolderPath), PathUse::kFolder,
       kPrefix + path_of_size(kLongFolderPath)},
      {"a file of a folder's length", path_of_size(kLongFolderPath), PathUse::kFile,
       path_of_size(kLongFolderPath)},
      {"a file just short", path_of_size(kLongFilePath - 1), PathUse::kFile,
       path_of_size(kLongFilePath - 1)},
      {"a file at the length", path_of_size(kLongFilePath), PathUse::kFile,
       kPrefix + path_of_size(kLongFilePath)},
      {"a UNC path", L"\\\\server\\share\\" + unc_tail, PathUse::kFile,
       L"\\\\?\\UNC\\server\\share\\" + unc_tail},
      {"already verbatim", kPrefix + path_of_size(kLongFilePath), PathUse::kFile,
       kPrefix + path_of_size(kLongFilePath)},
      {"a verbatim UNC path", L"\\\\?\\UNC\\server\\share\\" + unc_tail, PathUse::kFolder,
       L"\\\\?\\UNC\\server\\share\\" + unc_tail},
      {"a device", L"\\\\.\\" + unc_tail, PathUse::kFile, L"\\\\.\\" + unc_tail},
      {"a short device", L"\\\\.\\CON", PathUse::kFile, L"\\\\.\\CON"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(long_path_form(c.full, c.use), c.expected);
  }
}

struct PathCase {
  const char* what;
  std::wstring given;
  PathUse use;
  std::wstring expected;
};

// What a path as the tool gives it becomes: itself while its full path is
// short; the verbatim form of the full path, with `.`, `..`, `/` and the
// trailing dots and spaces read as the system reads them, once that is long.
TEST(WindowsPaths, GivenPathsGoToTheSystemInTheFormThatReachesThem) {
  const std::wstring here = current_folder();
  ASSERT_GE(here.size(), 3U);
  ASSERT_LT(here.size(), kLongFolderPath / 2);
  const std::wstring drive = here.substr(0, 2);  // "Z:"
  // Two steps make any path long.
  const std::wstring n(kLongFilePath / 2, L'n');
  const std::wstring both = n + L"\\" + n;
  // A name that makes the full path just short, and one that makes it long,
  // while the name as given is short either way.
  const std::wstring short_in_full(kLongFilePath - 1 - here.size(), L's');
  const std::wstring long_in_full(kLongFilePath - here.size(), L'l');
  const PathCase cases[] = {
      {"a short relative path", L"out\\..\\a.d88", PathUse::kFile, L"out\\..\\a.d88"},
      {"a short absolute path with /", L"C:/x/./a.d88", PathUse::kFile, L"C:/x/./a.d88"},
      {"a short UNC path", L"\\\\server\\share\\a.d88", PathUse::kFile,
       L"\\\\server\\share\\a.d88"},
      {"short, short in full", short_in_full, PathUse::kFile, short_in_full},
      {"short, long in full", long_in_full, PathUse::kFile, kPrefix + here + long_in_full},
      {"a long relative path", both, PathUse::kFile, kPrefix + here + both},
      {"a folder, long relative path", both, PathUse::kFolder, kPrefix + here + both},
      {"forward slashes", n + L"/" + n, PathUse::kFile, kPrefix + here + both},
      {"a . step", L".\\" + n + L"\\.\\" + n, PathUse::kFile, kPrefix + here + both},
      {"a .. step", n + L"\\x\\..\\" + n, PathUse::kFile, kPrefix + here + both},
      {"drive-relative", drive + n + L"\\" + n, PathUse::kFile, kPrefix + here + both},
      {"absolute with ..", L"C:\\x\\..\\" + both, PathUse::kFile, kPrefix + L"C:\\" + both},
      {"a trailing dot", L"C:\\" + both + L".", PathUse::kFile, kPrefix + L"C:\\" + both},
      {"trailing spaces and dots", L"C:\\" + both + L". .", PathUse::kFolder,
       kPrefix + L"C:\\" + both},
      {"a UNC path", L"\\\\server\\share\\" + both, PathUse::kFile,
       L"\\\\?\\UNC\\server\\share\\" + both},
      {"a UNC path with /", L"//server/share/" + n + L"/" + n, PathUse::kFile,
       L"\\\\?\\UNC\\server\\share\\" + both},
      {"already verbatim", kPrefix + L"C:\\x\\..\\" + both, PathUse::kFile,
       kPrefix + L"C:\\x\\..\\" + both},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(system_path(c.given, c.use), c.expected);
  }
}

// The UTF-8 the tool passes is the same path.
TEST(WindowsPaths, Utf8PathsAreTheSame) {
  const std::wstring here = current_folder();
  const std::wstring name(kLongFilePath, L'\u30c7');  // デ
  std::string utf8;
  for (std::size_t i = 0; i < name.size(); ++i) utf8 += "\xe3\x83\x87";
  EXPECT_EQ(system_path(utf8, PathUse::kFile), kPrefix + here + name);
  EXPECT_EQ(system_path(std::string("a.d88"), PathUse::kFile), L"a.d88");
}

// The system's text for an error comes in the first language asked that
// has it, and where none has it in the language the system picks. Wine has
// its texts in English and Japanese, and none in Zulu, which stands here
// for the English that a Windows installed in Japanese alone lacks.
TEST(WindowsMessages, TheFirstLanguageThatHasTheTextGivesIt) {
  const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
  const LANGID japanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
  const LANGID missing = MAKELANGID(LANG_ZULU, SUBLANG_DEFAULT);
  const std::wstring english_text = L"File not found";
  // ファイルが見つかりません
  const std::wstring japanese_text =
      L"\u30d5\u30a1\u30a4\u30eb\u304c\u898b\u3064\u304b\u308a\u307e\u305b\u3093";
  struct Case {
    const char* what;
    std::vector<LANGID> languages;
    DWORD code;
    std::wstring expected;
  };
  const Case cases[] = {
      {"English first", {english, japanese, japanese}, ERROR_FILE_NOT_FOUND, english_text},
      {"no English: the user's language",
       {missing, japanese, english},
       ERROR_FILE_NOT_FOUND,
       japanese_text},
      {"neither: the system's", {missing, missing, japanese}, ERROR_FILE_NOT_FOUND, japanese_text},
      // The tests run in an English locale, which the system then picks.
      {"none of them: the system's pick",
       {missing, missing, missing},
       ERROR_FILE_NOT_FOUND,
       english_text},
      {"a code with no text", {english, japanese, japanese}, 99'999, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tunerip::platform::system_message(c.code, c.languages), c.expected);
  }
  // What the tool asks for, in order.
  EXPECT_EQ(
      tunerip::platform::message_languages(),
      (std::vector<LANGID>{english, GetUserDefaultUILanguage(), GetSystemDefaultUILanguage()}));
}

}  // namespace
