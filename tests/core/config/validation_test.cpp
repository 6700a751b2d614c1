// Every message of the engine, human and kibitzer validations, each from a minimal specification,
// and the order in which the checks run.
#include "config/validation.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "config/human_validation.hpp"
#include "config/kibitzer.hpp"
#include "read_cases.hpp"

namespace vantorelle::config_test {
namespace {

// Chooses which validator run_check calls: the engine tournament, the human tournament or the
// kibitzer entries.
enum class Check { Engines, Humans, Kibitzers };

// One case of the table below: the validator to run, the specification text, and the exact message
// it must give.
struct MessageCase {
  // Names the test instance through case_name and is what PrintTo shows. Each name must be unique
  // and made of letters, digits and underscores, as GoogleTest requires of parameter names.
  const char* name;
  Check check;
  std::string toml;
  std::string message;  // empty: the tournament specification passes
};

// GoogleTest shows a case by this name, in place of its bytes.
void PrintTo(const MessageCase& c, std::ostream* out) {
  *out << c.name;
}

// Two engines that resolve: the base of most engine cases.
const std::string kTwo = R"(
[[engine]]
cmd = "a"
st = 1
[[engine]]
cmd = "b"
st = 1
)";

// Builds n engine entries with commands `e0`, `e1` and so on, each with `st = 1` so every entry
// resolves. Names come from the commands, as the profile test below shows with `e0` and `e1`. A
// count of 0 or less gives empty text.
std::string engines(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "[[engine]]\ncmd = \"e" + std::to_string(i) + "\"\nst = 1\n";
  return out;
}

// Swiss with FIDE Dutch but still the default `games = 2` and `repeat = true`, which the Dutch
// check refuses. kDutchReady adds the single unrepeated game that check wants, and kHuman makes
// that a human tournament.
const std::string kDutch = "format = \"swiss\"\npairing-system = \"fide-dutch-2026\"\n";
const std::string kDutchReady = kDutch + "games = 1\nrepeat = false\n";
const std::string kHuman = "mode = \"human\"\n" + kDutchReady;
// Two players with an id and a name each, enough for the player count and identity checks.
const std::string kTwoPlayers = R"(
[[player]]
id = "a"
name = "Ann"
[[player]]
id = "b"
name = "Bob"
)";

// Puts the keys under test into the first entry, `a`, and gives the second, `b`, `st = 1`, so
// `a`'s keys decide most outcomes. The line feed after the keys ends their last line. Callers can
// therefore pass keys without one, or none at all, which leaves `a` with no time control.
std::string engine_with(const std::string& keys) {
  return "[[engine]]\ncmd = \"a\"\n" + keys + "\n[[engine]]\ncmd = \"b\"\nst = 1\n";
}

// A valid SPRT table; with kTwo's default `games = 2` and `repeat = true` it passes, and most SPRT
// cases vary one thing from it.
const std::string kSprtMatch = "[sprt]\nelo0 = 0\nelo1 = 5\nalpha = 0.05\nbeta = 0.05\n";

// Parses the case and runs the one chosen validator. The validators return different things on
// success, such as profiles and players below, so only an error is kept. The result is the error's
// display text, or empty when the check passes.
std::string run_check(const MessageCase& c) {
  TournamentConfig spec = parse_ok(c.toml);
  // Default-constructed, it holds success; only a failing validator assigns an error to it.
  Result<void> outcome;
  switch (c.check) {
    case Check::Engines:
      if (auto r = validate_engine_tournament(spec); !r) outcome = std::unexpected(r.error());
      break;
    case Check::Humans:
      if (auto r = validate_human_tournament(spec); !r) outcome = std::unexpected(r.error());
      break;
    case Check::Kibitzers:
      if (auto r = resolve_kibitzers(spec); !r) outcome = std::unexpected(r.error());
      break;
  }
  return outcome ? std::string() : outcome.error().display();
}

class ValidationMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ValidationMessages, GivesExactlyTheMessage) {
  const MessageCase& c = GetParam();
  // display() puts "config error: " before a config error's text, so the expected text adds it to
  // a non-empty message; an empty message means the case must pass.
  std::string expected = c.message.empty() ? "" : "config error: " + c.message;
  EXPECT_EQ(run_check(c), expected) << c.toml;
}

