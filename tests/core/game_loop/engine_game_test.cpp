// Games between real engine processes: the scripted fake engine misbehaving in each way a
// process can, and stockfish against itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../platform/temp_dir.hpp"
#include "engine/engine_wait_set.hpp"
#include "engine/uci.hpp"
#include "scripted_engine.hpp"

namespace vantorelle {
namespace {

constexpr const char* kStockfish = "/usr/games/stockfish";

// The fake engine answers at once whatever its time: a long one costs nothing, and keeps a loaded
// machine from ending a game on time where a case is not about time.
const TimeControl kAmple = TimeControl::per_move(30000);

// Every profile starts with the ample clock, a 60 s start timeout and a 2 s stall timeout; callers
// overwrite fields afterwards, as the fault cases do with the clock and stall timeout.
EngineProfile engine_profile(std::string name, std::string cmd, std::vector<std::string> args) {
  EngineProfile profile;
  profile.name = std::move(name);
  profile.cmd = std::move(cmd);
  profile.args = std::move(args);
  profile.tc = kAmple;
  profile.start_timeout_ms = 60000;
  profile.stall_timeout_ms = 2000;
  return profile;
}

// Two started engines and the events of the game they play.
struct EngineGame {
  EngineProfile white_profile;
  EngineProfile black_profile;
  GameSetup setup = GameSetup::at(1, 1, 1);
  // Both engines in one wait set, as a game worker starts them; each in its own when null.
  std::shared_ptr<EngineWaitSet> waits = nullptr;

