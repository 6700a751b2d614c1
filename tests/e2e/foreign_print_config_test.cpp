// The cutechess and fastchess subcommands of the built program: foreign command lines printed as
// the equivalent TOML, failures reported without running anything, and the command tree around
// them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "program.hpp"

namespace {

namespace fs = std::filesystem;
using vantorelle::e2e::Outcome;
using vantorelle::e2e::slurp;

// The engines the printed lines name (a, b, c, sf: stand-ins never started) and the files they
// read (openings, an engine's book), in a directory where the program runs with that directory
// first in PATH, since --print-config refuses what a run of the line would refuse.
struct EngineDir {
  // The directory name carries the process id, so test processes running at the same time each get
  // their own engines and files.
  fs::path path =
      fs::temp_directory_path() / ("vantorelle-foreign-engines-" + std::to_string(::getpid()));
  // Each step takes an error_code or ignores a stream failure, so building the directory never
  // throws. An existing symlink, perhaps left by an earlier process that had the same pid, is
  // simply kept.
  EngineDir() {
    fs::create_directories(path);
    for (const char* name : {"a", "b", "c", "sf"}) {
      std::error_code ignored;
      // Every name resolves to an executable on PATH, which is enough for the translation and
      // preflight to accept cmd=a and the others. The print-config cases never start them.
      fs::create_symlink("/bin/true", path / name, ignored);
    }
    // There are three games, so the openings cases have several to choose from. start=3 in
    // openings_all_items names the last of them.
    std::ofstream(path / "o.pgn")
        << "[Event \"1\"]\n\n1. e4 e5 *\n\n[Event \"2\"]\n\n1. d4 d5 *\n\n"
           "[Event \"3\"]\n\n1. c4 e5 *\n";
    std::error_code ignored;
    // A failed copy is ignored here. It then shows up only in the case that names book.bin
    // (engine_parameters_and_each), not as an exception that would stop every test.
    fs::copy_file(fs::path(VANTORELLE_SHARED_FIXTURES) / "polyglot" / "lasker-trap.bin",
                  path / "book.bin", fs::copy_options::overwrite_existing, ignored);
  }
  // The directory lives in a function-local static, so this runs at program exit. remove_all takes
  // the symlinks, o.pgn and book.bin with it, and errors are swallowed so exit never throws.
  ~EngineDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// `setup`: shell commands run first, as e2e::run_program runs them.
Outcome run_with_setup(std::vector<std::string> args, const std::string& setup = "") {
  // The directory is built once, on the first call, and shared by every test in this process that
  // goes through run_with_setup.
  static const EngineDir engines;
  // `setup` is joined directly in front of the PATH export, so callers end it with "; ". $PWD is
  // the engine directory, so a, b, c and sf are found before anything else on PATH. Each run has
  // 60 seconds.
  return vantorelle::e2e::run_program(std::move(args), engines.path, std::chrono::seconds(60),
                                      setup + "PATH=\"$PWD:$PATH\"; export PATH");
}

// The command, then --print-config, then the foreign line.
std::vector<std::string> printing(std::vector<std::string> args) {
  // The command must be args[0], so args must be non-empty. For example, {"fastchess", "-engine",
  // ...} becomes {"fastchess", "--print-config", "-engine", ...}.
  args.insert(args.begin() + 1, "--print-config");
  return args;
}

// The line run in `dir` ends with status 1 and `err`, having printed nothing.
void expect_refused(const std::vector<std::string>& args, const fs::path& dir,
                    const std::string& err) {
  // Unlike run_with_setup, this uses run_program's own defaults with `dir` as the directory and no
  // PATH change. The error must therefore come from the line itself or from the files the case
  // names.
  Outcome refused = vantorelle::e2e::run_program(args, dir);
  // The whole argument list is printed on each failure, because a case carries no name.
  EXPECT_EQ(refused.status, 1) << testing::PrintToString(args);
  EXPECT_EQ(refused.out, "") << testing::PrintToString(args);
  EXPECT_EQ(refused.err, err) << testing::PrintToString(args);
}

// One translated line whose expected TOML lives in a fixture file. `command` is the subcommand,
// and `args` is the foreign line that follows it.
struct PrintCase {
  std::string name;  // also the expected file: tests/fixtures/foreign/{name}.toml
  std::string command;
  std::vector<std::string> args;
};

// Each case's output must match its fixture exactly, with nothing on standard error. Ordering
// cases such as repeat-then-games against games-then-repeat, and later_option_wins, pin down how
// option order changes the result.
TEST(ForeignPrintConfig, PrintsTheTranslatedSpecification) {
  const std::vector<PrintCase> cases = {
      {"two_engines_match",
       "cutechess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-games", "4", "-each", "tc=10", "proto=uci"}},
      {"three_engines_round_robin",
       "fastchess",
       {"-engine", "cmd=a", "name=A", "-engine", "cmd=b", "name=B", "-engine", "cmd=c", "name=C",
        "-each", "tc=10"}},
      {"round_robin_of_two_is_match",
       "cutechess",
       {"-tournament", "round-robin", "-engine", "cmd=a", "-engine", "cmd=b", "-each", "tc=10",
        "proto=uci"}},
      {"gauntlet_of_two_stays",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-tournament", "gauntlet", "-each", "tc=10"}},
      {"cutechess_pyramid_of_three",
       "cutechess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-engine", "cmd=c", "-tournament", "pyramid",
        "-each", "tc=10", "proto=uci"}},
      {"fastchess_repeat_then_games",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-repeat", "-games", "6", "-each", "tc=10"}},
      {"fastchess_games_then_repeat",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-games", "8", "-repeat", "-each", "tc=10"}},
      {"fastchess_repeat_count",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-repeat", "4", "-each", "tc=10"}},
      {"cutechess_repeat_pairs_and_plus_count",
       "cutechess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-repeat", "2", "-games", "+7", "-each", "tc=10",
        "proto=uci"}},
      {"switches_ignore_their_values",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-recover", "yes", "-noswap", "-reverse", "-debug",
        "-use-affinity", "-each", "tc=10"}},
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
                                                      "-epdout",         "out.epd",
                                                      "-each",           "tc=10",
                                                      "proto=uci"}},
      {"engine_parameters_and_each",
       "fastchess",
       {"-engine",
        "cmd=./sf",
        "name=SF dev",
        "dir=.",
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
        "proto=uci",
        "restart=on",
        "option.Threads=2",
        "option.Style=-",
        "option.UCI_Chess960=false",
        "option.Book=True",
        "-engine",
        "cmd=./sf",
        "ponder=off",
        "tc=40/60",
        "-each",
        "option.Hash=+16",
        "proto=uci"}},
      {"pgnout_bare_file",
       "cutechess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-pgnout", "out.pgn", "-each", "tc=10",
        "proto=uci"}},
      {"pgnout_key_prefix",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-pgnout", "file=out.pgn", "-each", "tc=10"}},
      {"draw_and_resign_items",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-draw", "movenumber=30", "movecount=+6",
        "score=10", "-resign", "movecount=4", "score=500", "twosided=true", "-each", "tc=10"}},
      {"resign_twosided_only_one_or_true",
       "cutechess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-resign", "movecount=3", "score=600",
        "twosided=yes", "-each", "tc=10", "proto=uci"}},
      {"sprt_defaults",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-sprt", "elo0=0", "elo1=5", "-each", "tc=10"}},
      {"sprt_all_items",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-sprt", "elo0=-1.5", "elo1=2.5e0", "alpha=0.1",
        "beta=0.2", "model=normalized", "-each", "tc=10"}},
      {"openings_defaults",
       "cutechess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-openings", "file=o.pgn", "-each", "tc=10",
        "proto=uci"}},
      {"openings_all_items",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-openings", "file=o.pgn", "format=pgn",
        "order=random", "plies=8", "start=3", "policy=round", "-each", "tc=10"}},
      {"cutechess_openings_policy",
       "cutechess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-openings", "file=o.pgn", "policy=encounter",
        "-each", "tc=10", "proto=uci"}},
      {"later_option_wins",
       "fastchess",
       {"-engine", "cmd=a", "-engine", "cmd=b", "-games", "4", "-games", "6", "-each", "tc=1",
        "-each", "depth=3"}},
  };
  // The expected files sit apart from the shared fixtures that EngineDir copies from.
  const fs::path fixtures = fs::path(VANTORELLE_TEST_FIXTURES) / "foreign";
  for (const PrintCase& c : cases) {
    // The layout is the command, then --print-config, then the foreign line. This is the same
    // layout that printing() produces.
    std::vector<std::string> args = {c.command, "--print-config"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome printed = run_with_setup(args);
    // The standard error text is attached, so a refused case shows its reason next to its name.
    EXPECT_EQ(printed.status, 0) << c.name << ": " << printed.err;
    EXPECT_EQ(printed.err, "") << c.name;
    // The whole standard output is compared byte for byte. Any change to key order, quoting or
    // spacing in the translation therefore means regenerating the matching .toml file.
    EXPECT_EQ(printed.out, slurp(fixtures / (c.name + ".toml"))) << c.name;
  }
}