// Where a case holds several faults, its message shows which check runs first. `HumanModeFirst`
// also has `concurrency = 0` and an engine without `cmd`, yet the human-mode message wins.
// `TieBreaksBeforeFormat` puts three engines in a match, yet the tie-break message comes first.
// `SwissSprtAfterRounds` is refused for its rounds before its SPRT table. Swiss cases show the
// round limit: 6 participants allow at most 5 rounds and 2 allow 1, while 7 may play 7.
const MessageCase kCases[] = {
    // Order of the engine tournament's checks.
    {"HumanModeFirst", Check::Engines, "mode = \"human\"\nconcurrency = 0\n[[engine]]\n",
     "human tournaments contain players, not engine executables"},
    {"OneEngine", Check::Engines, "format = \"round-robin\"\n" + engines(1),
     "at least two engines are required"},
    {"ScheduledWithOneEngine", Check::Engines,
     "format = \"scheduled\"\npairings-file = \"p.txt\"\n" + engines(1), ""},
    {"ScheduledWithoutFile", Check::Engines, "format = \"scheduled\"\n",
     "format `scheduled` requires `pairings-file`"},
    {"EngineBeforeFormat", Check::Engines,
     "format = \"swiss\"\nrounds = 9\n" + engines(2) + "[[engine]]\nst = 1\n",
     "engine missing `cmd`"},
    {"TieBreaksBeforeFormat", Check::Engines,
     "[tie-breaks]\nmode = \"shared\"\ncriteria = [\"wins\"]\n" + engines(3),
     "tie-breaks: shared mode cannot list ordering criteria"},
    {"MatchOfThreeBeforeSprt", Check::Engines, engines(3) + "[sprt]\nelo0 = 5\nelo1 = 5\n",
     "format `match` requires exactly two engines"},
    {"SprtPasses", Check::Engines, kTwo + kSprtMatch, ""},
    {"SprtEloEqual", Check::Engines, kTwo + "[sprt]\nelo0 = 5\nelo1 = 5\n",
     "sprt: elo1 must exceed elo0"},
    {"SprtAlphaHalf", Check::Engines, kTwo + "[sprt]\nelo0 = 0\nelo1 = 5\nalpha = 0.5\n",
     "sprt: alpha/beta must be in (0, 0.5)"},
    {"SprtBetaNan", Check::Engines, kTwo + "[sprt]\nelo0 = 0\nelo1 = 5\nbeta = nan\n",
     "sprt: alpha/beta must be in (0, 0.5)"},
    {"SprtOddGames", Check::Engines, "games = 3\n" + kTwo + kSprtMatch,
     "sprt requires paired games: `repeat = true` and even `games`"},
    {"SprtWithoutRepeat", Check::Engines, "repeat = false\n" + kTwo + kSprtMatch,
     "sprt requires paired games: `repeat = true` and even `games`"},
    {"SprtElo0Nan", Check::Engines, kTwo + "[sprt]\nelo0 = nan\nelo1 = 5\n",
     "sprt: elo0 and elo1 must be finite numbers"},
    {"SprtElo0MinusInf", Check::Engines, kTwo + "[sprt]\nelo0 = -inf\nelo1 = 5\n",
     "sprt: elo0 and elo1 must be finite numbers"},
    {"SprtElo1Inf", Check::Engines, kTwo + "[sprt]\nelo0 = 0\nelo1 = inf\n",
     "sprt: elo0 and elo1 must be finite numbers"},
    {"SprtMaxGamesFitsWhenEven", Check::Engines, kTwo + kSprtMatch + "max-games = 4294967294\n",
     ""},
    {"SprtMaxGamesBeyondU32", Check::Engines, kTwo + kSprtMatch + "max-games = 4294967295\n",
     "sprt: `max-games` must be at most 4294967294"},
    {"SwissRounds", Check::Engines, "format = \"swiss\"\nrounds = 6\n" + engines(6),
     "Swiss has at most 5 repeat-free rounds with 6 participants"},
    {"SwissOddCount", Check::Engines, "format = \"swiss\"\nrounds = 7\n" + engines(7), ""},
    {"SwissSprtAfterRounds", Check::Engines,
     "format = \"swiss\"\nrounds = 3\n" + engines(2) + kSprtMatch,
     "Swiss has at most 1 repeat-free rounds with 2 participants"},
    {"SwissSprt", Check::Engines, "format = \"swiss\"\n" + kTwo + kSprtMatch,
     "sprt requires format `match`"},
    {"SwissByeNan", Check::Engines, "format = \"swiss\"\nswiss-bye = nan\n" + kTwo,
     "`swiss-bye` must be a finite number"},
    {"SwissByeInf", Check::Engines, "format = \"swiss\"\nswiss-bye = inf\n" + kTwo,
     "`swiss-bye` must be a finite number"},
    {"DutchDefaults", Check::Engines, kDutch + kTwo,
     "FIDE Dutch uses one game per pairing: set `games = 1` and `repeat = false`"},
    {"DutchOneGameStillRepeats", Check::Engines, kDutch + "games = 1\n" + kTwo,
     "FIDE Dutch uses one game per pairing: set `games = 1` and `repeat = false`"},
    {"DutchReverse", Check::Engines, kDutchReady + "reverse = true\n" + kTwo,
     "FIDE Dutch assigns colours: set `reverse = false`"},
    {"DutchHalfPointBye", Check::Engines, kDutchReady + "swiss-bye = 0.5\n" + kTwo,
     "FIDE Dutch pairing-allocated byes are worth one point: set `swiss-bye = 1`"},
    {"DutchNanBye", Check::Engines, kDutchReady + "swiss-bye = nan\n" + kTwo,
     "FIDE Dutch pairing-allocated byes are worth one point: set `swiss-bye = 1`"},
    {"DutchIntegerBye", Check::Engines, kDutchReady + "swiss-bye = 1\n" + kTwo, ""},
    {"RoundRobinSprt", Check::Engines, "format = \"round-robin\"\n" + kTwo + kSprtMatch,
     "sprt requires format `match`"},
    {"GauntletSeedsLeavePool", Check::Engines, "format = \"gauntlet\"\nseeds = 3\n" + engines(4),
     ""},
    {"GauntletNoPool", Check::Engines, "format = \"gauntlet\"\nseeds = 4\n" + engines(4),
     "gauntlet: `seeds` must leave at least one pool engine"},
    {"ConcurrencyLast", Check::Engines, "concurrency = 0\n" + kTwo,
     "concurrency must be at least 1"},
    {"MaxThreadsZero", Check::Engines, kTwo + "[resources]\nmax-threads = 0\n",
     "resources.max-threads must be at least 1"},
    {"MaxMemoryZero", Check::Engines, kTwo + "[resources]\nmax-memory-mb = 0\n",
     "resources.max-memory-mb must be at least 1"},
    {"ThreadsOverLimit", Check::Engines,
     engine_with("st = 1\noption = { Threads = 16 }") + "[resources]\nmax-threads = 8\n",
     "engine 'a': resource-threads (16) exceeds resources.max-threads (8)"},
    {"MemoryUnknown", Check::Engines,
     engine_with("st = 1\noption = { Hash = 256 }") + "[resources]\nmax-memory-mb = 1000\n",
     "engine 'b': resource-memory-mb is required when resources.max-memory-mb is set and no Hash "
     "option can be inferred"},
    {"MemoryOverLimitComesFirst", Check::Engines,
     engine_with("st = 1\noption = { Hash = 256 }") + "[resources]\nmax-memory-mb = 300\n",
     "engine 'a': resource-memory-mb (372) exceeds resources.max-memory-mb (300)"},
    // Resolution of one entry.
    {"NoTimeControl", Check::Engines, engine_with(""),
     "engine 'a': needs `tc`, `st`, `depth`, or `nodes`"},
    {"TcAndSt", Check::Engines, engine_with("tc = \"40/60\"\nst = 1"),
     "engine 'a': `tc` and `st` are mutually exclusive"},
    {"TcRefusedWithoutEngineName", Check::Engines, engine_with("tc = \"abc\""),
     "bad base time in tc 'abc'"},
    {"DelayAndBronstein", Check::Engines, engine_with("tc = \"60\"\ndelay = 1\nbronstein = 1"),
     "engine 'a': `delay` and `bronstein` are mutually exclusive"},
    {"DelayZeroWithSt", Check::Engines, engine_with("st = 1\ndelay = 0"),
     "engine 'a': delay/bronstein/hourglass need a session time control"},
    {"HourglassOnInfinite", Check::Engines,
     engine_with("tc = \"inf\"\ndepth = 20\nhourglass = true"),
     "engine 'a': delay/bronstein/hourglass need a session time control"},
    {"InfiniteWithoutLimit", Check::Engines, engine_with("tc = \"INF\""),
     "engine 'a': infinite tc requires depth/nodes limits or maxmoves"},
    {"InfiniteWithMaxmoves", Check::Engines, "maxmoves = 1\n" + engine_with("tc = \"inf\""), ""},
    // Counts of 0 and empty names, which would play or show something else than written.
    {"GamesZero", Check::Engines, "games = 0\n" + kTwo,
     "`games` must be at least 1: it is the number of games per encounter"},
    {"RoundsZero", Check::Engines, "rounds = 0\n" + kTwo,
     "`rounds` must be at least 1: it is the number of rounds, each pairing the engines once"},
    {"GauntletSeedsZero", Check::Engines, "format = \"gauntlet\"\nseeds = 0\n" + engines(3),
     "gauntlet: `seeds` must be at least 1: it is the number of engines that play all the "
     "others"},
    {"KnockoutSeedsZeroSeedsNone", Check::Engines,
     "format = \"knockout\"\nseeds = 0\n" + engines(3), ""},
    {"MaxmovesZero", Check::Engines, "maxmoves = 0\n" + engine_with("tc = \"inf\""),
     "`maxmoves` must be at least 1; leave it out for games without a length limit"},
    {"SprtMaxGamesZero", Check::Engines, kTwo + kSprtMatch + "max-games = 0\n",
     "sprt: `max-games` must be at least 1; leave it out for 20000 games"},
    {"SprtMaxGamesOne", Check::Engines, kTwo + kSprtMatch + "max-games = 1\n", ""},
    {"NameEmpty", Check::Engines, "[[engine]]\nname = \"\"\ncmd = \"x\"\nst = 1\n" + engines(1),
     "engine 'x': `name` is empty; write a name, or leave `name` out to name the engine after its "
     "command"},
    // Limits that leave no time to move or reach the engine as unlimited searches.
    {"TcWithoutTime", Check::Engines, engine_with("tc = \"0+0\""),
     "engine 'a': tc '0+0' gives no time to move: its base is under 1 ms and it has no increment"},
    {"TcBaseUnderAMillisecond", Check::Engines, engine_with("tc = \"40/0.0004\""),
     "engine 'a': tc '40/0.0004' gives no time to move: its base is under 1 ms and it has no "
     "increment"},
    {"TcBaseJustUnderAMillisecond", Check::Engines, engine_with("tc = \"0.0009+0\""),
     "engine 'a': tc '0.0009+0' gives no time to move: its base is under 1 ms and it has no "
     "increment"},
    // A clock starts at its base, and the increment comes only after a move.
    {"TcOfIncrementOnly", Check::Engines, engine_with("tc = \"0+0.05\""),
     "engine 'a': tc '0+0.05' gives the first move no time: its base is under 1 ms, each clock "
     "starts at the base, and the increment is credited only after a move"},
    {"TcOfATinyIncrementOnly", Check::Engines, engine_with("tc = \"0+0.001\""),
     "engine 'a': tc '0+0.001' gives the first move no time: its base is under 1 ms, each clock "
     "starts at the base, and the increment is credited only after a move"},
    {"TcOfHalfMillisecondsOnly", Check::Engines, engine_with("tc = \"0.0005+0.0005\""),
     "engine 'a': tc '0.0005+0.0005' gives the first move no time: its base is under 1 ms, each "
     "clock starts at the base, and the increment is credited only after a move"},
    {"TcOfIncrementOnlyStartingWithIt", Check::Engines,
     "clock-start = \"base-plus-increment\"\n" + engine_with("tc = \"0+0.0001\""), ""},
    {"TcWithoutTimeStartingWithTheIncrement", Check::Engines,
     "clock-start = \"base-plus-increment\"\n" + engine_with("tc = \"0.0004\""),
     "engine 'a': tc '0.0004' gives no time to move: its base is under 1 ms and it has no "
     "increment"},
    // UCI carries the clocks alone: a delay reaches a CECP engine's own clock, never a UCI one.
    {"TcWithoutTimeButADelayForUci", Check::Engines, engine_with("tc = \"0\"\ndelay = 100"),
     "engine 'a': tc '0' gives a UCI engine no time for its first move: its base is under 1 ms, "
     "and UCI tells the engine its clock (\"wtime 0\"), never the `delay`, so it searches as if "
     "without limit and loses on time"},
    {"TcOfIncrementOnlyWithBronsteinForUci", Check::Engines,
     engine_with("tc = \"0+0.05\"\nbronstein = 50"),
     "engine 'a': tc '0+0.05' gives a UCI engine no time for its first move: its base is under "
     "1 ms, and UCI tells the engine its clock (\"wtime 0\"), never the `bronstein`, so it "
     "searches as if without limit and loses on time"},
    {"HourglassWithADelayForUci", Check::Engines,
     engine_with("tc = \"0+0\"\ndelay = 1000\nhourglass = true"),
     "engine 'a': tc '0+0' gives a UCI engine no time for its first move: its base is under 1 ms, "
     "and UCI tells the engine its clock (\"wtime 0\"), never the `delay`, so it searches as if "
     "without limit and loses on time"},
    {"TcWithoutTimeButADelayForAnEngineFoundOut", Check::Engines,
     engine_with("tc = \"0\"\ndelay = 100\nproto = \"auto\""),
     "engine 'a': tc '0' gives a UCI engine no time for its first move: its base is under 1 ms, "
     "and UCI tells the engine its clock (\"wtime 0\"), never the `delay`, so it searches as if "
     "without limit and loses on time"},
    {"TcWithoutTimeButADelayForCecp", Check::Engines,
     engine_with("tc = \"0\"\ndelay = 100\nproto = \"cecp\""), ""},
    {"TcOfIncrementOnlyWithADelayStartingWithIt", Check::Engines,
     "clock-start = \"base-plus-increment\"\n" + engine_with("tc = \"0+0.05\"\ndelay = 100"), ""},
    {"TcWithABaseAndADelayForUci", Check::Engines, engine_with("tc = \"0.001\"\ndelay = 100"), ""},
    {"DepthZero", Check::Engines, engine_with("depth = 0"),
     "engine 'a': `depth` must be at least 1"},
    {"NodesZeroBesideATc", Check::Engines, engine_with("tc = \"10+0.1\"\nnodes = 0"),
     "engine 'a': `nodes` must be at least 1"},
    {"DepthZeroFromEach", Check::Engines, "[each]\ndepth = 0\n" + kTwo,
     "engine 'a': `depth` must be at least 1"},
    {"StartTimeoutZero", Check::Engines, engine_with("st = 1\nstart-timeout = 0"),
     "engine 'a': `start-timeout` must be at least 1 ms: it is the time the engine has to answer "
     "its handshake; leave it out for 10000"},
    {"StartTimeoutZeroFromEach", Check::Engines, "[each]\nstart-timeout = 0\n" + kTwo,
     "engine 'a': `start-timeout` must be at least 1 ms: it is the time the engine has to answer "
     "its handshake; leave it out for 10000"},
    {"StartTimeoutOne", Check::Engines, engine_with("st = 1\nstart-timeout = 1"), ""},
    {"StallTimeoutZero", Check::Engines, engine_with("depth = 5\nstall-timeout = 0"),
     "engine 'a': `stall-timeout` must be at least 1 ms: it is the time the engine has to answer "
     "once its search budget is spent; leave it out for 10000"},
    {"StallTimeoutZeroFromEach", Check::Engines, "[each]\nstall-timeout = 0\n" + kTwo,
     "engine 'a': `stall-timeout` must be at least 1 ms: it is the time the engine has to answer "
     "once its search budget is spent; leave it out for 10000"},
    {"StallTimeoutOne", Check::Engines, engine_with("tc = \"inf\"\nnodes = 9\nstall-timeout = 1"),
     ""},
    {"KibitzerStallTimeoutZero", Check::Kibitzers, "[[kibitzer]]\ncmd = \"k\"\nstall-timeout = 0\n",
     "kibitzer 'k': `stall-timeout` must be at least 1 ms: it is the time the kibitzer has to "
     "answer once its search budget is spent; leave it out for 10000"},
    // A run of 0 moves is complete before the first score: every game would be decided at once.
    {"DrawMovecountZero", Check::Engines,
     kTwo + "[draw]\nmovenumber = 40\nmovecount = 0\nscore = 10\n",
     "`draw.movecount` must be at least 1: with 0 every game is adjudicated a draw at its first "
     "move, whatever the scores"},
    {"DrawMovecountZeroUnderTheCutechessRule", Check::Engines,
     "draw-rule = \"cutechess\"\n" + kTwo + "[draw]\nmovenumber = 1\nmovecount = 0\nscore = 10\n",
     "`draw.movecount` must be at least 1: with 0 every game is adjudicated a draw at its first "
     "move, whatever the scores"},
    {"DrawMovecountZeroOfACutechessRuleTurnedOff", Check::Engines,
     "draw-rule = \"cutechess\"\n" + kTwo + "[draw]\nmovenumber = 0\nmovecount = 0\nscore = 10\n",
     ""},
    {"DrawMovecountOne", Check::Engines,
     kTwo + "[draw]\nmovenumber = 0\nmovecount = 1\nscore = 0\n", ""},
    {"ResignMovecountZero", Check::Engines, kTwo + "[resign]\nmovecount = 0\nscore = 600\n",
     "`resign.movecount` must be at least 1: with 0 no run of losing scores is needed, and games "
     "are adjudicated lost from their first move"},
    {"ResignMovecountZeroTwoSidedUnderFastchess", Check::Engines,
     "resign-rule = \"fastchess\"\n" + kTwo +
         "[resign]\nmovecount = 0\nscore = 600\ntwosided = true\n",
     "`resign.movecount` must be at least 1: with 0 no run of losing scores is needed, and games "
     "are adjudicated lost from their first move"},
    {"ResignMovecountOne", Check::Engines, kTwo + "[resign]\nmovecount = 1\nscore = 0\n", ""},
    {"KibitzerStartTimeoutZero", Check::Kibitzers, "[[kibitzer]]\ncmd = \"k\"\nstart-timeout = 0\n",
     "kibitzer 'k': `start-timeout` must be at least 1 ms: it is the time the kibitzer has to "
     "answer its handshake; leave it out for 10000"},
    {"KibitzerNodesZero", Check::Kibitzers, "[[kibitzer]]\ncmd = \"k\"\nnodes = 0\n",
     "kibitzer 'k': `nodes` must be at least 1"},
    {"StNegative", Check::Engines, engine_with("st = -1"),
     "engine 'a': `st` must be a finite number of seconds giving at least 1 ms per move"},
    {"StNan", Check::Engines, engine_with("st = nan"),
     "engine 'a': `st` must be a finite number of seconds giving at least 1 ms per move"},
    {"StInfinite", Check::Engines, engine_with("st = inf"),
     "engine 'a': `st` must be a finite number of seconds giving at least 1 ms per move"},
    {"StBelowHalfMillisecond", Check::Engines, engine_with("st = 0.0004"),
     "engine 'a': `st` must be a finite number of seconds giving at least 1 ms per move"},
    {"ResourceThreadsZero", Check::Engines, engine_with("st = 1\nresource-threads = 0"),
     "engine resource-threads must be at least 1"},
    {"ResourceThreadsBelowOption", Check::Engines,
     engine_with("st = 1\nresource-threads = 2\noption = { Threads = 4 }"),
     "resource-threads (2) cannot be lower than option.Threads (4)"},
    {"ResourceMemoryZero", Check::Engines, engine_with("st = 1\nresource-memory-mb = 0"),
     "engine resource-memory-mb must be at least 1"},
    {"OptionValueLineFeed", Check::Engines, engine_with("st = 1\noption = { X = \"a\\nisready\" }"),
     "engine 'a': `option` must not contain line breaks or NUL characters"},
    {"OptionNameCarriageReturn", Check::Engines, engine_with("st = 1\noption = { \"X\\r\" = 1 }"),
     "engine 'a': `option` must not contain line breaks or NUL characters"},
    {"InitLineBreak", Check::Engines, engine_with("st = 1\ninit = [\"uci\\nquit\"]"),
     "engine 'a': `init` must not contain line breaks or NUL characters"},
    {"InitNul", Check::Engines, engine_with("st = 1\ninit = [\"a\\u0000\"]"),
     "engine 'a': `init` must not contain line breaks or NUL characters"},
    {"CmdNul", Check::Engines,
     "[[engine]]\nname = \"a\"\ncmd = \"x\\u0000y\"\nst = 1\n" + engines(1),
     "engine 'a': `cmd` must not contain NUL characters"},
    {"ArgsNul", Check::Engines, engine_with("st = 1\nargs = [\"-v\\u0000\"]"),
     "engine 'a': `args` must not contain NUL characters"},
    {"EnvNul", Check::Engines, engine_with("st = 1\nenv = { A = \"\\u0000\" }"),
     "engine 'a': `env` must not contain NUL characters"},
    // The child guard's mark is the program's: an engine that cleared it would escape a kill.
    {"EnvClearsTheGuardMark", Check::Engines,
     engine_with("st = 1\nenv = { VANTORELLE_GUARD = \"\" }"),
     "engine 'a': `env` must not set VANTORELLE_GUARD: the program marks every process it starts "
     "with it, to end them all if it is killed, and keeps that mark whatever `env` says; remove "
     "it from `env`"},
    {"EnvOfAKibitzerSetsTheGuardMark", Check::Kibitzers,
     "[[kibitzer]]\ncmd = \"k\"\nenv = { VANTORELLE_GUARD = \"1:2\" }\n",
     "kibitzer 'k': `env` must not set VANTORELLE_GUARD: the program marks every process it "
     "starts with it, to end them all if it is killed, and keeps that mark whatever `env` says; "
     "remove it from `env`"},
    {"DirNul", Check::Engines, engine_with("st = 1\ndir = \"/tmp\\u0000\""),
     "engine 'a': `dir` must not contain NUL characters"},
    {"NameLineFeed", Check::Engines,
     "[[engine]]\nname = \"a\\nb\"\ncmd = \"x\"\nst = 1\n" + engines(1),
     "engine \"a\\nb\": `name` must not contain control characters"},
    {"NameCarriageReturn", Check::Engines,
     "[[engine]]\nname = \"a\\r\"\ncmd = \"x\"\nst = 1\n" + engines(1),
     "engine \"a\\r\": `name` must not contain control characters"},
    {"NameNul", Check::Engines,
     "[[engine]]\nname = \"a\\u0000\"\ncmd = \"x\"\nst = 1\n" + engines(1),
     "engine \"a\\0\": `name` must not contain control characters"},
    {"NameFromCommandWithLineBreak", Check::Engines,
     "[[engine]]\ncmd = \"/opt/x\\ny\"\nst = 1\n" + engines(1),
     "engine \"x\\ny\": `name` must not contain control characters"},
    {"NameEscapeSequence", Check::Engines,
     "[[engine]]\nname = \"a\\u001b]0;title\\u0007\"\ncmd = \"x\"\nst = 1\n" + engines(1),
     "engine \"a\\u{1b}]0;title\\u{7}\": `name` must not contain control characters"},
    {"NameC1Control", Check::Engines,
     "[[engine]]\nname = \"a\\u009bc\"\ncmd = \"x\"\nst = 1\n" + engines(1),
     "engine \"a\\u{9b}c\": `name` must not contain control characters"},
    {"EventLineFeed", Check::Engines, "event = \"a\\n[Event \\\"b\\\"]\"\n" + kTwo,
     "`event` must not contain line breaks or NUL characters"},
    {"EventNul", Check::Engines, "event = \"a\\u0000\"\n" + kTwo,
     "`event` must not contain line breaks or NUL characters"},
    {"SiteCarriageReturn", Check::Engines, "site = \"here\\r\"\n" + kTwo,
     "`site` must not contain line breaks or NUL characters"},
    {"EventAndSiteWithTabAndQuote", Check::Engines,
     "event = \"a\\t\\\"b\\\"\"\nsite = \"c\\\\d\"\n" + kTwo, ""},
    // Tie-break checks.
    {"NoTieBreaksInKnockout", Check::Engines, "format = \"knockout\"\n" + kTwo, ""},
    {"EmptyTieBreaks", Check::Engines, "[tie-breaks]\n" + kTwo, ""},
    {"KoyaTwiceInSwiss", Check::Engines,
     "format = \"swiss\"\n" + kTwo + "[tie-breaks]\ncriteria = [\"koya\", \"koya\"]\n",
     "tie-breaks: each criterion may appear only once"},
    {"KoyaInRoundRobin", Check::Engines,
     "format = \"double-round-robin\"\n" + kTwo + "[tie-breaks]\ncriteria = [\"koya\"]\n", ""},
    {"KoyaInMatch", Check::Engines, kTwo + "[tie-breaks]\ncriteria = [\"koya\"]\n",
     "tie-breaks: Koya is only valid for round-robin formats"},
    {"BuchholzInRoundRobin", Check::Engines,
     "format = \"round-robin\"\n" + kTwo + "[tie-breaks]\ncriteria = [\"buchholz-cut1\"]\n",
     "tie-breaks: Buchholz must not be used for round-robin formats"},
    // Human tournaments.
    {"EngineMode", Check::Humans, kTwoPlayers, "engine tournaments do not contain human players"},
    {"HumanTieBreaksFirst", Check::Humans,
     "mode = \"human\"\n[tie-breaks]\ncriteria = [\"koya\"]\n",
     "tie-breaks: Koya is only valid for round-robin formats"},
    {"HumanDefaults", Check::Humans, "mode = \"human\"\n" + kTwoPlayers,
     "human mode currently supports format `swiss` only"},
    {"HumanLegacySwiss", Check::Humans, "mode = \"human\"\nformat = \"swiss\"\n" + kTwoPlayers,
     "human Swiss requires pairing-system `fide-dutch-2026`"},
    {"HumanDutchDefaults", Check::Humans, "mode = \"human\"\n" + kDutch + kTwoPlayers,
     "FIDE Dutch uses one game per pairing: set `games = 1` and `repeat = false`"},
    {"HumanNanBye", Check::Humans, kHuman + "swiss-bye = nan\n" + kTwoPlayers,
     "FIDE Dutch pairing-allocated byes are worth one point: set `swiss-bye = 1`"},
    {"OnePlayer", Check::Humans, kHuman + "[[player]]\nid = \"a\"\nname = \"Ann\"\n",
     "at least two human players are required"},
    {"IdsDifferingByBlank", Check::Humans,
     kHuman + "[[player]]\nid = \"a\"\nname = \"A\"\n[[player]]\nid = \"a \"\nname = \"B\"\n", ""},
    {"BlankId", Check::Humans,
     kHuman + "[[player]]\nid = \" \\u3000\"\nname = \"A\"\n[[player]]\nid = \"b\"\nname = \"B\"\n",
     "every player needs a stable id and a name"},
    {"EmptyNameBeforeLaterDuplicate", Check::Humans,
     kHuman + "[[player]]\nid = \"a\"\nname = \"A\"\n[[player]]\nid = \"b\"\nname = \"\"\n"
              "[[player]]\nid = \"a\"\nname = \"C\"\n",
     "every player needs a stable id and a name"},
    {"DuplicateId", Check::Humans,
     kHuman + "[[player]]\nid = \"a\"\nname = \"A\"\n[[player]]\nid = \"a\"\nname = \"B\"\n",
     "duplicate player id 'a'"},
    {"DuplicateFideId", Check::Humans,
     kHuman + "[[player]]\nid = \"a\"\nname = \"A\"\nfide-id = 123\n"
              "[[player]]\nid = \"b\"\nname = \"B\"\nfide-id = 123\n",
     "duplicate FIDE id 123"},
    {"FederationLowerCase", Check::Humans,
     kHuman + "[[player]]\nid = \"a\"\nname = \"A\"\nfederation = \"ger\"\n" +
         "[[player]]\nid = \"b\"\nname = \"B\"\nfederation = \"FRA\"\n",
     ""},
    {"FederationWithDigit", Check::Humans,
     kHuman + "[[player]]\nid = \"a\"\nname = \"Ann\"\nfederation = \"GE1\"\n" +
         "[[player]]\nid = \"b\"\nname = \"\"\n",
     "player 'Ann': federation must be a three-letter code"},
    {"FederationNonAscii", Check::Humans,
     kHuman + "[[player]]\nid = \"a\"\nname = \"Ann\"\nfederation = \"ÖST\"\n" +
         "[[player]]\nid = \"b\"\nname = \"B\"\n",
     "player 'Ann': federation must be a three-letter code"},
    // Kibitzers.
    {"KibitzerWithoutCmd", Check::Kibitzers, "[[kibitzer]]\nresource-memory-mb = 0\n",
     "kibitzer missing `cmd`"},
    {"KibitzerResources", Check::Kibitzers, "[[kibitzer]]\ncmd = \"k\"\nresource-memory-mb = 0\n",
     "engine resource-memory-mb must be at least 1"},
    {"KibitzerStZero", Check::Kibitzers, "[[kibitzer]]\ncmd = \"/x/k.exe\"\nst = 0.0\n",
     "kibitzer 'k': `st` must be a finite number of seconds giving at least 1 ms per move"},
    {"KibitzerInitLine", Check::Kibitzers, "[[kibitzer]]\ncmd = \"k\"\ninit = [\"a\\rb\"]\n",
     "kibitzer 'k': `init` must not contain line breaks or NUL characters"},
};

