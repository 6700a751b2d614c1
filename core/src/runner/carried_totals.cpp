#include "runner/carried_totals.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "runner/run_startup.hpp"
#include "runner/tournament_state.hpp"

namespace vantorelle {

Result<CarriedTotals> carried_totals(const Tournament& tournament) {
  TournamentState state =
      new_tournament_state(tournament.config, participant_names(tournament), tournament.bus, {});
  std::vector<std::uint64_t> numbers;
  numbers.reserve(tournament.finished_games.size());
  for (const auto& [number, game] : tournament.finished_games) numbers.push_back(number);
  std::ranges::sort(numbers);
  // A control of its own: an SPRT these games decide halts no run.
  RunControl scratch = new_run_control();
  for (std::uint64_t number : numbers) {
    const LoggedGame& g = tournament.finished_games.at(number);
    if (auto recorded = record_game(state, logged_game_input(g), scratch); !recorded) {
      return std::unexpected(std::move(recorded.error()));
    }
  }
  CarriedTotals totals{std::move(state.rows), state.pentanomial, state.last_sprt};
  // The runner counts a pair for the participant with White in its first game.
  if (state.first_white != 0) std::ranges::reverse(totals.pentanomial.counts);
  return totals;
}

}  // namespace vantorelle