// A translation failure is an error of the command: nothing on standard output, nothing run.
TEST(ForeignPrintConfig, FailuresAreReportedOnStandardError) {
  // Each case pairs a full argument list, starting with the command, with the exact standard error
  // text expected.
  struct FailureCase {
    std::vector<std::string> args;
    std::string err;
  };
  // Most of these lines have no --print-config at all. Status 1 with empty output shows that a run
  // is refused before anything starts, just as printing is.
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
       "Error: fastchess: '-config' is not supported — file= resumes a fastchess run from the "
       "file fastchess saved, which Vantorelle cannot read; a translated run is continued with "
       "`vantorelle resume DIR`. Refusing rather than ignoring it, because a silently dropped "
       "option changes what the run measures.\n"},
      {{"cutechess"}, "Error: cutechess-cli: no -engine given\n"},
      {{"fastchess", "--print-config", "-engine", "cmd=a", "-each", "tc=40/60=x"},
       "Error: fastchess: -engine #1 tc=40/60=x: bad base time in tc '40/60=x'\n"},
  };
  // Every case must end with status 1, print nothing on standard output, and give exactly the
  // expected error text, including its trailing newline.
  for (const FailureCase& c : cases) {
    Outcome failed = run_with_setup(c.args);
    EXPECT_EQ(failed.status, 1) << testing::PrintToString(c.args);
    EXPECT_EQ(failed.out, "") << testing::PrintToString(c.args);
    EXPECT_EQ(failed.err, c.err) << testing::PrintToString(c.args);
  }
}

