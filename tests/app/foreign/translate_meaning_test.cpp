// What a translated line plays: the games, openings, stopping rule, adjudication and engine
// settings that the foreign program would give the same line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "config/toml_writer.hpp"
#include "dialects.hpp"
#include "foreign/translate.hpp"
#include "platform/host_info.hpp"

namespace vantorelle {
namespace {

using foreign_test::kCute;
using foreign_test::kFast;

struct MeaningCase {
  std::string name;
  CompatDialect dialect;
  std::vector<std::string> args;
  std::function<void(const TournamentConfig&)> check;
};

std::vector<std::string> two_engines(std::vector<std::string> rest) {
  std::vector<std::string> args = {"-engine", "cmd=a", "-engine", "cmd=b"};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

TEST(ForeignTranslation, LinesKeepTheirForeignMeaning) {
  const std::vector<MeaningCase> cases = {
      {"cutechess_bare_match_is_one_game", kCute, two_engines({}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.games, 1u);
         EXPECT_EQ(c.rounds, 1u);
         EXPECT_FALSE(c.recover);
       }},
      // Every game takes the next opening and colours alternate over the whole match.
      {"cutechess_rounds_without_repeat", kCute,
       two_engines({"-rounds", "6", "-openings", "file=o.epd"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.games, 6u);
         EXPECT_EQ(c.rounds, 1u);
         EXPECT_TRUE(c.repeat);
         EXPECT_EQ(c.openings->policy, AdvancePolicy::Game);
       }},
      {"cutechess_repeat_shares_openings", kCute,
       two_engines({"-rounds", "6", "-games", "2", "-repeat", "-openings", "file=o.epd"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.games, 12u);
         EXPECT_EQ(c.openings->policy, AdvancePolicy::Default);
       }},
      {"cutechess_round_robin_keeps_rounds",
       kCute,
       {"-engine", "cmd=a", "-engine", "cmd=b", "-engine", "cmd=c", "-rounds", "3", "-games", "2"},
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.format, FormatKind::RoundRobin);
         EXPECT_EQ(c.rounds, 3u);
         EXPECT_EQ(c.games, 2u);
       }},
      // -config discard=true drops the options before it: fastchess's defaults hold again.
      {"fastchess_discard_drops_earlier_options",
       kFast,
       {"-games", "1", "-rounds", "3", "-recover", "-config", "discard=true", "-engine", "cmd=a",
        "-engine", "cmd=b"},
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.rounds, 2u);
         EXPECT_EQ(c.games, 2u);
         EXPECT_FALSE(c.recover);
         EXPECT_EQ(c.engine.size(), 2u);
       }},
      {"fastchess_bare_match_is_two_rounds_of_two", kFast, two_engines({}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.rounds, 2u);
         EXPECT_EQ(c.games, 2u);
         EXPECT_TRUE(c.repeat);
         EXPECT_FALSE(c.recover);
       }},
      // cutechess-cli ends a game on a trusted engine's mate score.
      {"cutechess_trust_ends_games_on_mate_scores", kCute,
       two_engines({"-each", "tc=10", "proto=uci", "trust"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.trust_rule, TrustRule::Cutechess);
         EXPECT_EQ(c.engine[1].trust, true);
       }},
      {"cutechess_without_trust", kCute, two_engines({"-each", "tc=10", "proto=uci"}),
       [](const TournamentConfig& c) { EXPECT_FALSE(c.trust_rule.has_value()); }},
      // Under tc=inf cutechess-cli sends no time per move.
      {"cutechess_st_beside_infinite_tc", kCute,
       two_engines({"-each", "proto=uci", "tc=inf", "st=1", "depth=2"}),
       [](const TournamentConfig& c) {
         for (const EngineConfig& engine : c.engine) {
           EXPECT_FALSE(engine.st.has_value());
           EXPECT_EQ(engine.tc, "inf");
           EXPECT_EQ(engine.depth, 2u);
         }
       }},
      // cutechess-cli judges the results its CECP engines claim; UCI engines claim none.
      {"cutechess_cecp_claims_are_judged", kCute,
       {"-engine", "cmd=a", "proto=xboard", "-engine", "cmd=b", "proto=uci", "-each", "tc=10"},
       [](const TournamentConfig& c) { EXPECT_EQ(c.claim_rule, ClaimRule::Cutechess); }},
      {"cutechess_uci_claims_nothing", kCute, two_engines({"-each", "tc=10", "proto=uci"}),
       [](const TournamentConfig& c) { EXPECT_FALSE(c.claim_rule.has_value()); }},
      // Keys the translation sets are left out where they change nothing: no increment, one seed.
      {"clock_start_only_with_an_increment", kCute, two_engines({"-each", "tc=10", "proto=uci"}),
       [](const TournamentConfig& c) { EXPECT_FALSE(c.clock_start.has_value()); }},
      {"clock_start_with_an_increment", kFast, two_engines({"-each", "tc=10+0.1"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.clock_start, ClockStart::BasePlusIncrement);
       }},
      {"fastchess_gauntlet_of_one_seed", kFast,
       {"-engine", "cmd=a", "-engine", "cmd=b", "-engine", "cmd=c", "-tournament", "gauntlet"},
       [](const TournamentConfig& c) { EXPECT_FALSE(c.pairing_rule.has_value()); }},
      // fastchess numbers a name asked for again: Dev, Dev_2, Dev_3.
      {"fastchess_repeated_names", kFast,
       {"-engine", "cmd=a", "name=Dev", "-engine", "cmd=b", "name=Dev", "-engine", "cmd=c",
        "name=Dev", "-engine", "cmd=d"},
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.engine[0].name, "Dev");
         EXPECT_EQ(c.engine[1].name, "Dev_2");
         EXPECT_EQ(c.engine[2].name, "Dev_3");
         EXPECT_FALSE(c.engine[3].name.has_value());
       }},
      {"cutechess_repeated_names_stay", kCute,
       two_engines({"-each", "name=Dev", "tc=10", "proto=uci"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.engine[1].name, "Dev"); }},
      {"recover_when_given", kFast, two_engines({"-recover"}),
       [](const TournamentConfig& c) { EXPECT_TRUE(c.recover); }},
      {"fastchess_sprt_capped_by_rounds", kFast,
       two_engines({"-rounds", "100", "-sprt", "elo0=0", "elo1=5"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.sprt->max_games, 200u);
         // The cap is the test's budget: the counts stay as a specification leaves them.
         EXPECT_EQ(c.games, 2u);
         EXPECT_EQ(c.rounds, 1u);
         EXPECT_EQ(c.sprt->model, EloModel::Normalized);
         EXPECT_EQ(c.sprt->alpha, 0.05);
       }},
      {"cutechess_sprt_capped_by_rounds", kCute,
       two_engines({"-games", "2", "-rounds", "5000", "-repeat", "-sprt", "elo0=0", "elo1=5",
                    "alpha=0.05", "beta=0.1"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.sprt->max_games, 10000u);
         EXPECT_EQ(c.sprt->model, EloModel::Logistic);
         EXPECT_EQ(c.sprt->beta, 0.1);
       }},
      // fastchess fills in movenumber 0, movecount 1 and score 0 for both rules.
      {"fastchess_adjudication_defaults", kFast,
       two_engines({"-draw", "score=10", "-resign", "movecount=3"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(*c.draw, (DrawAdjudication{.movenumber = 0, .movecount = 1, .score = 10}));
         EXPECT_EQ(*c.resign, (ResignAdjudication{.movecount = 3, .score = 0, .twosided = false}));
         EXPECT_EQ(c.draw_rule, DrawRule::Fastchess);
         EXPECT_EQ(c.resign_rule, ResignRule::Fastchess);
       }},
      {"cutechess_draw_rule", kCute,
       two_engines({"-draw", "movenumber=10", "movecount=2", "score=30"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(*c.draw, (DrawAdjudication{.movenumber = 10, .movecount = 2, .score = 30}));
         EXPECT_EQ(c.draw_rule, DrawRule::Cutechess);
       }},
      // Without -draw no rule is asked for, so the specification stays as a native one.
      {"no_draw_no_rule", kCute, two_engines({"-resign", "movecount=3", "score=500"}),
       [](const TournamentConfig& c) {
         EXPECT_FALSE(c.draw_rule.has_value());
         EXPECT_EQ(c.resign_rule, ResignRule::Cutechess);
       }},
      {"no_resign_no_rule", kFast, two_engines({"-draw", "score=10"}),
       [](const TournamentConfig& c) { EXPECT_FALSE(c.resign_rule.has_value()); }},
      // -each comes after the engines: it overrides their keys, adds its arguments after theirs.
      {"each_overrides_engines",
       kCute,
       {"-engine", "cmd=a", "depth=3", "option.Hash=1", "arg=-x", "-engine", "cmd=b", "-each",
        "depth=6", "option.Hash=16", "arg=-y", "tc=40/1:30"},
       [](const TournamentConfig& c) {
         ASSERT_EQ(c.engine.size(), 2u);
         EXPECT_EQ(c.engine[0], (EngineConfig{.cmd = "a",
                                              .args = {"-x", "-y"},
                                              .tc = "40/90",
                                              .depth = 6,
                                              .option = {{"Hash", int64_t{16}}},
                                              .start_timeout = 35000}));
         EXPECT_EQ(c.engine[1].depth, 6u);
         EXPECT_FALSE(c.each.has_value());
       }},
      {"fastchess_merges_each", kFast,
       two_engines({"-each", "depth=6", "tc=1", "-each", "tc=2:00+1"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.engine[1].depth, 6u);
         EXPECT_EQ(c.engine[1].tc, "120+1");
       }},
      // Counted from the game's start position, never from the FEN's move number, and looked at
      // after a searched engine move only.
      {"cutechess_maxmoves_counts_every_ply", kCute, two_engines({"-maxmoves", "45"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.maxmoves, 45u);
         EXPECT_EQ(c.maxmoves_count, MaxMovesCount::Cutechess);
       }},
      {"fastchess_maxmoves_counts_engine_moves", kFast, two_engines({"-maxmoves", "45"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.maxmoves, 45u);
         EXPECT_EQ(c.maxmoves_count, MaxMovesCount::EnginePlies);
       }},
      {"outcome_interval", kCute, two_engines({"-outcomeinterval", "5"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.output.outcome_interval, 5u); }},
      {"score_interval", kFast, two_engines({"-scoreinterval", "7"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.output.outcome_interval, 7u); }},
      // Both waits are the start timeout; the longer holds.
      {"engine_waits", kFast, two_engines({"-startup-ms", "20000", "-ucinewgame-ms", "15000"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.engine[0].start_timeout, 20000u);
         EXPECT_EQ(c.engine[1].start_timeout, 20000u);
       }},
      {"no_engine_wait", kFast, two_engines({}),
       [](const TournamentConfig& c) { EXPECT_FALSE(c.engine[0].start_timeout.has_value()); }},
      // cutechess-cli waits 35 s for every engine's protocol to start, -each's engines too.
      {"cutechess_engine_wait", kCute, two_engines({"-each", "tc=10"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.engine[0].start_timeout, 35000u);
         EXPECT_EQ(c.engine[1].start_timeout, 35000u);
       }},
      {"fastchess_epdout_items", kFast, two_engines({"-epdout", "file=o.epd", "append=true"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.output.epd, "o.epd"); }},
      {"cutechess_epdout_file", kCute, two_engines({"-epdout", "o.epd"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.output.epd, "o.epd"); }},
      // cutechess-cli names its EPD file with the whole value, as its PGN file.
      {"cutechess_epdout_file_prefix_is_the_name", kCute, two_engines({"-epdout", "file=o.epd"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.output.epd, "file=o.epd"); }},
      {"cutechess_debug_with_value", kCute, two_engines({"-debug", "all"}),
       [](const TournamentConfig& c) { EXPECT_TRUE(c.output.debug); }},
      {"cutechess_chess960", kCute, two_engines({"-variant", "chess960"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.variant, VariantKind::Chess960); }},
      {"fastchess_fischerandom", kFast, two_engines({"-variant", "fischerandom"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.variant, VariantKind::Chess960); }},
      // fastchess runs more games at once than the machine has hardware threads only when
      // forced; cutechess-cli runs what it is told.
      {"fastchess_concurrency_forced", kFast,
       two_engines({"-force-concurrency", "-concurrency", "100000"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.concurrency, 100000u); }},
      {"cutechess_concurrency_as_given", kCute, two_engines({"-concurrency", "100000"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.concurrency, 100000u); }},
      {"fastchess_pgnout_items_we_honour", kFast,
       two_engines({"-pgnout", "notation=san", "nodes=false", "file=o.pgn", "append=true"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.output.pgn, "o.pgn"); }},
      // Both programs start each clock with one increment on its base.
      {"cutechess_clock_start", kCute, two_engines({"-each", "tc=10+1"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.clock_start, ClockStart::BasePlusIncrement); }},
      {"fastchess_clock_start", kFast, two_engines({"-each", "tc=10+1"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.clock_start, ClockStart::BasePlusIncrement); }},
      // fastchess takes a -games above 2 for the rounds, and the rounds for the games.
      {"fastchess_games_above_two_are_rounds", kFast, two_engines({"-games", "3", "-rounds", "2"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.games, 2u);
         EXPECT_EQ(c.rounds, 3u);
         EXPECT_EQ(c.round_games, 2u);
       }},
      {"fastchess_games_above_two_alone", kFast, two_engines({"-games", "7"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.games, 2u);
         EXPECT_EQ(c.rounds, 7u);
       }},
      {"fastchess_games_above_two_with_one_round", kFast,
       two_engines({"-rounds", "1", "-games", "5"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.games, 1u);
         EXPECT_EQ(c.rounds, 5u);
       }},
      {"cutechess_games_above_two_stay", kCute, two_engines({"-games", "3", "-rounds", "3"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.games, 9u); }},
      // fastchess -concurrency 0 plays on every hardware thread.
      {"fastchess_concurrency_zero", kFast, two_engines({"-concurrency", "0"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.concurrency, platform::online_cpu_count());
         EXPECT_GE(c.concurrency, 1u);
       }},
      // cutechess-cli reads an -openings file without format= as PGN, whatever its name.
      {"cutechess_openings_read_as_pgn", kCute, two_engines({"-openings", "file=o.epd"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.openings->format, BookFormat::Pgn); }},
      {"cutechess_openings_format_given", kCute,
       two_engines({"-openings", "file=o.pgn", "format=epd"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.openings->format, BookFormat::Epd); }},
      {"fastchess_openings_by_extension", kFast, two_engines({"-openings", "file=o.epd"}),
       [](const TournamentConfig& c) { EXPECT_FALSE(c.openings->format.has_value()); }},
      // cutechess-cli names its PGN file with the whole value.
      {"cutechess_pgnout_file_prefix_is_the_name", kCute,
       two_engines({"-pgnout", "file=games.pgn"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.output.pgn, "file=games.pgn"); }},
      // cutechess-cli judges a position by the tables only after a move; fastchess from the start.
      {"cutechess_tb_after_a_move", kCute, two_engines({"-tb", "/tb"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.tb_probe_start, false); }},
      {"fastchess_tb_from_the_start", kFast, two_engines({"-tb", "/tb"}),
       [](const TournamentConfig& c) { EXPECT_FALSE(c.tb_probe_start.has_value()); }},
      // fastchess probes the tables only at a half-move clock of 0.
      {"fastchess_tb_at_a_zero_clock", kFast, two_engines({"-tb", "/tb"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.tb_probe_clock, TbProbeClock::Zero); }},
      {"cutechess_tb_at_any_clock", kCute, two_engines({"-tb", "/tb"}),
       [](const TournamentConfig& c) { EXPECT_FALSE(c.tb_probe_clock.has_value()); }},
      // cutechess-cli takes an EPD line's counters from its operations alone.
      {"cutechess_epd_counters_from_operations", kCute,
       two_engines({"-openings", "file=o.pgn", "format=epd"}),
       [](const TournamentConfig& c) {
         EXPECT_EQ(c.openings->epd_counters, EpdCounters::Operations);
       }},
      {"cutechess_pgn_openings_have_no_epd_counters", kCute,
       two_engines({"-openings", "file=o.epd"}),
       [](const TournamentConfig& c) { EXPECT_FALSE(c.openings->epd_counters.has_value()); }},
      {"fastchess_epd_counters_as_written", kFast, two_engines({"-openings", "file=o.epd"}),
       [](const TournamentConfig& c) { EXPECT_FALSE(c.openings->epd_counters.has_value()); }},
      // fastchess leaves a game lost by a crash out of its PGN, unless it recovers.
      {"fastchess_pgn_without_crashes", kFast, two_engines({"-pgnout", "file=o.pgn"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.pgn_crashes, false); }},
      {"fastchess_pgn_with_recover", kFast, two_engines({"-pgnout", "file=o.pgn", "-recover"}),
       [](const TournamentConfig& c) { EXPECT_FALSE(c.pgn_crashes.has_value()); }},
      // ... and out of its EPD.
      {"fastchess_epd_without_crashes", kFast, two_engines({"-epdout", "file=o.epd"}),
       [](const TournamentConfig& c) { EXPECT_EQ(c.pgn_crashes, false); }},
      {"fastchess_epd_with_recover", kFast, two_engines({"-epdout", "file=o.epd", "-recover"}),
       [](const TournamentConfig& c) { EXPECT_FALSE(c.pgn_crashes.has_value()); }},
      {"cutechess_epd_keeps_crashes", kCute, two_engines({"-epdout", "o.epd"}),
       [](const TournamentConfig& c) { EXPECT_FALSE(c.pgn_crashes.has_value()); }},
      {"cutechess_pgn_keeps_crashes", kCute, two_engines({"-pgnout", "o.pgn"}),
       [](const TournamentConfig& c) { EXPECT_FALSE(c.pgn_crashes.has_value()); }},
  };
  for (const MeaningCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = translate_compat_args(c.dialect, c.args);
    ASSERT_TRUE(config) << config.error().chain().front();
    c.check(*config);
  }
}

