// One game's points, counters, crosstable cells, standings game and round result, by how it
// ended (an armageddon draw counts as Black's win in the counters too, and apart); and the refusal
// of a game between engines that are not participants.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "recorder.hpp"
#include "runner/tournament_finish.hpp"

namespace vantorelle {
namespace {

using testing::Recorder;
using testing::result_of;
using enum Termination;

// wins, losses, draws, time losses, illegal, crashes
using Counts = std::array<uint64_t, 6>;

// Reads the six counters in the order the Counts alias names them, so case tables compare as one
// array.
Counts counts(const StandingRow& row) {
  return {row.wins, row.losses, row.draws, row.time_losses, row.illegal, row.crashes};
}

// One scenario: the result, how it is flagged as armageddon, and every figure the recorder and the
// finish must produce for White (W) and Black (B).
struct ScoringCase {
  std::string name;
  GameResult result;
  // Plies played; 0 together with an operator decision makes the game a forfeit counted apart.
  uint32_t plies = 40;
  // Armageddon marked on the game itself, while armageddon_run sets it for the whole
  // configuration; the cases show that either one turns a draw into Black's win.
  bool armageddon_game = false;
  bool armageddon_run = false;
  std::array<double, 2> points;
  Counts white;
  Counts black;
  // Passed as the scored game's unplayed flag; set only for the one-sided forfeit and the loss
  // before the first move, not when both engines are withdrawn.
  bool unplayed = false;
  // The winner's index expected in the round result: 0 for W, 1 for B.
  std::optional<uint64_t> forfeit_winner{};
  bool armageddon_draw = false;  // counted as Black's win, and apart as a draw
};

// The table covers each way a game can end. In armageddon, a draw on time with White at fault
// still counts White's time loss beside its loss. A drawn game on time counts a time loss for the
// side at fault. A protocol violation counts under illegal.
const std::vector<ScoringCase>& cases() {
  static const std::vector<ScoringCase> all = {
      {.name = "win",
       .result = result_of(GameOutcome::WhiteWins),
       .points = {1, 0},
       .white = {1, 0, 0, 0, 0, 0},
       .black = {0, 1, 0, 0, 0, 0}},
      {.name = "draw",
       .result = result_of(GameOutcome::Draw, Stalemate),
       .points = {0.5, 0.5},
       .white = {0, 0, 1, 0, 0, 0},
       .black = {0, 0, 1, 0, 0, 0}},
      {.name = "armageddon game draw",
       .result = result_of(GameOutcome::Draw, Repetition),
       .armageddon_game = true,
       .points = {0, 1},
       .white = {0, 1, 0, 0, 0, 0},
       .black = {1, 0, 0, 0, 0, 0},
       .armageddon_draw = true},
      {.name = "armageddon run draw",
       .result = result_of(GameOutcome::Draw, Repetition),
       .armageddon_run = true,
       .points = {0, 1},
       .white = {0, 1, 0, 0, 0, 0},
       .black = {1, 0, 0, 0, 0, 0},
       .armageddon_draw = true},
      {.name = "armageddon draw on time",
       .result = result_of(GameOutcome::Draw, TimeForfeitDraw, Color::White),
       .armageddon_game = true,
       .points = {0, 1},
       .white = {0, 1, 0, 1, 0, 0},
       .black = {1, 0, 0, 0, 0, 0},
       .armageddon_draw = true},
      {.name = "armageddon win stays a win",
       .result = result_of(GameOutcome::WhiteWins),
       .armageddon_run = true,
       .points = {1, 0},
       .white = {1, 0, 0, 0, 0, 0},
       .black = {0, 1, 0, 0, 0, 0}},
      {.name = "unterminated",
       .result = result_of(GameOutcome::Unterminated, Termination::Unterminated),
       .points = {0, 0},
       .white = {},
       .black = {}},
      {.name = "drawn on time",
       .result = result_of(GameOutcome::Draw, TimeForfeitDraw, Color::Black),
       .points = {0.5, 0.5},
       .white = {0, 0, 1, 0, 0, 0},
       .black = {0, 0, 1, 1, 0, 0}},
      {.name = "lost on time",
       .result = result_of(GameOutcome::BlackWins, TimeForfeit, Color::White),
       .points = {0, 1},
       .white = {0, 1, 0, 1, 0, 0},
       .black = {1, 0, 0, 0, 0, 0}},
      {.name = "protocol violation",
       .result = result_of(GameOutcome::WhiteWins, ProtocolViolation, Color::Black),
       .points = {1, 0},
       .white = {1, 0, 0, 0, 0, 0},
       .black = {0, 1, 0, 0, 1, 0}},
      {.name = "withdrawn engine's forfeit",
       .result = result_of(GameOutcome::WhiteWins, OperatorDecision, Color::Black),
       .plies = 0,
       .points = {1, 0},
       .white = {1, 0, 0, 0, 0, 0},
       .black = {0, 1, 0, 0, 0, 0},
       .unplayed = true,
       .forfeit_winner = 0},
      {.name = "both engines withdrawn",
       .result = result_of(GameOutcome::Draw, OperatorDecision),
       .plies = 0,
       .points = {0.5, 0.5},
       .white = {0, 0, 1, 0, 0, 0},
       .black = {0, 0, 1, 0, 0, 0}},
      {.name = "crash after moves",
       .result = result_of(GameOutcome::BlackWins, EngineCrash, Color::White),
       .points = {0, 1},
       .white = {0, 1, 0, 0, 0, 1},
       .black = {1, 0, 0, 0, 0, 0}},
      {.name = "crash before the first move",
       .result = result_of(GameOutcome::BlackWins, EngineStall, Color::White),
       .plies = 0,
       .points = {0, 1},
       .white = {0, 1, 0, 0, 0, 1},
       .black = {1, 0, 0, 0, 0, 0},
       .unplayed = true,
       .forfeit_winner = 1},
  };
  return all;
}

TEST(GameScoring, OneGameByHowItEnded) {
  for (const ScoringCase& c : cases()) {
    SCOPED_TRACE(c.name);
    TournamentConfig config;
    config.format = FormatKind::RoundRobin;
    // The run's armageddon flag, kept apart from the game's own flag set below.
    config.armageddon = c.armageddon_run;
    // A third participant X plays nothing and must end with zero games and no cells.
    Recorder run(config, {"W", "B", "X"});
    const GameResult result = c.result;
    auto round_result = record_game(run.state,
                                    RecordedGameInput{.white = "W",
                                                      .black = "B",
                                                      .pair = 1,
                                                      .result = result,
                                                      .round = 3,
                                                      .plies = c.plies,
                                                      .fresh = true,
                                                      .armageddon = c.armageddon_game},
                                    run.control);
    ASSERT_TRUE(round_result.has_value());
    // The round result carries the forfeit winner, W's and B's indices, and White's points; it has
    // no winner for any played game, nor for the double withdrawal.
    EXPECT_EQ(*round_result, (RoundResult{c.forfeit_winner, 0, 1, c.points[0]}));
    const std::vector<ScoredGame> scored{ScoredGame{0, 1, c.points[0], c.points[1], 3, c.unplayed}};
    // The running tally must equal one built straight from the single scored game, with its round
    // 3 and unplayed flag.
    EXPECT_EQ(run.state.game_tally, tally_games(3, scored));
    const auto& rows = run.state.rows;
    EXPECT_EQ((std::array{rows[0].points, rows[1].points}), c.points);
    // Every case counts one game for each side, even the unterminated one, which scores nothing
    // and leaves all six counters at zero.
    EXPECT_EQ((std::array{rows[0].games, rows[1].games, rows[2].games}),
              (std::array<uint64_t, 3>{1, 1, 0}));
    EXPECT_EQ(counts(rows[0]), c.white);
    EXPECT_EQ(counts(rows[1]), c.black);
    // An armageddon draw is also counted apart: as won for Black and as lost for White.
    const uint64_t drawn = c.armageddon_draw ? 1 : 0;
    const ArmageddonDraws white_draws{.won = 0, .lost = drawn};
    const ArmageddonDraws black_draws{.won = drawn, .lost = 0};
    EXPECT_EQ(rows[0].armageddon_draws, white_draws);
    EXPECT_EQ(rows[1].armageddon_draws, black_draws);

    const TournamentOutcome outcome = finish_tournament(std::move(run.state));
    // A game decided without play by the operator is counted apart as well.
    const bool forfeit = c.result.reason == Termination::OperatorDecision && c.plies == 0;
    const ForfeitCounts white_forfeits =
        forfeit ? ForfeitCounts{c.white[0], c.white[1], c.white[2]} : ForfeitCounts{};
    const ForfeitCounts black_forfeits =
        forfeit ? ForfeitCounts{c.black[0], c.black[1], c.black[2]} : ForfeitCounts{};
    EXPECT_EQ(outcome.standings.size(), 3u);
    // Only W and B carry forfeits; X never does.
    for (const StandingRow& row : outcome.standings) {
      const ForfeitCounts none;
      EXPECT_EQ(row.forfeits,
                row.name == "W" ? white_forfeits : (row.name == "B" ? black_forfeits : none));
    }
    // Cell fields read row, column, wins, losses, draws, score, forfeits, armageddon draws,
    // mirroring the counters; only the two cells of the game exist.
    const CrosstableCell white_cell{0,          1,           c.white[0],     c.white[1],
                                    c.white[2], c.points[0], white_forfeits, white_draws};
    const CrosstableCell black_cell{1,          0,           c.black[0],     c.black[1],
                                    c.black[2], c.points[1], black_forfeits, black_draws};
    EXPECT_EQ(outcome.crosstable.cells, (std::vector{white_cell, black_cell}));
    EXPECT_EQ(outcome.games, 1u);
  }
}

// Games decided without play by the operator's decision are counted in the results and apart,
// in the rows and in the crosstable; a loss before the first move that an engine caused is not
// such a game.
TEST(GameScoring, ForfeitsAreCountedApartInRowsAndCells) {
  TournamentConfig config;
  config.format = FormatKind::RoundRobin;
  Recorder run(config, {"A", "B", "C"});
  using enum Termination;
  // A forfeit win for A without play (B at fault), then a forfeit draw: both count in the results
  // and apart.
  run.play("A", "B", 1, result_of(GameOutcome::WhiteWins, OperatorDecision, Color::Black),
           Recorder::Source::Played, 0);
  run.play("B", "A", 2, result_of(GameOutcome::Draw, OperatorDecision), Recorder::Source::Played,
           0);
  // A played loss for A: counted in the results but not apart.
  run.play("B", "A", 3, result_of(GameOutcome::WhiteWins));
  // A win for A before the first move caused by C's stall is not a forfeit, so the A-C cells stay
  // without forfeits.
  run.play("C", "A", 4, result_of(GameOutcome::BlackWins, EngineStall, Color::White),
           Recorder::Source::Played, 0);
  // An operator decision after 3 plies is no forfeit either.
  run.play("C", "B", 5, result_of(GameOutcome::WhiteWins, OperatorDecision),
           Recorder::Source::Played, 3);
  const auto& rows = run.state.rows;
  // Worked: A's forfeits are the win of game 1 and the draw of game 2; its totals add the stall
  // win and the played loss, giving 2 wins, 1 loss, 1 draw.
  EXPECT_EQ(rows[0].forfeits, (ForfeitCounts{1, 0, 1}));
  EXPECT_EQ(rows[1].forfeits, (ForfeitCounts{0, 1, 1}));
  EXPECT_EQ(rows[2].forfeits, ForfeitCounts{});
  EXPECT_EQ((std::array{rows[0].wins, rows[0].losses, rows[0].draws}),
            (std::array<uint64_t, 3>{2, 1, 1}));

  const TournamentOutcome outcome = finish_tournament(std::move(run.state));
  ASSERT_EQ(outcome.crosstable.cells.size(), 6u);
  std::vector<ForfeitCounts> forfeits;
  for (const CrosstableCell& cell : outcome.crosstable.cells) forfeits.push_back(cell.forfeits);
  // Cells by row, then column: A-B, A-C, B-A, B-C, C-A, C-B.
  EXPECT_EQ(forfeits, (std::vector<ForfeitCounts>{{1, 0, 1}, {}, {0, 1, 1}, {}, {}, {}}));
  ASSERT_EQ(outcome.standings.size(), 3u);
  // A leads on 2.5 points, against B's 1.5 and C's 1.
  EXPECT_EQ(outcome.standings[0].name, "A");
  EXPECT_EQ(outcome.standings[0].forfeits, (ForfeitCounts{1, 0, 1}));
}

TEST(GameScoring, AGameBetweenEnginesThatAreNotParticipantsIsRefused) {
  Recorder run(testing::match_config(), {"A", "B"});
  const GameResult result = result_of(GameOutcome::WhiteWins);
  // X is not a participant, so the game is refused with a config error naming both engines and the
  // configured list.
  auto recorded = record_game(
      run.state, RecordedGameInput{.white = "A", .black = "X", .pair = 1, .result = result},
      run.control);
  ASSERT_FALSE(recorded.has_value());
  EXPECT_EQ(recorded.error().display(),
            "config error: the event log records a game between 'A' and 'X', but this "
            "configuration has 'A', 'B'. The engine list changed since the log was written; "
            "resume needs the configuration that produced it.");
  // A refusal leaves no trace: nothing counted, no row touched, a tally equal to a fresh
  // GameTally(2), and no pairs.
  EXPECT_EQ(run.state.games_recorded, 0u);
  EXPECT_EQ(run.state.rows[0].games, 0u);
  EXPECT_EQ(run.state.game_tally, GameTally(2));
  EXPECT_TRUE(run.state.game_pairs.empty());
}

}  // namespace
}  // namespace vantorelle
