/*
 * Decides what a recorded game's fault does to the run. fault_limit_action turns the faulting
 * engine's count of crashes and illegal moves in the standings into a disqualify action once that
 * count reaches the limit. stop_on_engine_failure requests a stop when recovery is off. Both read
 * only the result's termination and its loser_at_fault side.
 */
#include "runner/fault_rules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace vantorelle {
namespace {

// Gives the name of the side the result blames, taken from the game's white or black name, or
// nothing when no side is at fault.
std::optional<std::string> name_at_fault(const RecordedGameInput& game) {
  const auto side = game.result.loser_at_fault;
  if (!side) return std::nullopt;
  return std::string(*side == Color::White ? game.white : game.black);
}

uint64_t fault_count(const TournamentState& state, std::string_view name) {
  const auto row = std::ranges::find(state.rows, name, &StandingRow::name);
  // An engine missing from the standings counts no faults.
  return row == state.rows.end() ? 0 : row->crashes + row->illegal;
}

}  // namespace

bool is_fault_termination(Termination reason) {
  switch (reason) {
    case Termination::IllegalMove:
    case Termination::ProtocolViolation:
    case Termination::EngineCrash:
    case Termination::EngineStall:
      return true;
    default:
      return false;
  }
}

std::optional<OperatorAction> fault_limit_action(const TournamentState& state,
                                                 const RecordedGameInput& game,
                                                 uint64_t game_number,
                                                 std::optional<uint64_t> max_crashes) {
  const auto engine = name_at_fault(game);
  if (!max_crashes || !engine || !is_fault_termination(game.result.reason)) return std::nullopt;
  const uint64_t faults = fault_count(state, *engine);
  // The count already includes the game just recorded: with max_crashes 3, the third fault in the
  // standings gives faults 3 and so the action.
  if (faults < *max_crashes) return std::nullopt;
  return OperatorAction{
      .action = "disqualify",
      .game = game_number,
      .engine = engine,
      .reason = fmt::format("withdrawn after {} engine faults (limit {})", faults, *max_crashes)};
}

bool stop_on_engine_failure(RunControl& control, EventBus& bus, const RecordedGameInput& game,
                            uint64_t game_number, bool recover) {
  if (recover || !is_fault_termination(game.result.reason)) return false;
  const auto engine = name_at_fault(game);
  control.request_stop("engine-failure");
  bus.emit_event(OperatorAction{
      .action = "stop",
      .game = game_number,
      .engine = engine,
      .reason = fmt::format("{} failed in game {} and `recover` is off, so the tournament stops",
                            engine.value_or("an engine"), game_number)});
  return true;
}

}  // namespace vantorelle