// Options that change only what the foreign program prints or saves are left out and named.
TEST(ForeignTranslation, OutputOnlyOptionsAreNamedAndLeftOut) {
  std::vector<std::string> ignored;
  auto config = translate_compat_args(
      kFast,
      two_engines({"-log", "file=x.log", "level=info", "-report", "penta=false", "-output",
                   "format=cutechess", "-autosaveinterval", "20", "-show-latency", "-config",
                   "outname=state.json", "-config", "stats=false"}),
      &ignored);
  ASSERT_TRUE(config) << config.error().chain().front();
  EXPECT_EQ(ignored, (std::vector<std::string>{"-log", "-report", "-output", "-autosaveinterval",
                                               "-show-latency", "-config outname=state.json"}));
  // fastchess writes its state file whatever stats= says: without file= (refused) it changes
  // nothing, so either value reads as if it were not written.
  for (const char* stats : {"stats=true", "stats=false"}) {
    SCOPED_TRACE(stats);
    auto saved =
        translate_compat_args(kFast, two_engines({"-config", "outname=st.json", stats}), &ignored);
    ASSERT_TRUE(saved) << saved.error().chain().front();
    EXPECT_EQ(ignored, (std::vector<std::string>{"-config outname=st.json"}));
    auto alone = translate_compat_args(kFast, two_engines({"-config", stats}), &ignored);
    ASSERT_TRUE(alone) << alone.error().chain().front();
    EXPECT_TRUE(ignored.empty());
  }
  // With -sprt, penta=false changes when fastchess's test stops: said as a notice instead.
  auto trinomial = translate_compat_args(
      kFast, two_engines({"-report", "penta=false", "-sprt", "elo0=0", "elo1=5"}), &ignored);
  ASSERT_TRUE(trinomial) << trinomial.error().chain().front();
  EXPECT_TRUE(ignored.empty());
  ignored.clear();
  auto cutechess =
      translate_compat_args(kCute, two_engines({"-resultformat", "wide", "-games", "2"}), &ignored);
  ASSERT_TRUE(cutechess);
  EXPECT_EQ(cutechess->games, 2u);
  EXPECT_EQ(ignored, std::vector<std::string>{"-resultformat"});
}

