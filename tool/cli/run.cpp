#include "cli/run.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "input/archive_input.h"
#include "input/image_input.h"
#include "platform_process.h"
#include "report/console.h"
#include "report/console_reporter.h"
#include "report/json_report.h"
#include "report/listing_reporter.h"
#include "report/messages.h"

namespace tunerip {
namespace {

// A run ends well when `ok` and all of standard output could be written;
// standard output is flushed either way.
int exit_status(bool ok) {
  const bool written = finish_console();
  return written && ok ? kExitOk : kExitFailure;
}

}  // namespace

std::unique_ptr<Reporter> make_reporter(const Options& options) {
  if (options.json) return std::make_unique<JsonReporter>(options.verbose);
  if (options.list) return std::make_unique<ListingReporter>(options.verbose);
  return std::make_unique<ConsoleReporter>(options.verbose);
}

int run_options(Workspace& work, const Options& options, Reporter& reporter) {
  switch (options.action) {
    case Options::Action::kHelp:
      print(stdout, messages::kHelp);
      print(stdout, platform::documentation() == platform::Documentation::kManPage
                        ? messages::kHelpSeeManPage
                        : messages::kHelpSeeReadme);
      return exit_status(true);
    case Options::Action::kVersion:
      print_version_line(TUNERIP_VERSION);
      return exit_status(true);
    case Options::Action::kUsage:
      print(stderr, messages::kUsage);
      return kExitFailure;
    case Options::Action::kExtract:
      break;
  }
  return extract_images(work, options, reporter);
}

int run(Workspace& work, int argc, char* argv[]) {
  const Options options = parse_options(arguments(argc, argv));
  const std::unique_ptr<Reporter> reporter = make_reporter(options);
  const int status = run_options(work, options, *reporter);
  // After the usage line, what was wrong and where the help is. (A window
  // of the tool's own says instead how images are given to it.)
  if (options.action == Options::Action::kUsage) {
    print(stderr, {Piece::text(messages::kDetailProgram), Piece::native(options.problem),
                   Piece::text("\n"), Piece::text(messages::kTryHelp)});
  }
  return status;
}

int extract_images(Workspace& work, const Options& options, Reporter& reporter) {
  // No output replaces any image of the run, by whatever name: each is
  // known by what names it before the first is read, and then by what was
  // opened.
  std::vector<platform::FileIdentity> keep;
  keep.reserve(options.images.size() * 2);
  for (const char* path : options.images) keep.push_back(identity_of_image(path));
  // And by name, each as given and where its links lead, whether it
  // exists yet or not: an image named later must not be written by an
  // earlier one.
  std::vector<NamedImage> named;
  named.reserve(options.images.size());
  for (const char* path : options.images) {
    if (is_standard_input(path)) continue;
    for (NamedImage& image : named_images(path)) named.push_back(std::move(image));
  }
  // Every image's files go into the current folder or the one -d names,
  // or each image's into a folder beside it (-b), kept apart from the
  // other images'.
  OutputFolder given_folder =
      options.output_dir != nullptr ? OutputFolder(options.output_dir) : OutputFolder();
  BesideFolders beside_folders(named);
  // With -k, the files the run wrote: those alone it may replace.
  std::vector<platform::FileIdentity> run_files;
  work.salvage = options.salvage;
  bool ok = true;
  int number = 0;
  // One image of the run, bare or a member of an archive: `path` names it
  // wherever an image is named; its files go into the folder `-b` gives
  // the file `beside_path` names (the image itself, or a stand-in for a
  // member's folder). Returns whether the run goes on.
  auto visit = [&](ImageInput input, const std::string& path, const std::string& beside_path,
                   const ArchiveName* in_archive) {
    ++number;
    input.path = path.c_str();
    if (input.identity.known && std::find(keep.begin(), keep.end(), input.identity) == keep.end())
      keep.push_back(input.identity);
    // An image that cannot be opened takes no folder.
    bool renamed = false;
    OutputFolder beside(options.beside_image && input.source != nullptr
                            ? beside_folders.folder_for(beside_path, input.identity, renamed)
                            : std::string());
    // Held from now on, as -d's folder is once found: a folder on the way
    // to it changed while the image is read sends no file elsewhere.
    if (!beside.path().empty()) beside.hold_parent();
    OutputFolder& folder = options.beside_image ? beside : given_folder;
    reporter.image_started(path, folder.path(), in_archive, number, renamed);
    // --json tells each file after it is written: its line says what was.
    const OutputRules rules{.dry_run = options.dry_run,
                            .keep = keep,
                            .images = named,
                            .told_after = options.json,
                            .name_form = options.name_form,
                            .run_files = options.keep_old_files ? &run_files : nullptr};
    ImageOutput output(rules, folder);
    const ImageReport report = extract_image(work, std::move(input), output, reporter);
    ok = ok && report.outcome == ImageOutcome::kVisited;
    // A folder of the image's own that cannot be made ends only the image.
    const bool own_folder_failed =
        options.beside_image && output.failure().what == OutputFailure::What::kFolder;
    reporter.image_ended(path, report, own_folder_failed);
    return report.outcome != ImageOutcome::kStopped || own_folder_failed;
  };
  // The members of an archive, each an image of its own. With -b, the
  // archive's folder holds the files of its one image, or a folder for each
  // of several.
  auto visit_members = [&](Archive& archive, const char* path,
                           const platform::FileIdentity& identity) {
    const std::string own_path = folder_path_of_archive(path);
    const int images = options.beside_image ? image_members(path) : 0;
    std::string archive_folder;
    if (images != 1 && options.beside_image) {
      bool renamed = false;
      archive_folder = beside_folders.folder_for(own_path, identity, renamed);
    }
    ArchiveMember member;
    bool any_image = false;
    while (archive.next(member)) {
      const std::string shown = member_path(path, member.name);
      if (member.kind == ArchiveMember::Kind::kOther ||
          member.kind == ArchiveMember::Kind::kArchive) {
        const bool nested = member.kind == ArchiveMember::Kind::kArchive;
        reporter.member_passed_over(shown, nested);
        continue;
      }
      any_image = true;
      ImageInput input;
      input.identity = images == 1 ? identity : platform::FileIdentity{};
      input.source = std::move(member.source);
      input.unreadable = member.reason;
      input.suspect = member.bad_check;
      const ArchiveName name{path, member.name};
      const std::string beside_path =
          images == 1 ? own_path
                      : platform::path_in_folder(archive_folder, member_folder_name(member.name));
      if (!visit(std::move(input), shown, beside_path, &name)) return false;
    }
    // An archive without an image says what a file without a disk says.
    if (!any_image && !archive.broken()) {
      ImageInput none;
      none.identity = identity;
      none.source = memory_source({});
      return visit(std::move(none), path, path, nullptr);
    }
    if (archive.broken()) {
      ok = false;
      reporter.failure(messages::kCannotRead, path, archive.reason());
    }
    return true;
  };
  for (const char* path : options.images) {
    OpenedInput opened = open_input(path);
    if (opened.archive == nullptr) {
      if (!visit(std::move(opened.image), path, path, nullptr)) break;
      continue;
    }
    if (!visit_members(*opened.archive, path, opened.image.identity)) break;
  }
  // The status as far as the images tell it: a summary that cannot be
  // written cannot say that standard output failed.
  reporter.run_ended(ok ? kExitOk : kExitFailure, static_cast<int>(options.images.size()));
  return exit_status(ok);
}

}  // namespace tunerip
