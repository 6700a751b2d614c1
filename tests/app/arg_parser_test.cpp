/*
 * Checks the command-line parser against a fixed spec with two subcommands: `run`, with a required
 * path, numeric options of two widths and a flag, and `probe`, with a required command, an option
 * with a default and a repeatable option. One table pins the exit status, stream and first line
 * for every way parsing ends early; other tests read back parsed values and compare a full usage
 * error and both help pages exactly.
 */
#include "arg_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorelle::cli {
namespace {

// Declaration order here is the order the help pages list; each option's type sets the range named
// in its errors, U32 for --games and U64 for --max-memory-mb. Entries without a long_name appear
// as positionals such as <CONFIG>.
RootSpec test_root() {
  return {"vantorelle",
          "0.2.0-rc.1",
          "Chess engine tournament manager",
          {{"run",
            "Run a tournament described by a TOML spec",
            {{.id = "config",
              .value_name = "CONFIG",
              .help = "Path to the tournament TOML file",
              .type = ValueType::Path,
              .required = true},
             {.id = "games",
              .long_name = "games",
              .value_name = "GAMES",
              .help = "Override the number of games per encounter",
              .type = ValueType::U32},
             {.id = "max_memory_mb",
              .long_name = "max-memory-mb",
              .value_name = "MIB",
              .help = "Cap declared live engine memory in MiB",
              .type = ValueType::U64},
             {.id = "fresh", .long_name = "fresh", .help = "Start over", .takes = Takes::Flag}}},
           {"probe",
            "Handshake an engine and print its id and advertised options",
            {{.id = "cmd", .value_name = "CMD", .help = "Engine command", .required = true},
             {.id = "proto",
              .long_name = "proto",
              .value_name = "PROTO",
              .help = "Protocol to speak: uci, cecp, or auto",
              .default_value = "auto"},
             {.id = "args",
              .long_name = "arg",
              .value_name = "ARGS",
              .help = "Argument to pass to the engine; repeat for several",
              .takes = Takes::SeveralValues}}}}};
}

// Built once and shared by every call.
std::variant<ArgMatches, ParseExit> parse(std::vector<std::string> args) {
  static const RootSpec root = test_root();
  return parse_command_line(root, args);
}

// `status` is the exit status, `to_stderr` the stream, `first_line` the text before its first line
// feed.
struct ExitCase {
  std::vector<std::string> args;
  int status;
  bool to_stderr;
  std::string first_line;
};

TEST(ArgParser, EndsWithTheRightStatusAndMessage) {
  // No arguments gives root help on stderr with status 2, where help requests go to stdout with 0;
  // a help flag wins even after a positional, but --version does not; "--gam" is not completed; a
  // value starting with "-" counts as missing unless it is a negative number, which gets its own
  // message with the type's range, given as "-1" or "=-1".
  const std::vector<ExitCase> cases = {
      {{}, 2, true, "Chess engine tournament manager"},
      {{"--help"}, 0, false, "Chess engine tournament manager"},
      {{"-h"}, 0, false, "Chess engine tournament manager"},
      {{"help"}, 0, false, "Chess engine tournament manager"},
      {{"--version"}, 0, false, "vantorelle 0.2.0-rc.1"},
      {{"-V"}, 0, false, "vantorelle 0.2.0-rc.1"},
      {{"help", "run"}, 0, false, "Run a tournament described by a TOML spec"},
      {{"run", "--help"}, 0, false, "Run a tournament described by a TOML spec"},
      {{"run", "a.toml", "-h"}, 0, false, "Run a tournament described by a TOML spec"},
      {{"help", "nope"}, 2, true, "error: unrecognized subcommand 'nope'"},
      {{"nope"}, 2, true, "error: unrecognized subcommand 'nope'"},
      {{"--json"}, 2, true, "error: unexpected argument '--json' found"},
      {{"run"}, 2, true, "error: the following required arguments were not provided:"},
      {{"run", ""}, 2, true, "error: invalid value '' for '<CONFIG>': a value is required"},
      {{"run", "a", "b"}, 2, true, "error: unexpected argument 'b' found"},
      {{"run", "a", "--version"}, 2, true, "error: unexpected argument '--version' found"},
      {{"run", "a", "-x"}, 2, true, "error: unexpected argument '-x' found"},
      {{"run", "a", "--gam", "1"}, 2, true, "error: unexpected argument '--gam' found"},
      {{"run", "a", "--games"},
       2,
       true,
       "error: a value is required for '--games <GAMES>' but none was supplied"},
      {{"run", "a", "--games", "--fresh"},
       2,
       true,
       "error: a value is required for '--games <GAMES>' but none was supplied"},
      {{"run", "a", "--games", "4294967296"},
       2,
       true,
       "error: invalid value '4294967296' for '--games <GAMES>': 4294967296 is not in "
       "0..=4294967295"},
      // A negative count is answered as one, whichever way it is written.
      {{"run", "a", "--games", "-1"},
       2,
       true,
       "error: invalid value '-1' for '--games <GAMES>': the value must not be negative: give a "
       "whole number from 0 to 4294967295"},
      {{"run", "a", "--games=-1"},
       2,
       true,
       "error: invalid value '-1' for '--games <GAMES>': the value must not be negative: give a "
       "whole number from 0 to 4294967295"},
      {{"run", "a", "--max-memory-mb", "-5"},
       2,
       true,
       "error: invalid value '-5' for '--max-memory-mb <MIB>': the value must not be negative: "
       "give a whole number from 0 up"},
      {{"run", "a", "--games", "-x"},
       2,
       true,
       "error: a value is required for '--games <GAMES>' but none was supplied"},
      {{"run", "a", "--games=ten"},
       2,
       true,
       "error: invalid value 'ten' for '--games <GAMES>': invalid digit found in string"},
      {{"run", "a", "--max-memory-mb", "18446744073709551616"},
       2,
       true,
       "error: invalid value '18446744073709551616' for '--max-memory-mb <MIB>': number too "
       "large to fit in target type"},
      {{"run", "a", "--games", "1", "--games", "2"},
       2,
       true,
       "error: the argument '--games <GAMES>' cannot be used multiple times"},
      {{"run", "a", "--fresh", "--fresh"},
       2,
       true,
       "error: the argument '--fresh' cannot be used multiple times"},
      {{"run", "a", "--fresh=yes"},
       2,
       true,
       "error: unexpected value 'yes' for '--fresh' found; no more were expected"},
      {{"probe", "sf", "--arg", "-x"},
       2,
       true,
       "error: a value is required for '--arg <ARGS>' but none was supplied"},
  };
  // ASSERT_NE ends the test at the first case that parses successfully, before a null `exit` is
  // used.
  for (const ExitCase& c : cases) {
    auto parsed = parse(c.args);
    const auto* exit = std::get_if<ParseExit>(&parsed);
    ASSERT_NE(exit, nullptr) << testing::PrintToString(c.args);
    EXPECT_EQ(exit->status, c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(exit->to_stderr, c.to_stderr) << testing::PrintToString(c.args);
    // Without a line feed, find gives npos and substr keeps the whole text.
    EXPECT_EQ(exit->text.substr(0, exit->text.find('\n')), c.first_line)
        << testing::PrintToString(c.args);
  }
}

TEST(ArgParser, UsageErrorShowsTheMissingArgumentAndUsage) {
  // The missing arguments indented under the message, then the usage line, then a pointer to
  // --help.
  auto parsed = parse({"run"});
  EXPECT_EQ(std::get<ParseExit>(parsed).text,
            "error: the following required arguments were not provided:\n"
            "  <CONFIG>\n"
            "\n"
            "Usage: vantorelle run [OPTIONS] <CONFIG>\n"
            "\n"
            "For more information, try '--help'.\n");
}

TEST(ArgParser, ReadsValuesFlagsDefaultsAndRepeats) {
  // Options may precede the positional, both "=value" and a separate value work, 4294967295 fits
  // U32 and a leading "+" is accepted on a U64 above the U32 range.
  auto run = parse(
      {"run", "--games=4294967295", "spec.toml", "--max-memory-mb", "+4294967296", "--fresh"});
  const auto& m = std::get<ArgMatches>(run);
  EXPECT_EQ(m.subcommand(), "run");
  EXPECT_EQ(m.value("config"), "spec.toml");
  EXPECT_EQ(m.number("games"), 4294967295u);
  EXPECT_EQ(m.number("max_memory_mb"), 4294967296u);
  EXPECT_TRUE(m.flag("fresh"));

  // After "--" an option-like argument is the positional; an absent flag reads false, an absent
  // number nullopt.
  auto bare = parse({"run", "--", "--odd-name.toml"});
  const auto& b = std::get<ArgMatches>(bare);
  EXPECT_EQ(b.value("config"), "--odd-name.toml");
  EXPECT_FALSE(b.flag("fresh"));
  EXPECT_EQ(b.number("games"), std::nullopt);

  // The "=" form carries a value starting with "-" that the separate form rejects; a repeatable
  // option never given yields an empty list.
  auto probe = parse({"probe", "sf", "--arg", "a", "--arg=-b"});
  const auto& p = std::get<ArgMatches>(probe);
  EXPECT_EQ(p.value("proto"), "auto");
  EXPECT_EQ(p.values("args"), (std::vector<std::string>{"a", "-b"}));
  EXPECT_EQ(std::get<ArgMatches>(parse({"probe", "sf"})).values("args").size(), 0u);
}

TEST(ArgParser, HelpPagesListArgumentsInDeclarationOrder) {
  // Positionals, then options in declaration order with help last, descriptions aligned in one
  // column and defaults in brackets; the root page adds a help subcommand and -V/--version.
  const RootSpec root = test_root();
  EXPECT_EQ(render_command_help(root, root.commands[1]),
            "Handshake an engine and print its id and advertised options\n"
            "\n"
            "Usage: vantorelle probe [OPTIONS] <CMD>\n"
            "\n"
            "Arguments:\n"
            "  <CMD>                Engine command\n"
            "\n"
            "Options:\n"
            "      --proto <PROTO>  Protocol to speak: uci, cecp, or auto [default: auto]\n"
            "      --arg <ARGS>     Argument to pass to the engine; repeat for several\n"
            "  -h, --help           Print help\n");
  EXPECT_EQ(render_root_help(root),
            "Chess engine tournament manager\n"
            "\n"
            "Usage: vantorelle <COMMAND>\n"
            "\n"
            "Commands:\n"
            "  run    Run a tournament described by a TOML spec\n"
            "  probe  Handshake an engine and print its id and advertised options\n"
            "  help   Print this message or the help of the given subcommand(s)\n"
            "\n"
            "Options:\n"
            "  -h, --help     Print help\n"
            "  -V, --version  Print version\n");
}

}  // namespace
}  // namespace vantorelle::cli
