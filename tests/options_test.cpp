// The command line: the option parser on its own, then the built tool with
// each option, compared byte for byte with what a plain run does.

#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "d88_writer.h"
#include "expect.h"
#include "known_disks.h"
#include "report/messages.h"
#include "tool_runner.h"

namespace {

namespace tw = tunerip::writer;
using tunerip::Options;
using tunerip::parse_options;
using tunerip::testing::CaseName;
using tunerip::testing::detail;
using tunerip::testing::expect_outcome;
using tunerip::testing::Files;
using tunerip::testing::kCannotOpen;
using tunerip::testing::kExitFailure;
using tunerip::testing::kExitOk;
using tunerip::testing::kToolOnWindows;
using tunerip::testing::kUsage;
using tunerip::testing::Outcome;
using tunerip::testing::run_tool;
using tunerip::testing::RunSetup;
using tunerip::testing::system_text;
using tunerip::testing::wrong_command_line;
using tw::Bytes;
using Action = Options::Action;

// The whole of --help: its last line names the documents the tool's system
// keeps, the man page or the README.txt of the Windows ZIP.
std::string help_text() {
  return std::string(tunerip::messages::kHelp) +
         (kToolOnWindows ? tunerip::messages::kHelpSeeReadme : tunerip::messages::kHelpSeeManPage);
}

// --- The parser ------------------------------------------------------------------

struct ParseCase {
  std::vector<const char*> args;
  Action action;
  bool dry_run = false;
  bool verbose = false;
  std::vector<std::string> images = {};
  const char* output_dir = nullptr;
  bool beside = false;
  bool json = false;
};

TEST(Options, ParsesGnuStyleOptionsAndImagesInAnyOrder) {
  const ParseCase cases[] = {
      {{"disk.d88"}, Action::kExtract, false, false, {"disk.d88"}},
      {{"-n", "disk.d88"}, Action::kExtract, true, false, {"disk.d88"}},
      {{"--dry-run", "--verbose", "disk.d88"}, Action::kExtract, true, true, {"disk.d88"}},
      {{"-nv", "disk.d88"}, Action::kExtract, true, true, {"disk.d88"}},
      {{"-v", "-v", "disk.d88"}, Action::kExtract, false, true, {"disk.d88"}},
      {{"-"}, Action::kExtract, false, false, {"-"}},
      {{"-v", "-"}, Action::kExtract, false, true, {"-"}},
      {{"--", "-n"}, Action::kExtract, false, false, {"-n"}},
      {{"-n", "--", "--"}, Action::kExtract, true, false, {"--"}},
      {{"-h"}, Action::kHelp},
      {{"--help", "a", "b"}, Action::kHelp},
      {{"-nh"}, Action::kHelp, true},
      {{"--help", "--bogus"}, Action::kHelp},
      {{"-V"}, Action::kVersion},
      {{"--version", "--help"}, Action::kVersion},
      {{"--bogus", "--help"}, Action::kUsage},
      {{"-x", "disk.d88"}, Action::kUsage},
      {{"-nx", "disk.d88"}, Action::kUsage},
      {{"--dry-run=yes", "disk.d88"}, Action::kUsage},
      {{"--dry", "disk.d88"}, Action::kUsage},
      {{"---", "disk.d88"}, Action::kUsage},
      {{"-disk.d88"}, Action::kUsage},
      {{}, Action::kUsage},
      {{"-n"}, Action::kUsage},
      {{"--"}, Action::kUsage},
      // Options may follow the images, or stand among them, up to "--".
      {{"disk.d88", "-v"}, Action::kExtract, false, true, {"disk.d88"}},
      {{"a.d88", "-n", "b.d88"}, Action::kExtract, true, false, {"a.d88", "b.d88"}},
      {{"a.d88", "-d", "out"}, Action::kExtract, false, false, {"a.d88"}, "out"},
      {{"a.d88", "--", "-n", "-v"}, Action::kExtract, false, false, {"a.d88", "-n", "-v"}},
      {{"a.d88", "-", "--json"},
       Action::kExtract,
       false,
       false,
       {"a.d88", "-"},
       nullptr,
       false,
       true},
      {{"a.d88", "--help"}, Action::kHelp},
      {{"a.d88", "--bogus", "--help"}, Action::kUsage},
      {{"a.d88", "--output-dir"}, Action::kUsage},
      {{"a.d88", "-b", "-"}, Action::kUsage},
      // Several images, standard input among them once at the most.
      {{"a.d88", "b.d88", "-"}, Action::kExtract, false, false, {"a.d88", "b.d88", "-"}},
      {{"-", "-"}, Action::kUsage},
      {{"a.d88", "-", "b.d88", "-"}, Action::kUsage},
      // The output folder: the last one given, an empty one the current
      // folder.
      {{"-d", "out", "a.d88"}, Action::kExtract, false, false, {"a.d88"}, "out"},
      {{"-dout", "a.d88"}, Action::kExtract, false, false, {"a.d88"}, "out"},
      {{"-nd", "out", "a.d88"}, Action::kExtract, true, false, {"a.d88"}, "out"},
      {{"--output-dir=out", "a.d88"}, Action::kExtract, false, false, {"a.d88"}, "out"},
      {{"--output-dir", "out", "a.d88"}, Action::kExtract, false, false, {"a.d88"}, "out"},
      // An empty folder path names no folder.
      {{"--output-dir=", "a.d88"}, Action::kUsage},
      {{"-d", "", "a.d88"}, Action::kUsage},
      {{"-d", "x", "--output-dir=out", "a.d88"}, Action::kExtract, false, false, {"a.d88"}, "out"},
      {{"-d", "-", "-"}, Action::kExtract, false, false, {"-"}, "-"},
      {{"-d", "--", "-v", "a.d88"}, Action::kExtract, false, true, {"a.d88"}, "--"},
      {{"-d", "out", "-"}, Action::kExtract, false, false, {"-"}, "out"},
      {{"-d"}, Action::kUsage},
      {{"-d", "out"}, Action::kUsage},
      {{"--output-dir"}, Action::kUsage},
      // A folder beside each image: never with -d, never for standard input.
      {{"-b", "a.d88", "b"}, Action::kExtract, false, false, {"a.d88", "b"}, nullptr, true},
      {{"--beside-image", "a.d88"}, Action::kExtract, false, false, {"a.d88"}, nullptr, true},
      {{"--beside-image=yes", "a.d88"}, Action::kUsage},
      {{"-b", "-d", "out", "a.d88"}, Action::kUsage},
      {{"-d", "out", "-b", "a.d88"}, Action::kUsage},
      {{"-b", "-"}, Action::kUsage},
      {{"-b", "a.d88", "-"}, Action::kUsage},
      {{"-b"}, Action::kUsage},
      {{"--json", "a.d88"}, Action::kExtract, false, false, {"a.d88"}, nullptr, false, true},
      {{"-n", "--json", "-b", "a.d88"},
       Action::kExtract,
       true,
       false,
       {"a.d88"},
       nullptr,
       true,
       true},
      // The listing reads as a dry run does; -d and -b still decide the
      // names it lists, but --json cannot share standard output with it.
      {{"-l", "a.d88"}, Action::kExtract, true, false, {"a.d88"}},
      {{"--list", "-v", "-d", "out", "a.d88"}, Action::kExtract, true, true, {"a.d88"}, "out"},
      {{"-l", "--json", "a.d88"}, Action::kUsage},
      {{"--json", "a.d88", "--list"}, Action::kUsage},
      {{"--json=yes", "a.d88"}, Action::kUsage},
      {{"--js", "a.d88"}, Action::kUsage},
      {{"--json"}, Action::kUsage},
      {{"--json", "--help"}, Action::kHelp},
      {{"--json", "-V"}, Action::kVersion},
  };
  for (const ParseCase& c : cases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string(" ") + a;
    SCOPED_TRACE("args:" + shown);
    const Options got = parse_options(c.args);
    EXPECT_EQ(got.action, c.action);
    if (c.action == Action::kUsage) continue;
    EXPECT_EQ(got.dry_run, c.dry_run);
    if (c.action != Action::kExtract) continue;
    EXPECT_EQ(got.verbose, c.verbose);
    EXPECT_EQ(std::vector<std::string>(got.images.begin(), got.images.end()), c.images);
    if (c.output_dir == nullptr) {
      EXPECT_EQ(got.output_dir, nullptr);
    } else {
      EXPECT_STREQ(got.output_dir, c.output_dir);
    }
    EXPECT_EQ(got.beside_image, c.beside);
    EXPECT_EQ(got.json, c.json);
  }
}

// -k and --salvage are settings like -n; --names gives the form of the
// files' names, the last one given deciding, where names are written as
// Windows text only that text. The parser is the one of this program's
// own system (the tool's under wine is run in system_test.cpp).
TEST(Options, KeepSalvageAndNames) {
  using tunerip::platform::NameForm;
  const bool windows_text = tunerip::platform::name_form() == NameForm::kWindowsText;
  const Options plain = parse_options(std::vector<const char*>{"a.d88"});
  EXPECT_FALSE(plain.keep_old_files || plain.salvage);
  EXPECT_EQ(plain.name_form, tunerip::platform::name_form());
  const Options grouped = parse_options(std::vector<const char*>{"-kn", "a.d88", "--salvage"});
  EXPECT_EQ(grouped.action, Action::kExtract);
  EXPECT_TRUE(grouped.keep_old_files && grouped.dry_run && grouped.salvage);
  EXPECT_TRUE(parse_options(std::vector<const char*>{"--keep-old-files", "a.d88"}).keep_old_files);
  const NameForm text = windows_text ? NameForm::kWindowsText : NameForm::kUtf8Text;
  EXPECT_EQ(parse_options(std::vector<const char*>{"--names=utf-8", "a.d88"}).name_form, text);
  EXPECT_EQ(parse_options(std::vector<const char*>{"--names", "bytes", "--names", "utf-8", "a.d88"})
                .name_form,
            text);
  const Options bytes = parse_options(std::vector<const char*>{"--names=bytes", "a.d88"});
  if (windows_text) {
    EXPECT_EQ(bytes.action, Action::kUsage);
  } else {
    EXPECT_EQ(bytes.name_form, NameForm::kStoredBytes);
  }
  EXPECT_EQ(parse_options(std::vector<const char*>{"--names=UTF-8", "a.d88"}).action,
            Action::kUsage);
}

// --- The tool ----------------------------------------------------------------------

// The usage tests need no more than one disk.
Bytes one_disk_image() { return tw::build({tw::disk_a(tw::sample_disk_a_files(1), 1)}).bytes; }

// The options the help lists: the first word of each line that starts
// with two spaces and a dash (six for a long option alone), and the long
// form after its comma.
std::vector<std::vector<std::string>> listed_options(const std::string& help) {
  std::vector<std::vector<std::string>> listed;
  std::size_t from = 0;
  while (from < help.size()) {
    std::size_t end = help.find('\n', from);
    if (end == std::string::npos) end = help.size();
    const std::string line = help.substr(from, end - from);
    from = end + 1;
    // A long option with no short form stands where the long forms do.
    std::size_t at = line.find_first_not_of(' ');
    if ((at != 2 && at != 6) || line[at] != '-') continue;
    std::vector<std::string> forms;
    while (at < line.size() && line[at] == '-') {
      const std::size_t word_end = std::min(line.find_first_of(", ", at), line.size());
      forms.push_back(line.substr(at, word_end - at));
      at = word_end;
      if (line.compare(at, 2, ", ") != 0) break;
      at += 2;
    }
    listed.push_back(forms);
  }
  return listed;
}

// --help prints the help on standard output, status 0, whatever follows.
// Every option it lists is one the tool takes: a run with it before the
// image ends with status 0, both forms of an option and the option after
// the image do the same, and every
// setting the command line has is reached by a listed option.
TEST(Options, HelpListsTheOptionsTheToolTakes) {
  const Bytes image = one_disk_image();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h", "disk.d88"},
        std::vector<std::string>{"--json", "--help", "disk.d88"}}) {
    SCOPED_TRACE(args.front());
    RunSetup setup;
    setup.args = args;
    expect_outcome(run_tool(image, setup), {help_text(), "", kExitOk, {}}, image);
  }

  const std::string help = help_text();
  EXPECT_EQ(help.find("Usage: tunerip "), 0U);
  EXPECT_NE(help.find("Exit status"), std::string::npos);
  bool dry_run = false;
  bool verbose = false;
  bool helps = false;
  bool versions = false;
  bool ends = false;
  bool output_dir = false;
  bool beside = false;
  bool json = false;
  bool keep_old_files = false;
  bool salvage = false;
  bool names = false;
  for (const std::vector<std::string>& forms : listed_options(help)) {
    ASSERT_FALSE(forms.empty());
    SCOPED_TRACE(forms.front());
    // An option listed with "=DIR" takes a value: after the "=", or as the
    // next argument of its short form.
    const bool takes_value = std::any_of(
        forms.begin(), forms.end(), [](const auto& f) { return f.find('=') != std::string::npos; });
    // A value every system takes: "utf-8" for --names, a folder's name
    // for the rest.
    const std::string value = forms.back().starts_with("--names") ? "utf-8" : "out";
    auto given = [&](const std::string& form) {
      const std::size_t equals = form.find('=');
      if (equals != std::string::npos)
        return std::vector<std::string>{form.substr(0, equals + 1) + value};
      if (takes_value) return std::vector<std::string>{form, value};
      return std::vector<std::string>{form};
    };
    RunSetup setup;
    setup.args = given(forms.front());
    setup.args->push_back(setup.image_name);
    const Outcome first = run_tool(image, setup);
    EXPECT_EQ(first.status, kExitOk);
    EXPECT_EQ(first.err.find(kUsage), std::string::npos);
    for (std::size_t i = 1; i < forms.size(); ++i) {
      SCOPED_TRACE(forms[i]);
      setup.args = given(forms[i]);
      setup.args->push_back(setup.image_name);
      expect_outcome(run_tool(image, setup), first);
    }
    // After the image, as GNU tools take options, the same.
    setup.args = given(forms.back());
    setup.args->insert(setup.args->begin(), setup.image_name);
    expect_outcome(run_tool(image, setup), first);
    // "--" takes what follows for the image, even "-n".
    const bool double_dash = forms.front() == "--";
    std::vector<std::string> words = given(forms.front());
    words.emplace_back(double_dash ? "-n" : "x");
    std::vector<const char*> args;
    args.reserve(words.size());
    for (const std::string& w : words) args.push_back(w.c_str());
    const Options got = parse_options(args);
    if (double_dash) {
      ends = got.action == Action::kExtract && got.images.size() == 1 &&
             std::string(got.images.front()) == "-n";
    }
    output_dir |= got.output_dir != nullptr;
    beside |= got.beside_image;
    json |= got.json;
    keep_old_files |= got.keep_old_files;
    salvage |= got.salvage;
    names |= got.names != nullptr;
    dry_run |= got.dry_run;
    verbose |= got.verbose;
    helps |= got.action == Action::kHelp;
    versions |= got.action == Action::kVersion;
  }
  EXPECT_TRUE(dry_run && verbose && helps && versions && ends && output_dir && beside && json &&
              keep_old_files && salvage && names)
      << "a setting of the command line is missing from the help";
}