// A line the translation takes but whose specification validation or the foreign program refuses
// is refused before anything is printed or run, and the answer names the tool, the option and the
// item; a printed specification is one `validate` takes.
TEST(ForeignPrintConfig, ALineValidationRefusesNamesTheToolTheOptionAndTheItem) {
  // This is a fresh directory for each process, separate from EngineDir, so the check for
  // vantorelle-out at the end sees only what these refused runs left.
  const fs::path dir =
      fs::temp_directory_path() / ("vantorelle-foreign-gate-" + std::to_string(::getpid()));
  // Clearing first removes anything left by an earlier process with the same pid. Otherwise the
  // final exists check could fail for a reason unrelated to this test.
  fs::remove_all(dir);
  fs::create_directories(dir);
  struct Case {
    std::vector<std::string> args;  // the command, then the foreign line
    std::string err;
  };
  // This is the common base of two engines with a clock and a protocol, which cutechess-cli needs.
  // Cases built from it fail only on the option they add.
  const std::vector<std::string> two = {"-engine", "cmd=a", "-engine",  "cmd=b",
                                        "-each",   "tc=10", "proto=uci"};
  // For example, line("cutechess", {"-concurrency", "0"}) gives {"cutechess", "-engine", "cmd=a",
  // "-engine", "cmd=b", "-each", "tc=10", "proto=uci", "-concurrency", "0"}.
  auto line = [&two](std::string command, std::vector<std::string> rest) {
    std::vector<std::string> args = {std::move(command)};
    args.insert(args.end(), two.begin(), two.end());
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
  };
  // Each expected message names the tool as the user knows it (cutechess-cli or fastchess), then
  // the option, and then the item where there is one, before the reason.
  const std::vector<Case> cases = {
      {{"fastchess", "-engine", "name=A", "-engine", "name=B"},
       "Error: fastchess: -engine #1 cmd: engine missing `cmd`\n"},
      {{"cutechess", "-engine", "cmd=a", "tc=10", "-engine", "cmd=b", "-each", "st=1", "proto=uci"},
       "Error: cutechess-cli: -engine #1 st: engine 'a': `tc` and `st` are mutually exclusive\n"},
      {{"fastchess", "-engine", "cmd=a", "-each", "tc=10"},
       "Error: fastchess: -engine: at least two engines are required\n"},
      {{"cutechess", "-engine", "cmd=a", "-engine", "cmd=b", "-each", "tc=40/60+", "proto=uci"},
       "Error: cutechess-cli: -engine #1 tc=40/60+: bad increment in tc '40/60+'\n"},
      {{"fastchess", "-engine", "cmd=a", "-engine", "cmd=b", "tc=1+0.1s"},
       "Error: fastchess: -engine #2 tc=1+0.1s: bad increment in tc '1+0.1s'\n"},
      {line("cutechess", {"-concurrency", "0"}),
       "Error: cutechess-cli: -concurrency 0: concurrency must be at least 1\n"},
      {line("fastchess", {"-sprt", "elo0=0", "elo1=5", "alpha=0.7"}),
       "Error: fastchess: -sprt alpha=0.7: sprt: alpha/beta must be in (0, 0.5)\n"},
      {line("fastchess", {"-sprt", "elo0=5", "elo1=-5"}),
       "Error: fastchess: -sprt elo1=-5: sprt: elo1 must exceed elo0\n"},
      {line("fastchess", {"-games", "1", "-sprt", "elo0=0", "elo1=5"}),
       "Error: fastchess: -games 1: sprt requires paired games: `repeat = true` and even "
       "`games`\n"},
      // A cutechess-cli match plays its -rounds × -games in one round: named as the line wrote it.
      {line("cutechess", {"-games", "1", "-rounds", "15", "-sprt", "elo0=0", "elo1=5", "alpha=0.05",
                          "beta=0.05"}),
       "Error: cutechess-cli: -games 1 -rounds 15: sprt requires paired games: `repeat = true` "
       "and even `games`\n"},
      {line("fastchess", {"-engine", "cmd=c", "-sprt", "elo0=0", "elo1=5"}),
       "Error: fastchess: -sprt: sprt requires format `match`\n"},
      {line("cutechess", {"-engine", "cmd=c", "-tournament", "gauntlet", "-seeds", "3"}),
       "Error: cutechess-cli: -seeds 3: gauntlet: `seeds` must leave at least one pool engine\n"},
      {line("fastchess", {"-event", "one\ntwo"}),
       "Error: fastchess: -event: `event` must not contain line breaks or NUL characters\n"},
      // cutechess-cli plays no engine without `tc` or `st` (a depth alone is no clock) and starts
      // none whose protocol the line leaves out; fastchess speaks UCI only.
      {{"cutechess", "-engine", "cmd=a", "-engine", "cmd=b", "-each", "proto=uci"},
       "Error: cutechess-cli: -engine #1: Invalid or missing time control\n"},
      // cutechess-cli takes no tc without a base, though its clocks start with an increment.
      {{"cutechess", "-engine", "cmd=a", "tc=10", "-engine", "cmd=b", "tc=0+0.05", "-each",
        "proto=uci"},
       "Error: cutechess-cli: -engine #2 tc=0+0.05: Invalid time control\n"},
      {{"cutechess", "-engine", "cmd=a", "tc=inf", "-engine", "cmd=b", "depth=5", "-each",
        "proto=uci"},
       "Error: cutechess-cli: -engine #2: Invalid or missing time control\n"},
      {{"cutechess", "-engine", "cmd=a", "depth=5", "-engine", "cmd=b", "depth=5", "-each",
        "proto=uci"},
       "Error: cutechess-cli: -engine #1: Invalid or missing time control\n"},
      {{"cutechess", "-engine", "cmd=a", "-engine", "cmd=b", "proto=uci", "-each", "tc=10"},
       "Error: cutechess-cli: -engine #1: Missing chess protocol\n"},
      {{"fastchess", "-engine", "cmd=a", "proto=xboard", "-engine", "cmd=b", "-each", "tc=10"},
       "Error: fastchess: -engine #1 proto=xboard: Unsupported protocol\n"},
      {line("fastchess", {"-concurrency", "100000"}),
       "Error: fastchess: -concurrency 100000: Concurrency exceeds number of CPUs. Use "
       "-force-concurrency to override.\n"},
  };
  // Each line is refused twice, once as a run and once with --print-config. Both must give the
  // same status, the same empty output and the same message.
  for (const Case& c : cases) {
    expect_refused(c.args, dir, c.err);
    expect_refused(printing(c.args), dir, c.err);
  }
  // No case may have created the run's output directory, which shows that each refusal came before
  // any work began.
  EXPECT_FALSE(fs::exists(dir / "vantorelle-out"));
  fs::remove_all(dir);
}