// Tablebase lists as each program splits them, written as --print-config would write them. No
// table lies in these directories, so printing the lines themselves is refused as their run is.
TEST(ForeignTranslation, TablebaseListsAreWrittenAsTheProgramSplitsThem) {
  struct ListCase {
    std::string fixture;  // tests/fixtures/foreign/{fixture}.toml
    CompatDialect dialect;
    std::vector<std::string> args;
  };
  const std::vector<ListCase> cases = {
      {"tb_windows_list", kCute,
       two_engines({"-tb", "C:\\tb;D:\\tb", "-each", "tc=10", "proto=uci"})},
      {"tb_unix_list_keeps_pieces", kFast,
       two_engines({"-tbpieces", "5", "-tb", "/a/tb:/b/tb", "-each", "tc=10"})},
      {"tb_drive_is_one_path", kCute, two_engines({"-tb", "C:/tb", "-each", "tc=10", "proto=uci"})},
      {"tb_blank_pieces_dropped", kCute,
       two_engines({"-tb", "a; ;b", "c", "-each", "tc=10", "proto=uci"})},
      {"tbpieces_alone", kFast, two_engines({"-tbpieces", "6", "-each", "tc=10"})},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    auto config = translate_compat_args(c.dialect, c.args);
    ASSERT_TRUE(config) << config.error().chain().front();
    auto text = tournament_config_to_toml(*config);
    ASSERT_TRUE(text) << text.error().display();
    std::ifstream in(std::filesystem::path(VANTORELLE_TEST_FIXTURES) / "foreign" /
                     (c.fixture + ".toml"));
    std::ostringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(*text, expected.str());
  }
}

