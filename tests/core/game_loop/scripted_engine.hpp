// An in-process engine that plays a script, and a table that plays one game between two of them
// and keeps every published event. The script sets each reply's move, evaluation, draw offer
// and thinking time, or a failure, so every ending can be reached without wall-clock timing.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chess/chess_game.hpp"
#include "config/engine_profile.hpp"
#include "engine/engine.hpp"
#include "events/event_bus.hpp"
#include "game_loop/game_loop.hpp"

namespace vantorelle::testing {

struct Step {
  std::optional<std::string> move{};  // absent: the first legal move
  std::optional<EvalInfo> eval{};
  bool draw = false;
  std::uint64_t elapsed_ms = 0;
  std::optional<SearchFailure> failure{};
  std::optional<std::string> info{};
  std::optional<ResultClaim> claim{};        // written during the search ("" as the move: no move)
  std::optional<ResultClaim> claim_after{};  // written after the move, before the next search
  std::optional<std::uint64_t> cpu_us{};     // the CPU the search used, as the reply says
};

inline EvalInfo cp(std::int32_t score) {
  EvalInfo eval;
  eval.score_cp = score;
  return eval;
}

inline EvalInfo mate_in(std::int32_t moves) {
  EvalInfo eval;
  eval.mate = moves;
  return eval;
}

class ScriptedEngine final : public Engine {
 public:
  explicit ScriptedEngine(std::string name) : name_(std::move(name)) {}

  std::vector<Step> steps;                  // the i-th search plays steps[i]
  std::optional<CoreError> new_game_error;  // new_game fails with it
  std::optional<ResultClaim> refusal;       // an answer at set-up that claims a command illegal
  std::vector<SearchLimits> limits_seen;    // one per search
  std::vector<SearchBudget> budgets_seen;
  int new_games = 0;
  int stops = 0;

  std::string_view name() const override { return name_; }
  Result<void> start() override { return {}; }
  Result<void> new_game(const SearchPosition&) override {
    ++new_games;
    if (new_game_error) return std::unexpected(*new_game_error);
    return {};
  }
  SearchOutcome search(const SearchPosition& position, const SearchLimits& limits,
                       const SearchBudget& budget) override {
    const Step step = limits_seen.size() < steps.size() ? steps[limits_seen.size()] : Step{};
    limits_seen.push_back(limits);
    budgets_seen.push_back(budget);
    if (step.failure) return std::unexpected(*step.failure);
    claim_after_ = step.claim_after;
    return SearchReply{step.move ? *step.move : first_legal_move(position),
                       std::nullopt,
                       step.eval,
                       step.info,
                       step.draw,
                       step.elapsed_ms,
                       step.claim,
                       step.cpu_us};
  }
  std::optional<ResultClaim> take_claim() override { return std::exchange(claim_after_, {}); }
  std::optional<ResultClaim> take_refusal() override { return std::exchange(refusal, {}); }
  void stop() override { ++stops; }
  void quit() override {}
  bool is_alive() override { return true; }
  Result<void> set_affinity(std::span<const std::uint32_t>) override { return {}; }

 private:
  static std::string first_legal_move(const SearchPosition& position) {
    Result<ChessGame> game = position.start_fen
                                 ? game_from_fen(*position.start_fen, position.variant)
                                 : Result<ChessGame>(game_from_startpos());
    EXPECT_TRUE(game);
    for (const std::string& move : position.moves) EXPECT_TRUE(apply_move_text(*game, move));
    const MoveList legal = legal_moves(*game);
    EXPECT_FALSE(legal.empty());
    return move_to_uci(*game, legal[0]);
  }

  std::string name_;
  std::optional<ResultClaim> claim_after_;
};

inline EngineProfile scripted_profile(std::string name) {
  EngineProfile profile;
  profile.name = std::move(name);
  profile.tc = TimeControl::sessions({TimeControlPeriod{std::nullopt, 60000, 1000}});
  return profile;
}

inline ChessGame position(std::string_view fen) {
  Result<ChessGame> game = game_from_fen(fen, VariantKind::Standard);
  EXPECT_TRUE(game) << fen;
  return game ? std::move(*game) : game_from_startpos();
}

// The start position with the opening moves played.
inline ChessGame opening(const std::vector<std::string>& moves) {
  ChessGame game = game_from_startpos();
  for (const std::string& move : moves) EXPECT_TRUE(apply_move_text(game, move)) << move;
  return game;
}

struct PlayedGame {
  Result<GameRecord> record;
  std::vector<Event> events;
};

// What play_game gave for a game that has to begin (its run neither stopped nor halted); a game
// that did not begin is an error here.
inline Result<GameRecord> begun(Result<std::optional<GameRecord>> played) {
  if (!played) return std::unexpected(std::move(played.error()));
  if (!*played) return std::unexpected(CoreError::config("the game did not begin"));
  return std::move(**played);
}

struct GameTable {
  EngineProfile white_profile = scripted_profile("White Engine");
  EngineProfile black_profile = scripted_profile("Black Engine");
  ScriptedEngine white{"White Engine"};
  ScriptedEngine black{"Black Engine"};
  const PolyglotBook* white_book = nullptr;
  const PolyglotBook* black_book = nullptr;
  const TablebaseHandle* tablebase = nullptr;
  RunControl* control = nullptr;
  GameSetup setup = GameSetup::at(7, 3, 2);

  PlayedGame play(ChessGame game) {
    EventBus bus;
    Receiver<SharedEvent> events = bus.subscribe_unbounded_events();
    PlayedGame played{
        begun(play_game(setup, std::move(game), GamePlayer{white_profile, white, white_book},
                        GamePlayer{black_profile, black, black_book}, tablebase, control, bus)),
        {}};
    while (auto event = events.try_recv()) played.events.push_back((*event)->event);
    return played;
  }

  // Plays and returns the record, failing the test when play_game returned an error.
  GameRecord record(ChessGame game) {
    PlayedGame played = play(std::move(game));
    EXPECT_TRUE(played.record);
    return played.record ? std::move(*played.record) : GameRecord{};
  }
};

template <typename Kind>
std::vector<Kind> events_of(const std::vector<Event>& events) {
  std::vector<Kind> found;
  for (const Event& event : events) {
    if (const Kind* e = std::get_if<Kind>(&event)) found.push_back(*e);
  }
  return found;
}

}  // namespace vantorelle::testing
