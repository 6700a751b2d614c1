/*
 * Turns a configuration and what an interrupted run's log carried over into a Tournament ready to
 * run, refusing it before anything is built when the configuration is invalid or the log withdraws
 * an engine the configuration lacks. The carried byes become a map keyed by round and name, and
 * the carried withdrawals are entered into the run control.
 */
#include "runner/tournament.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "config/validation.hpp"

namespace vantorelle {
namespace {

// A clock set before 1970 gives a negative count, which is clamped to 0 rather than wrapped into a
// huge unsigned seed.
std::uint64_t clock_seed() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

// Fails on the first withdrawal whose engine matches no participant's name; an empty list passes.
Result<void> check_withdrawals(const std::vector<LoggedWithdrawal>& withdrawals,
                               const std::vector<EngineProfile>& participants) {
  for (const LoggedWithdrawal& withdrawal : withdrawals) {
    const bool known = std::ranges::any_of(
        participants, [&](const EngineProfile& p) { return p.name == withdrawal.engine; });
    if (!known) {
      return std::unexpected(CoreError::config(
          fmt::format("the event log withdraws '{}', but that engine is not in the configuration",
                      withdrawal.engine)));
    }
  }
  return {};
}

}  // namespace

Result<Tournament> prepare_tournament(TournamentConfig config, CarriedOver carried,
                                      RunControl control) {
  auto participants = validate_engine_tournament(config);
  if (!participants) return std::unexpected(std::move(participants.error()));
  if (auto checked = check_withdrawals(carried.withdrawals, *participants); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // A carried seed wins over the configuration's, so a resumed run keeps the seed its log recorded
  // even if the configuration now names another.
  const std::uint64_t run_seed = carried.seed  ? *carried.seed
                                 : config.seed ? *config.seed
                                               : clock_seed();
  auto bus = std::make_shared<EventBus>(carried.first_seq);
  std::map<std::pair<std::uint32_t, std::string>, double> awarded_byes;
  // Two carried byes with the same round and participant keep the points of the later one.
  for (LoggedBye& bye : carried.byes) {
    awarded_byes[{bye.round, std::move(bye.participant)}] = bye.points;
  }
  for (const LoggedWithdrawal& withdrawal : carried.withdrawals) {
    control.withdraw_engine(withdrawal.engine, withdrawal.reason);
  }
  // Fields are set in declaration order; the nullopt is `hardware`, left for the caller or the run
  // to fill.
  Tournament tournament{std::move(config),
                        std::move(*participants),
                        std::move(bus),
                        run_seed,
                        std::move(carried.finished),
                        std::move(awarded_byes),
                        std::move(control),
                        carried.record_starts,
                        std::nullopt,
                        std::move(carried.pairing_warnings)};
  if (carried.armageddon_clock) tournament.armageddon_clock = *carried.armageddon_clock;
  return tournament;
}

Result<Tournament> prepare_new_tournament(TournamentConfig config) {
  return prepare_tournament(std::move(config), CarriedOver{});
}

}  // namespace vantorelle