// What a line does that its author may not expect is said, one line each.
TEST(ForeignTranslation, SurprisingMeaningsAreNoticed) {
  struct Case {
    CompatDialect dialect;
    std::vector<std::string> args;
    std::vector<std::string> notices;
  };
  const std::vector<Case> cases = {
      {kCute,
       two_engines({"-pgnout", "file=games.pgn"}),
       {"cutechess-cli: -pgnout file=games.pgn: cutechess-cli takes the whole value as the file "
        "name, so the games go to a file called 'file=games.pgn'; write -pgnout games.pgn for "
        "'games.pgn'"}},
      {kCute,
       two_engines({"-epdout", "file=p.epd"}),
       {"cutechess-cli: -epdout file=p.epd: cutechess-cli takes the whole value as the file "
        "name, so the positions go to a file called 'file=p.epd'; write -epdout p.epd for "
        "'p.epd'"}},
      {kCute, two_engines({"-pgnout", "games.pgn", "-epdout", "p.epd"}), {}},
      // fastchess's trinomial SPRT is said; without -sprt the option changes only its report.
      {kFast,
       two_engines({"-report", "penta=false", "-sprt", "elo0=0", "elo1=5"}),
       {"fastchess: -report penta=false: fastchess's SPRT then weighs single games (wins, draws "
        "and losses) and stops at another game than a test on game pairs does; here the SPRT "
        "stays pentanomial, on game pairs"}},
      {kFast, two_engines({"-report", "penta=false"}), {}},
      // fastchess's cutechess-style output has no report on game pairs: its SPRT weighs games.
      {kFast,
       two_engines({"-output", "format=cutechess", "-sprt", "elo0=0", "elo1=5"}),
       {"fastchess: -output format=cutechess: fastchess's SPRT then weighs single games (wins, "
        "draws and losses) and stops at another game than a test on game pairs does; here the "
        "SPRT stays pentanomial, on game pairs"}},
      {kFast, two_engines({"-output", "format=fastchess", "-sprt", "elo0=0", "elo1=5"}), {}},
      {kCute,
       two_engines({"-each", "proto=uci", "tc=inf", "depth=2", "-engine", "cmd=c", "st=0.5"}),
       {"cutechess-cli: -engine #3 st=0.5: beside tc=inf cutechess-cli sends no time per move, "
        "only the engine's depth or node limit; st is left out"}},
      // fastchess's manual writes nodes=true: the node counts are left out of the comments.
      {kFast,
       two_engines({"-pgnout", "notation=san", "nodes=true", "file=games.pgn", "tbhits=true"}),
       {"fastchess: -pgnout nodes=true: Vantorelle's move comments carry the score, the depth and "
        "the time only, so the node counts are left out of them",
        "fastchess: -pgnout tbhits=true: Vantorelle's move comments carry the score, the depth and "
        "the time only, so the tablebase hits are left out of them"}},
      // discard=true drops what was written before it, and says so; written first it drops
      // nothing.
      {kFast,
       {"-games", "1", "-rounds", "3", "-config", "discard=true", "-engine", "cmd=a", "-engine",
        "cmd=b"},
       {"fastchess: -config discard=true: fastchess drops every option written before it, and so "
        "does its translation: -games 1, -rounds 3"}},
      {kFast, {"-config", "discard=true", "-engine", "cmd=a", "-engine", "cmd=b"}, {}},
      {kFast,
       two_engines({"-concurrency", "0"}),
       {"fastchess: Adjusted concurrency to " + std::to_string(platform::online_cpu_count()) +
        " based on number of available hardware threads"}},
  };
  // One list for every line: each translation replaces what the one before left in it.
  std::vector<std::string> notices;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    auto config = translate_compat_args(c.dialect, c.args, nullptr, &notices);
    ASSERT_TRUE(config) << config.error().chain().front();
    EXPECT_EQ(notices, c.notices);
  }
}