// Uses each case's own name for its test instance instead of an index.
std::string case_name(const ::testing::TestParamInfo<MessageCase>& param) {
  return param.param.name;
}

// Each entry becomes its own test, so one failing message does not hide the others.
INSTANTIATE_TEST_SUITE_P(All, ValidationMessages, ::testing::ValuesIn(kCases), case_name);

// A failure names the key as the user wrote it, in the entry or in `each`, and says what to write.
struct KeyedCase {
  // The key as ConfigFault reports it: a root key bare, a table key after its table, as
  // `sprt.elo1`, and an entry's key after its array and index counted from 0, as `engine[0].tc`,
  // or `each.tc` when the value came from `each`.
  std::string toml;
  std::string key;
  std::string message;  // a part of the message
  std::string fix;      // a part of the fix
};

// Checks one refused result: the key must match exactly, while the message and the advice in `fix`
// need only contain the given parts. The ASSERT returns from this helper alone, so a case that
// passes when it should fail is reported and the calling loop goes on.
template <typename T>
void expect_fault(const Keyed<T>& checked, const KeyedCase& c) {
  ASSERT_FALSE(checked.has_value()) << c.toml;
  const ConfigFault& fault = checked.error();
  EXPECT_EQ(fault.key.text(), c.key) << c.toml;
  EXPECT_NE(fault.error.display().find(c.message), std::string::npos)
      << c.toml << fault.error.display();
  EXPECT_NE(fault.fix.find(c.fix), std::string::npos) << c.toml << fault.fix;
}

