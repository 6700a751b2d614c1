// The program's command tree: the seventeen subcommands, how their lines are read, and reading
// the parsed line into the command that runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "program/cli.hpp"
#include "command_reading.hpp"
#include "config/key_reference.hpp"

namespace vantorelle {
namespace {

using cli::ArgMatches;
using cli::ParseExit;

// Parses a line that starts at the subcommand. The result is either the matches or a ParseExit
// carrying the exit status, the stream and the text to print.
std::variant<ArgMatches, ParseExit> parse_command(std::vector<std::string> args) {
  // Static, so the tree is built once and shared by every call in this test binary.
  static const cli::RootSpec root = build_cli_command();
  return cli::parse_command_line(root, args);
}

// Meant for lines that must parse. If the line exits instead, the failure names the arguments and
// the message. Empty matches are then returned, so the test goes on with failing expectations
// instead of stopping.
ArgMatches parsed(std::vector<std::string> args) {
  auto result = parse_command(args);
  if (auto* exit = std::get_if<ParseExit>(&result)) {
    ADD_FAILURE() << ::testing::PrintToString(args) << ": " << exit->text;
    return ArgMatches("", {});
  }
  return std::get<ArgMatches>(std::move(result));
}

// The order is compared as a list, so adding, removing or reordering a subcommand breaks this
// test.
TEST(CommandTree, DeclaresTheSeventeenSubcommandsInOrder) {
  std::vector<std::string_view> names;
  for (const auto& command : build_cli_command().commands) names.push_back(command.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{
                       "run", "validate", "plan", "resume", "backup", "verify-backup", "prune",
                       "cutechess", "fastchess", "probe", "compliance", "compare", "worker",
                       "dispatch", "git-test", "datagen", "spsa"}));
}

// The help of `run` sends the reader to the reference of the specification's keys, which is
// installed and checked in under that name.
TEST(CommandTree, RunHelpPointsToTheKeyReference) {
  auto help = parse_command({"help", "run"});
  ASSERT_TRUE(std::holds_alternative<ParseExit>(help));
  const std::string& text = std::get<ParseExit>(help).text;
  EXPECT_NE(text.find(kKeyReferencePath), std::string::npos) << text;
  // The named path must also exist under the source root, so moving the key reference file breaks
  // this test.
  EXPECT_TRUE(
      std::filesystem::exists(std::filesystem::path(VANTORELLE_SOURCE_ROOT) / kKeyReferencePath));
}

struct UsageCase {
  std::string name;
  std::vector<std::string> args;
  std::string first_line;
};

// Each refusal must exit with status 2 on stderr. Only the first line is compared, so the usage
// text after it may change freely.
TEST(CommandTree, RefusesBadAutomationLinesAsUsageErrors) {
  // 4294967296 is one above the 32-bit range printed in the message, and the seed is one above the
  // largest 64-bit value. Probe's "--arg" takes "-x" for an option and is left without a value,
  // while compliance's "--bench-arg" accepts "-x" below.
  const std::vector<UsageCase> cases = {
      {"dispatch_without_worker_spec",
       {"dispatch", "c.toml"},
       "error: the following required arguments were not provided:"},
      {"worker_without_root",
       {"worker"},
       "error: the following required arguments were not provided:"},
      {"datagen_count_beyond_32_bits",
       {"datagen", "c", "--engine", "e", "--count", "4294967296", "--seed", "1", "--output", "o"},
       "error: invalid value '4294967296' for '--count <COUNT>': 4294967296 is not in "
       "0..=4294967295"},
      {"datagen_seed_beyond_64_bits",
       {"datagen", "c", "--engine", "e", "--count", "1", "--seed", "18446744073709551616",
        "--output", "o"},
       "error: invalid value '18446744073709551616' for '--seed <SEED>': number too large to fit "
       "in target type"},
      {"datagen_book_without_value",
       {"datagen", "c", "--engine", "e", "--count", "1", "--seed", "1", "--output", "o", "--book"},
       "error: a value is required for '--book <BOOK>' but none was supplied"},
      {"probe_arg_refuses_a_dash_value",
       {"probe", "sf", "--arg", "-x"},
       "error: a value is required for '--arg <ARGS>' but none was supplied"},
      {"version_after_a_subcommand",
       {"spsa", "--version"},
       "error: unexpected argument '--version' found"},
      {"print_config_twice",
       {"cutechess", "--print-config", "--print-config"},
       "error: the argument '--print-config' cannot be used multiple times"},
  };
  for (const UsageCase& c : cases) {
    auto result = parse_command(c.args);
    const auto* exit = std::get_if<ParseExit>(&result);
    ASSERT_NE(exit, nullptr) << c.name;
    EXPECT_EQ(exit->status, 2) << c.name;
    EXPECT_TRUE(exit->to_stderr) << c.name;
    // If the text has no newline, find returns npos and the whole text is compared.
    EXPECT_EQ(exit->text.substr(0, exit->text.find('\n')), c.first_line) << c.name;
  }
}

TEST(CommandTree, ReadsAutomationValuesAndDefaults) {
  // Repeated options are kept in the order given, not sorted. Options left out read as nullopt for
  // values and false for flags.
  auto dispatch = parsed({"dispatch", "c.toml", "--worker-spec", "b.toml", "--worker-spec", "a"});
  EXPECT_EQ(dispatch.values("worker_specs"), (std::vector<std::string>{"b.toml", "a"}));
  EXPECT_EQ(dispatch.value("job"), std::nullopt);
  EXPECT_FALSE(dispatch.flag("json"));

  auto git = parsed({"git-test", "t.toml", "--repo", "r", "--baseline", "main", "--candidate",
                     "dev", "--build-spec", "b.toml", "--cache", "c", "--output", "o"});
  // The engine names fall back to these defaults when no option sets them.
  EXPECT_EQ(git.value("baseline_engine"), "Baseline");
  EXPECT_EQ(git.value("candidate_engine"), "Candidate");
  EXPECT_FALSE(git.flag("prepare_only"));

  auto datagen = parsed({"datagen", "c", "--engine", "e", "--count", "0", "--seed",
                         "18446744073709551615", "--output", "o"});
  // Shards default to 1, a count of 0 is accepted, and the largest 64-bit seed still fits. The
  // next check shows a leading plus sign is read, so "+3" gives 3.
  EXPECT_EQ(datagen.number("shards"), 1u);
  EXPECT_EQ(datagen.number("count"), 0u);
  EXPECT_EQ(datagen.number("seed"), 18446744073709551615u);
  EXPECT_EQ(datagen.value("book"), std::nullopt);
  EXPECT_EQ(parsed({"datagen", "c", "--engine", "e", "--count", "1", "--seed", "1", "--output", "o",
                    "--shards", "+3"})
                .number("shards"),
            3u);

  // The positional config is found even after options.
  auto spsa = parsed({"spsa", "--output", "o", "--spec", "s.toml", "c.toml", "--engine", "E"});
  EXPECT_EQ(spsa.value("config"), "c.toml");
  EXPECT_FALSE(spsa.flag("resume"));
  EXPECT_FALSE(spsa.flag("json"));

  // "--arg" takes "--json" as its value, so the json flag stays false. The three timing options
  // keep their defaults.
  auto compliance = parsed({"compliance", "sf", "--arg", "--json", "--bench-arg", "-x"});
  EXPECT_EQ(compliance.values("args"), std::vector<std::string>{"--json"});
  EXPECT_EQ(compliance.values("bench_args"), std::vector<std::string>{"-x"});
  EXPECT_FALSE(compliance.flag("json"));
  EXPECT_EQ(compliance.number("timeout_ms"), 5000u);
  EXPECT_EQ(compliance.number("stop_after_ms"), 100u);
  EXPECT_EQ(compliance.number("bench_timeout_ms"), 30000u);

  // An empty value after "=" is kept as an empty string, not read as absent.
  auto compare = parsed({"compare", "a", "b", "--anchor="});
  EXPECT_EQ(compare.value("anchor"), "");
}

// `foreign` is what must land verbatim in "args". `print_config` is whether the flag was taken as
// the program's own.
struct ForeignLineCase {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::string> foreign;
  bool print_config;
};

// "--print-config" counts only as the first word after the subcommand. A single leading "--" is
// dropped, and from the first other word on, everything passes through, later "--" and "--help"
// included.
TEST(CommandTree, ForeignLinesPassThroughUnchanged) {
  const std::vector<ForeignLineCase> cases = {
      {"nothing", {"cutechess"}, {}, false},
      {"dashed_arguments",
       {"cutechess", "-engine", "cmd=a", "-h", "--", "--json"},
       {"-engine", "cmd=a", "-h", "--", "--json"},
       false},
      {"print_config_first",
       {"fastchess", "--print-config", "-engine", "cmd=a"},
       {"-engine", "cmd=a"},
       true},
      {"print_config_later_is_foreign",
       {"fastchess", "-engine", "--print-config"},
       {"-engine", "--print-config"},
       false},
      {"help_is_foreign", {"fastchess", "--help"}, {"--help"}, false},
      {"leading_double_dash_dropped",
       {"cutechess", "--", "--print-config", "x"},
       {"--print-config", "x"},
       false},
      {"first_plain_word_starts_the_line",
       {"cutechess", "file.pgn", "--print-config"},
       {"file.pgn", "--print-config"},
       false},
  };
  for (const ForeignLineCase& c : cases) {
    auto matches = parsed(c.args);
    EXPECT_EQ(matches.values("args"), c.foreign) << c.name;
    EXPECT_EQ(matches.flag("print_config"), c.print_config) << c.name;
  }
}

// Because "--help" after the subcommand passes through to the foreign line, the help text is
// reachable only this way. It exits with status 0, and its full text is pinned.
TEST(CommandTree, ForeignCommandsHelpOnlyThroughTheHelpSubcommand) {
  auto result = parse_command({"help", "cutechess"});
  const auto& exit = std::get<ParseExit>(result);
  EXPECT_EQ(exit.status, 0);
  EXPECT_EQ(exit.text,
            "Run a cutechess-cli command line. Accepts a documented subset and refuses anything "
            "it cannot map exactly\n"
            "\n"
            "Usage: vantorelle cutechess [OPTIONS] [<ARGS>...]\n"
            "\n"
            "Arguments:\n"
            "  [<ARGS>...]         cutechess-cli arguments, passed through verbatim\n"
            "\n"
            "Options:\n"
            "      --print-config  Translate and print the equivalent TOML instead of running\n");
}

// Hand-built matches skip the parser, so these cases check the reading step's own refusals. An
// empty subcommand name stands for no subcommand.
TEST(CommandTree, ReadingRefusesMatchesTheTreeDoesNotDescribe) {
  const cli::RootSpec root = build_cli_command();
  struct ReadingCase {
    std::string name;
    ArgMatches matches;
    std::string message;
  };
  const std::vector<ReadingCase> cases = {
      {"no_subcommand", ArgMatches("", {}), "a subcommand is required but one was not provided"},
      {"unknown_subcommand", ArgMatches("serve", {}), "the subcommand 'serve' wasn't recognized"},
      {"worker_without_root", ArgMatches("worker", {}),
       "the following required argument was not provided: root"},
      // The first missing value in declaration order is the one named; flags and lists need none.
      {"datagen_without_count", ArgMatches("datagen", {{"config", {"c"}}, {"engine", {"e"}}}),
       "the following required argument was not provided: count"},
      {"defaulted_value_missing", ArgMatches("probe", {{"cmd", {"sf"}}}),
       "the following required argument was not provided: proto"},
  };
  for (const ReadingCase& c : cases) {
    auto read = cli_from_arg_matches(root, c.matches);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), c.message) << c.name;
  }
  // The parser refuses dispatch without a worker spec, but reading accepts the empty list.
  auto dispatch = cli_from_arg_matches(root, ArgMatches("dispatch", {{"config", {"c"}}}));
  EXPECT_TRUE(dispatch) << "a list may be empty when read";
}

}  // namespace
}  // namespace vantorelle
