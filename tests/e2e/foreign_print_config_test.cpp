// The cutechess and fastchess subcommands of the built program: foreign command lines printed as
// the equivalent TOML, failures reported without running anything, and the command tree around
// them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program.hpp"

namespace {

namespace fs = std::filesystem;
using vantorelle::e2e::Outcome;
using vantorelle::e2e::slurp;

Outcome run_program(std::vector<std::string> args) {
  return vantorelle::e2e::run_program(std::move(args), fs::temp_directory_path());
}

struct PrintCase {
  std::string name;  // also the expected file: tests/fixtures/foreign/{name}.toml
  std::string command;
  std::vector<std::string> args;
};

TEST(ForeignPrintConfig, PrintsTheTranslatedSpecification) {
  const std::vector<PrintCase> cases = {
      {"two_engines_match", "cutechess", {"-engine", "cmd=a", "-engine", "cmd=b", "-games", "4"}},
      // Printing checks nothing: an engine without a command is printed as it is.
      {"engines_without_cmd", "fastchess", {"-engine", "name=A", "-engine", "name=B"}},
      {"three_engines_round_robin",
       "fastchess",
       {"-engine", "cmd=a", "name=A", "-engine", "cmd=b", "name=B", "-engine", "cmd=c", "name=C"}},
      {"round_robin_of_two_is_match",
       "cutechess",
       {"-tournament", "round-robin", "-engine", "cmd=a", "-engine", "cmd=b"}},
      {"gauntlet_of_two_stays",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-tournament", "gauntlet"}},
      {"cutechess_pyramid_of_three",
       "cutechess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-engine", "cmd=c", "-tournament", "pyramid"}},
      {"fastchess_repeat_then_games",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-repeat", "-games", "6"}},
      {"fastchess_games_then_repeat",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-games", "8", "-repeat"}},
      {"fastchess_repeat_count",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-repeat", "4"}},
      {"cutechess_repeat_pairs_and_plus_count",
       "cutechess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-repeat", "2", "-games", "+7"}},
      {"switches_ignore_their_values",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-recover", "yes", "-noswap", "-reverse", "-debug",
        "-use-affinity"}},
      {"every_numeric_and_text_option", "cutechess", {"-engine",         "cmd=a",
                                                      "-engine",         "cmd=b",
                                                      "-variant",        "fischerandom",
                                                      "-concurrency",    "4",
                                                      "-rounds",         "3",
                                                      "-seeds",          "2",
                                                      "-maxmoves",       "200",
                                                      "-srand",          "42",
                                                      "-wait",           "10",
                                                      "-event",          "Test \"event\"",
                                                      "-site",           "Here",
                                                      "-ratinginterval", "10",
                                                      "-epdout",         "file=out.epd"}},
      {"engine_parameters_and_each",
       "fastchess",
       {"-engine",
        "cmd=./sf",
        "name=SF dev",
        "dir=/engines",
        "arg=--threads",
        "arg=-x",
        "initstr=setoption name X",
        "st=0.5",
        "depth=12",
        "nodes=100000",
        "timemargin=50",
        "book=book.bin",
        "bookdepth=6",
        "ponder=yes",
        "whitepov=1",
        "trust=true",
        "proto=xboard",
        "restart=on",
        "option.Threads=2",
        "option.Style=-",
        "option.UCI_Chess960=false",
        "option.Book=True",
        "-engine",
        "cmd=./sf",
        "ponder=off",
        "-each",
        "tc=40/60",
        "option.Hash=+16",
        "proto=uci"}},
      {"tb_windows_list", "cutechess", {"-engine", "cmd=a", "-tb", "C:\\tb;D:\\tb"}},
      {"tb_unix_list_keeps_pieces",
       "fastchess",
       {"-engine", "cmd=a", "-tbpieces", "5", "-tb", "/a/tb:/b/tb"}},
      {"tb_drive_is_one_path", "cutechess", {"-engine", "cmd=a", "-tb", "C:/tb"}},
      {"tb_blank_pieces_dropped", "cutechess", {"-engine", "cmd=a", "-tb", "a; ;b", "c"}},
      {"tbpieces_alone", "fastchess", {"-engine", "cmd=a", "-tbpieces", "6"}},
      {"pgnout_bare_file", "cutechess", {"-engine", "cmd=a", "-pgnout", "out.pgn"}},
      {"pgnout_key_prefix", "fastchess", {"-engine", "cmd=a", "-pgnout", "file=out.pgn"}},
      {"draw_and_resign_items",
       "fastchess",
       {"-engine", "cmd=a", "-draw", "movenumber=30", "movecount=+6", "score=10", "-resign",
        "movecount=4", "score=500", "twosided=true"}},
      {"resign_twosided_only_one_or_true",
       "cutechess",
       {"-engine", "cmd=a", "-resign", "movecount=3", "score=600", "twosided=yes"}},
      {"sprt_defaults", "fastchess", {"-engine", "cmd=a", "-sprt", "elo0=0", "elo1=5"}},
      {"sprt_all_items",
       "fastchess",
       {"-engine", "cmd=a", "-sprt", "elo0=-1.5", "elo1=2.5e0", "alpha=0.1", "beta=0.2",
        "model=normalized"}},
      {"openings_defaults", "cutechess", {"-engine", "cmd=a", "-openings", "file=b.epd"}},
      {"openings_all_items",
       "fastchess",
       {"-engine", "cmd=a", "-openings", "file=o.pgn", "format=pgn", "order=random", "plies=8",
        "start=3", "policy=round"}},
      {"cutechess_openings_policy",
       "cutechess",
       {"-engine", "cmd=a", "-openings", "file=o.epd", "policy=encounter"}},
      {"later_option_wins",
       "fastchess",
       {"-engine", "cmd=a", "-games", "4", "-games", "6", "-each", "tc=1", "-each", "depth=3"}},
  };
  const fs::path fixtures = fs::path(VANTORELLE_TEST_FIXTURES) / "foreign";
  for (const PrintCase& c : cases) {
    std::vector<std::string> args = {c.command, "--print-config"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome printed = run_program(args);
    EXPECT_EQ(printed.status, 0) << c.name << ": " << printed.err;
    EXPECT_EQ(printed.err, "") << c.name;
    EXPECT_EQ(printed.out, slurp(fixtures / (c.name + ".toml"))) << c.name;
  }
}

// A translation failure is an error of the command: nothing on standard output, nothing run.
TEST(ForeignPrintConfig, FailuresAreReportedOnStandardError) {
  struct FailureCase {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<FailureCase> cases = {
      {{"cutechess", "-engine", "cmd=a", "-hash", "64"},
       "Error: cutechess-cli: unknown option '-hash'. Vantorelle implements a documented subset; "
       "run `vantorelle --help` for the native interface.\n"},
      // -h and --help belong to the foreign line, which has no such option.
      {{"fastchess", "--help"},
       "Error: fastchess: unknown option '--help'. Vantorelle implements a documented subset; "
       "run `vantorelle --help` for the native interface.\n"},
      {{"cutechess", "--print-config", "-h"},
       "Error: cutechess-cli: unknown option '-h'. Vantorelle implements a documented subset; "
       "run `vantorelle --help` for the native interface.\n"},
      // After the first foreign argument, --print-config is foreign too.
      {{"fastchess", "-engine", "cmd=a", "--print-config"},
       "Error: fastchess: unknown option '--print-config'. Vantorelle implements a documented "
       "subset; run `vantorelle --help` for the native interface.\n"},
      {{"fastchess", "-config", "file=x"},
       "Error: fastchess: '-config' is not supported — use Vantorelle's own output settings, or a "
       "TOML config. Refusing rather than ignoring it, because a silently dropped option "
       "changes what the run measures.\n"},
      {{"cutechess"}, "Error: cutechess-cli: no -engine given\n"},
      // A time control is read only when the games start: the line is refused before printing,
      // naming the tool, the option and the item (an item of -each is copied into every -engine).
      {{"cutechess", "--print-config", "-engine", "cmd=a", "-each", "tc=40/60+"},
       "Error: cutechess-cli: -engine #1 tc=40/60+: bad increment in tc '40/60+'\n"},
      {{"fastchess", "--print-config", "-engine", "cmd=a", "-engine", "cmd=b", "tc=1+0.1s"},
       "Error: fastchess: -engine #2 tc=1+0.1s: bad increment in tc '1+0.1s'\n"},
      {{"fastchess", "--print-config", "-engine", "cmd=a", "-each", "tc=40/60=x"},
       "Error: fastchess: -engine #1 tc=40/60=x: bad base time in tc '40/60=x'\n"},
  };
  for (const FailureCase& c : cases) {
    Outcome failed = run_program(c.args);
    EXPECT_EQ(failed.status, 1) << testing::PrintToString(c.args);
    EXPECT_EQ(failed.out, "") << testing::PrintToString(c.args);
    EXPECT_EQ(failed.err, c.err) << testing::PrintToString(c.args);
  }
}

// Without --print-config the translation is checked as a run would check it, before any output
// directory exists, and refused in the terms of the line: the tool, the option and the problem.
TEST(ForeignPrintConfig, WithoutPrintConfigALineThatCannotRunIsRefusedInItsOwnTerms) {
  const fs::path dir =
      fs::temp_directory_path() / ("vantorelle-foreign-gate-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"fastchess", "-engine", "name=A", "-engine", "name=B"},
       "Error: fastchess: -engine #1: engine missing `cmd`\n"},
      {{"cutechess", "-engine", "cmd=a", "tc=10", "-engine", "cmd=b", "-each", "st=1"},
       "Error: cutechess-cli: -engine #1: engine 'a': `tc` and `st` are mutually exclusive\n"},
      {{"cutechess", "-engine", "cmd=a", "-engine", "cmd=b", "-each", "tc=10", "-concurrency", "0"},
       "Error: cutechess-cli: the line cannot run: concurrency must be at least 1\n"},
      // cutechess-cli plays no engine without `tc` or `st`; a depth alone is no clock.
      {{"cutechess", "-engine", "cmd=a", "-engine", "cmd=b"},
       "Error: cutechess-cli: -engine #1: Invalid or missing time control\n"},
      {{"cutechess", "-engine", "cmd=a", "tc=inf", "-engine", "cmd=b", "depth=5"},
       "Error: cutechess-cli: -engine #2: Invalid or missing time control\n"},
  };
  for (const Case& c : cases) {
    Outcome refused = vantorelle::e2e::run_program(c.args, dir);
    EXPECT_EQ(refused.status, 1) << testing::PrintToString(c.args);
    EXPECT_EQ(refused.out, "") << testing::PrintToString(c.args);
    EXPECT_EQ(refused.err, c.err) << testing::PrintToString(c.args);
  }
  EXPECT_FALSE(fs::exists(dir / "vantorelle-out"));
  fs::remove_all(dir);
}

TEST(ForeignPrintConfig, OutputOnlyOptionsGiveOneNoticeLine) {
  Outcome printed = run_program({"fastchess", "--print-config", "-engine", "cmd=a", "-engine",
                                 "cmd=b", "-log", "file=x.log", "-report", "penta=true"});
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.err,
            "fastchess: ignoring -log, -report: they change only what fastchess prints or saves\n");
}

TEST(ForeignPrintConfig, DoubleDashBeforeTheForeignLineIsDropped) {
  Outcome printed = run_program(
      {"cutechess", "--print-config", "--", "-engine", "cmd=a", "-engine", "cmd=b", "-games", "4"});
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out,
            slurp(fs::path(VANTORELLE_TEST_FIXTURES) / "foreign/two_engines_match.toml"));
}

}  // namespace