// check_engine_tournament answers with a Keyed result; on failure it holds a ConfigFault that
// names the key, the error and the advice in `fix`.
TEST(CheckEngineTournament, NamesTheKeyAndWhatToWrite) {
  // Two entries without any time control, so `each` must supply it, and a fault in that supplied
  // value is named under `each`.
  const std::string no_tc = "[[engine]]\ncmd = \"a\"\n[[engine]]\ncmd = \"b\"\n";
  // Worked conversions in the advice: `1:00+1` is one minute, so `60+1`; `2:30` is 2 × 60 + 30 =
  // 150 seconds; ` 1:30:00+5 `, blanks and all, is 3600 + 1800 = 5400 seconds plus 5. A key set
  // both in the entry and in `each` is named in the entry, as `engine[1].tc`.
  const KeyedCase cases[] = {
      {engines(1), "engine", "at least two engines are required", "`[[engine]]` table"},
      {"rounds = 0\n" + kTwo, "rounds", "`rounds` must be at least 1", "`rounds = 1`"},
      {"concurrency = 0\n" + kTwo, "concurrency", "concurrency must be at least 1",
       "`concurrency = 1`"},
      {"format = \"gauntlet\"\nseeds = 4\n" + engines(4), "seeds", "pool engine",
       "`seeds = 3` or fewer"},
      {"format = \"swiss\"\nrounds = 6\n" + engines(6), "rounds", "at most 5",
       "`rounds = 5` or fewer"},
      {kTwo + "[sprt]\nelo0 = 5\nelo1 = 5\n", "sprt.elo1", "elo1 must exceed elo0",
       "`elo1 = 5`"},
      {"[tie-breaks]\nmode = \"shared\"\ncriteria = [\"wins\"]\n" + engines(3), "tie-breaks",
       "shared mode cannot list ordering criteria", "leave the table out"},
      // Keys of one entry, counted from 0.
      {engine_with("tc = \"1:00+1\""), "engine[0].tc",
       "tc '1:00+1' is not minutes:seconds: `:` separates the sessions of a time control",
       "`tc = \"60+1\"`"},
      {engine_with("tc = \"2:30\""), "engine[0].tc", "not minutes:seconds", "`tc = \"150\"`"},
      {engine_with("tc = \" 1:30:00+5 \""), "engine[0].tc", "not minutes:seconds",
       "`tc = \"5400+5\"`"},
      {engine_with("tc = \"1:60+1\""), "engine[0].tc",
       "only the final session of tc '1:60+1' may omit a move count", "sessions joined by \":\""},
      {engine_with("tc = \"1+x\""), "engine[0].tc", "bad increment",
       "\"[moves/]seconds[+increment]\""},
      {engine_with("tc = \"1\"\nst = 1"), "engine[0].st", "`tc` and `st` are mutually exclusive",
       "Keep one of `tc` and `st`"},
      {kTwo + "[[engine]]\nst = 1\n", "engine[2].cmd", "engine missing `cmd`", "`cmd = "},
      {engine_with("st = 1\nstart-timeout = 0"), "engine[0].start-timeout",
       "`start-timeout` must be at least 1 ms", "`start-timeout = 10000`"},
      {"[each]\nst = 1\nstall-timeout = 0\n[[engine]]\ncmd = \"a\"\n[[engine]]\ncmd = \"b\"\n",
       "each.stall-timeout", "`stall-timeout` must be at least 1 ms", "`stall-timeout = 10000`"},
      {kTwo + "[draw]\nmovenumber = 0\nmovecount = 0\nscore = 5\n", "draw.movecount",
       "adjudicated a draw at its first move", "`movecount = 8`, or leave `[draw]` out"},
      {kTwo + "[resign]\nmovecount = 0\nscore = 5\n", "resign.movecount",
       "adjudicated lost from their first move", "`movecount = 3`, or leave `[resign]` out"},
      {engine_with("tc = \"0+0.05\"\ndelay = 10"), "engine[0].tc", "no time for its first move",
       "as in tc = \"1+0.05\", or set clock-start = \"base-plus-increment\""},
      {engine_with("tc = \"0\"\nbronstein = 10"), "engine[0].tc", "never the `bronstein`",
       "as in tc = \"1\"."},
      {engine_with("tc = \"1\"\ndelay = 5\nbronstein = 5"), "engine[0].bronstein",
       "mutually exclusive", "Keep one of `delay` and `bronstein`"},
      {engine_with("st = 1\nresource-threads = 0"), "engine[0].resource-threads",
       "resource-threads must be at least 1", "`resource-threads = 1`"},
      {engine_with("st = 1\nenv = { A = \"x\\u0000y\" }"), "engine[0].env", "NUL characters",
       "Write `env` without NUL characters"},
      // A key the entry leaves to `each` is named there.
      {"[each]\ntc = \"1:00+1\"\n" + no_tc, "each.tc", "not minutes:seconds", "\"60+1\""},
      {"[each]\nst = 1\nstart-timeout = 0\n" + no_tc, "each.start-timeout",
       "`start-timeout` must be at least 1 ms", "10000"},
      {"[each]\nst = 1\ndepth = 0\n" + no_tc, "each.depth", "`depth` must be at least 1",
       "leave it out"},
      // The entry's own value wins over `each`, and is named in the entry.
      {"[each]\ntc = \"10+0.1\"\n[[engine]]\ncmd = \"a\"\n[[engine]]\ncmd = \"b\"\ntc = \"1:00\"\n",
       "engine[1].tc", "not minutes:seconds", "\"60\""},
      {"[each]\ncmd = \"x\"\n" + engine_with("tc = \"inf\""), "engine[0].tc",
       "infinite tc requires depth/nodes limits or maxmoves", "`maxmoves`"},
      {engine_with("tc = \"0+0.05\""), "engine[0].tc", "gives the first move no time",
       "as in tc = \"1+0.05\", or set clock-start = \"base-plus-increment\""},
      {"[each]\ntc = \"40/0+1\"\n" + no_tc, "each.tc", "gives the first move no time",
       "as in tc = \"40/1+1\""},
  };
  for (const KeyedCase& c : cases) expect_fault(check_engine_tournament(parse_ok(c.toml)), c);
}