// The help names every way the tool can end: each cause of status 1 and
// the status a signal gives.
TEST(Options, HelpListsEveryExitStatus) {
  std::string help = help_text();
  std::replace(help.begin(), help.end(), '\n', ' ');
  const std::string status = help.substr(help.find("Exit status"));
  for (const char* cause :
       {"0 when", "with no warning", "1 on a wrong command line", "opened or read",
        "cannot be written", "a file read in part", "directory read short", "marked as bad",
        "standard output that cannot be written", "128 + N"}) {
    EXPECT_NE(status.find(cause), std::string::npos) << cause;
  }
}

TEST(Options, VersionPrintsOnStandardOutputAndDoesNothingElse) {
  const Bytes image = one_disk_image();
  const std::string version = std::string("tunerip ") + TUNERIP_VERSION + "\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-V"}, std::vector<std::string>{"--version", "disk.d88"},
        std::vector<std::string>{"--json", "-V", "disk.d88"}}) {
    SCOPED_TRACE(args.front());
    RunSetup setup;
    setup.args = args;
    expect_outcome(run_tool(image, setup), {version, "", kExitOk, {}}, image);
  }
}

// A command line the tool cannot run prints its message and touches
// nothing, nor makes a folder: for a wrong command line the usage line,
// what is wrong and where the help is; the open failure for an image that
// cannot be opened.
struct CommandLineCase {
  const char* what;
  std::vector<std::string> args;
  std::string err;
  std::string image_name = RunSetup{}.image_name;
};
std::string name_of(const CommandLineCase& c) { return c.what; }

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, FailsWithItsMessageAndTouchesNothing) {
  const CommandLineCase& c = GetParam();
  const Bytes image = one_disk_image();
  RunSetup setup;
  setup.image_name = c.image_name;
  setup.args = c.args;
  expect_outcome(run_tool(image, setup), {"", c.err, kExitFailure, {}}, image, c.image_name);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    ::testing::Values(
        CommandLineCase{"no_argument", {}, wrong_command_line("no image given")},
        CommandLineCase{"standard_input_twice",
                        {"-", "-"},
                        wrong_command_line("standard input ('-') given more than once")},
        CommandLineCase{
            "unknown_short_option", {"-x", "disk.d88"}, wrong_command_line("unknown option '-x'")},
        CommandLineCase{"unknown_long_option",
                        {"--bogus", "disk.d88"},
                        wrong_command_line("unknown option '--bogus'")},
        CommandLineCase{"unknown_option_in_a_group",
                        {"-nq", "disk.d88"},
                        wrong_command_line("unknown option '-q'")},
        CommandLineCase{"value_for_an_option",
                        {"--dry-run=1", "disk.d88"},
                        wrong_command_line("option '--dry-run' takes no argument")},
        CommandLineCase{"option_without_an_image", {"-n"}, wrong_command_line("no image given")},
        CommandLineCase{"option_without_its_value",
                        {"-d"},
                        wrong_command_line("option '-d' requires an argument")},
        CommandLineCase{"long_option_without_its_value_after_the_image",
                        {"a.d88", "--output-dir"},
                        wrong_command_line("option '--output-dir' requires an argument"),
                        "a.d88"},
        CommandLineCase{"output_folder_without_an_image",
                        {"-d", "out"},
                        wrong_command_line("no image given"),
                        "a.d88"},
        CommandLineCase{"empty_output_folder",
                        {"-d", "", "a.d88"},
                        wrong_command_line("-d cannot be empty"),
                        "a.d88"},
        CommandLineCase{"standard_input_twice_after_an_image",
                        {"a.d88", "-", "-"},
                        wrong_command_line("standard input ('-') given more than once"),
                        "a.d88"},
        CommandLineCase{"beside_the_image_with_an_output_folder",
                        {"-b", "-d", "out", "a.d88"},
                        wrong_command_line("-b cannot be used with -d"),
                        "a.d88"},
        CommandLineCase{"list_with_json",
                        {"-l", "--json", "a.d88"},
                        wrong_command_line("-l cannot be used with --json"),
                        "a.d88"},
        CommandLineCase{"beside_standard_input",
                        {"-b", "-"},
                        wrong_command_line("-b cannot be used with standard input"),
                        "a.d88"},
        // --json changes nothing of a wrong command line.
        CommandLineCase{"json_without_an_image", {"--json"}, wrong_command_line("no image given")},
        CommandLineCase{"json_with_a_wrong_option",
                        {"--json", "-x", "disk.d88"},
                        wrong_command_line("unknown option '-x'")},
        CommandLineCase{
            "json_misspelt", {"disk.d88", "--js"}, wrong_command_line("unknown option '--js'")},
        CommandLineCase{"beside_an_image_and_standard_input",
                        {"-b", "a.d88", "-"},
                        wrong_command_line("-b cannot be used with standard input"),
                        "a.d88"},
        CommandLineCase{"beside_after_standard_input",
                        {"-", "a.d88", "--beside-image"},
                        wrong_command_line("-b cannot be used with standard input"),
                        "a.d88"},
        // Without "--", an image whose name starts with "-" is an option:
        // here -d with the folder "isk.d88", and no image.
        CommandLineCase{"image_named_like_an_option",
                        {"-disk.d88"},
                        wrong_command_line("no image given"),
                        "-disk.d88"},
        CommandLineCase{"image_named_like_an_option_after_an_image",
                        {"a.d88", "-v.d88"},
                        wrong_command_line("unknown option '-.'"),
                        "a.d88"},
        // The argument goes out as given, as a path does (a terminal is
        // shown it as one).
        CommandLineCase{"unknown_option_with_control_characters",
                        {"--x\x1b[2J", "disk.d88"},
                        wrong_command_line("unknown option '--x\x1b[2J'")},
        CommandLineCase{"missing_file",
                        {"missing.d88"},
                        kCannotOpen + detail("missing.d88", system_text(ENOENT, "File not found"))},
        CommandLineCase{
            "missing_folder",
            {"nowhere/disk.d88"},
            kCannotOpen + detail("nowhere/disk.d88", system_text(ENOENT, "Path not found"))},
        CommandLineCase{"image_is_a_folder", {"."}, kCannotOpen + detail(".", "is a folder")},
        CommandLineCase{
            "names_of_no_form",
            {"--names=latin-1", "disk.d88"},
            wrong_command_line(kToolOnWindows ? "invalid argument 'latin-1' for '--names' (only "
                                                "'utf-8' on this system)"
                                              : "invalid argument 'latin-1' for '--names' "
                                                "('bytes' or 'utf-8')")},
        CommandLineCase{"names_without_its_form",
                        {"disk.d88", "--names"},
                        wrong_command_line("option '--names' requires an argument")}),
    CaseName());

