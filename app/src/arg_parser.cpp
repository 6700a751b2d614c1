/*
 * Turns the arguments after the program name into the values of one subcommand, or into a
 * ParseExit with help, version or a usage error. parse_command_line handles what may stand first
 * and hands the rest to a CommandLineReader for the named command, which sorts each argument and
 * routes it to read_long_option, read_positional or store. Each step answers with a Stop, and the
 * first Stop ends the walk: a help request with status 0, or a usage error with status 2 on
 * standard error. finish then fills in defaults and checks required arguments before the values
 * become an ArgMatches.
 */
#include "arg_parser.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "util/number_reading.hpp"
#include "util/unicode.hpp"

namespace vantorelle::cli {
namespace {

// A usage error of one command line; `command` chooses the usage line shown with it.
struct UsageError {
  std::string message;
  // False for invalid or missing values: the message then goes straight to the pointer to '--help'
  // without the usage line.
  bool with_usage = true;
};

std::string usage_error_text(const RootSpec& root, const CommandSpec* command,
                             const UsageError& error) {
  std::string text = fmt::format("error: {}\n\n", error.message);
  if (error.with_usage) text += render_usage(root, command) + "\n\n";
  return text + "For more information, try '--help'.\n";
}

std::string arg_display(const ArgSpec& arg) {
  if (arg.long_name.empty()) return fmt::format("<{}>", arg.value_name);
  if (arg.takes == Takes::Flag) return fmt::format("--{}", arg.long_name);
  return fmt::format("--{} <{}>", arg.long_name, arg.value_name);
}

std::string negative_problem(ValueType type) {
  return type == ValueType::U32 ? "the value must not be negative: give a whole number from 0 to "
                                  "4294967295"
                                : "the value must not be negative: give a whole number from 0 up";
}

// "-5" after an option that takes a count: a value the user meant, not an option.
bool is_negative_number(std::string_view text) {
  // Example: "-5" is true; "-" (no digits), "-5x" and "--5" are false.
  return text.size() > 1 && text[0] == '-' &&
         std::ranges::all_of(text.substr(1), [](char c) { return c >= '0' && c <= '9'; });
}

// Why `text` is no value of `type`, or nothing when it is one.
std::optional<std::string> conversion_problem(ValueType type, std::string_view text) {
  switch (type) {
    case ValueType::Text:
      if (!is_valid_utf8(text)) return "invalid UTF-8 was detected in one or more arguments";
      return std::nullopt;
    case ValueType::Path:
      if (text.empty()) return "a value is required";
      return std::nullopt;
    case ValueType::U32:
    case ValueType::U64:
      break;
  }
  // A 32-bit count reads as a signed number first, so "-0" passes.
  const bool negative = text.starts_with('-');
  if (negative && text.substr(1).starts_with('+')) return "invalid digit found in string";
  auto value = read_unsigned(negative ? text.substr(1) : text, UINT64_MAX);
  // A sign before a number that reads is refused, except "-0" for a U32. So "-0" passes as a U32
  // but fails as a U64, and "-7" fails as either with negative_problem's text.
  if (negative && value && (*value != 0 || type == ValueType::U64)) return negative_problem(type);
  if (type == ValueType::U64) {
    // A U64 is read again with any sign left on, so a sign before text that does not read reports
    // the error of reading the whole text.
    if (auto whole = read_unsigned(text, UINT64_MAX); !whole) return whole.error();
    return std::nullopt;
  }
  if (!value) return value.error();
  // Example: "4294967296" reads as a 64-bit value but fails here with "4294967296 is not in
  // 0..=4294967295".
  if (*value > 0xFFFFFFFFull) return fmt::format("{} is not in 0..=4294967295", text);
  return std::nullopt;
}

// Holds references to the root and command specs, which must outlive it. read moves the collected
// values out into the ArgMatches, so each reader serves one read.
class CommandLineReader {
 public:
  CommandLineReader(const RootSpec& root, const CommandSpec& command)
      : root_(root), command_(command) {}

  std::variant<ArgMatches, ParseExit> read(std::span<const std::string> args);

 private:
  // Each step returns a usage error or a help request, or nothing to go on.
  using Stop = std::optional<std::variant<UsageError, ParseExit>>;

  Stop read_long_option(std::span<const std::string> args, std::size_t& i);
  Stop read_positional(const std::string& text);
  Stop store(const ArgSpec& arg, std::string value);
  Stop finish();
  // Whether `text` names one of the command's own options ("--name" or "--name=value").
  bool names_own_option(std::string_view text) const;
  ParseExit help() const { return {0, render_command_help(root_, command_), false}; }

