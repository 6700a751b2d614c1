/*
 * Builds the usage line and the help pages from the argument specs. Each ArgSpec becomes a row,
 * made of a left column and its help text, through positional_form or option_form and option_help.
 * render_sections pads the left columns of the sections it gets in one call to a shared width.
 * render_root_help and render_command_help join the description, the usage line from render_usage
 * and these sections.
 */
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "arg_parser.hpp"

namespace vantorelle::cli {
namespace {

using Row = std::pair<std::string, std::string>;  // left column, help

// Example: value_name "FILES" with SeveralValues, not required, gives "[<FILES>...]", and a
// required OneValue "DIR" gives "<DIR>".
std::string positional_form(const ArgSpec& arg) {
  std::string name = fmt::format("<{}>", arg.value_name);
  if (arg.takes == Takes::SeveralValues || arg.takes == Takes::Trailing) name += "...";
  return arg.required ? name : fmt::format("[{}]", name);
}

std::string option_form(const ArgSpec& arg) {
  if (arg.takes == Takes::Flag) return fmt::format("--{}", arg.long_name);
  return fmt::format("--{} <{}>", arg.long_name, arg.value_name);
}

std::string option_help(const ArgSpec& arg) {
  if (!arg.default_value) return std::string(arg.help);
  return fmt::format("{} [default: {}]", arg.help, *arg.default_value);
}

// Sections of rows, the help column aligned across all of them.
std::string render_sections(
    const std::vector<std::pair<std::string_view, std::vector<Row>>>& sections) {
  // The width is the longest left column across every section passed in, so sections rendered in
  // one call share a column; rows of 10 and 16 characters both pad to 16.
  std::size_t width = 0;
  for (const auto& [title, rows] : sections) {
    for (const auto& row : rows) width = std::max(width, row.first.size());
  }
  std::string text;
  for (const auto& [title, rows] : sections) {
    if (rows.empty()) continue;
    text += fmt::format("\n{}:\n", title);
    for (const auto& [left, help] : rows) {
      // Two spaces of indent, the left column padded to the common width, then two spaces before
      // the help.
      text += fmt::format("  {:<{}}  {}\n", left, width, help);
    }
  }
  return text;
}

}  // namespace

std::string render_usage(const RootSpec& root, const CommandSpec* command) {
  if (command == nullptr) return fmt::format("Usage: {} <COMMAND>", root.name);
  std::string usage = fmt::format("Usage: {} {}", root.name, command->name);
  // Only arguments with a long name count as options; the help flag alone does not add
  // "[OPTIONS]".
  bool has_options =
      std::ranges::any_of(command->args, [](const ArgSpec& arg) { return !arg.long_name.empty(); });
  if (has_options) usage += " [OPTIONS]";
  for (const ArgSpec& arg : command->args) {
    if (arg.long_name.empty()) usage += " " + positional_form(arg);
  }
  return usage;
}

std::string render_root_help(const RootSpec& root) {
  std::vector<Row> commands;
  for (const CommandSpec& command : root.commands) {
    commands.emplace_back(std::string(command.name), std::string(command.about));
  }
  commands.emplace_back("help", "Print this message or the help of the given subcommand(s)");
  std::vector<Row> options = {{"-h, --help", "Print help"}, {"-V, --version", "Print version"}};
  // Commands and options are aligned each on their own, as in the familiar layout.
  return fmt::format("{}\n\n{}\n", root.about, render_usage(root, nullptr)) +
         render_sections({{"Commands", commands}}) + render_sections({{"Options", options}});
}

std::string render_command_help(const RootSpec& root, const CommandSpec& command) {
  std::vector<Row> positionals;
  std::vector<Row> options;
  for (const ArgSpec& arg : command.args) {
    if (arg.long_name.empty()) {
      positionals.emplace_back(positional_form(arg), std::string(arg.help));
    } else {
      // The four spaces line the option names up under "--help" in the "-h, --help" row, whose
      // "-h, " is four characters wide.
      options.emplace_back("    " + option_form(arg), option_help(arg));
    }
  }
  if (command.help_flag) options.emplace_back("-h, --help", "Print help");
  std::string help = fmt::format("{}\n\n{}\n", command.about, render_usage(root, &command)) +
                     render_sections({{"Arguments", positionals}, {"Options", options}});
  if (!command.after_help.empty()) help += fmt::format("\n{}\n", command.after_help);
  return help;
}

}  // namespace vantorelle::cli
