// The operator's requests about a running game: a decision ends it with the decided outcome and
// is used up; a void request ends it without game_ended and stays pending for the run loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_control/control.hpp"
#include "scripted_engine.hpp"

namespace vantorelle {
namespace {

using testing::events_of;
using testing::GameTable;

// Files `request` for the game while the engine thinks about its `at_search`-th move (from 0),
// as an operator front end would from another thread.
class RequestingEngine final : public Engine {
 public:
  // Wraps an engine, forwards every call to it, and adds only the request filing in search. inner
  // and control are held by reference, so both must outlive the wrapper.
  RequestingEngine(Engine& inner, RunControl& control, std::uint64_t game, std::size_t at_search,
                   GameRequest request)
      : inner_(inner),
        control_(control),
        game_(game),
        at_search_(at_search),
        request_(std::move(request)) {}

  std::string_view name() const override { return inner_.name(); }
  Result<void> start() override { return inner_.start(); }
  Result<void> new_game(const SearchPosition& start) override { return inner_.new_game(start); }
  SearchOutcome search(const SearchPosition& position, const SearchLimits& limits,
                       const SearchBudget& budget) override {
    // The post-increment counts searches from 0, so at_search_ = 1 files during the second search.
    // The request is filed before the inner engine replies, so it is already pending when the move
    // comes back.
    if (searches_++ == at_search_) control_.file_game_request(game_, request_);
    return inner_.search(position, limits, budget);
  }
  void stop() override { inner_.stop(); }
  void quit() override { inner_.quit(); }
  bool is_alive() override { return inner_.is_alive(); }
  Result<void> set_affinity(std::span<const std::uint32_t> cpus) override {
    return inner_.set_affinity(cpus);
  }

 private:
  Engine& inner_;
  RunControl& control_;
  std::uint64_t game_;
  std::size_t at_search_;
  std::size_t searches_ = 0;
  GameRequest request_;
};

// Keeps the RunControl next to the game so a test can peek at what is still pending after play.
struct Played {
  testing::PlayedGame game;
  RunControl control;
};

// White files the request during its second search; the game is number 7.
Played play_with_request(GameRequest request, std::uint64_t for_game = 7) {
  GameTable table;
  Played played{{}, new_run_control()};
  table.control = &played.control;
  // Index 1 is White's second search, which is ply 3 of the game.
  RequestingEngine white(table.white, played.control, for_game, 1, std::move(request));
  EventBus bus;
  Receiver<SharedEvent> events = bus.subscribe_unbounded_events();
  // begun() turns a game that did not begin into an error, so the record can be checked directly.
  played.game.record = testing::begun(
      play_game(table.setup, game_from_startpos(), GamePlayer{table.white_profile, white},
                GamePlayer{table.black_profile, table.black}, nullptr, &played.control, bus));
  while (auto event = events.try_recv()) played.game.events.push_back((*event)->event);
  // However the game ends, including voided or for another game, each engine is stopped exactly
  // once.
  EXPECT_EQ(table.white.stops, 1);
  EXPECT_EQ(table.black.stops, 1);
  return played;
}

// White's second move (ply 3) is still played and published. The decision is applied before Black
// searches, and its reason text is carried into the result.
TEST(OperatorRequests, ADecisionEndsTheGameBeforeTheNextPlyAndIsUsedUp) {
  const GameRequest decision{
      GameRequest::Adjudicate{GameOutcome::WhiteWins, "Black left the venue"}};
  Played played = play_with_request(decision);
  ASSERT_TRUE(played.game.record);
  const GameRecord& record = *played.game.record;
  const GameResult expected{GameOutcome::WhiteWins, Termination::OperatorDecision, std::nullopt,
                            "Black left the venue"};
  EXPECT_EQ(record.result, expected);
  // White's second move was played; the request is seen before Black's reply.
  EXPECT_EQ(record.moves.size(), 3u);
  const std::vector<GameEnded> ended = events_of<GameEnded>(played.game.events);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].result, expected);
  // A decision is consumed by the game it ends, so nothing stays pending for game 7.
  EXPECT_EQ(played.control.peek_game_request(7), std::nullopt);
}

// A void ends the game as Unterminated/Voided after the same three plies. No GameEnded is
// published, and the request is left pending.
TEST(OperatorRequests, AVoidedGameIsNotAnnouncedAsEndedAndItsRequestStaysPending) {
  const GameRequest voided{GameRequest::Void{"wrong opening"}};
  Played played = play_with_request(voided);
  ASSERT_TRUE(played.game.record);
  const GameRecord& record = *played.game.record;
  EXPECT_EQ(record.result, (GameResult{GameOutcome::Unterminated, Termination::Voided, std::nullopt,
                                       "wrong opening"}));
  EXPECT_EQ(record.moves.size(), 3u);
  EXPECT_EQ(events_of<GameStarted>(played.game.events).size(), 1u);
  EXPECT_EQ(events_of<MovePlayed>(played.game.events).size(), 3u);
  EXPECT_TRUE(events_of<GameEnded>(played.game.events).empty());
  EXPECT_EQ(played.control.peek_game_request(7), voided);
}

// The void is already pending when the game begins. The two opening moves are still published, and
// the game ends before White's first search.
TEST(OperatorRequests, ARequestFiledBeforeTheGameEndsItAfterTheOpening) {
  GameTable table;
  RunControl control = new_run_control();
  control.file_game_request(7, GameRequest{GameRequest::Void{"replay"}});
  table.control = &control;
  const testing::PlayedGame played = table.play(testing::opening({"e2e4", "e7e5"}));
  ASSERT_TRUE(played.record);
  EXPECT_EQ(played.record->result.reason, Termination::Voided);
  EXPECT_EQ(events_of<MovePlayed>(played.events).size(), 2u);
  EXPECT_TRUE(table.white.limits_seen.empty());
  EXPECT_TRUE(events_of<GameEnded>(played.events).empty());
}

// The request is for game 8 while the game being played is 7. Game 7 ends normally with GameEnded,
// and game 8's request is still pending.
TEST(OperatorRequests, ARequestForAnotherGameChangesNothing) {
  Played played = play_with_request(GameRequest{GameRequest::Void{"other"}}, 8);
  ASSERT_TRUE(played.game.record);
  EXPECT_NE(played.game.record->result.reason, Termination::Voided);
  EXPECT_EQ(events_of<GameEnded>(played.game.events).size(), 1u);
  EXPECT_TRUE(played.control.peek_game_request(8));
}

}  // namespace
}  // namespace vantorelle