// cutechess-cli reads an EPD file named without format= as PGN and finds no opening in it: the
// line is refused with what to add. A file read as its format says is taken.
TEST(ForeignTranslation, AnEpdBookWithoutFormatIsRefusedUnderCutechess) {
  const std::string epd = std::string(VANTORELLE_TEST_FIXTURES) + "/foreign/openings.epd";
  auto refused = translate_compat_args(kCute, two_engines({"-openings", "file=" + epd}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain(),
            std::vector<std::string>{"cutechess-cli: -openings file=" + epd +
                                     ": holds no PGN game, and cutechess-cli reads openings as "
                                     "PGN unless format= says otherwise; add format=epd"});
  auto told = translate_compat_args(kCute, two_engines({"-openings", "file=" + epd, "format=epd"}));
  ASSERT_TRUE(told) << told.error().chain().front();
  EXPECT_EQ(told->openings->format, BookFormat::Epd);
  auto fastchess = translate_compat_args(kFast, two_engines({"-openings", "file=" + epd}));
  ASSERT_TRUE(fastchess) << fastchess.error().chain().front();
}

// A PGN book of standard games in a Chess960 tournament is played under Chess960 rules from the
// standard position: the line is told that the suite does not fit the variant, as cutechess-cli
// tells it. A book of Chess960 games, or a tournament of standard chess, is told nothing.
TEST(ForeignTranslation, AStandardBookInChess960IsNoticed) {
  const std::string fixtures = std::string(VANTORELLE_TEST_FIXTURES) + "/foreign/";
  struct Case {
    const char* name;
    CompatDialect dialect;
    std::string variant;
    std::string book;
    bool noticed;
  };
  const std::vector<Case> cases = {
      {"cutechess: standard games", kCute, "fischerandom", "standard_openings.pgn", true},
      {"cutechess: standard games, chess960", kCute, "chess960", "standard_openings.pgn", true},
      {"fastchess: standard games", kFast, "fischerandom", "standard_openings.pgn", true},
      {"cutechess: Chess960 games", kCute, "fischerandom", "chess960_openings.pgn", false},
      {"cutechess: standard chess", kCute, "standard", "standard_openings.pgn", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = fixtures + c.book;
    std::vector<std::string> notices;
    auto config = translate_compat_args(
        c.dialect, two_engines({"-variant", c.variant, "-openings", "file=" + file}), nullptr,
        &notices);
    ASSERT_TRUE(config) << config.error().chain().front();
    const std::vector<std::string> expected = {
        std::string(tool_name(c.dialect)) + ": -openings file=" + file +
        ": the opening suite does not fit the variant: it holds standard chess games, which are "
        "played under Chess960 rules (from the standard start position where a game has no FEN "
        "tag)"};
    EXPECT_EQ(notices, c.noticed ? expected : std::vector<std::string>{});
  }
}

// -openings of either program reads PGN or EPD: a Polyglot book named there is refused in the terms
// of the line, under Chess960 with what the variant asks for, since a Polyglot book holds
// standard chess whatever format= says.
TEST(ForeignTranslation, APolyglotBookAsOpeningsIsAnsweredInTheLinesTerms) {
  const std::string book =
      (std::filesystem::path(VANTORELLE_SHARED_FIXTURES) / "polyglot" / "lasker-trap.bin").string();
  const std::string chess960 =
      ": -openings file=" + book +
      ": is a Polyglot book, which holds standard chess and opens no Chess960 game: use EPD or "
      "PGN openings, or leave -openings out to play the variant's start positions";
  const std::string standard = ": -openings file=" + book +
                               ": is a Polyglot book, and -openings reads PGN or EPD; give the "
                               "book to an engine as book=" +
                               book + " under -each or -engine";
  struct Case {
    CompatDialect dialect;
    std::vector<std::string> options;
    std::string error;
  };
  const std::vector<Case> cases = {
      {kCute,
       {"-variant", "fischerandom", "-openings", "file=" + book},
       "cutechess-cli" + chess960},
      {kCute,
       {"-variant", "fischerandom", "-openings", "file=" + book, "format=pgn"},
       "cutechess-cli" + chess960},
      {kFast,
       {"-variant", "fischerandom", "-openings", "file=" + book, "format=epd"},
       "fastchess" + chess960},
      {kCute, {"-openings", "file=" + book}, "cutechess-cli" + standard},
      {kFast, {"-openings", "file=" + book, "format=pgn"}, "fastchess" + standard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto refused = translate_compat_args(c.dialect, two_engines(c.options));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(), std::vector<std::string>{c.error});
  }
}

}  // namespace
}  // namespace vantorelle