TEST(CheckHumanTournament, NamesTheKeyAndWhatToWrite) {
  // Builds a player entry with the given id, a name of N followed by the id, and any extra keys.
  const auto player = [](const std::string& id, const std::string& keys) {
    return "[[player]]\nid = \"" + id + "\"\nname = \"N" + id + "\"\n" + keys;
  };
  // A repeated id or FIDE id is blamed on the later entry. The second `a` is `player[1].id`, and
  // the second `fide-id = 7`, in the third entry, is `player[2].fide-id`.
  const KeyedCase cases[] = {
      {kTwoPlayers, "mode", "engine tournaments do not contain human players",
       "`mode = \"human\"`"},
      {"mode = \"human\"\n" + kTwoPlayers, "format", "format `swiss` only",
       "`format = \"swiss\"`"},
      {kHuman + player("a", ""), "player", "at least two human players", "`[[player]]`"},
      {kHuman + player("a", "") + player("a", ""), "player[1].id", "duplicate player id 'a'",
       "an `id` of its own"},
      {kHuman + player("a", "") + player("b", "fide-id = 7\n") + player("c", "fide-id = 7\n"),
       "player[2].fide-id", "duplicate FIDE id 7", "leave `fide-id` out"},
      {kHuman + player("a", "") + player("b", "federation = \"GE1\"\n"), "player[1].federation",
       "federation must be a three-letter code", "\"GER\""},
  };
  for (const KeyedCase& c : cases) expect_fault(check_human_tournament(parse_ok(c.toml)), c);
}

