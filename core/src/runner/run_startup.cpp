#include "runner/run_startup.hpp"

#include <utility>

#include "config/enums.hpp"
#include "diagnostics/preflight_schedule.hpp"
#include "runner/hardware_probe.hpp"
#include "runner/resources.hpp"

namespace vantorelle {

std::string tournament_name(const TournamentConfig& config) {
  return config.event.value_or("Vantorelle tournament");
}

namespace {

void publish_start(const Tournament& t, const Scheduler& scheduler, const HardwareProfile& hardware,
                   const ResourcePlan& plan) {
  t.bus->emit_event(TournamentStarted{tournament_name(t.config), participant_names(t), t.seed,
                                      std::string(spelling(t.config.format)),
                                      planned_games_by_scheduler(scheduler)});
  t.bus->emit_event(RunEnvironmentCaptured{hardware, plan});
}

Result<std::vector<std::shared_ptr<const PolyglotBook>>> load_books(const Tournament& t) {
  std::vector<std::shared_ptr<const PolyglotBook>> books;
  for (const EngineProfile& profile : t.participants) {
    if (!profile.book) {
      books.emplace_back();
      continue;
    }
    auto book = load_shared_polyglot_book(*profile.book);
    if (!book) return std::unexpected(std::move(book.error()));
    books.push_back(std::move(*book));
  }
  return books;
}

Result<std::shared_ptr<const TablebaseHandle>> load_tablebase(const TournamentConfig& config) {
  if (!config.tb) return nullptr;
  auto handle = init_tablebase(config.tb->path, config.tb->pieces);
  if (!handle) return std::unexpected(std::move(handle.error()));
  return std::make_shared<const TablebaseHandle>(std::move(*handle));
}

}  // namespace

std::vector<std::string> participant_names(const Tournament& tournament) {
  std::vector<std::string> names;
  for (const EngineProfile& profile : tournament.participants) names.push_back(profile.name);
  return names;
}

PgnContext run_pgn_context(const TournamentConfig& config) {
  return PgnContext{tournament_name(config), config.site.value_or("?"), {}, config.output.pgn_pv};
}

Result<RunSetup> start_run(const Tournament& t) {
  auto scheduler = build_scheduler(t.config, t.participants, t.seed, SchedulerServices{});
  if (!scheduler) return std::unexpected(std::move(scheduler.error()));
  const HardwareProfile hardware = capture_hardware_profile();
  auto plan =
      build_resource_plan(t.config.resources, t.participants, t.config.concurrency, hardware);
  if (!plan) return std::unexpected(std::move(plan.error()));
  auto pool = new_resource_pool(*plan);
  publish_start(t, *scheduler, hardware, *plan);
  auto tablebase = load_tablebase(t.config);
  if (!tablebase) return std::unexpected(std::move(tablebase.error()));
  auto books = load_books(t);
  if (!books) return std::unexpected(std::move(books.error()));
  return RunSetup{std::move(*scheduler), std::move(pool), std::move(*books), std::move(*tablebase)};
}

}  // namespace vantorelle
