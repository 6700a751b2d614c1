/*
 * Feeds whole foreign command lines to translate_compat_args and checks the full error text of
 * each rejection. Three groups are covered: arguments outside either dialect's option table,
 * options refused outright with a stated reason, and known options whose values or combinations
 * cannot be carried over. The dialect decides the tool-name prefix of every message and which
 * options are known, so an option can be accepted in one dialect and unknown in the other.
 * expect_failures runs the first and third groups.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialects.hpp"
#include "foreign/translate.hpp"

namespace vantorelle {
namespace {

using foreign_test::kCute;
using foreign_test::kFast;

// One command line that must fail: the dialect it is read in, its arguments in order, and the
// single message its chain must hold.
struct TranslateFailure {
  std::string name;
  CompatDialect dialect;
  std::vector<std::string> args;
  std::string message;
};

// Builds the message for an option that neither table knows. The tool name comes first, as in
// every message, then the option quoted exactly as written, then a fixed pointer to the native
// help.
std::string unknown(std::string_view tool, std::string_view option) {
  return std::string(tool) + ": unknown option '" + std::string(option) +
         "'. Vantorelle implements a documented subset; run `vantorelle --help` for the native "
         "interface.";
}

// Compares the whole chain, not just its first link, so a translation that wrapped its error in
// another context would fail. ASSERT_FALSE returns from this helper at the first case that
// translates, leaving later cases unchecked, and prints that case's name.
void expect_failures(const std::vector<TranslateFailure>& cases) {
  for (const TranslateFailure& c : cases) {
    auto config = translate_compat_args(c.dialect, c.args);
    ASSERT_FALSE(config) << c.name;
    EXPECT_EQ(config.error().chain(), std::vector<std::string>{c.message}) << c.name;
  }
}

// Only exact option names count: --help and -Engine are unknown, and so is an option from the
// other dialect's table. A first argument not starting with '-' is reported as unexpected, the
// empty string included, while "-5" is read as an unknown option. A line with no -engine, empty or
// not, fails with "no -engine given".
TEST(ForeignTranslation, ArgumentsOutsideTheOptionTablesFail) {
  // The last cases are judged on the whole line. Under kCute a knockout tournament refuses -rounds
  // whether it comes before or after -tournament. Under kFast, -games 3 together with -rounds 3
  // gets the game-limit message.
  expect_failures({
      {"help_is_no_foreign_option",
       kCute,
       {"-engine", "cmd=a", "--help"},
       unknown("cutechess-cli", "--help")},
      {"made_up_option", kFast, {"-engine", "cmd=a", "-hash", "64"}, unknown("fastchess", "-hash")},
      {"option_case_matters", kCute, {"-Engine", "cmd=a"}, unknown("cutechess-cli", "-Engine")},
      {"fastchess_only_option_in_cutechess",
       kCute,
       {"-engine", "cmd=a", "-scoreinterval", "5"},
       unknown("cutechess-cli", "-scoreinterval")},
      {"cutechess_only_option_in_fastchess",
       kFast,
       {"-engine", "cmd=a", "-bookmode", "ram"},
       unknown("fastchess", "-bookmode")},
      {"bare_file_first",
       kCute,
       {"games.pgn", "-engine", "cmd=a"},
       "cutechess-cli: unexpected argument 'games.pgn'"},
      {"empty_argument_first", kFast, {""}, "fastchess: unexpected argument ''"},
      {"number_first", kFast, {"-5"}, unknown("fastchess", "-5")},
      {"nothing_at_all", kCute, {}, "cutechess-cli: no -engine given"},
      {"no_engine", kFast, {"-games", "4", "-each", "cmd=a"}, "fastchess: no -engine given"},
      // fastchess takes -games above 2 for the rounds; above 2 both ways is refused.
      // cutechess-cli's knockout takes no -rounds at all, wherever it stands in the line.
      {"knockout_rounds_after",
       kCute,
       {"-engine", "cmd=a", "-engine", "cmd=b", "-tournament", "knockout", "-rounds", "1"},
       "cutechess-cli: -rounds 1: -tournament knockout does not support user-defined round "
       "multipliers"},
      {"knockout_rounds_before",
       kCute,
       {"-rounds", "3", "-engine", "cmd=a", "-engine", "cmd=b", "-engine", "cmd=c", "-tournament",
        "knockout"},
       "cutechess-cli: -rounds 3: -tournament knockout does not support user-defined round "
       "multipliers"},
      {"fastchess_games_and_rounds_above_two",
       kFast,
       {"-engine", "cmd=a", "-engine", "cmd=b", "-games", "3", "-rounds", "3"},
       "fastchess: -games 3 -rounds 3: Exceeded -game limit! Must be less than 2"},
  });
}

// Each option here is refused on sight, with one message: the tool name, the option, its reason,
// and a fixed sentence on why refusing beats ignoring. -tbignore50 is listed under both dialects
// with the same reason; every other option is listed under one dialect only.
TEST(ForeignTranslation, RefusedOptionsGiveTheirReason) {
  // One refused option and the reason text that must stand between the fixed parts of the message.
  struct Refused {
    CompatDialect dialect;
    std::string option;
    std::string reason;
  };
  const std::vector<Refused> refused = {
      {kCute, "-bookmode", "Vantorelle always loads Polyglot books into memory"},
      {kCute, "-engines", "engine configuration files are not supported; use -engine"},
      {kCute, "-conf", "engine configuration files are not supported; use -engine"},
      {kCute, "-tbignore50", "Vantorelle always applies the fifty-move rule to tablebase results"},
      {kFast, "-tbignore50", "Vantorelle always applies the fifty-move rule to tablebase results"},
      {kFast, "-tbadjudicate", "tablebase adjudication is controlled by -tb and -tbpieces"},
      {kFast, "-crc32", "no equivalent in Vantorelle"},
      {kFast, "-quick", "no equivalent in Vantorelle"},
      {kFast, "-strict", "no equivalent in Vantorelle"},
      {kFast, "-testEnv", "no equivalent in Vantorelle"},
      {kFast, "-check-mate-pvs", "no equivalent in Vantorelle"},
  };
  // "x=1" and "y" stand for any values that might follow. Since no -engine is given, a refusal
  // checked only at the end would come out as "no -engine given" instead, so this also pins that
  // the refusal comes first.
  for (const Refused& r : refused) {
    // Refused whatever follows, before the missing engine is noticed.
    auto config = translate_compat_args(r.dialect, std::vector<std::string>{r.option, "x=1", "y"});
    ASSERT_FALSE(config) << r.option;
    // Only the first link is compared here, unlike in expect_failures. The prefix comes from
    // tool_name for the dialect, and the dash in the message is part of the expected text.
    EXPECT_EQ(config.error().chain().front(),
              std::string(tool_name(r.dialect)) + ": '" + r.option + "' is not supported — " +
                  r.reason +
                  ". Refusing rather than ignoring it, because a silently dropped option changes "
                  "what the run measures.")
        << r.option;
  }
}

// A plain option takes exactly one value, and the message counts what was given (0 or 2). "-5" is
// taken as the value of -games and then refused as a number; under kCute a negative -concurrency
// is refused too, and 4294967296 fits no count. Zero counts are refused as "must be at least 1",
// "+0" included. An engine item is named by the engine's place (#1, #2), and an -each item by
// -each. -repeat accepts only 2, kCute allows one -each, and the first failing argument wins over
// a later refused option.
TEST(ForeignTranslation, BadValuesEndTheTranslation) {
  // Under kCute, -pgnout takes a bare file but refuses trailing modifiers. Under kFast, -pgnout
  // and -epdout take key=value items and need file=. A missing folder is refused; under kCute a
  // value starting with file= is taken whole as the name. Keyed options such as -config, -draw,
  // -resign, -sprt and -openings name their known keys when given another. Under kCute, -draw,
  // -resign and -sprt need every listed key. A -config discard=true after engines reports how many
  // it drops: 2 after both engines, 1 between them.
  expect_failures({
      {"two_values",
       kCute,
       {"-engine", "cmd=a", "-games", "10", "20"},
       "cutechess-cli: '-games' takes exactly one value, got 2"},
      {"no_value",
       kFast,
       {"-engine", "cmd=a", "-concurrency"},
       "fastchess: '-concurrency' takes exactly one value, got 0"},
      {"negative_number_joins_and_fails",
       kCute,
       {"-engine", "cmd=a", "-games", "-5"},
       "cutechess-cli: '-games' expects a number, got '-5'"},
      // Only fastchess reads a negative count, as the hardware threads less that many.
      {"negative_concurrency",
       kCute,
       {"-engine", "cmd=a", "-concurrency", "-2"},
       "cutechess-cli: '-concurrency' expects a number, got '-2'"},
      {"fastchess_concurrency_beyond_the_machine",
       kFast,
       {"-engine", "cmd=a", "-engine", "cmd=b", "-concurrency", "100000"},
       "fastchess: -concurrency 100000: Concurrency exceeds number of CPUs. Use "
       "-force-concurrency to override."},
      {"fastchess_protocol",
       kFast,
       {"-engine", "cmd=a", "-each", "proto=cecp"},
       "fastchess: -each proto=cecp: Unsupported protocol"},
      {"number_beyond_32_bits",
       kFast,
       {"-engine", "cmd=a", "-rounds", "4294967296"},
       "fastchess: '-rounds' expects a number, got '4294967296'"},
      {"two_events",
       kCute,
       {"-engine", "cmd=a", "-event", "a", "b"},
       "cutechess-cli: '-event' takes exactly one value, got 2"},
      {"engine_parameter",
       kFast,
       {"-engine", "cmd=a", "hash=1"},
       "fastchess: -engine #1 hash=1: unknown engine parameter (an engine's own option is "
       "written option.hash=1)"},
      // The engine is named by its place in the line, an item of -each by -each.
      {"second_engine_refused_item",
       kCute,
       {"-engine", "cmd=a", "-engine", "cmd=b", "tscale=2"},
       "cutechess-cli: -engine #2 tscale=2: per-engine time scaling has no equivalent (write the "
       "engine's own tc=)"},
      {"each_item",
       kFast,
       {"-engine", "cmd=a", "-engine", "cmd=b", "-each", "tc=1:xx"},
       "fastchess: -each tc=1:xx: expected [moves/]seconds or [moves/]minutes:seconds, then "
       "[+increment]"},
      {"each_protocol",
       kCute,
       {"-each", "proto=uci2", "-engine", "cmd=a"},
       "cutechess-cli: -each proto=uci2: unknown protocol (write one of `uci`, `cecp`, `xboard`)"},
      {"variant",
       kCute,
       {"-engine", "cmd=a", "-variant", "atomic"},
       "cutechess-cli: -variant atomic: unsupported variant (write one of `standard`, `chess960`, "
       "`fischerandom`)"},
      {"repeat_other_than_pairs",
       kCute,
       {"-engine", "cmd=a", "-repeat", "4"},
       "cutechess-cli: '-repeat 4' asks for 4 games per opening; Vantorelle supports paired "
       "openings only (-repeat 2)"},
      {"repeat_word",
       kFast,
       {"-engine", "cmd=a", "-repeat", "x=y"},
       "fastchess: '-repeat' expects a number, got 'x=y'"},
      {"pgnout_without_file",
       kCute,
       {"-engine", "cmd=a", "-pgnout"},
       "cutechess-cli: '-pgnout' needs a file"},
      {"pgnout_modifiers",
       kCute,
       {"-engine", "cmd=a", "-pgnout", "out.pgn", "min", "fi"},
       "cutechess-cli: '-pgnout' modifiers (min fi) are not supported; Vantorelle always writes "
       "full PGN"},
      // fastchess takes its record files by file= only.
      {"pgnout_fastchess_bare_file",
       kFast,
       {"-engine", "cmd=a", "-pgnout", "out.pgn"},
       "fastchess: '-pgnout' takes key=value items, got 'out.pgn'"},
      // Records in a folder that is not there: cutechess-cli opens "file=sub/final.epd" in a
      // folder "file=sub", and neither program makes a folder.
      {"epdout_cutechess_file_prefix_before_a_folder",
       kCute,
       {"-engine", "cmd=a", "-epdout", "file=sub/final.epd"},
       "cutechess-cli: -epdout file=sub/final.epd: cutechess-cli takes the whole value as the file "
       "name, and cannot open it in the folder 'file=sub', which does not exist; write -epdout "
       "sub/final.epd once the folder 'sub' exists"},
      {"pgnout_cutechess_file_prefix_before_an_existing_folder",
       kCute,
       {"-engine", "cmd=a", "-pgnout", "file=" VANTORELLE_TEST_FIXTURES "/g.pgn"},
       "cutechess-cli: -pgnout file=" VANTORELLE_TEST_FIXTURES
       "/g.pgn: cutechess-cli takes the whole value as the file name, and cannot open it in the "
       "folder 'file=" VANTORELLE_TEST_FIXTURES
       "', which does not exist; write -pgnout " VANTORELLE_TEST_FIXTURES "/g.pgn"},
      {"pgnout_cutechess_missing_folder",
       kCute,
       {"-engine", "cmd=a", "-pgnout", "sub/g.pgn"},
       "cutechess-cli: -pgnout sub/g.pgn: the folder 'sub' does not exist, so cutechess-cli could "
       "not open the file and would play on writing none of the games; make the folder first "
       "(mkdir -p 'sub'), or name a file in a folder that exists"},
      {"epdout_fastchess_missing_folder",
       kFast,
       {"-engine", "cmd=a", "-epdout", "file=sub/final.epd"},
       "fastchess: -epdout file=sub/final.epd: the folder 'sub' does not exist, so fastchess could "
       "not open the file and would play on writing none of the positions; make the folder first "
       "(mkdir -p 'sub'), or name a file in a folder that exists"},
      // outname= only names fastchess's state file; file= resumes from one.
      {"config_file_resumes",
       kFast,
       {"-engine", "cmd=a", "-config", "outname=s.json", "file=s.json"},
       "fastchess: '-config' is not supported — file= resumes a fastchess run from the file "
       "fastchess saved, which Vantorelle cannot read; a translated run is continued with "
       "`vantorelle resume DIR`. Refusing rather than ignoring it, because a silently dropped "
       "option changes what the run measures."},
      // fastchess knows discard=true only.
      {"config_discard_false",
       kFast,
       {"-engine", "cmd=a", "-engine", "cmd=b", "-config", "discard=false"},
       "fastchess: -config discard=false: Unrecognized config option (fastchess takes only "
       "discard=true, which drops the options written before it; leave it out to keep them)"},
      {"config_stats_word",
       kFast,
       {"-engine", "cmd=a", "-config", "stats=yes"},
       "fastchess: -config stats=yes: expected true or false"},
      {"config_key",
       kFast,
       {"-engine", "cmd=a", "-config", "name=s.json"},
       "fastchess: -config name=s.json: unknown parameter (write one of `file=`, `outname=`, "
       "`stats=`, `discard=`)"},
      {"config_bare_item",
       kFast,
       {"-engine", "cmd=a", "-config", "s.json"},
       "fastchess: '-config' takes key=value items, got 's.json'"},
      // fastchess drops every option before discard=true, the engines too, and then has none.
      {"config_discard_after_engines",
       kFast,
       {"-engine", "cmd=a", "-engine", "cmd=b", "-games", "4", "-config", "discard=true"},
       "fastchess: -config discard=true: fastchess drops every option written before it, the "
       "-engine options too (2 of them), and then refuses the line (\"Need at least two "
       "engines\"); write -config discard=true before the engines, or leave it out"},
      {"config_discard_between_engines",
       kFast,
       {"-engine", "cmd=a", "-config", "discard=true", "-engine", "cmd=b"},
       "fastchess: -config discard=true: fastchess drops every option written before it, the "
       "-engine options too (1 of them), and then refuses the line (\"Need at least two "
       "engines\"); write -config discard=true before the engines, or leave it out"},
      {"epdout_fastchess_bare_file",
       kFast,
       {"-engine", "cmd=a", "-epdout", "out.epd"},
       "fastchess: '-epdout' takes key=value items, got 'out.epd'"},
      {"epdout_append_off",
       kFast,
       {"-engine", "cmd=a", "-epdout", "file=o.epd", "append=false"},
       "fastchess: -epdout append=false: Vantorelle always appends to an existing EPD file"},
      {"epdout_pgn_item",
       kFast,
       {"-engine", "cmd=a", "-epdout", "file=o.epd", "notation=san"},
       "fastchess: -epdout notation=san: unknown parameter (write `file=` or `append=`)"},
      {"epdout_without_file",
       kFast,
       {"-engine", "cmd=a", "-epdout", "append=true"},
       "fastchess: '-epdout' needs a file"},
      {"cutechess_bare_debug",
       kCute,
       {"-engine", "cmd=a", "-debug"},
       "cutechess-cli: '-debug' needs a value; cutechess-cli refuses a bare -debug"},
      {"fastchess_variant_chess960",
       kFast,
       {"-engine", "cmd=a", "-variant", "chess960"},
       "fastchess: -variant chess960: unsupported variant (write `standard` or `fischerandom`)"},
      {"scoreinterval_number",
       kFast,
       {"-engine", "cmd=a", "-scoreinterval", "x"},
       "fastchess: '-scoreinterval' expects a number, got 'x'"},
      {"pgnout_notation",
       kFast,
       {"-engine", "cmd=a", "-pgnout", "file=o.pgn", "notation=lan"},
       "fastchess: -pgnout notation=lan: Vantorelle writes SAN moves only"},
      // The other comment fields are left out with a notice; a principal variation is refused.
      {"pgnout_pv",
       kFast,
       {"-engine", "cmd=a", "-pgnout", "file=o.pgn", "nodes=false", "pv=true"},
       "fastchess: -pgnout pv=true: Vantorelle's move comments carry the score, the depth and the "
       "time only"},
      {"pgnout_min",
       kFast,
       {"-engine", "cmd=a", "-pgnout", "file=o.pgn", "min=true"},
       "fastchess: -pgnout min=true: Vantorelle always writes full PGN"},
      {"pgnout_append_off",
       kFast,
       {"-engine", "cmd=a", "-pgnout", "file=o.pgn", "append=false"},
       "fastchess: -pgnout append=false: Vantorelle always appends to an existing PGN file"},
      {"pgnout_not_a_truth_value",
       kFast,
       {"-engine", "cmd=a", "-pgnout", "file=o.pgn", "nps=1"},
       "fastchess: -pgnout nps=1: expected true or false"},
      // A modifier is never taken for the file.
      {"pgnout_modifiers_without_file",
       kFast,
       {"-engine", "cmd=a", "-pgnout", "notation=san", "nodes=false"},
       "fastchess: '-pgnout' needs a file"},
      {"pgnout_unknown_key",
       kFast,
       {"-engine", "cmd=a", "-pgnout", "file=o.pgn", "format=pgn"},
       "fastchess: -pgnout format=pgn: unknown parameter (write one of `file=`, `append=`, "
       "`notation=`, `min=`, `nodes=`, `seldepth=`, `nps=`, `hashfull=`, `tbhits=`, `timeleft=`, "
       "`latency=`, `pv=`)"},
      {"games_zero",
       kCute,
       {"-engine", "cmd=a", "-games", "0"},
       "cutechess-cli: '-games' must be at least 1"},
      {"maxmoves_zero",
       kCute,
       {"-engine", "cmd=a", "-maxmoves", "0"},
       "cutechess-cli: '-maxmoves' must be at least 1"},
      {"rounds_zero",
       kFast,
       {"-engine", "cmd=a", "-rounds", "+0"},
       "fastchess: '-rounds' must be at least 1"},
      {"second_each_cutechess",
       kCute,
       {"-each", "tc=10", "-engine", "cmd=a", "-each", "depth=3"},
       "cutechess-cli: '-each' may be given only once"},
      {"affinity_cpu_list",
       kFast,
       {"-engine", "cmd=a", "-use-affinity", "0-3"},
       "fastchess: '-use-affinity' with a CPU list (0-3) is not supported; without a list, "
       "Vantorelle places the engines on the CPUs it may use in order"},
      {"draw_bare_item",
       kFast,
       {"-engine", "cmd=a", "-draw", "movenumber"},
       "fastchess: '-draw' takes key=value items, got 'movenumber'"},
      {"draw_cutechess_needs_every_key",
       kCute,
       {"-engine", "cmd=a", "-draw", "movenumber=40", "score=10"},
       "cutechess-cli: -draw needs movenumber=, movecount= and score="},
      {"resign_cutechess_needs_every_key",
       kCute,
       {"-engine", "cmd=a", "-resign", "movecount=3", "twosided=true"},
       "cutechess-cli: -resign needs movecount= and score="},
      {"tb_without_path", kCute, {"-engine", "cmd=a", "-tb"}, "cutechess-cli: '-tb' needs a path"},
      {"tournament_of_the_other_dialect",
       kFast,
       {"-engine", "cmd=a", "-tournament", "round-robin"},
       "fastchess: -tournament round-robin: unsupported tournament type (write `roundrobin` or "
       "`gauntlet`)"},
      {"swiss",
       kCute,
       {"-engine", "cmd=a", "-tournament", "swiss"},
       "cutechess-cli: -tournament swiss: unsupported tournament type (write one of "
       "`round-robin`, `gauntlet`, `knockout`, `pyramid`)"},
      {"draw_key",
       kFast,
       {"-engine", "cmd=a", "-draw", "movenumber=1", "moves=3"},
       "fastchess: -draw moves=3: unknown parameter (write one of `movenumber=`, `movecount=`, "
       "`score=`)"},
      {"draw_number",
       kFast,
       {"-engine", "cmd=a", "-draw", "score=-5"},
       "fastchess: -draw score=-5: invalid digit found in string"},
      {"resign_key",
       kFast,
       {"-engine", "cmd=a", "-resign", "twosided=1", "side=2"},
       "fastchess: -resign side=2: unknown parameter (write one of `movecount=`, `score=`, "
       "`twosided=`)"},
      {"resign_number",
       kCute,
       {"-engine", "cmd=a", "-resign", "movecount=3", "score=99999999999"},
       "cutechess-cli: -resign score=99999999999: number too large to fit in target type"},
      {"sprt_without_elo1",
       kFast,
       {"-engine", "cmd=a", "-sprt", "elo0=0"},
       "fastchess: -sprt needs elo0= and elo1="},
      {"sprt_cutechess_needs_alpha_and_beta",
       kCute,
       {"-engine", "cmd=a", "-sprt", "elo0=0", "elo1=5", "alpha=0.05"},
       "cutechess-cli: -sprt needs elo0=, elo1=, alpha= and beta="},
      {"sprt_model",
       kFast,
       {"-engine", "cmd=a", "-sprt", "elo0=0", "elo1=5", "model=bayes"},
       "fastchess: -sprt model=bayes: unknown SPRT model (write `logistic` or `normalized`)"},
      {"sprt_bayesian_model",
       kFast,
       {"-engine", "cmd=a", "-sprt", "elo0=0", "elo1=5", "model=bayesian"},
       "fastchess: -sprt model=bayesian: the bayesian model is not supported (write `logistic` or "
       "`normalized`)"},
      {"sprt_key",
       kCute,
       {"-engine", "cmd=a", "-sprt", "elo0=0", "elo1=5", "alpha=0.05", "beta=0.05", "games=9"},
       "cutechess-cli: -sprt games=9: unknown parameter (write one of `elo0=`, `elo1=`, "
       "`alpha=`, `beta=`, `model=`)"},
      {"sprt_float",
       kFast,
       {"-engine", "cmd=a", "-sprt", "elo0=", "elo1=5"},
       "fastchess: -sprt elo0=: cannot parse float from empty string"},
      {"openings_without_file",
       kCute,
       {"-engine", "cmd=a", "-openings", "format=pgn"},
       "cutechess-cli: -openings needs file="},
      {"openings_start_zero",
       kFast,
       {"-engine", "cmd=a", "-openings", "file=b.epd", "start=0"},
       "fastchess: -openings start=0: must be at least 1"},
      {"openings_format",
       kCute,
       {"-engine", "cmd=a", "-openings", "file=b.bin", "format=bin"},
       "cutechess-cli: -openings format=bin: unknown openings format (write `epd` or `pgn`)"},
      {"openings_order",
       kFast,
       {"-engine", "cmd=a", "-openings", "file=b", "order=shuffle"},
       "fastchess: -openings order=shuffle: unknown openings order (write `sequential` or "
       "`random`)"},
      {"openings_policy_fastchess",
       kFast,
       {"-engine", "cmd=a", "-openings", "file=b", "policy=encounter"},
       "fastchess: -openings policy=encounter: unsupported openings policy (write `round`)"},
      {"openings_policy_of_our_own",
       kCute,
       {"-engine", "cmd=a", "-openings", "file=b", "policy=game"},
       "cutechess-cli: -openings policy=game: unsupported openings policy (write one of "
       "`default`, `encounter`, `round`)"},
      {"openings_key",
       kCute,
       {"-engine", "cmd=a", "-openings", "file=b", "depth=3"},
       "cutechess-cli: -openings depth=3: unknown parameter (write one of `file=`, `format=`, "
       "`order=`, `policy=`, `plies=`, `start=`)"},
      {"openings_plies",
       kCute,
       {"-engine", "cmd=a", "-openings", "file=b", "plies=x"},
       "cutechess-cli: -openings plies=x: invalid digit found in string"},
      {"first_failure_wins",
       kCute,
       {"-engine", "cmd=a", "-games", "x", "-bookmode", "ram"},
       "cutechess-cli: '-games' expects a number, got 'x'"},
  });
}

}  // namespace
}  // namespace vantorelle
