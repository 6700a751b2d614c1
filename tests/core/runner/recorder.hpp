// A run state over a bus with one subscriber, for recording games and reading what was published.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/tournament_config.hpp"
#include "events/event_bus.hpp"
#include "runner/tournament_state.hpp"

namespace vantorelle::testing {

inline GameResult result_of(GameOutcome outcome, Termination reason = Termination::Checkmate,
                            std::optional<Color> at_fault = std::nullopt) {
  return GameResult{outcome, reason, at_fault, std::nullopt};
}

struct Recorder {
  std::shared_ptr<EventBus> bus = std::make_shared<EventBus>(0);
  Receiver<SharedEvent> events = bus->subscribe_unbounded_events();
  RunControl control;
  TournamentState state;

  Recorder(const TournamentConfig& config, const std::vector<std::string>& names)
      : state(new_tournament_state(config, names, bus, PgnContext{})) {}

  // Where a recorded game comes from: played in this run (its events are published), or taken
  // over from the log of an interrupted one.
  enum class Source { Played, FromLog };

  // A game with moves played.
  RoundResult play(std::string_view white, std::string_view black, uint64_t pair,
                   const GameResult& result, Source source = Source::Played, uint32_t plies = 40) {
    auto recorded = record_game(state,
                                RecordedGameInput{.white = white,
                                                  .black = black,
                                                  .pair = pair,
                                                  .result = result,
                                                  .round = 1,
                                                  .plies = plies,
                                                  .fresh = source == Source::Played},
                                control);
    EXPECT_TRUE(recorded.has_value());
    return recorded.value_or(RoundResult{});
  }

  // Every event published since the last call.
  std::vector<Event> published() {
    std::vector<Event> out;
    while (auto e = events.try_recv()) out.push_back((*e)->event);
    return out;
  }

  template <typename Kind>
  std::vector<Kind> published_of() {
    std::vector<Kind> out;
    for (Event& e : published()) {
      if (auto* kind = std::get_if<Kind>(&e)) out.push_back(std::move(*kind));
    }
    return out;
  }
};

inline TournamentConfig match_config() {
  TournamentConfig config;
  config.format = FormatKind::Match;
  config.repeat = true;
  return config;
}

}  // namespace vantorelle::testing
