/*
 * Runs the preflight gate over a tournament configuration and the host, appending coded errors,
 * warnings and passed checks to one PreflightReport instead of stopping at the first problem.
 * run_preflight fills the fields common to both modes and then hands the report to the human or
 * the engine branch. Each branch validates the configuration first, and a validation failure ends
 * that branch with a single `config.invalid` error. The engine branch then checks resources, the
 * pairing backend, executables, planned games and tablebases in turn. planned_games_by_formula
 * counts games per format with overflow-checked multiplication.
 */
#include "preflight.hpp"

#include <fmt/format.h>

#include "config/human_validation.hpp"
#include "config/validation.hpp"
#include "hardware_probe.hpp"
#include "preflight_executables.hpp"
#include "preflight_output.hpp"
#include "resources.hpp"
#include "tablebase.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// Three cases. Without openings, the source is the variant's name. With genfens, generation is
// marked as required. Otherwise the source is the opening file, or "missing opening file" when
// none is set, and the selection is the order's name.
OpeningSummary summarise_openings(const TournamentConfig& config) {
  if (!config.openings) {
    return {std::string(debug_name(config.variant)), std::nullopt, false, "not_applicable"};
  }
  const OpeningsConfig& openings = *config.openings;
  if (openings.genfens) {
    return {fmt::format("genfens {}", *openings.genfens), std::nullopt, true, "generated"};
  }
  std::string source = openings.file ? path_display(*openings.file) : "missing opening file";
  return {std::move(source), std::nullopt, false, std::string(debug_name(openings.order))};
}

// A validation failure records one error and leaves participants, planned games and the pairing
// check untouched.
void check_human_tournament(PreflightReport& report, const TournamentConfig& config) {
  auto players = validate_human_tournament(config);
  if (!players) {
    push_preflight_error(report, "config.invalid", "tournament", players.error().display(),
                         "Correct the named human tournament field and validate again.");
    return;
  }
  for (const HumanPlayerConfig& player : *players)
    report.resolved_participants.push_back(player.name);
  // Integer division leaves an odd player out of each round: 9 players over 5 rounds give 4 × 5 =
  // 20 games. Rounds is used as given here, without the zero-as-one rule of
  // planned_games_by_formula.
  report.planned_games = players->size() / 2 * static_cast<std::uint64_t>(config.rounds);
  // Replaces the summary run_preflight set before branching, because a human event plays no
  // openings.
  report.opening_summary = {"not applicable", std::nullopt, false, "not_applicable"};
  check_pairing_backend(report, config);
  // Pushed for every human tournament that passes validation, whatever the pairing check found.
  push_preflight_warning(report, "human.fide_endorsement", "pairing-system",
                         "FIDE Dutch 2026 rules are selected, but this application has not been "
                         "endorsed by FIDE as a Tournament Handler Program",
                         "Independently verify pairings before using them in an officially "
                         "rated event.");
}

// The two warnings are independent. Oversubscription is judged only with affinity off: a budget of
// 12 threads on 8 logical CPUs warns. The memory warning needs both the budget and the host's
// memory to be known.
void add_resource_warnings(PreflightReport& report, const ResourcePlan& plan) {
  const HardwareProfile& host = report.hardware;
  if (plan.affinity == AffinityMode::Off && plan.thread_capacity &&
      host.logical_cpus < *plan.thread_capacity) {
    push_preflight_warning(
        report, "resources.cpu_oversubscription", "resources.max-threads",
        fmt::format("the thread budget exceeds the host's {} available logical CPUs",
                    host.logical_cpus),
        "Lower max-threads unless intentional CPU oversubscription is part of the test.");
  }
  if (plan.memory_capacity_mb && host.physical_memory_mb &&
      *plan.memory_capacity_mb > *host.physical_memory_mb) {
    push_preflight_warning(
        report, "resources.memory_exceeds_host", "resources.max-memory-mb",
        fmt::format("the memory budget ({} MiB) exceeds installed physical memory ({} MiB)",
                    *plan.memory_capacity_mb, *host.physical_memory_mb),
        "Lower max-memory-mb so the admission limit protects this host from paging or "
        "allocation failure.");
  }
}

void check_resources(PreflightReport& report, const TournamentConfig& config,
                     std::span<const EngineProfile> engines) {
  // The plan is stored only when it builds, so after a failure report.resource_plan stays empty
  // and no resource warnings are added.
  auto plan = build_resource_plan(config.resources, engines, config.concurrency, report.hardware);
  if (!plan) {
    push_preflight_error(report, "resources.invalid", "resources", plan.error().display(),
                         "Increase the resource budget or lower the per-engine reservations.");
    return;
  }
  add_resource_warnings(report, *plan);
  report.resource_plan = std::move(*plan);
}

// Every engine is checked even after a failure, and each error names its index, as in
// "engine[2].cmd".
void check_engine_executables(PreflightReport& report, std::span<const EngineProfile> engines) {
  for (std::size_t i = 0; i < engines.size(); ++i) {
    const EngineProfile& engine = engines[i];
    auto resolved = resolve_executable(engine.cmd, engine.dir);
    if (!resolved) {
      push_preflight_error(report, "engine.executable_missing", fmt::format("engine[{}].cmd", i),
                           fmt::format("engine executable '{}' cannot be resolved", engine.cmd),
                           "Choose an existing executable or use a command available on PATH.");
    } else {
      report.resource_checks.push_back({"engine_executable", *resolved, true,
                                        fmt::format("resolved executable for {}", engine.name)});
    }
  }
}