// An image whose name starts with "-" is read after "--", as a plain run
// reads it under another name.
TEST(Options, DoubleDashEndsTheOptions) {
  const Bytes image = one_disk_image();
  const Outcome plain = run_tool(image);
  ASSERT_EQ(plain.status, kExitOk);
  Outcome expected = plain;
  expected.files.erase(RunSetup{}.image_name);

  RunSetup setup;
  setup.image_name = "-disk.d88";
  setup.args = {"--", "-disk.d88"};
  expect_outcome(run_tool(image, setup), expected, image, setup.image_name);
}

// The folder as a run that writes nothing leaves it.
Files just_the_image(const Bytes& image, const RunSetup& setup = {}) {
  Files files = setup.files;
  for (const std::string& folder : setup.folders) files[folder + "/"] = {};
  files[setup.image_name] = image;
  return files;
}

// A dry run prints what the real run prints, ends with its status, and
// leaves the folder as it found it, files of the outputs' names included.
TEST(Options, DryRunPrintsWhatARunPrintsAndWritesNothing) {
  const Bytes sample = tw::sample_image().bytes;
  struct Case {
    const char* what;
    RunSetup setup;
    Bytes image;
    int status = kExitOk;
  };
  std::vector<Case> cases(7);
  cases[0].what = "empty folder";
  cases[1].what = "files of output names";
  cases[1].setup.files = {{"PROG", {1, 2, 3}}, {"BOSS", {}}, {"OTHER", {4}}};
  // Writing PROG would truncate the image: the real run stops there with
  // the write-failure message and status 1, and so does the dry run.
  cases[2].what = "image named like an output";
  cases[2].setup.image_name = "PROG";
  cases[2].status = kExitFailure;
  // Cut short in disk B's files: warnings and status 1.
  cases[3].what = "damaged image";
  cases[3].image =
      Bytes(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(sample.size() / 3));
  cases[3].status = kExitFailure;
  cases[4].what = "image from a pipe";
  cases[4].setup.piped_input = sample;
  // A folder at an output name: the real run stops at that file with the
  // write-failure message and status 1, and so does the dry run; a fixed
  // file's progress line comes before its create, a directory file's after.
  cases[5].what = "folder at a fixed file's name";
  cases[5].setup.folders = {"FMDRV"};
  cases[5].status = kExitFailure;
  cases[6].what = "folder at a directory file's name";
  cases[6].setup.folders = {"EFFECT"};
  cases[6].status = kExitFailure;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes& image = c.image.empty() ? sample : c.image;
    const std::string path = c.setup.piped_input ? "-" : c.setup.image_name;
    c.setup.args = {path};
    const Outcome real = run_tool(image, c.setup);
    ASSERT_EQ(real.status, c.status);
    for (const char* option : {"-n", "--dry-run"}) {
      c.setup.args = {option, path};
      expect_outcome(run_tool(image, c.setup),
                     {real.out, real.err, real.status, just_the_image(image, c.setup)});
    }
  }
}

