#include "execution/headless_run.hpp"

#include <optional>

#include "diagnostics/preflight_output.hpp"
#include "log/event_store.hpp"
#include "log/output_dir.hpp"
#include "log/output_lock.hpp"
#include "runner/run_loop.hpp"
#include "runner/tournament.hpp"

namespace vantorelle {

AppResult<TournamentOutcome> run_tournament_in_dir(TournamentConfig config, bool fresh,
                                                   const ClaimedDirStep& on_claimed) {
  if (auto gate = preflight_or_fail(config); !gate) return std::unexpected(std::move(gate.error()));
  const std::filesystem::path dir = run_directory_of(config.output);
  auto lock = lock_output_dir(dir);
  if (!lock) return std::unexpected(AppError::from_core(lock.error()));
  auto prepared = prepare_output_dir(dir, config.output.keep_logs, fresh);
  if (!prepared) return std::unexpected(AppError::from_core(prepared.error()));
  if (on_claimed) {
    if (auto claimed = on_claimed(dir); !claimed)
      return std::unexpected(std::move(claimed.error()));
  }
  if (auto written = write_config_toml(config, dir); !written) {
    return std::unexpected(std::move(written.error()));
  }
  auto tournament = prepare_new_tournament(std::move(config));
  if (!tournament) {
    return std::unexpected(
        AppError::from_core(tournament.error()).with_context("configuring tournament"));
  }
  auto store =
      attach_event_store(tournament->bus, dir, std::make_shared<RunControl>(tournament->control));
  if (!store) return std::unexpected(AppError::from_core(store.error()));
  auto outcome = run_tournament(std::move(*tournament));
  if (!outcome) return std::unexpected(AppError::from_core(outcome.error()));
  auto health = store->join_event_log_writer();
  if (auto failure = persistence_failure(*health)) {
    return std::unexpected(AppError(format_persistence_failure(*failure)));
  }
  return std::move(*outcome);
}

}  // namespace vantorelle