  const RootSpec& root_;
  const CommandSpec& command_;
  ArgMatches::Values values_;
  // Index into command_.args of the positional that takes the next plain argument; read_positional
  // skips options and stays on a SeveralValues positional.
  std::size_t next_positional_ = 0;
  const ArgSpec* trailing_ = nullptr;
};

bool CommandLineReader::names_own_option(std::string_view text) const {
  if (!text.starts_with("--")) return false;
  std::string_view name = text.substr(2);
  name = name.substr(0, name.find('='));
  // "--help" counts only when the command keeps its help flag; a command without it hands "--help"
  // to its trailing argument.
  if (name == "help") return command_.help_flag;
  return !name.empty() &&
         std::ranges::find(command_.args, name, &ArgSpec::long_name) != command_.args.end();
}

CommandLineReader::Stop CommandLineReader::store(const ArgSpec& arg, std::string value) {
  // operator[] creates the slot on first use, so a non-empty slot means the argument was already
  // given.
  auto& slot = values_[std::string(arg.id)];
  bool repeats = arg.takes == Takes::SeveralValues || arg.takes == Takes::Trailing;
  if (!slot.empty() && !repeats) {
    return UsageError{
        fmt::format("the argument '{}' cannot be used multiple times", arg_display(arg))};
  }
  if (arg.takes != Takes::Flag) {
    if (auto problem = conversion_problem(arg.type, value)) {
      return UsageError{fmt::format("invalid value '{}' for '{}': {}", utf8_lossy(value),
                                    arg_display(arg), *problem),
                        false};
    }
  }
  slot.push_back(std::move(value));
  return std::nullopt;
}

CommandLineReader::Stop CommandLineReader::read_long_option(std::span<const std::string> args,
                                                            std::size_t& i) {
  std::string_view text = args[i];
  std::string_view name = text.substr(2);
  std::optional<std::string> inline_value;
  if (auto equals = name.find('='); equals != std::string_view::npos) {
    inline_value = std::string(name.substr(equals + 1));
    name = name.substr(0, equals);
  }
  // "--help=x" is not a help request. It falls through to the lookup and, unless an option is
  // named help, is an unexpected argument.
  if (name == "help" && !inline_value && command_.help_flag) return help();
  auto arg = std::ranges::find(command_.args, name, &ArgSpec::long_name);
  if (name.empty() || arg == command_.args.end()) {
    return UsageError{fmt::format("unexpected argument '{}' found", utf8_lossy(text))};
  }
  if (arg->takes == Takes::Flag) {
    if (inline_value) {
      return UsageError{fmt::format("unexpected value '{}' for '{}' found; no more were expected",
                                    utf8_lossy(*inline_value), arg_display(*arg))};
    }
    return store(*arg, "true");
  }
  if (!inline_value) {
    // The next argument is the value if there is one and it does not begin with '-', or if the
    // option allows hyphen values; "--anchor --json" leaves --anchor without a value.
    bool next_is_value =
        i + 1 < args.size() && (arg->allow_hyphen_values || !args[i + 1].starts_with('-'));
    const bool counts = arg->type == ValueType::U32 || arg->type == ValueType::U64;
    // For a count option, a refused next argument that is a negative number is reported as an
    // invalid value with the negative-number message, not as a missing value: "--games -5" names
    // '-5'.
    if (!next_is_value && counts && i + 1 < args.size() && is_negative_number(args[i + 1])) {
      return UsageError{fmt::format("invalid value '{}' for '{}': {}", args[i + 1],
                                    arg_display(*arg), negative_problem(arg->type))};
    }
    if (!next_is_value) {
      return UsageError{
          fmt::format("a value is required for '{}' but none was supplied", arg_display(*arg)),
          false};
    }
    inline_value = args[++i];
  }
  return store(*arg, std::move(*inline_value));
}

CommandLineReader::Stop CommandLineReader::read_positional(const std::string& text) {
  const auto& specs = command_.args;
  while (next_positional_ < specs.size() && !specs[next_positional_].long_name.empty()) {
    ++next_positional_;
  }
  if (next_positional_ == specs.size()) {
    return UsageError{fmt::format("unexpected argument '{}' found", utf8_lossy(text))};
  }
  const ArgSpec& arg = specs[next_positional_];
  // A SeveralValues positional keeps the index, so every later plain argument appends to it and
  // any positional declared after it is never filled.
  if (arg.takes != Takes::SeveralValues) ++next_positional_;
  return store(arg, text);
}

CommandLineReader::Stop CommandLineReader::finish() {
  std::string missing;
  for (const ArgSpec& arg : command_.args) {
    if (values_.contains(std::string(arg.id))) continue;
    if (arg.default_value) {
      values_[std::string(arg.id)].emplace_back(*arg.default_value);
    } else if (arg.required) {
      // Every missing required argument is listed, each on its own indented line, e.g. "\n
      // <DIR>\n  <DESTINATION>".
      missing += fmt::format("\n  {}", arg_display(arg));
    }
  }
  if (missing.empty()) return std::nullopt;
  return UsageError{"the following required arguments were not provided:" + missing};
}

std::variant<ArgMatches, ParseExit> CommandLineReader::read(std::span<const std::string> args) {
  auto trailing = std::ranges::find(command_.args, Takes::Trailing, &ArgSpec::takes);
  if (trailing != command_.args.end()) trailing_ = &*trailing;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& text = args[i];
    Stop stop;
    // The order of tests matters. With a trailing argument, anything but "--" or one of the
    // command's own "--" options starts the trailing run, "-h" included, since names_own_option
    // knows only double-dash forms. The inner loop then stores the remaining arguments unchanged
    // until one fails, and leaves the outer loop at its end. Only the first "--" ends options; a
    // later one is an ordinary argument.
    if (!options_ended && text == "--") {
      options_ended = true;
    } else if (trailing_ != nullptr && (options_ended || !names_own_option(text))) {
      // From here on everything belongs to the trailing argument, as it stands.
      for (; i < args.size() && !stop; ++i) stop = store(*trailing_, args[i]);
    } else if (!options_ended && text.starts_with("--")) {
      stop = read_long_option(args, i);
    } else if (!options_ended && text == "-h" && command_.help_flag) {
      return help();
    } else if (!options_ended && text.size() > 1 && text.starts_with('-')) {
      stop = UsageError{fmt::format("unexpected argument '{}' found", utf8_lossy(text))};
    } else {
      stop = read_positional(text);
    }
    if (!stop) continue;
    // A help request ends the walk before finish runs, so -h and --help work even when required
    // arguments are missing.
    if (auto* exit = std::get_if<ParseExit>(&*stop)) return *exit;
    return ParseExit{2, usage_error_text(root_, &command_, std::get<UsageError>(*stop)), true};
  }
  if (auto stop = finish()) {
    return ParseExit{2, usage_error_text(root_, &command_, std::get<UsageError>(*stop)), true};
  }
  return ArgMatches(command_.name, std::move(values_));
}

const CommandSpec* find_command(const RootSpec& root, std::string_view name) {
  auto it = std::ranges::find(root.commands, name, &CommandSpec::name);
  return it == root.commands.end() ? nullptr : &*it;
}

ParseExit root_usage_error(const RootSpec& root, std::string message) {
  return {2, usage_error_text(root, nullptr, UsageError{std::move(message)}), true};
}

ParseExit help_request(const RootSpec& root, std::span<const std::string> names) {
  // "help" alone prints the root help with status 0, unlike a bare call. Only the first name after
  // it is looked at, so "help backup extra" shows the backup help.
  if (names.empty()) return {0, render_root_help(root), false};
  const CommandSpec* command = find_command(root, names.front());
  if (command == nullptr) {
    return root_usage_error(root,
                            fmt::format("unrecognized subcommand '{}'", utf8_lossy(names.front())));
  }
  return {0, render_command_help(root, *command), false};
}

}  // namespace

