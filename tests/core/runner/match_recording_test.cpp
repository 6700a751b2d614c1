// A two-engine match recorded game by game: points, game pairs and their pentanomial counts, the
// pair and SPRT events, the SPRT verdict, and standings snapshots at the interval.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "recorder.hpp"
#include "runner/tournament_finish.hpp"

namespace vantorelle {
namespace {

using testing::match_config;
using testing::Recorder;
using testing::result_of;

// These results use the default checkmate termination with no side at fault; the draw ends by
// repetition.
const GameResult kWhiteWins = result_of(GameOutcome::WhiteWins);
const GameResult kBlackWins = result_of(GameOutcome::BlackWins);
const GameResult kDraw = result_of(GameOutcome::Draw, Termination::Repetition);

TEST(MatchRecording, PairsCountOnceCompleteAndPublishTheFirstWhitesScore) {
  Recorder run(match_config(), {"A", "B"});
  EXPECT_EQ(run.play("A", "B", 1, kWhiteWins), (RoundResult{std::nullopt, 0, 1, 1.0}));
  // published() drains the subscriber, so each check sees only the events of the games since the
  // previous check; a pair's first game publishes nothing.
  EXPECT_TRUE(run.published().empty());
  EXPECT_EQ(run.play("B", "A", 1, kDraw), (RoundResult{std::nullopt, 1, 0, 0.5}));
  // Pair 1 is scored for A, who is White in its first game: a win and a draw give 1.5.
  EXPECT_EQ(run.published_of<PairCompleted>(), (std::vector{PairCompleted{1, "A", "B", 1.5}}));
  run.play("A", "B", 2, kBlackWins);
  run.play("B", "A", 2, kWhiteWins);
  // A loses as White and again as Black, so pair 2 scores 0.0.
  EXPECT_EQ(run.published_of<PairCompleted>(), (std::vector{PairCompleted{2, "A", "B", 0.0}}));
  // A third game under a finished pair's number counts no second pair.
  run.play("A", "B", 2, kWhiteWins);
  EXPECT_TRUE(run.published().empty());

  // Counts are indexed by the pair's score in half points: pair 1's 1.5 lands at index 3, pair 2's
  // 0.0 at index 0.
  EXPECT_EQ(run.state.pentanomial.counts, (std::array<uint64_t, 5>{1, 0, 0, 1, 0}));
  const StandingRow& a = run.state.rows[0];
  const StandingRow& b = run.state.rows[1];
  // Over the five games A scores 1, 0.5, 0, 0 and 1, and B scores the rest. That gives 2.5 each,
  // with two wins, two losses and one draw.
  EXPECT_EQ((std::array{a.points, b.points}), (std::array{2.5, 2.5}));
  EXPECT_EQ((std::array{a.games, a.wins, a.losses, a.draws}),
            (std::array<uint64_t, 4>{5, 2, 2, 1}));
  EXPECT_EQ((std::array{b.games, b.wins, b.losses, b.draws}),
            (std::array<uint64_t, 4>{5, 2, 2, 1}));

  // finish_tournament takes the state, and the totals it reports match the running ones, the third
  // game under pair 2 included.
  const TournamentOutcome outcome = finish_tournament(std::move(run.state));
  EXPECT_EQ(outcome.crosstable.cells,
            (std::vector{CrosstableCell{0, 1, 2, 2, 1, 2.5}, CrosstableCell{1, 0, 2, 2, 1, 2.5}}));
  EXPECT_EQ(outcome.games, 5u);
  EXPECT_EQ(outcome.pentanomial.counts, (std::array<uint64_t, 5>{1, 0, 0, 1, 0}));
  for (const StandingRow& row : outcome.standings) EXPECT_FALSE(row.elo.has_value());
}

TEST(MatchRecording, ReverseMakesTheSecondParticipantTheReferenceSide) {
  TournamentConfig config = match_config();
  config.reverse = true;
  Recorder run(config, {"A", "B"});
  run.play("B", "A", 7, kWhiteWins);
  run.play("A", "B", 7, kWhiteWins);
  // With reverse the pair is scored for B, who is White in pair 7's first game. A win and a loss
  // give 1.0, or two half points, hence index 2.
  EXPECT_EQ(run.published_of<PairCompleted>(), (std::vector{PairCompleted{7, "B", "A", 1.0}}));
  EXPECT_EQ(run.state.pentanomial.counts, (std::array<uint64_t, 5>{0, 0, 1, 0, 0}));
}

TEST(MatchRecording, WithoutRepeatOrWithMoreEnginesNoPairIsKept) {
  TournamentConfig unpaired = match_config();
  unpaired.repeat = false;
  Recorder match(unpaired, {"A", "B"});
  TournamentConfig round_robin = match_config();
  round_robin.format = FormatKind::RoundRobin;
  Recorder three(round_robin, {"A", "B", "C"});
  // Both runs play one game in each colour under the same pair number, which a kept pair would
  // have completed.
  for (Recorder* run : {&match, &three}) {
    run->play("A", "B", 1, kWhiteWins);
    run->play("B", "A", 1, kWhiteWins);
    EXPECT_TRUE(run->published().empty());
    EXPECT_EQ(run->state.pentanomial.pairs(), 0u);
  }
}

// Plays pairs whose scores for A (in half points, 0 to 4) cycle through `pattern` until the SPRT
// decides; the number of pairs played.
size_t play_until_decided(Recorder& run, const std::vector<int>& pattern, Recorder::Source source) {
  // Indexed by A's half points. Entry 1 is a draw as White and a loss as Black; entry 3 is a win
  // as White and a draw as Black.
  const std::array<std::array<GameResult, 2>, 5> pairs{{
      {kBlackWins, kWhiteWins},  // A loses both
      {kDraw, kWhiteWins},
      {kDraw, kDraw},
      {kWhiteWins, kDraw},
      {kWhiteWins, kBlackWins},  // A wins both
  }};
  size_t played = 0;
  // The cap ends the loop if the SPRT never halts the control.
  while (!run.control.halted() && played < 1000) {
    const auto& games = pairs[pattern[played % pattern.size()]];
    ++played;
    run.play("A", "B", played, games[0], source);
    run.play("B", "A", played, games[1], source);
  }
  return played;
}

TournamentConfig sprt_config() {
  TournamentConfig config = match_config();
  config.sprt = SprtConfig{.elo0 = 0.0, .elo1 = 10.0, .alpha = 0.05, .beta = 0.05};
  return config;
}

TEST(MatchRecording, SprtIsUpdatedPerCompletedPairUntilItDecides) {
  struct Case {
    std::vector<int> pattern;
    std::string cause;
  };
  // The first pattern averages 3 half points a pair for A, so it ends in sprt-h1; the second
  // averages 1, so it ends in sprt-h0.
  for (const Case& c : {Case{{4, 3, 2, 3}, "sprt-h1"}, Case{{0, 1, 2, 1}, "sprt-h0"}}) {
    SCOPED_TRACE(c.cause);
    Recorder run(sprt_config(), {"A", "B"});
    const size_t pairs = play_until_decided(run, c.pattern, Recorder::Source::Played);
    ASSERT_TRUE(run.control.halted());
    EXPECT_EQ(run.state.stop_cause, c.cause);

    const std::vector<Event> events = run.published();
    // Each pair publishes exactly a PairCompleted and then an SprtUpdate, two events per pair and
    // nothing else.
    ASSERT_EQ(events.size(), 2 * pairs);
    for (size_t i = 0; i < pairs; ++i) {
      ASSERT_TRUE(std::holds_alternative<PairCompleted>(events[2 * i]));
      const auto& update = std::get<SprtUpdate>(events[2 * i + 1]);
      EXPECT_EQ(update.games, 2 * (i + 1));
      EXPECT_LT(update.lower, 0.0);
      EXPECT_GT(update.upper, 0.0);
      const bool last = i + 1 == pairs;
      // The log-likelihood ratio stays strictly between the bounds until the last pair, which is
      // where it reaches one of them.
      const bool outside = update.llr >= update.upper || update.llr <= update.lower;
      EXPECT_EQ(outside, last) << "pair " << i + 1;
    }
    EXPECT_EQ(finish_tournament(std::move(run.state)).stop_cause, c.cause);
  }
}

TEST(MatchRecording, GamesTakenFromTheLogDecideTheSprtSilently) {
  Recorder fresh(sprt_config(), {"A", "B"});
  Recorder absorbed(sprt_config(), {"A", "B"});
  const size_t fresh_pairs = play_until_decided(fresh, {4, 3, 2, 3}, Recorder::Source::Played);
  // Taken from the log, the same games halt after the same number of pairs with the same counts,
  // but publish nothing.
  EXPECT_EQ(play_until_decided(absorbed, {4, 3, 2, 3}, Recorder::Source::FromLog), fresh_pairs);
  EXPECT_TRUE(absorbed.control.halted());
  EXPECT_EQ(absorbed.state.stop_cause, "sprt-h1");
  EXPECT_TRUE(absorbed.published().empty());
  EXPECT_EQ(absorbed.state.pentanomial, fresh.state.pentanomial);
}

TEST(MatchRecording, StandingsSnapshotsAtEveryIntervalOfRecordedGames) {
  TournamentConfig config = match_config();
  config.output.rating_interval = 2;
  Recorder run(config, {"A", "B"});
  // The first game comes from the log: it counts, but its caller publishes no snapshot for it.
  run.play("A", "B", 1, kBlackWins, Recorder::Source::FromLog);
  std::vector<size_t> snapshot_after;
  std::vector<StandingsSnapshot> snapshots;
  for (size_t game = 2; game <= 5; ++game) {
    run.play("B", "A", game, kDraw);
    publish_snapshot_if_due(run.state);
    for (StandingsSnapshot& s : run.published_of<StandingsSnapshot>()) {
      snapshot_after.push_back(game);
      snapshots.push_back(std::move(s));
    }
  }
  // Game 1 counts toward the interval even though it published nothing, so snapshots fall after
  // games 2 and 4, not after 3 and 5.
  EXPECT_EQ(snapshot_after, (std::vector<size_t>{2, 4}));
  ASSERT_EQ(snapshots.size(), 2u);
  const std::vector<StandingRow>& rows = snapshots[1].rows;  // after B 1.5 + 2 draws, A 1.5
  ASSERT_EQ(rows.size(), 2u);
  // Rows are ranked by points. B's win in game 1 plus three draws give 2.5, against A's 1.5.
  EXPECT_EQ(rows[0].name, "B");
  EXPECT_EQ(rows[0].points, 2.5);
  EXPECT_EQ(rows[0].rank, 1u);
  EXPECT_EQ(rows[1].name, "A");
  EXPECT_EQ(rows[1].points, 1.5);
  EXPECT_FALSE(rows[0].elo.has_value());
}

// An outcome interval adds its own snapshots beside the rating interval's.
TEST(MatchRecording, AnOutcomeIntervalAddsSnapshots) {
  TournamentConfig config = match_config();
  config.output.rating_interval = 4;
  config.output.outcome_interval = 3;
  Recorder run(config, {"A", "B"});
  std::vector<uint64_t> snapshot_after;
  for (uint64_t game = 1; game <= 9; ++game) {
    run.play("A", "B", game, kDraw);
    publish_snapshot_if_due(run.state);
    // published_of drains every event, so each game's check sees only its own snapshots.
    if (!run.published_of<StandingsSnapshot>().empty()) snapshot_after.push_back(game);
  }
  // The multiples of 3 and of 4 up to 9 are 3, 4, 6, 8 and 9.
  EXPECT_EQ(snapshot_after, (std::vector<uint64_t>{3, 4, 6, 8, 9}));
}

TEST(MatchRecording, ARatingIntervalOfZeroSnapshotsEveryGame) {
  TournamentConfig config = match_config();
  config.output.rating_interval = 0;
  Recorder run(config, {"A", "B"});
  for (uint64_t pair = 1; pair <= 3; ++pair) {
    run.play("A", "B", pair, kDraw);
    publish_snapshot_if_due(run.state);
  }
  // Nothing was drained during the loop, so all three snapshots are read here.
  EXPECT_EQ(run.published_of<StandingsSnapshot>().size(), 3u);
}

TEST(MatchRecording, StopCausesAtTheFinish) {
  struct Case {
    bool sprt;
    std::string cause_before;
    std::string cause_after;
  };
  // With an SPRT configured, a run that merely completed is reported as max-games. Every other
  // cause passes through unchanged, as does completion without an SPRT.
  const std::vector<Case> cases = {
      {false, "completed", "completed"},
      {true, "completed", "max-games"},
      {true, "operator", "operator"},
      {true, "sprt-h0", "sprt-h0"},
      {false, "engine-failure", "engine-failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause_before);
    Recorder run(c.sprt ? sprt_config() : match_config(), {"A", "B"});
    // A cause is written only when it is not completion, so the completed cases rely on the cause
    // the state already holds.
    if (c.cause_before != "completed") run.state.stop_cause = c.cause_before;
    const TournamentOutcome outcome = finish_tournament(std::move(run.state));
    EXPECT_EQ(outcome.stop_cause, c.cause_after);
    // The run still holds its subscriber after the state is moved, so the single
    // TournamentFinished event published by the finish can be read here.
    const auto finished = run.published_of<TournamentFinished>();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].stop_cause, c.cause_after);
  }
}

}  // namespace
}  // namespace vantorelle
