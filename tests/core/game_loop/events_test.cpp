// What one game publishes, in order, and what its record holds: opening moves, book moves and
// engine moves with their clocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openings/polyglot.hpp"
#include "run_control/control.hpp"
#include "scripted_engine.hpp"

namespace vantorelle {
namespace {

using testing::GameTable;
using testing::Step;

// The game is played from Fool's Mate: the three opening moves are already on the board when
// play_game starts, and Black's one scripted reply mates. Opening moves are published as book
// moves that used no time, and only Black ever searches.
TEST(GameLoopEvents, OpeningMovesEngineMovesAndTheEndInOrder) {
  GameTable table;
  table.setup.opening = OpeningInfo{4, "fools.epd", std::nullopt, std::nullopt};
  // Black's only step. After the three opening moves it is Black to move and this mate ends the
  // game, so White is never asked to search (see the last check).
  table.black.steps = {Step{.move = "d8h4", .eval = testing::mate_in(1), .elapsed_ms = 1500}};
  const testing::PlayedGame played = table.play(testing::opening({"f2f3", "e7e5", "g2g4"}));
  ASSERT_TRUE(played.record);

  // The position after each ply. The last one is also the final position in GameEnded and in the
  // record.
  const std::vector<std::string> fens = {
      "rnbqkbnr/pppppppp/8/8/8/5P2/PPPPP1PP/RNBQKBNR b KQkq - 0 1",
      "rnbqkbnr/pppp1ppp/8/4p3/8/5P2/PPPPP1PP/RNBQKBNR w KQkq - 0 2",
      "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2",
      "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
  };
  // The order is GameStarted, then one MovePlayed per ply numbered from 1, then GameEnded carrying
  // the ply count 4. Black's clock after the mate is 60000 - 1500 used + 1000 increment = 59500.
  // Opening moves keep the full 60000 with no increment added.
  const std::vector<Event> expected = {
      GameStarted{7, 2, 3, "White Engine", "Black Engine", table.setup.opening, std::nullopt,
                  VariantKind::Standard},
      MovePlayed{7, 1, Color::White, "f2f3", "f3", 0, 60000, std::nullopt, true, fens[0]},
      MovePlayed{7, 2, Color::Black, "e7e5", "e5", 0, 60000, std::nullopt, true, fens[1]},
      MovePlayed{7, 3, Color::White, "g2g4", "g4", 0, 60000, std::nullopt, true, fens[2]},
      MovePlayed{7, 4, Color::Black, "d8h4", "Qh4#", 1500, 59500, testing::mate_in(1), false,
                 fens[3]},
      GameEnded{
          7, 2, 3, "White Engine", "Black Engine",
          GameResult{GameOutcome::BlackWins, Termination::Checkmate, std::nullopt, std::nullopt}, 4,
          fens[3]},
  };
  EXPECT_EQ(played.events, expected);

  const GameRecord& record = *played.record;
  EXPECT_EQ(record.setup, table.setup);
  EXPECT_EQ(record.white, "White Engine");
  EXPECT_EQ(record.black, "Black Engine");
  // No start FEN is recorded because the game began from the standard start position; compare the
  // next test.
  EXPECT_EQ(record.start_fen, std::nullopt);
  EXPECT_EQ(record.final_fen, fens[3]);
  EXPECT_EQ(record.white_time_control, table.white_profile.tc);
  ASSERT_EQ(record.moves.size(), 4u);
  EXPECT_EQ(record.moves[3],
            (MoveRecord{testing::mate_in(1), "d8h4", "Qh4#", 1500, 59500, 4, Color::Black, false}));
  // White still got new_game even though it never searched.
  EXPECT_EQ(table.white.new_games, 1);
  EXPECT_TRUE(table.white.limits_seen.empty());
}

// The game starts from a FEN and e2e4 is applied before play_game, so e2e4 counts as a book move.
// maxmoves = 1 allows exactly Black's reply, which gives two recorded moves.
TEST(GameLoopEvents, SearchesSeeTheWholeMoveListFromTheStartFen) {
  GameTable table;
  table.setup.maxmoves = 1;
  table.white_profile.tc = TimeControl::unlimited();
  const char* fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
  ChessGame game = testing::position(fen);
  ASSERT_TRUE(apply_move_text(game, "e2e4"));
  const GameRecord record = table.record(std::move(game));
  EXPECT_EQ(record.start_fen, fen);
  ASSERT_EQ(record.moves.size(), 2u);  // the opening move, then Black's
  EXPECT_TRUE(record.moves[0].book);
  // With an unlimited clock, the recorded clock is the largest uint64 rather than a remaining
  // time.
  EXPECT_EQ(record.moves[0].clock_ms, UINT64_MAX);  // White's clock is unlimited
  ASSERT_EQ(table.black.limits_seen.size(), 1u);
  // White's unlimited clock is left out of Black's limits, while Black's own 60000 is sent.
  EXPECT_EQ(table.black.limits_seen[0].wtime, std::nullopt);
  EXPECT_EQ(table.black.limits_seen[0].btime, 60000u);
}

// Black's session is an hourglass. White uses 1000 ms of 60000 with no increment, leaving 59000,
// and that 1000 is added to Black: 60000 + 1000 = 61000, as Black's limits show.
TEST(GameLoopEvents, TheMoversTimeGoesToAnHourglassOpponent) {
  GameTable table;
  table.white_profile.tc = TimeControl::sessions({TimeControlPeriod{std::nullopt, 60000, 0}});
  table.black_profile.tc = table.white_profile.tc;
  table.black_profile.tc.session()->hourglass = true;
  table.white.steps = {Step{.elapsed_ms = 1000}};
  table.setup.maxmoves = 1;
  const GameRecord record = table.record(game_from_startpos());
  EXPECT_EQ(record.moves[0].clock_ms, 59000u);
  ASSERT_EQ(table.black.limits_seen.size(), 1u);
  EXPECT_EQ(table.black.limits_seen[0].wtime, 59000u);
  EXPECT_EQ(table.black.limits_seen[0].btime, 61000u);
}

// The game never starts, but the log keeps which engine failed and what it was doing.
TEST(GameLoopEvents, FailedNewGameIsReturnedWithItsEngineErrorOnly) {
  GameTable table;
  // Black's new_game fails, so the game never starts.
  table.black.new_game_error = new_engine_error("Black Engine", "no readyok");
  const testing::PlayedGame played = table.play(game_from_startpos());
  ASSERT_FALSE(played.record);
  // The engine's error comes back unchanged as the result.
  EXPECT_EQ(played.record.error(), new_engine_error("Black Engine", "no readyok"));
  // Only the error is published, with no GameStarted before it.
  ASSERT_EQ(played.events.size(), 1u);
  const auto* error = std::get_if<EngineError>(&played.events[0]);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->engine, "Black Engine");
  EXPECT_EQ(error->kind, "stall");  // the process still runs
  // The detail wraps the engine's own message with what the loop was doing when it failed.
  EXPECT_EQ(error->detail, "starting a new game: engine 'Black Engine': no readyok");
  EXPECT_TRUE(table.white.limits_seen.empty());
}

// Both engines are readied, and then a stop or a halt of the run keeps the game from beginning:
// nothing is published and no move is searched.
TEST(GameLoopEvents, AGameOfAStoppedOrHaltedRunIsNotAnnounced) {
  // Both run-control states are checked, and each gets a fresh table and control.
  for (const bool halt : {false, true}) {
    SCOPED_TRACE(halt ? "halted" : "stopped");
    GameTable table;
    RunControl control = new_run_control();
    if (halt) {
      control.halt();
    } else {
      control.request_stop("operator");
    }
    EventBus bus;
    Receiver<SharedEvent> events = bus.subscribe_unbounded_events();
    // play_game is called directly because table.play would turn a game that did not begin into an
    // error through begun().
    auto played = play_game(table.setup, game_from_startpos(),
                            GamePlayer{table.white_profile, table.white},
                            GamePlayer{table.black_profile, table.black}, nullptr, &control, bus);
    // Success with an empty optional means the game did not begin; an error here would be a real
    // failure.
    ASSERT_TRUE(played) << played.error().display();
    EXPECT_FALSE(*played);
    // Not even GameStarted was published.
    EXPECT_FALSE(events.try_recv());
    // Both engines still received new_game before the stop or halt was seen.
    EXPECT_EQ(table.white.new_games + table.black.new_games, 2);
    EXPECT_TRUE(table.white.limits_seen.empty());
  }
}

// Both sides use the same book. White's book_depth of 2 gives plies 0–3 from the book, and White's
// third move (ply 4) is searched. Playing twice checks that the book gives the same line both
// times.
TEST(GameLoopEvents, BookMovesWithinTheBookDepthAreFreeAndRepeatable) {
  Result<PolyglotBook> book =
      load_polyglot_book(VANTORELLE_SHARED_FIXTURES "/polyglot/performance.bin");
  ASSERT_TRUE(book) << book.error().display();
  std::vector<std::vector<std::string>> lines;
  for (int run = 0; run < 2; ++run) {
    GameTable table;
    table.white_book = &*book;
    table.black_book = &*book;
    table.white_profile.book_depth = 2;
    // Three moves per side, so six plies.
    table.setup.maxmoves = 3;
    const GameRecord record = table.record(game_from_startpos());
    ASSERT_EQ(record.moves.size(), 6u);
    for (std::size_t ply : {0u, 1u, 2u, 3u}) {
      EXPECT_TRUE(record.moves[ply].book) << ply;
      EXPECT_EQ(record.moves[ply].ms_used, 0u);
      // Book moves use no time and get no increment, so the clock stays at 60000.
      EXPECT_EQ(record.moves[ply].clock_ms, 60000u);
      EXPECT_EQ(record.moves[ply].eval, std::nullopt);
    }
    EXPECT_FALSE(record.moves[4].book);
    // White searched only once, for its third move.
    EXPECT_EQ(table.white.limits_seen.size(), 1u);
    std::vector<std::string> line;
    for (const MoveRecord& move : record.moves) line.push_back(move.uci);
    lines.push_back(line);
  }
  EXPECT_EQ(lines[0], lines[1]);
}

}  // namespace
}  // namespace vantorelle