// What only this machine can tell (an engine that is not there, a directory or a file that cannot
// be read) is found by the run's preflight and told in the terms of the line too, nothing created,
// before printing as before a run.
TEST(ForeignPrintConfig, TheRunsFindingsAboutThisMachineNameTheOptionAndTheItem) {
  // This is a per-process directory, so the book.epd written below and any stray vantorelle-out
  // belong only to this test.
  const fs::path dir =
      fs::temp_directory_path() / ("vantorelle-foreign-machine-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The fake engine is a real executable, so the engines around the item under test pass
  // preflight. Only the named missing path or file causes the refusal.
  const std::string fake = std::string("cmd=") + VANTORELLE_TOOL_FAKE_ENGINE;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Each path under /nonexistent cannot be read on the machine. The refusal carries the operating
  // system's reason, such as "No such file or directory", after the option and item.
  const std::vector<Case> cases = {
      {{"fastchess", "-engine", "cmd=/nonexistent/engine", "-engine", fake, "-each", "tc=10"},
       "Error: fastchess: -engine #1 cmd: engine executable '/nonexistent/engine' cannot be "
       "resolved\n"},
      {{"cutechess", "-engine", fake, "-engine", fake, "dir=/nonexistent/dir", "-each", "tc=10",
        "proto=uci"},
       "Error: cutechess-cli: -engine #2 dir: engine working directory '/nonexistent/dir': No "
       "such file or directory\n"},
      {{"cutechess", "-engine", fake, "-engine", fake, "-each", "tc=10", "proto=uci", "-openings",
        "file=/nonexistent/book.epd"},
       "Error: cutechess-cli: -openings: opening error: reading '/nonexistent/book.epd': No such "
       "file or directory\n"},
      {{"cutechess", "-engine", fake, "-engine", fake, "-each", "tc=10", "proto=uci", "-tb",
        "/nonexistent/syzygy"},
       "Error: cutechess-cli: -tb: config error: tb path '/nonexistent/syzygy': No such file or "
       "directory\n"},
      {{"fastchess", "-engine", fake, "-engine", fake, "-each", "tc=10", "-openings",
        "file=" + (dir / "book.epd").string(), "format=pgn"},
       "Error: fastchess: -openings: opening error: '" + (dir / "book.epd").string() +
           "' looks like an EPD file (its first line "
           "\"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\" is a position), not "
           "PGN; set format = \"epd\" under [openings]\n"},
  };
  // The file is written before the loop because only the last case reads it. Its single line is a
  // position, so format=pgn is refused with a hint to set format = "epd".
  std::ofstream(dir / "book.epd") << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1\n";
  for (const Case& c : cases) {
    expect_refused(c.args, dir, c.err);
    expect_refused(printing(c.args), dir, c.err);
  }
  // Preflight refusals must also leave nothing behind, whether or not --print-config was given.
  EXPECT_FALSE(fs::exists(dir / "vantorelle-out"));
  fs::remove_all(dir);
}

// fastchess counts every online hardware thread of the machine, not the CPUs the process may run
// on, refuses more games at once unless forced, and reads -N as that count less N.
TEST(ForeignPrintConfig, FastchessConcurrencyIsCountedInTheMachinesHardwareThreads) {
  // The expected counts are derived from the machine's online hardware threads, the same figure
  // the test expects the program to use.
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  ASSERT_GT(online, 0);
  const std::string threads = std::to_string(online);
  // Every call translates the same two-engine fastchess line and only appends `rest`. An optional
  // shell `setup` runs before the program.
  auto print = [](std::vector<std::string> rest, const std::string& setup = "") {
    std::vector<std::string> args = {"fastchess", "--print-config", "-engine", "cmd=a",
                                     "-engine",   "cmd=b",          "-each",   "tc=10"};
    args.insert(args.end(), rest.begin(), rest.end());
    return run_with_setup(args, setup);
  };
  // taskset pins the shell to CPU 0, and the program it starts inherits that mask. A count taken
  // from the affinity mask would be 1, yet the full thread count must still be accepted and
  // printed.
  const Outcome pinned = print({"-concurrency", threads}, "taskset -cp 0 $$ >/dev/null; ");
  EXPECT_EQ(pinned.status, 0) << pinned.err;
  // The surrounding newlines make the match a whole TOML line, so concurrency = 1 cannot match
  // inside concurrency = 16.
  EXPECT_NE(pinned.out.find("\nconcurrency = " + threads + "\n"), std::string::npos)
      << "one CPU in the mask; every thread of the machine counted";
  // One more than the thread count is the smallest value that must be refused. For example, with 8
  // threads, 9 is refused.
  const std::string over = std::to_string(online + 1);
  const Outcome refused = print({"-concurrency", over});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "Error: fastchess: -concurrency " + over +
                             ": Concurrency exceeds number of CPUs. Use -force-concurrency to "
                             "override.\n");
  // With -force-concurrency the same value is accepted and printed unchanged, not capped at the
  // thread count.
  const Outcome forced = print({"-concurrency", over, "-force-concurrency"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.out.find("\nconcurrency = " + over + "\n"), std::string::npos);
  // On a single-thread machine, -1 would leave no threads, which is the refused case below. So the
  // subtraction is checked only when there is more than one thread: with 8 threads, -1 prints
  // concurrency = 7.
  if (online > 1) {
    const Outcome less = print({"-concurrency", "-1"});
    EXPECT_EQ(less.status, 0) << less.err;
    EXPECT_NE(less.out.find("\nconcurrency = " + std::to_string(online - 1) + "\n"),
              std::string::npos);
  }
  // Subtracting the whole count leaves zero. For example, with 8 threads, -8 is refused, and the
  // message repeats both the option as written and the count.
  const Outcome none = print({"-concurrency", "-" + threads});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Error: fastchess: -concurrency -" + threads +
                          ": leaves none of the machine's " + threads +
                          " hardware threads to play on\n");
}

