#include "options.h"

#include <string_view>

namespace tunerip {
namespace {

using Action = Options::Action;

struct Flag {
  char short_name;
  std::string_view long_name;
  Action action;           // kExtract: a setting, no action of its own
  bool Options::*setting;  // for the settings
};

constexpr Flag kFlags[] = {
    {'h', "help", Action::kHelp, nullptr},
    {'V', "version", Action::kVersion, nullptr},
    {'n', "dry-run", Action::kExtract, &Options::dry_run},
    {'v', "verbose", Action::kExtract, &Options::verbose},
};

const Flag* find_short(char name) {
  for (const Flag& f : kFlags) {
    if (f.short_name == name) return &f;
  }
  return nullptr;
}

const Flag* find_long(std::string_view name) {
  for (const Flag& f : kFlags) {
    if (f.long_name == name) return &f;
  }
  return nullptr;
}

Options wrong_command_line() {
  Options options;
  options.action = Action::kUsage;
  return options;
}

// Applies one flag; true when it ends the parsing.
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
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;  // the image, "-" included
    if (arg[1] == '-') {
      const Flag* flag = find_long(arg.substr(2));
      if (flag == nullptr) return wrong_command_line();
      if (apply(*flag, options)) return options;
      continue;
    }
    for (const char name : arg.substr(1)) {
      const Flag* flag = find_short(name);
      if (flag == nullptr) return wrong_command_line();
      if (apply(*flag, options)) return options;
    }
  }
  if (args.size() - i != 1) return wrong_command_line();
  options.image = args[i];
  return options;
}

}  // namespace tunerip
