#include "cli/options.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "input/image_input.h"
#include "report/messages.h"

namespace tunerip {
namespace {

using Action = Options::Action;

struct Flag {
  char short_name;
  std::string_view long_name;
  Action action;                   // kExtract: a setting, no action of its own
  bool Options::*setting;          // for the settings without an argument
  const char* Options::*argument;  // for the settings with one
};

constexpr Flag kFlags[] = {
    {'h', "help", Action::kHelp, nullptr, nullptr},
    {'V', "version", Action::kVersion, nullptr, nullptr},
    {'n', "dry-run", Action::kExtract, &Options::dry_run, nullptr},
    {'v', "verbose", Action::kExtract, &Options::verbose, nullptr},
    {'b', "beside-image", Action::kExtract, &Options::beside_image, nullptr},
    {'d', "output-dir", Action::kExtract, nullptr, &Options::output_dir},
    {'l', "list", Action::kExtract, &Options::list, nullptr},
    {'k', "keep-old-files", Action::kExtract, &Options::keep_old_files, nullptr},
    // Long options only: no short name.
    {'\0', "json", Action::kExtract, &Options::json, nullptr},
    {'\0', "salvage", Action::kExtract, &Options::salvage, nullptr},
    {'\0', "names", Action::kExtract, nullptr, &Options::names},
};

// The form --names gives, `value` as given, on a system whose own form is
// `system`: false where it takes no such value. Where the system writes
// names as text (Windows), only "utf-8" is taken, and changes nothing.
bool names_form(std::string_view value, platform::NameForm system, platform::NameForm& form) {
  const bool as_text = system == platform::NameForm::kWindowsText;
  if (value == "utf-8") {
    form = as_text ? system : platform::NameForm::kUtf8Text;
    return true;
  }
  if (value == "bytes" && !as_text) {
    form = platform::NameForm::kStoredBytes;
    return true;
  }
  return false;
}

const Flag* find_short(char name) {
  for (const Flag& f : kFlags) {
    if (f.short_name == name && name != '\0') return &f;
  }
  return nullptr;
}

const Flag* find_long(std::string_view name) {
  for (const Flag& f : kFlags) {
    if (f.long_name == name) return &f;
  }
  return nullptr;
}

// A wrong command line, `problem` saying what is wrong with it.
Options wrong_command_line(std::string problem) {
  Options options;
  options.action = Action::kUsage;
  options.problem = std::move(problem);
  return options;
}

// Applies one flag without an argument; true when it ends the parsing.
bool apply(const Flag& flag, Options& options) {
  if (flag.action != Action::kExtract) {
    options.action = flag.action;
    return true;
  }
  options.*flag.setting = true;
  return false;
}

}  // namespace

std::span<const char* const> arguments(int argc, char* argv[]) {
  if (argc <= 0) return {};
  return {argv + 1, static_cast<std::size_t>(argc - 1)};
}

Options parse_options(std::span<const char* const> args) {
  Options options;
  std::size_t i = 0;
  // The next argument, taken as an option's argument; null when there is
  // none.
  auto next_argument = [&]() -> const char* { return i + 1 < args.size() ? args[++i] : nullptr; };
  bool options_ended = false;
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // An image, "-" included, wherever it stands; after "--", anything.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      options.images.push_back(args[i]);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::string_view body = arg.substr(2);
      const std::size_t equals = body.find('=');
      // The option as given, without its value.
      const std::string_view given =
          equals == std::string_view::npos ? arg : arg.substr(0, 2 + equals);
      const Flag* flag = find_long(body.substr(0, equals));
      if (flag == nullptr) return wrong_command_line(messages::unknown_option(given));
      if (flag->argument == nullptr) {
        if (equals != std::string_view::npos)
          return wrong_command_line(messages::option_takes_no_argument(given));
        if (apply(*flag, options)) return options;
        continue;
      }
      const char* value =
          equals != std::string_view::npos ? args[i] + 2 + equals + 1 : next_argument();
      if (value == nullptr) return wrong_command_line(messages::option_needs_argument(given));
      options.*flag->argument = value;
      continue;
    }
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const std::string given{'-', arg[k]};
      const Flag* flag = find_short(arg[k]);
      if (flag == nullptr) return wrong_command_line(messages::unknown_option(given));
      if (flag->argument == nullptr) {
        if (apply(*flag, options)) return options;
        continue;
      }
      // The rest of the group, or the next argument, is the option's.
      const char* value = k + 1 < arg.size() ? args[i] + k + 1 : next_argument();
      if (value == nullptr) return wrong_command_line(messages::option_needs_argument(given));
      options.*flag->argument = value;
      break;
    }
  }
  const auto standard_inputs =
      std::count_if(options.images.begin(), options.images.end(), is_standard_input);
  if (options.images.empty()) return wrong_command_line(messages::kNoImage);
  if (standard_inputs > 1) return wrong_command_line(messages::kStandardInputTwice);
  // Both would be standard output, the one's lines among the other's.
  if (options.list && options.json) return wrong_command_line(messages::kListWithJson);
  if (options.beside_image && options.output_dir != nullptr)
    return wrong_command_line(messages::kBesideWithOutputFolder);
  if (options.beside_image && standard_inputs > 0)
    return wrong_command_line(messages::kBesideWithStandardInput);
  // An empty path names no folder at all.
  if (options.output_dir != nullptr && *options.output_dir == '\0')
    return wrong_command_line(messages::kEmptyOutputFolder);
  // The listing reads as a dry run does.
  if (options.list) options.dry_run = true;
  if (options.names != nullptr &&
      !names_form(options.names, platform::name_form(), options.name_form)) {
    return wrong_command_line(messages::invalid_names(
        options.names, platform::name_form() != platform::NameForm::kWindowsText));
  }
  return options;
}

}  // namespace tunerip