void check_tablebases(PreflightReport& report, const TbConfig& tb) {
  // Loading the tables is the lasting effect of the preflight. A failure gives one error for the
  // whole path list, while success records each directory as a passed check.
  auto handle = init_tablebase(tb.path, tb.pieces);
  if (!handle) {
    push_preflight_error(report, "tablebase.invalid", "tb.path", handle.error().display(),
                         "Choose directories containing readable Syzygy tables.");
    return;
  }
  for (const fs::path& dir : tb.path) {
    report.resource_checks.push_back({"tablebase", dir, true, "tablebase directory loaded"});
  }
}

// Nothing after validation runs when it fails. The pairing backend is checked only for Swiss under
// FIDE Dutch 2026, and tablebases only when `tb` is configured.
void check_engine_tournament(PreflightReport& report, const TournamentConfig& config) {
  auto engines = validate_engine_tournament(config);
  if (!engines) {
    push_preflight_error(report, "config.invalid", "tournament", engines.error().display(),
                         "Correct the named configuration field and run validate again.");
    return;
  }
  for (const EngineProfile& engine : *engines) report.resolved_participants.push_back(engine.name);
  check_resources(report, config, *engines);
  if (config.format == FormatKind::Swiss &&
      config.pairing_system == SwissPairingSystem::FideDutch2026) {
    check_pairing_backend(report, config);
  }
  check_engine_executables(report, *engines);
  // Stays empty for formats whose count is not known in advance, or when the product overflows.
  report.planned_games = planned_games_by_formula(config, engines->size());
  // Warns because generation needs the first engine, which is only started after the run is
  // committed.
  if (config.openings && config.openings->genfens) {
    push_preflight_warning(report, "openings.generation_at_start", "openings.genfens",
                           "genfens launches the first engine only after preflight commits the run",
                           "Probe the first engine beforehand if generation support is uncertain.");
  }
  if (config.tb) check_tablebases(report, *config.tb);
}

// a × b × ..., or nothing when the product does not fit.
std::optional<std::uint64_t> checked_product(std::initializer_list<std::uint64_t> factors) {
  // An empty list gives 1. __builtin_mul_overflow returns true when the product wraps, and that
  // ends the loop with nothing.
  std::uint64_t product = 1;
  for (std::uint64_t factor : factors) {
    if (__builtin_mul_overflow(product, factor, &product)) return std::nullopt;
  }
  return product;
}

}  // namespace

std::optional<std::uint64_t> planned_games_by_formula(const TournamentConfig& config,
                                                      std::uint64_t engines) {
  // A zero rounds, games or seeds setting counts as one, so it never zeroes the product.
  auto at_least_one = [](std::uint32_t value) { return std::uint64_t{value == 0 ? 1u : value}; };
  const std::uint64_t n = engines;
  const std::uint64_t rounds = at_least_one(config.rounds);
  const std::uint64_t games = at_least_one(config.games);
  const std::uint64_t seeds = at_least_one(config.seeds);
  switch (config.format) {
    case FormatKind::Match:
      if (config.sprt) {
        // SPRT matches play games in pairs, so an odd cap is rounded up: 20001 gives (10000 + 1) ×
        // 2 = 20002. The default cap is 20000.
        std::uint64_t max_games = config.sprt->max_games.value_or(20000);
        return max_games % 2 == 0 ? max_games : checked_product({max_games / 2 + 1, 2});
      }
      return checked_product({rounds, games});
    case FormatKind::RoundRobin:
    case FormatKind::Pyramid:
      // n(n−1)/2 pairings, with (n > 0) keeping n − 1 from wrapping when n is 0. For example, 6
      // engines, 2 rounds and 2 games give 15 × 2 × 2 = 60.
      return checked_product({n * (n - (n > 0)) / 2, rounds, games});
    case FormatKind::DoubleRoundRobin:
      // Every ordered pair meets, so 6 engines give 6 × 5 = 30 pairings per round and game.
      return checked_product({n, n - (n > 0), rounds, games});
    case FormatKind::Gauntlet:
      // Each seed meets every non-seed: 2 seeds among 8 engines give 2 × 6 = 12. With as many
      // seeds as engines or more, the count is 0.
      return checked_product({seeds, n > seeds ? n - seeds : 0, rounds, games});
    case FormatKind::Swiss:
      // n/2 boards per round, so an odd participant sits out.
      return checked_product({n / 2, rounds, games});
    case FormatKind::Knockout:
    case FormatKind::Scheduled:
      return std::nullopt;
  }
  // Reached only for a format value outside the listed enumerators.
  return std::nullopt;
}

// The hardware is captured first because the resource checks compare against it. The opening
// summary is set before branching so that the human branch can replace it. Output paths are
// checked in both modes.
PreflightReport run_preflight(const TournamentConfig& config) {
  PreflightReport report;
  report.hardware = capture_hardware_profile();
  report.seed_policy = config.seed ? "configured" : "generated_at_start";
  report.opening_summary = summarise_openings(config);
  report.artifact_paths = planned_artifacts(config.output);
  check_output_paths(report);
  if (config.mode == TournamentMode::Human) {
    check_human_tournament(report, config);
  } else {
    check_engine_tournament(report, config);
  }
  return report;
}

}  // namespace vantorelle