// Both kibitzers share `cmd = "k"`, so the key tells them apart by index, `kibitzer[1]`, and the
// advice is compared whole.
TEST(CheckKibitzerEntries, NamesTheKeyOfTheEntry) {
  auto checked = check_kibitzer_entries(
      parse_ok("[[kibitzer]]\ncmd = \"k\"\n[[kibitzer]]\ncmd = \"k\"\nst = 0.0\n"));
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().key.text(), "kibitzer[1].st");
  EXPECT_EQ(checked.error().fix, "Write `st` in seconds a move, such as `st = 0.1`.");
}

// Each format gets two engines, no `[tie-breaks]` table and a `pairings-file`, which `scheduled`
// requires, and must pass with all other keys at their defaults. The streamed error is evaluated
// only when the expectation fails, so it is never read from a held value.
TEST(ValidateEngineTournament, EveryDefaultTieBreakPolicyPasses) {
  for (std::string format : {"match", "round-robin", "double-round-robin", "gauntlet", "pyramid",
                             "swiss", "knockout", "scheduled"}) {
    // Swiss with the default single round fits two engines, and a match has the exactly two
    // engines it needs.
    auto spec = parse_ok("format = \"" + format + "\"\npairings-file = \"p\"\n" + kTwo);
    auto profiles = validate_engine_tournament(spec);
    EXPECT_TRUE(profiles.has_value()) << format << ": " << profiles.error().display();
  }
}

