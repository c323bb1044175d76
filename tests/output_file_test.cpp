// Unit tests of the output policy (tool/output_file.h) on the system the
// tool is built for (under wine for Windows): where a file goes, what it
// replaces, and what each refusal says. Interrupts and the tool's own use
// of it are in output_test.cpp.

#include "output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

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

bool write_whole(tunerip::OutputFile& out, const std::string& folder, const std::string& name,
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
    EXPECT_TRUE(write_whole(out, folder.string(), "PROG"));
    EXPECT_EQ(out.error(), tunerip::OutputError{});
    EXPECT_EQ(list(scratch.path()), (Files{{"out/", {}}, {"out/PROG", kData}}));
  }
}

// A move that fails leaves a read-only file in the way as it was, read-only
// still: its attribute is cleared on Windows only for a move that is made.
TEST(OutputFile, AFailedReplaceLeavesAReadOnlyFileAsItWas) {
  const Scratch scratch;
  const fs::path target = scratch.path() / "PROG";
  put(target, kOld);
  fs::permissions(target, fs::perms::owner_write, fs::perm_options::remove);
  tunerip::platform::SystemError error;
  EXPECT_FALSE(tunerip::platform::replace_file((scratch.path() / "MISSING").string(),
                                               target.string(), error));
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
    const std::string path = tunerip::platform::path_in_folder(folder.string(), c.name);
    EXPECT_EQ(tunerip::refusal_of(c.name, path, true, keep),
              c.kind == Kind::kSystem ? Kind::kNone : c.kind);
    tunerip::OutputFile out;
    EXPECT_FALSE(write_whole(out, folder.string(), c.name, keep));
    EXPECT_EQ(out.error().kind, c.kind);
    if (c.kind == Kind::kSystem) {
      EXPECT_NE(out.error().system, tunerip::platform::SystemError{});
      EXPECT_FALSE(tunerip::platform::error_text(out.error().system).empty());
    }
    EXPECT_EQ(list(folder), before);
  }
}

// The folder -b gives an image: its path without the last extension, or
// with `_files` where that would leave no name of a folder of its own.
TEST(BesideFolders, BesideAnImageIsItsPathWithoutItsExtension) {
  struct Case {
    std::string image;
    std::string folder;
  };
  const Case cases[] = {
      {"game.d88", "game"},
      {"dumps/game (A).d88", "dumps/game (A)"},
      {"a.tar.d88", "a.tar"},
      {"dumps/game", "dumps/game_files"},
      {".d88", ".d88_files"},
      {"dumps/.d88", "dumps/.d88_files"},
      {"a.b/game", "a.b/game_files"},
      {"...", "..._files"},
      {"x..d88", "x."},
      {"...d88", "...d88_files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    tunerip::BesideFolders folders;
    bool renamed = true;
    EXPECT_EQ(folders.folder_for(c.image, {}, renamed), c.folder);
    EXPECT_FALSE(renamed);
  }
}

}  // namespace