  // The subscription is taken before play_game runs, so every event the game publishes is queued,
  // and the queue is drained only after both engines quit. A failed start is an EXPECT, so the
  // game is still played and the test reports the result as well.
  testing::PlayedGame play(ChessGame game) {
    UciEngine white(white_profile, std::nullopt, waits);
    UciEngine black(black_profile, std::nullopt, waits);
    EXPECT_TRUE(white.start());
    EXPECT_TRUE(black.start());
    EventBus bus;
    Receiver<SharedEvent> events = bus.subscribe_unbounded_events();
    testing::PlayedGame played{
        testing::begun(play_game(setup, std::move(game), GamePlayer{white_profile, white},
                                 GamePlayer{black_profile, black}, nullptr, nullptr, bus)),
        {}};
    // Both engines are quit only after play_game has returned with the record.
    white.quit();
    black.quit();
    while (auto event = events.try_recv()) played.events.push_back((*event)->event);
    return played;
  }
};

// Only White gets the misbehaviour flags; Black is the fake engine with no arguments, so every
// fault is White's.
EngineGame fake_game(std::vector<std::string> white_args) {
  return EngineGame{
      engine_profile("White Fake", VANTORELLE_TOOL_FAKE_ENGINE, std::move(white_args)),
      engine_profile("Black Fake", VANTORELLE_TOOL_FAKE_ENGINE, {})};
}

struct GameFaultCase {
  const char* name;
  std::vector<std::string> white_args;
  TimeControl white_tc;  // an unlimited one searches to depth 1
  const char* fen;
  GameOutcome outcome;
  Termination reason;
  const char* error_kind;  // empty: no engine_error
  // Moves in the record when the game ends, counted in plies; 0 means White's first search already
  // ended it.
  std::size_t plies;
};

// Each case puts White in a different fault and expects White to be blamed.
TEST(GameLoopWithEngines, FakeEngineFaultsEndTheGame) {
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  // In the crash case White's first search succeeds, Black replies, and White's second search
  // crashes, which leaves 2 plies. In the king and knight case White forfeits on time, but the
  // result is a draw because Black has only a king and a knight.
  const std::vector<GameFaultCase> cases = {
      {"crash on the second search",
       {"--crash-at", "2"},
       kAmple,
       start,
       GameOutcome::BlackWins,
       Termination::EngineCrash,
       "crash",
       2},
      {"illegal move",
       {"--reply", "illegal"},
       kAmple,
       start,
       GameOutcome::BlackWins,
       Termination::IllegalMove,
       "illegal-move",
       0},
      {"bestmove without a move",
       {"--reply", "bare"},
       kAmple,
       start,
       GameOutcome::BlackWins,
       Termination::ProtocolViolation,
       "protocol",
       0},
      {"silence without a clock",
       {"--silent", "--ignore-stop"},
       TimeControl::unlimited(),
       start,
       GameOutcome::BlackWins,
       Termination::EngineStall,
       "stall",
       0},
      {"silence past the clock",
       {"--silent", "--ignore-stop"},
       TimeControl::per_move(50),
       start,
       GameOutcome::BlackWins,
       Termination::TimeForfeit,
       "",
       0},
      {"printing past the clock",
       {"--silent", "--info-every", "5"},
       TimeControl::sessions({{std::nullopt, 100, 0}}),
       start,
       GameOutcome::BlackWins,
       Termination::TimeForfeit,
       "",
       0},
      {"late answer",
       {"--delay", "400"},
       TimeControl::per_move(50),
       start,
       GameOutcome::BlackWins,
       Termination::TimeForfeit,
       "",
       0},
      {"late answer against king and knight",
       {"--delay", "400"},
       TimeControl::per_move(50),
       "4k3/8/8/8/8/8/8/1n1QK3 w - - 0 1",
       GameOutcome::Draw,
       Termination::TimeForfeitDraw,
       "",
       0},
  };
  for (const GameFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineGame table = fake_game(c.white_args);
    // The case clock replaces the ample one set by engine_profile, so only the time cases can run
    // short.
    table.white_profile.tc = c.white_tc;
    // With no clock, the depth limit of 1 is the only bound on the search. The silent engine then
    // ends the game through the stall timeout.
    if (c.white_tc.is_unlimited()) table.white_profile.search_limits.depth = 1;
    // This lowers the 2000 ms stall timeout so the stall case ends in 300 ms. The 50 ms and 100 ms
    // time cases still forfeit on the clock before they reach it.
    table.white_profile.stall_timeout_ms = 300;
    const testing::PlayedGame played = table.play(testing::position(c.fen));
    ASSERT_TRUE(played.record);
    EXPECT_EQ(played.record->result.outcome, c.outcome);
    EXPECT_EQ(played.record->result.reason, c.reason);
    EXPECT_EQ(played.record->result.loser_at_fault, Color::White);
    EXPECT_EQ(played.record->moves.size(), c.plies);
    const auto errors = testing::events_of<EngineError>(played.events);
    // An empty kind has a first character of zero, so the case expects no EngineError event. The
    // time forfeits take this path, because running out of time is not reported as an engine
    // error.
    ASSERT_EQ(errors.size(), *c.error_kind ? 1u : 0u);
    if (!errors.empty()) {
      EXPECT_EQ(errors[0].kind, c.error_kind);
      EXPECT_EQ(errors[0].engine, "White Fake");
      // The result's detail must be the same text as the error event's detail.
      EXPECT_EQ(played.record->result.detail, errors[0].detail);
    }
    EXPECT_EQ(testing::events_of<GameEnded>(played.events).size(), 1u);
  }
}

// White writes more after each move than a pipe buffer holds, and the game must still finish on
// max moves with no error.
TEST(GameLoopWithEngines, AnIdleEngineThatWritesMoreThanAPipeHoldsDoesNotStallTheGame) {
  testing::TempDir dir;
  const std::string mark = (dir.path() / "chattered").string();
  // White chatters after each move; Black answers only once White's chatter got out, and
  // otherwise overruns its time by far.
  EngineGame table{
      engine_profile("White Fake", VANTORELLE_TOOL_FAKE_ENGINE, {"--chatter-to", mark}),
      engine_profile("Black Fake", VANTORELLE_TOOL_FAKE_ENGINE, {"--await", mark})};
  // A shared wait set means both engines are watched together. White's chatter is then read while
  // the loop waits on Black, which lets Black's await succeed.
  table.waits = EngineWaitSet::create();
  table.white_profile.tc = TimeControl::per_move(5000);
  table.black_profile.tc = TimeControl::per_move(5000);
  // A limit of 3 moves for each side gives the 6 plies checked below.
  table.setup.maxmoves = 3;
  const testing::PlayedGame played = table.play(game_from_startpos());
  ASSERT_TRUE(played.record);
  EXPECT_EQ(played.record->result.reason, Termination::MaxMoves)
      << termination_name(played.record->result.reason);
  EXPECT_EQ(played.record->moves.size(), 6u);
  EXPECT_TRUE(testing::events_of<EngineError>(played.events).empty());
}

// Replays the record on a fresh game: every move legal, the SANs and the final position agree.
void expect_legal_record(const GameRecord& record) {
  // Replaying from the start position requires a record that begins there. The Stockfish test's
  // record does, because its two opening moves are recorded as book moves.
  ChessGame replay = game_from_startpos();
  for (std::size_t i = 0; i < record.moves.size(); ++i) {
    const MoveRecord& move = record.moves[i];
    // Plies are numbered from 1, so the entry at index 0 must have ply 1.
    EXPECT_EQ(move.ply, i + 1);
    EXPECT_EQ(move.side, replay.board().side_to_move());
    Result<std::string> san = apply_move_text(replay, move.uci);
    ASSERT_TRUE(san) << move.uci;
    EXPECT_EQ(*san, move.san);
  }
  EXPECT_EQ(position_fen(replay), record.final_fen);
}

TEST(GameLoopWithEngines, StockfishPlaysAWholeGameAtTwentyMillisecondsAMove) {
  // The test is skipped, not failed, where the binary is missing at the fixed path.
  if (!std::filesystem::exists(kStockfish)) GTEST_SKIP() << "stockfish is not installed";
  EngineGame table{engine_profile("Stockfish A", kStockfish, {}),
                   engine_profile("Stockfish B", kStockfish, {})};
  table.white_profile.tc = TimeControl::per_move(20);
  table.black_profile.tc = TimeControl::per_move(20);
  table.setup.maxmoves = 40;
  // A margin so generous that a loaded machine cannot make either side lose on time.
  table.white_profile.timemargin_ms = 60000;
  table.black_profile.timemargin_ms = 60000;
  // The opening e2e4 c7c5 supplies plies 1 and 2, so engine play starts at index 2.
  const testing::PlayedGame played = table.play(testing::opening({"e2e4", "c7c5"}));
  ASSERT_TRUE(played.record);
  const GameRecord& record = *played.record;
  expect_legal_record(record);
  ASSERT_GE(record.moves.size(), 3u);
  // Both opening plies must be flagged as book moves, and every ply after them must come from an
  // engine with an evaluation.
  EXPECT_TRUE(record.moves[0].book && record.moves[1].book);
  for (std::size_t i = 2; i < record.moves.size(); ++i) {
    EXPECT_FALSE(record.moves[i].book);
    EXPECT_TRUE(record.moves[i].eval) << i;
    EXPECT_EQ(record.moves[i].clock_ms, 20u);
  }
  // These are the endings that blame neither side, which matches the loser_at_fault check of
  // nullopt.
  const std::set<Termination> fair = {Termination::Checkmate,
                                      Termination::Stalemate,
                                      Termination::Repetition,
                                      Termination::FiftyMoveRule,
                                      Termination::InsufficientMaterial,
                                      Termination::MaxMoves};
  EXPECT_TRUE(fair.contains(record.result.reason)) << termination_name(record.result.reason);
  EXPECT_EQ(record.result.loser_at_fault, std::nullopt);
  EXPECT_TRUE(testing::events_of<EngineError>(played.events).empty());
  // There is one MovePlayed event for each recorded ply, so the two book moves must be published
  // as well.
  EXPECT_EQ(testing::events_of<MovePlayed>(played.events).size(), record.moves.size());
}

}  // namespace
}  // namespace vantorelle