// On success the engine validator returns one profile per `[[engine]]` entry in the order written,
// named after its command when `name` is absent.
TEST(ValidateEngineTournament, HandsBackOneProfilePerEntryInOrder) {
  auto profiles = validate_engine_tournament(parse_ok(engines(2)));
  ASSERT_TRUE(profiles.has_value());
  ASSERT_EQ(profiles->size(), 2u);
  EXPECT_EQ((*profiles)[0].name, "e0");
  EXPECT_EQ((*profiles)[1].name, "e1");
}

TEST(ValidateHumanTournament, ReturnsPlayersInSeedingOrder) {
  // The players are written in id order with ratings 2100, 2100, 2300 and 2100, so the written
  // order cannot pass for the seeding order.
  auto players = validate_human_tournament(parse_ok(kHuman + R"(
[[player]]
id = "p1"
name = "Untitled"
rating = 2100
[[player]]
id = "p2"
name = "Fm"
rating = 2100
title = "FM"
[[player]]
id = "p3"
name = "Wgm"
rating = 2300
title = "WGM"
[[player]]
id = "p4"
name = "Gm"
rating = 2100
title = "GM"
)"));
  ASSERT_TRUE(players.has_value()) << players.error().display();
  std::vector<std::string> ids;
  for (const auto& p : *players) ids.push_back(p.id);
  // The expected order puts rating first, 2300 before 2100, and then title among equal ratings:
  // GM, then FM, then no title.
  EXPECT_EQ(ids, (std::vector<std::string>{"p3", "p4", "p2", "p1"}));
}

}  // namespace
}  // namespace vantorelle::config_test