// One disk of each kind and one for every reason to pass a disk over.
// --verbose adds one line per disk on standard error and changes nothing
// else.
TEST(Options, VerboseSaysWhatEachDiskWasTakenFor) {
  tw::DiskSpec a = tw::disk_a(tw::sample_disk_a_files(1), 1);
  tw::DiskSpec b = tw::disk_b(tw::sample_disk_b_files(2), 2);
  tw::DiskSpec c = tw::fat_disk(tw::sample_fat_files('C', 3), 3);
  // Name bytes go out as stored: Shift_JIS as it is, control bytes escaped.
  c.name = "\x83\x5C\x83\x74\x83\x67\tC";

  tw::DiskSpec other_marker = tw::fixed_disk('X', 4);
  tw::DiskSpec no_marker_sector = tw::fixed_disk('A', 5);
  auto& track0 = no_marker_sector.tracks.at(0).sectors;
  std::erase_if(track0, [](const tw::SectorSpec& s) { return s.id.r == 15; });
  tw::DiskSpec short_marker_sector = tw::fixed_disk('A', 6);
  tw::find_sector(short_marker_sector, 0, 15)->data.resize(9);
  tw::FatDiskOptions foreign_options;
  foreign_options.fat0 = 0xE9;
  tw::FatFile odd_first_byte;
  odd_first_byte.name = tw::name_bytes("A");
  odd_first_byte.data = tw::pattern(7, 100);
  tw::DiskSpec foreign = tw::fat_disk({odd_first_byte}, 7, foreign_options);
  tw::DiskSpec three_sectors = tw::fixed_disk('A', 8);
  three_sectors.tracks[1] = tw::uniform_track(0, 1, 3, 3);
  tw::DiskSpec one_sector = tw::fixed_disk('A', 9);
  one_sector.tracks[1] = tw::uniform_track(0, 1, 1, 3);
  tw::DiskSpec no_track1 = tw::fixed_disk('A', 10);
  no_track1.tracks.erase(1);
  no_track1.name = "";

  const Bytes image = tw::build({a, b, c, other_marker, no_marker_sector, short_marker_sector,
                                 foreign, three_sectors, one_sector, no_track1})
                          .bytes;
  const Outcome plain = run_tool(image);
  ASSERT_EQ(plain.status, kExitOk);
  ASSERT_EQ(plain.files.size(), 1U + 3 + 6 + 5);

  const std::string err =
      "disk 0 \"TUNE DISK A\": disk A: track 1 has 5 sectors and the marker is A\n"
      "disk 1 \"TUNE DISK B\": disk B: track 1 has 5 sectors and the marker is B\n"
      "disk 2 \"\x83\x5C\x83\x74\x83\x67\\x09C\": disk C or D: track 1 has 16 sectors or more, "
      "and the allocation table and directory pass the test\n"
      "disk 3 \"TUNE DISK X\": passed over: track 1 has 5 sectors, but the marker is 0x58, "
      "neither A nor B\n"
      "disk 4 \"TUNE DISK A\": passed over: track 1 has 5 sectors, but track 0 has no marker "
      "sector (C 0, H 0, R 15, N 1)\n"
      "disk 5 \"TUNE DISK A\": passed over: track 1 has 5 sectors, but the marker sector holds "
      "only 9 bytes\n"
      "disk 6 \"TUNE DATA\": passed over: track 1 has 16 sectors or more, but allocation-table "
      "byte 0 is 0xE9 and directory byte 0 (0x41) is odd\n"
      "disk 7 \"TUNE DISK A\": passed over: track 1 has 3 sectors, neither 5 nor 16\n"
      "disk 8 \"TUNE DISK A\": passed over: track 1 has 1 sector, neither 5 nor 16\n"
      "disk 9 \"\": passed over: track 1 is absent\n";
  // The same image cut short inside the header of an eleventh disk: that
  // disk is not read, as without --verbose, which says so after the last
  // disk's line; the status stays.
  Bytes cut = image;
  const Bytes next = tw::build({tw::fixed_disk('A', 11)}).bytes;
  cut.insert(cut.end(), next.begin(), next.begin() + 300);
  const std::string cut_err =
      err + "image ends 300 bytes into the header of disk 10; nothing after it is read\n";
  // The same image with 60 more disks, a header each: the 64th is the
  // last read, and --verbose counts those after it; the status stays.
  Bytes more = image;
  std::string more_err = err;
  const Bytes header_alone = tw::build({tw::DiskSpec{}}).bytes;
  for (int i = 10; i < 70; ++i) {
    more.insert(more.end(), header_alone.begin(), header_alone.end());
    if (i < 64) more_err += "disk " + std::to_string(i) + " \"\": passed over: track 1 is absent\n";
  }
  more_err += "image holds 6 more disks after disk 63; only the first 64 are read\n";
  // And cut short inside the header of a 71st, past the 64th.
  Bytes more_cut = more;
  more_cut.insert(more_cut.end(), next.begin(), next.begin() + 300);
  const std::string more_cut_err =
      more_err + "image ends 300 bytes into the header of disk 70; nothing after it is read\n";
  struct Case {
    const char* what;
    const Bytes& image;
    const std::string& err;
  };
  const Case cases[] = {{"whole", image, err},
                        {"cut inside a disk header", cut, cut_err},
                        {"70 disks", more, more_err},
                        {"70 disks, cut inside the header of a 71st", more_cut, more_cut_err}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    Files files = plain.files;
    files[RunSetup{}.image_name] = row.image;
    RunSetup quiet;
    expect_outcome(run_tool(row.image, quiet), {plain.out, "", plain.status, files});
    for (const char* option : {"-v", "--verbose"}) {
      RunSetup setup;
      setup.args = {option, setup.image_name};
      expect_outcome(run_tool(row.image, setup), {plain.out, row.err, plain.status, files});
    }
    // With a dry run as well: the same lines, and no file.
    RunSetup setup;
    setup.args = {"-nv", setup.image_name};
    expect_outcome(run_tool(row.image, setup),
                   {plain.out, row.err, plain.status, just_the_image(row.image)});
  }
}

}  // namespace