std::string render_usage_error(const RootSpec& root, const CommandSpec* command,
                               std::string_view message) {
  return usage_error_text(root, command, UsageError{std::string(message)});
}

bool ArgMatches::flag(std::string_view id) const {
  return values_.contains(id);
}

std::optional<std::string> ArgMatches::value(std::string_view id) const {
  auto it = values_.find(id);
  if (it == values_.end()) return std::nullopt;
  // front() needs a non-empty vector. In matches built by the parser every key has one, since a
  // slot is left empty only by a failed store, which ends the parse, and finish adds each default
  // as one value.
  return it->second.front();
}

std::vector<std::string> ArgMatches::values(std::string_view id) const {
  auto it = values_.find(id);
  return it == values_.end() ? std::vector<std::string>{} : it->second;
}

std::optional<std::uint64_t> ArgMatches::number(std::string_view id) const {
  auto text = value(id);
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  // One leading sign is dropped, so "-0", which a U32 accepts, comes back as 0. Text that does not
  // convert also gives 0; nothing means the id holds no value.
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  return parse_u64_text(digits).value_or(0);
}

std::variant<ArgMatches, ParseExit> parse_command_line(const RootSpec& root,
                                                       std::span<const std::string> args) {
  if (args.empty()) return ParseExit{2, render_root_help(root), true};
  const std::string& first = args.front();
  // -h, --help, -V and --version are recognized only as the first argument; after a subcommand
  // name they belong to the command.
  if (first == "-h" || first == "--help") return ParseExit{0, render_root_help(root), false};
  if (first == "-V" || first == "--version") {
    return ParseExit{0, fmt::format("{} {}\n", root.name, root.version), false};
  }
  if (first == "help") return help_request(root, args.subspan(1));
  if (first.starts_with('-')) {
    return root_usage_error(root, fmt::format("unexpected argument '{}' found", utf8_lossy(first)));
  }
  const CommandSpec* command = find_command(root, first);
  if (command == nullptr) {
    return root_usage_error(root, fmt::format("unrecognized subcommand '{}'", utf8_lossy(first)));
  }
  return CommandLineReader(root, *command).read(args.subspan(1));
}

}  // namespace vantorelle::cli
