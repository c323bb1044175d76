// Unit tests of the output policy (tool/output_file.h) on the system the
// tool is built for (under wine for Windows): where a file goes, what it
// replaces, and what each refusal says. Interrupts and the tool's own use
// of it are in output_test.cpp.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "output/image_output.h"
#include "output/names.h"
#include "platform_process.h"

namespace {

namespace fs = std::filesystem;
using Kind = tunerip::OutputError::Kind;
using Bytes = std::vector<std::uint8_t>;
using Files = std::map<std::string, Bytes>;

const Bytes kData{'n', 'e', 'w', 0, 0xFF};
const Bytes kOld{'o', 'l', 'd'};

// A fresh folder of its own, removed with all it holds when the object goes.
class Scratch {
 public:
  Scratch() {
    static int count = 0;
    path_ = fs::temp_directory_path() /
            ("tunerip-output-" + std::to_string(tunerip::platform::process_id()) + "-" +
             std::to_string(count++));
    fs::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(path_, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void put(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Every entry below `folder`: file contents, and an empty value under
// "name/" for a folder.
Files list(const fs::path& folder) {
  Files files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).generic_string();
    if (e.is_directory()) {
      files[name + "/"] = {};
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      files[name] = Bytes(std::istreambuf_iterator<char>(in), {});
    }
  }
  return files;
}

// The folder at `path`, held open.
tunerip::platform::Folder open_folder(const std::string& path) {
  tunerip::platform::SystemError error;
  return tunerip::platform::Folder::open(path, error);
}

bool write_whole(tunerip::OutputFile& out, const tunerip::platform::Folder& folder,
                 const std::string& name,
                 std::span<const tunerip::platform::FileIdentity> keep = {}) {
  return out.create(folder, name, keep) && out.write(kData.data(), kData.size()) && out.commit();
}

// The file goes into the folder it is given, its temporary file beside it;
// whatever file had the name, a read-only one too, is replaced.
TEST(OutputFile, GoesIntoItsFolderAndReplacesAnyFileThere) {
  struct Case {
    const char* what;
    bool earlier;
    bool read_only;
  };
  const Case cases[] = {
      {"a new name", false, false},
      {"an earlier file", true, false},
      {"an earlier read-only file", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Scratch scratch;
    const fs::path folder = scratch.path() / "out";
    fs::create_directory(folder);
    if (c.earlier) put(folder / "PROG", kOld);
    if (c.read_only) fs::permissions(folder / "PROG", fs::perms::all, fs::perm_options::remove);
    tunerip::OutputFile out;
    EXPECT_TRUE(write_whole(out, open_folder(folder.string()), "PROG"));
    EXPECT_EQ(out.error(), tunerip::OutputError{});
    EXPECT_EQ(list(scratch.path()), (Files{{"out/", {}}, {"out/PROG", kData}}));
  }
}

// An image's output keeps the name it is opened with: a name made in the
// call of open() itself outlives it, up to the commit that names the file
// in the folder's names (under AddressSanitizer, a kept pointer to it
// would be a use after its scope).
TEST(ImageOutput, KeepsTheNameItIsOpenedWith) {
  const Scratch scratch;
  const fs::path folder = scratch.path() / "out";
  const tunerip::OutputRules rules;
  tunerip::OutputFolder output_folder(folder.string());
  tunerip::ImageOutput output(rules, output_folder);
  ASSERT_TRUE(output.open(output.name("PROG")));
  ASSERT_TRUE(output.write(kData.data(), static_cast<int>(kData.size())));
  ASSERT_TRUE(output.commit());
  // The name committed is the folder's: the same disk name is that file
  // again, with no number.
  EXPECT_EQ(output.name("PROG").number, 1);
  EXPECT_EQ(list(scratch.path()), (Files{{"out/", {}}, {"out/PROG", kData}}));
}

// A move that fails leaves a read-only file in the way as it was, read-only
// still: its attribute is cleared on Windows only for a move that is made.
TEST(OutputFile, AFailedReplaceLeavesAReadOnlyFileAsItWas) {
  const Scratch scratch;
  const fs::path target = scratch.path() / "PROG";
  put(target, kOld);
  fs::permissions(target, fs::perms::owner_write, fs::perm_options::remove);
  tunerip::platform::SystemError error;
  const tunerip::platform::Folder folder =
      tunerip::platform::Folder::open(scratch.path().string(), error);
  ASSERT_TRUE(folder.is_open());
  EXPECT_FALSE(folder.replace("MISSING", "PROG", error));
  EXPECT_NE(error, tunerip::platform::SystemError{});
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(list(scratch.path()), (Files{{"PROG", kOld}}));
}

// What a refused file says, and that nothing of it is left: a name that is
// no plain name, a folder (read-only or not) of that name, a file that is
// one of those to keep, and a folder that is not there. The check a dry
// run asks, which creates nothing, refuses each name the create refuses,
// for the same reason; what only the system's create finds it cannot.
TEST(OutputFile, RefusalsSayWhyAndLeaveAllAsItWas) {
  struct Case {
    const char* what;
    std::string name;
    Kind kind;
  };
  const Case cases[] = {
      {"an empty name", "", Kind::kNotAFileName},
      {"a dot", ".", Kind::kNotAFileName},
      {"two dots", "..", Kind::kNotAFileName},
      {"a folder", "SUB", Kind::kIsAFolder},
      {"a read-only folder", "LOCKED", Kind::kIsAFolder},
      {"the second file to keep", "KEPT", Kind::kWouldReplaceKept},
      {"a folder that is not there", "MISSING/PROG", Kind::kSystem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Scratch scratch;
    const fs::path& folder = scratch.path();
    fs::create_directory(folder / "SUB");
    fs::create_directory(folder / "LOCKED");
    fs::permissions(folder / "LOCKED",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    put(folder / "OTHER", kOld);
    put(folder / "KEPT", kOld);
    const Files before = list(folder);
    const tunerip::platform::FileIdentity keep[] = {
        tunerip::platform::identity_of_name((folder / "OTHER").string()),
        tunerip::platform::identity_of_name((folder / "KEPT").string())};
    const tunerip::platform::Folder held = open_folder(folder.string());
    EXPECT_EQ(tunerip::refusal_of(c.name, held, true, keep),
              c.kind == Kind::kSystem ? Kind::kNone : c.kind);
    tunerip::OutputFile out;
    EXPECT_FALSE(write_whole(out, held, c.name, keep));
    EXPECT_EQ(out.error().kind, c.kind);
    if (c.kind == Kind::kSystem) {
      EXPECT_NE(out.error().system, tunerip::platform::SystemError{});
      EXPECT_FALSE(tunerip::platform::error_text(out.error().system).empty());
    }
    EXPECT_EQ(list(folder), before);
  }
}

// A run's names in one folder: a disk name keeps the number it got, a new
// one gets the smallest no file of the run has. Names are told apart as
// the folder tells them: on Windows and in the browser without regard to
// case (NTFS's rule, full-width letters too), elsewhere by their bytes.
TEST(FolderNames, ADifferentDiskNameGetsTheSmallestFreeNumber) {
  const bool ignores_case =
      tunerip::platform::name_form() == tunerip::platform::NameForm::kWindowsText;
  struct Step {
    std::string stored, file;
    int number;  // expected
  };
  const int case_number = ignores_case ? 2 : 1;
  const Step steps[] = {
      {"abc", "abc", 1},
      {"ABC", "ABC", case_number},
      {"abc", "abc", 1},
      {"ABC", "ABC", case_number},
      {"X:1", "X_1", 1},
      {"X_1", "X_1", 2},
      {"X/1", "X_1", 3},
      {"X:1", "X_1", 1},
      {"\xef\xbd\x81", "\xef\xbd\x81", 1},            // "ａ"
      {"\xef\xbc\xa1", "\xef\xbc\xa1", case_number},  // "Ａ"
  };
  tunerip::FolderNames names;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.stored);
    const int number = names.number_for(step.stored, step.file);
    EXPECT_EQ(number, step.number);
    names.note_written(step.stored, number,
                       number == 1 ? step.file : tunerip::with_number(step.file, number));
  }
  EXPECT_EQ(tunerip::platform::compare_names("abc", "ABC") == 0, ignores_case);
  EXPECT_NE(tunerip::platform::compare_names("abc", "abd"), 0);
}

// An image's folder is compared as the system finds it: from the root,
// without ".", ".." or repeated separators, through no link; a part that
// does not exist yet as given.
TEST(NamedImage, FoldersAreComparedResolved) {
  const Scratch scratch;
  const fs::path& folder = scratch.path();
  fs::create_directory(folder / "SUB");
  const std::string sub = tunerip::platform::resolved_folder((folder / "SUB").string());
  const std::string sep = tunerip::platform::path_in_folder("x", "y").substr(1, 1);
  EXPECT_EQ(tunerip::platform::resolved_folder((folder / "SUB" / "." / ".." / "SUB").string()),
            sub);
  EXPECT_EQ(tunerip::platform::resolved_folder((folder / "SUB").string() + sep + sep), sub);
  EXPECT_EQ(tunerip::platform::resolved_folder((folder / "SUB" / "new" / ".." / "new").string()),
            sub + sep + "new");
  const tunerip::NamedImage image =
      tunerip::named_image((folder / "SUB" / "new" / ".." / "NEXT.D88").string());
  EXPECT_EQ(image.folder, sub);
  EXPECT_EQ(image.name, "NEXT.D88");
#ifndef _WIN32
  fs::create_directory_symlink(folder / "SUB", folder / "LINK");
  EXPECT_EQ(tunerip::platform::resolved_folder((folder / "LINK").string()), sub);
  EXPECT_EQ(tunerip::platform::resolved_folder((folder / "LINK" / "new").string()),
            sub + sep + "new");
  // ".." after a link leaves the link's target.
  fs::create_directory(folder / "SUB" / "IN");
  fs::create_directory_symlink(folder / "SUB" / "IN", folder / "IN_LINK");
  EXPECT_EQ(tunerip::platform::resolved_folder((folder / "IN_LINK" / ".." / "x").string()),
            sub + sep + "x");
#endif
}

// The folder -b gives an image: its path without the last extension, or
// with `_files` where that would leave no name of a folder of its own.
TEST(BesideFolders, BesideAnImageIsItsPathWithoutItsExtension) {
  struct Case {
    std::string image;
    std::string folder;
    // Where files take Windows names, which end in no space or dot, where
    // that differs.
    std::string windows_folder = {};
  };
  const Case cases[] = {
      {"game.d88", "game"},           {"dumps/game (A).d88", "dumps/game (A)"},
      {"a.tar.d88", "a.tar"},         {"dumps/game", "dumps/game_files"},
      {".d88", ".d88_files"},         {"dumps/.d88", "dumps/.d88_files"},
      {"a.b/game", "a.b/game_files"}, {"...", "..._files"},
      {"x..d88", "x.", "x_"},         {"dumps/y .d88", "dumps/y ", "dumps/y_"},
      {"...d88", "...d88_files"},
  };
  const bool windows_names =
      tunerip::platform::name_form() == tunerip::platform::NameForm::kWindowsText;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    tunerip::BesideFolders folders;
    bool renamed = true;
    EXPECT_EQ(folders.folder_for(c.image, {}, renamed),
              windows_names && !c.windows_folder.empty() ? c.windows_folder : c.folder);
    EXPECT_FALSE(renamed);
  }
}

// --- The folder handle ---------------------------------------------------------

namespace platform = tunerip::platform;

// Writes kData into `name` of `folder`, made anew.
bool create_in(const platform::Folder& folder, const std::string& name) {
  platform::SystemError error;
  platform::NewFile file = folder.create(name, error);
  return file.is_open() && file.write_all(kData.data(), kData.size(), error) && file.close(error);
}

// A folder made with its parents says which it made; files are created,
// replaced, looked at and removed in it; the folders it made go again
// while empty, deepest first, and one that holds a file stays with those
// above it.
TEST(Folder, MakesItsParentsAndKeepsItsFilesInIt) {
  const Scratch scratch;
  const fs::path& here = scratch.path();
  fs::create_directory(here / "a");
  std::vector<std::string> made;
  platform::SystemError error;
  const std::string path = (here / "a" / "b" / "c").string();
  platform::Folder folder = platform::Folder::make(path, made, error);
  ASSERT_TRUE(folder.is_open()) << platform::error_text(error);
  EXPECT_EQ(made, (std::vector<std::string>{(here / "a" / "b").string(), path}));
  EXPECT_EQ(folder.path(), path);
  EXPECT_EQ(folder.identity(), platform::identity_of_name(path));

  EXPECT_TRUE(create_in(folder, "F"));
  EXPECT_FALSE(folder.create("F", error).is_open());
  EXPECT_TRUE(platform::is_name_taken(error));
  put(here / "a" / "b" / "c" / "T", kOld);
  EXPECT_TRUE(folder.replace("F", "T", error)) << platform::error_text(error);
  EXPECT_EQ(folder.identity_of("T"), platform::identity_of_name(folder.path_of("T")));
  EXPECT_FALSE(folder.identity_of("F").known);
  EXPECT_FALSE(folder.replace("F", "T", error));
  fs::create_directory(here / "a" / "b" / "c" / "SUB");
  EXPECT_TRUE(folder.is_folder("SUB"));
  EXPECT_FALSE(folder.is_folder("T"));
  EXPECT_FALSE(folder.is_folder("MISSING"));
  EXPECT_EQ(
      list(here),
      (Files{{"a/", {}}, {"a/b/", {}}, {"a/b/c/", {}}, {"a/b/c/SUB/", {}}, {"a/b/c/T", kData}}));

  // Made again, nothing is made; a folder that holds a file stays.
  std::vector<std::string> none;
  EXPECT_TRUE(platform::Folder::make(path, none, error).is_open());
  EXPECT_TRUE(none.empty());
  folder = {};
  platform::remove_empty_folders(made);
  EXPECT_EQ(list(here).size(), 5U);
  fs::remove(here / "a" / "b" / "c" / "SUB");
  {
    const platform::Folder again = platform::Folder::open(path, error);
    ASSERT_TRUE(again.is_open());
    EXPECT_TRUE(again.remove("T"));
    EXPECT_FALSE(again.remove("T"));
  }
  platform::remove_empty_folders(made);
  EXPECT_EQ(list(here), (Files{{"a/", {}}}));
}

// The current folder is the empty path.
TEST(Folder, TheEmptyPathIsTheCurrentFolder) {
  platform::SystemError error;
  const platform::Folder folder = platform::Folder::open("", error);
  ASSERT_TRUE(folder.is_open());
  EXPECT_EQ(folder.identity(), platform::identity_of_name("."));
  EXPECT_EQ(folder.path_of("F"), "F");
}

// Folders beside images are told apart once their paths are resolved:
// `.`, `..`, repeated separators and, on POSIX, the links of the folders
// that exist; the same image (by identity) keeps its folder.
TEST(BesideFolders, PathsAreComparedResolved) {
  const Scratch scratch;
  const std::string here = scratch.path().string() + "/";
  fs::create_directories(scratch.path() / "sub");
  const bool links = platform::name_form() == platform::NameForm::kStoredBytes;
  if (links) fs::create_directory_symlink("sub", scratch.path() / "link");
  struct Step {
    std::string image;
    platform::FileIdentity identity;
    std::string folder;
  };
  const platform::FileIdentity one{1, 1, true};
  const platform::FileIdentity two{1, 2, true};
  std::vector<Step> steps = {
      {here + "sub/a.d88", one, here + "sub/a"},
      {here + "sub/a.d88", one, here + "sub/a"},
      {here + "sub//./x/../a.D88", two, here + "sub//./x/../a (2)"},
      {here + "sub/a.D88", two, here + "sub//./x/../a (2)"},
      {here + "sub/a (2).d88", {}, here + "sub/a (2) (2)"},
      {here + "sub/a.v2", {}, here + "sub/a (3)"},
  };
  if (links) steps.push_back({here + "link/a.bin", {}, here + "link/a (4)"});
  tunerip::BesideFolders folders;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.image);
    bool renamed = false;
    EXPECT_EQ(folders.folder_for(step.image, step.identity, renamed), step.folder);
    EXPECT_EQ(renamed, step.folder.ends_with(")"));
  }
}

// A path that something other than a folder has, or that leads through
// one, is not a folder, for open() and make() alike; a missing one is
// missing to open(), and make() makes nothing past a file.
TEST(Folder, AFileOrADanglingLinkIsNotAFolder) {
  const Scratch scratch;
  const fs::path& here = scratch.path();
  put(here / "file", kOld);
  bool links = true;
  std::error_code ec;
  fs::create_symlink(here / "nowhere", here / "dangling", ec);
  if (ec) links = false;  // a system without links for everyone
  struct Case {
    const char* what;
    fs::path path;
  };
  std::vector<Case> cases = {{"a file", here / "file"}, {"below a file", here / "file" / "sub"}};
  if (links) cases.push_back({"a dangling link", here / "dangling"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::SystemError error;
    EXPECT_FALSE(platform::Folder::open(c.path.string(), error).is_open());
    EXPECT_TRUE(platform::is_not_a_folder(error)) << platform::error_text(error);
    std::vector<std::string> made;
    error = {};
    EXPECT_FALSE(platform::Folder::make(c.path.string(), made, error).is_open());
    EXPECT_TRUE(platform::is_not_a_folder(error)) << platform::error_text(error);
    EXPECT_TRUE(made.empty());
  }
  platform::SystemError error;
  EXPECT_FALSE(platform::Folder::open((here / "missing").string(), error).is_open());
  EXPECT_FALSE(platform::is_not_a_folder(error));
  EXPECT_NE(error, platform::SystemError{});
}

// Once open, the folder is the one its files go into, whatever becomes of
// the path that led to it: a parent moved away and a link put in its
// place send nothing to the link's target.
TEST(Folder, FilesGoIntoTheFolderHeldNotWhereThePathNowLeads) {
  if (platform::name_form() == platform::NameForm::kWindowsText) {
    GTEST_SKIP() << "Windows holds the folder so that it cannot be moved at all; wine does "
                    "not enforce that";
  }
  const Scratch scratch;
  const fs::path& here = scratch.path();
  fs::create_directories(here / "base" / "out");
  fs::create_directories(here / "elsewhere" / "out");
  platform::SystemError error;
  const platform::Folder folder = platform::Folder::open((here / "base" / "out").string(), error);
  ASSERT_TRUE(folder.is_open());
  fs::rename(here / "base", here / "moved");
  fs::create_directory_symlink(here / "elsewhere", here / "base");
  EXPECT_TRUE(create_in(folder, "F"));
  EXPECT_TRUE(create_in(folder, "G"));
  EXPECT_TRUE(folder.replace("G", "H", error));
  EXPECT_TRUE(folder.is_folder("."));
  EXPECT_EQ(list(here / "moved"), (Files{{"out/", {}}, {"out/F", kData}, {"out/H", kData}}));
  EXPECT_EQ(list(here / "elsewhere"), (Files{{"out/", {}}}));
}

}  // namespace