// Options that only affect what fastchess prints or saves do not fail the line. They give status 0
// and one line on standard error, whether one option is named or several.
TEST(ForeignPrintConfig, OutputOnlyOptionsGiveOneNoticeLine) {
  Outcome printed =
      run_with_setup({"fastchess", "--print-config", "-engine", "cmd=a", "-engine", "cmd=b",
                      "-each", "tc=10", "-log", "file=x.log", "-report", "penta=true"});
  EXPECT_EQ(printed.status, 0) << printed.err;
  // Both ignored options share a single notice, named in the order the line gave them.
  EXPECT_EQ(printed.err,
            "fastchess: ignoring -log, -report: they change only what fastchess prints or saves\n");
  // -config with outname= and stats= is only noticed and ignored, unlike -config file=, which the
  // failures test expects to be refused.
  Outcome one =
      run_with_setup({"fastchess", "--print-config", "-engine", "cmd=a", "-engine", "cmd=b",
                      "-each", "tc=10", "-config", "outname=st.json", "stats=true"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.err,
            "fastchess: ignoring -config outname=st.json: it changes only what fastchess prints "
            "or saves\n");
}

// A printed line is the README's way to start its run over: `validate` of the printed file says
// nothing of a key the translation wrote itself (a clock start without an increment, a pairing
// rule a gauntlet of one seed ignores, the counts an SPRT match reads only as its budget).
TEST(ForeignPrintConfig, APrintedLineValidatesWithoutAWordAboutItsOwnKeys) {
  // Each line already includes --print-config. Each one produces a key that validate might
  // otherwise warn about: a paired SPRT budget, a three-engine gauntlet, or two engines asking for
  // the same name.
  const std::vector<std::vector<std::string>> lines = {
      {"cutechess",  "--print-config", "-engine", "cmd=a",  "name=A",
       "-engine",    "cmd=b",          "name=B",  "-each",  "tc=10",
       "proto=uci",  "trust",          "-games",  "2",      "-rounds",
       "15",         "-repeat",        "-sprt",   "elo0=0", "elo1=5",
       "alpha=0.05", "beta=0.05"},
      {"fastchess", "--print-config", "-engine", "cmd=a", "name=A", "-engine", "cmd=b", "name=B",
       "-engine", "cmd=c", "name=C", "-tournament", "gauntlet", "-each", "tc=10"},
      {"fastchess", "--print-config", "-engine", "cmd=a", "name=Dev", "-engine", "cmd=b",
       "name=Dev", "-each", "tc=10+0.1", "-rounds", "50", "-sprt", "elo0=0", "elo1=5"},
  };
  for (const std::vector<std::string>& line : lines) {
    // The line is attached to every failure in this iteration, because the checks below do not
    // print it themselves.
    SCOPED_TRACE(testing::PrintToString(line));
    Outcome printed = run_with_setup(line);
    ASSERT_EQ(printed.status, 0) << printed.err;
    // The file is named by pid, so parallel processes do not collide. It is removed as soon as
    // validate has read it.
    const fs::path file = fs::temp_directory_path() /
                          ("vantorelle-foreign-printed-" + std::to_string(::getpid()) + ".toml");
    std::ofstream(file) << printed.out;
    Outcome checked = run_with_setup({"validate", file.string()});
    fs::remove(file);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    // The validate report must start with READY and contain no "warning" anywhere. The printed
    // TOML is shown on failure so the key responsible can be found.
    EXPECT_TRUE(checked.out.starts_with("READY\n")) << checked.out;
    EXPECT_EQ(checked.out.find("warning"), std::string::npos) << printed.out << checked.out;
  }
}

// fastchess names a second engine asking for a name "{name}_2"; cutechess-cli names an engine
// without name= by the name it reports itself, which is said where it differs from the file's.
TEST(ForeignPrintConfig, EngineNamesAreTheForeignProgramsOrSaidToDiffer) {
  // Both engines ask for name=Dev. The second must come out as Dev_2 in the printed TOML, as
  // fastchess would name it.
  Outcome fastchess = run_with_setup({"fastchess", "--print-config", "-engine", "cmd=a", "name=Dev",
                                      "-engine", "cmd=b", "name=Dev", "-each", "tc=10"});
  EXPECT_EQ(fastchess.status, 0) << fastchess.err;
  EXPECT_NE(fastchess.out.find("name = \"Dev_2\"\n"), std::string::npos) << fastchess.out;

  // The real fake engine can be started to ask its name. For the first engine it reports 'Fake
  // Engine', while the name taken from its file is 'fake_engine'.
  const std::string fake = VANTORELLE_TOOL_FAKE_ENGINE;
  // The second reports the file's name: named alike, though here it is "fake_engine#2".
  Outcome cutechess =
      run_with_setup({"cutechess", "--print-config", "-engine", "cmd=" + fake, "-engine",
                      "cmd=" + fake, "arg=--name", "arg=fake_engine", "-engine", "cmd=" + fake,
                      "name=Mine", "-each", "tc=10", "proto=uci"});
  // Only engine #1 is reported. The second passes --name fake_engine, so its own name agrees with
  // the file's, and the third sets name=Mine, so no notice is needed for it.
  EXPECT_EQ(cutechess.status, 0) << cutechess.err;
  EXPECT_EQ(cutechess.err,
            "cutechess-cli: an engine without name= is named by the name it reports itself, here "
            "after its file: -engine #1 is 'Fake Engine' there and 'fake_engine' here; write "
            "name= to give it the same name in both\n");
}

// A -- right after --print-config separates the options from the foreign line and is not passed on
// to it. The output must then equal the two_engines_match fixture, which was made from the same
// line without the --.
TEST(ForeignPrintConfig, DoubleDashBeforeTheForeignLineIsDropped) {
  Outcome printed =
      run_with_setup({"cutechess", "--print-config", "--", "-engine", "cmd=a", "-engine", "cmd=b",
                      "-games", "4", "-each", "tc=10", "proto=uci"});
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out,
            slurp(fs::path(VANTORELLE_TEST_FIXTURES) / "foreign/two_engines_match.toml"));
}

}  // namespace
