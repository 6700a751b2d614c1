// A small command-line parser: one level of subcommands, long options only (plus -h and -V),
// help pages, a version line and usage errors. A usage error is "error: " and what was wrong
// ("unexpected argument '--x' found", "invalid value 'y' for '--games <GAMES>': ..."), then the
// command's usage line and a pointer to '--help'.
//
// A command line is the program name, one subcommand and its arguments. An option's value is the
// text after "=" or the next argument, which must not begin with '-' unless the option allows it.
// "--" ends option recognition. A command with a trailing argument hands it, unchanged, every
// argument from the first one that is not one of its own options. Values are checked against
// their type while parsing, so a parsed line holds only values that convert.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantorelle::cli {

// Trailing: a positional that takes every remaining argument as it stands, dashes included.
enum class Takes { Flag, OneValue, SeveralValues, Trailing };

// Text must be UTF-8; a path may be anything but empty; the unsigned types are decimal numbers.
enum class ValueType { Text, Path, U32, U64 };

struct ArgSpec {
  std::string_view id{};         // the name the value is read back by
  std::string_view long_name{};  // empty for a positional argument
  std::string_view value_name{};
  std::string_view help{};
  Takes takes = Takes::OneValue;
  ValueType type = ValueType::Text;
  std::optional<std::string_view> default_value{};
  bool required = false;
  // The next argument is the option's value even when it begins with '-'.
  bool allow_hyphen_values = false;
};

struct CommandSpec {
  std::string_view name;
  std::string_view about;
  std::vector<ArgSpec> args;  // declaration order: positionals fill in this order
  // Without it, -h and --help are arguments like any other (for commands that pass a foreign
  // command line through).
  bool help_flag = true;
  // A closing paragraph of the command's help.
  std::string_view after_help{};
};

struct RootSpec {
  std::string_view name;
  std::string_view version;
  std::string_view about;
  std::vector<CommandSpec> commands;
};

// The values of one parsed subcommand, given and defaulted, by argument id.
class ArgMatches {
 public:
  using Values = std::map<std::string, std::vector<std::string>, std::less<>>;

  ArgMatches(std::string_view subcommand, Values values)
      : subcommand_(subcommand), values_(std::move(values)) {}

  std::string_view subcommand() const { return subcommand_; }
  bool flag(std::string_view id) const;
  std::optional<std::string> value(std::string_view id) const;
  std::vector<std::string> values(std::string_view id) const;
  // The value of an unsigned argument (checked while parsing).
  std::optional<std::uint64_t> number(std::string_view id) const;

 private:
  std::string subcommand_;
  Values values_;
};

// What a command line ends with when no subcommand is to run: help or version text (status 0, to
// standard output) or a usage error or the help of a bare call (status 2, to standard error).
struct ParseExit {
  int status = 0;
  std::string text;
  bool to_stderr = false;
};

std::variant<ArgMatches, ParseExit> parse_command_line(const RootSpec& root,
                                                       std::span<const std::string> args);

// A usage error as the parser prints it: the message, the usage line of `command` (of the root
// when null) and the pointer to --help.
std::string render_usage_error(const RootSpec& root, const CommandSpec* command,
                               std::string_view message);

// "Usage: vantorelle <COMMAND>" for the root (command null), else the command's usage line.
std::string render_usage(const RootSpec& root, const CommandSpec* command);
std::string render_root_help(const RootSpec& root);
std::string render_command_help(const RootSpec& root, const CommandSpec& command);

}  // namespace vantorelle::cli
