/*
 * Prepares what a run needs before its first game. start_run builds the scheduler, takes a
 * hardware profile and resource plan, and creates the resource pool. It then publishes the start
 * events, loads the tablebase and each participant's opening book, and creates the engine-identity
 * tracker and the resident-engine plan. It returns on the first failure, so a tablebase or book
 * that fails to load does so after the start is already on the bus. The other helpers supply
 * participant names, the PGN context and the record-file filter that the run loop uses.
 */
#include "runner/run_startup.hpp"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "config/enums.hpp"
#include "config/game_terms.hpp"
#include "engine/program_digest.hpp"
#include "host/hardware_probe.hpp"
#include "host/resident_engines.hpp"
#include "host/resources.hpp"
#include "preflight/preflight_schedule.hpp"
#include "records/record_tail.hpp"
#include "runner/job_clock.hpp"
#include "scheduler/format_meetings.hpp"

namespace vantorelle {

// The same name goes into both the start event and the PGN context.
std::string tournament_name(const TournamentConfig& config) {
  return config.event.value_or("Vantorelle tournament");
}

namespace {

// The size of a record file before the run appends to it. A file that cannot be looked at counts
// as empty, so that all of it is taken as the run's own, as before sizes were kept.
std::optional<std::uint64_t> record_file_size(const std::optional<std::filesystem::path>& path) {
  // No path means that record is not written, which is reported as absent rather than as a size of
  // 0.
  if (!path) return std::nullopt;
  std::error_code ec;
  // A missing file, or anything that is not a regular file, counts as empty.
  if (!std::filesystem::is_regular_file(*path, ec)) return 0;
  const std::uintmax_t size = std::filesystem::file_size(*path, ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

// The digest of what a record file holds before the run's records, when it holds anything.
std::optional<std::uint64_t> record_file_head(const std::optional<std::filesystem::path>& path,
                                              std::optional<std::uint64_t> start) {
  // When nothing precedes the run's records, there is no head to digest.
  if (!path || start.value_or(0) == 0) return std::nullopt;
  auto digest = record_head_digest(*path, *start);
  // When the digest cannot be taken, the head is reported as absent.
  return digest ? *digest : std::nullopt;
}

void publish_start(const Tournament& t, const Scheduler& scheduler, const HardwareProfile& hardware,
                   const ResourcePlan& plan) {
  TournamentStarted started{tournament_name(t.config), participant_names(t), t.seed,
                            std::string(spelling(t.config.format)),
                            planned_games_by_scheduler(scheduler)};
  // A continued tournament's records began where its first pass found the files.
  const OutputConfig& output = t.config.output;
  // A continued tournament reuses the first pass's positions, but only for the outputs still
  // enabled.
  if (t.record_starts) {
    if (output.pgn) started.pgn_start = t.record_starts->pgn;
    if (output.epd) started.epd_start = t.record_starts->epd;
    if (output.pgn) started.pgn_head = t.record_starts->pgn_head;
    if (output.epd) started.epd_head = t.record_starts->epd_head;
  } else {
    started.pgn_start = record_file_size(output.pgn);
    started.epd_start = record_file_size(output.epd);
    // The head digest depends on the start sizes, so the sizes must be measured first.
    started.pgn_head = record_file_head(output.pgn, started.pgn_start);
    started.epd_head = record_file_head(output.epd, started.epd_start);
  }
  if (auto terms = game_terms_text(t.config)) started.terms = std::move(*terms);
  // Armageddon clock factors are published only when the format can play Armageddon games.
  if (plays_armageddon(t.config)) {
    started.armageddon_white_factor = t.armageddon_clock.white;
    started.armageddon_black_factor = t.armageddon_clock.black;
  }
  // Published together, so that one sync makes both durable.
  Event start[] = {std::move(started), RunEnvironmentCaptured{hardware, plan}};
  t.bus->emit_events(start);
}

Result<std::vector<std::shared_ptr<const PolyglotBook>>> load_books(const Tournament& t) {
  std::vector<std::shared_ptr<const PolyglotBook>> books;
  // There is one entry per participant, in participant order, with a null entry where no book is
  // set, so index i always belongs to participant i.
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
  // With no tablebase configured, the handle is null rather than an error.
  if (!config.tb) return nullptr;
  auto handle = init_tablebase(config.tb->path, config.tb->pieces);
  if (!handle) return std::unexpected(std::move(handle.error()));
  return std::make_shared<const TablebaseHandle>(std::move(*handle));
}

}  // namespace

// The names follow participant order, so a name's position is its participant index.
std::vector<std::string> participant_names(const Tournament& tournament) {
  std::vector<std::string> names;
  for (const EngineProfile& profile : tournament.participants) names.push_back(profile.name);
  return names;
}

bool record_files_take_game(const TournamentConfig& config, const GameResult& result) {
  return record_files_take_result(result, effective_pgn_crashes(config));
}

PgnContext run_pgn_context(const TournamentConfig& config) {
  // "?" follows the PGN convention for an unknown site.
  return PgnContext{tournament_name(config), config.site.value_or("?"), {}, config.output.pgn_pv};
}

Result<RunSetup> start_run(const Tournament& t) {
  auto scheduler = build_scheduler(t.config, t.participants, t.seed, SchedulerServices{});
  if (!scheduler) return std::unexpected(std::move(scheduler.error()));
  // A hardware profile supplied with the tournament is used as given; otherwise the host is probed
  // now.
  const HardwareProfile hardware = t.hardware ? *t.hardware : capture_hardware_profile();
  auto plan =
      build_resource_plan(t.config.resources, t.participants, t.config.concurrency, hardware);
  if (!plan) return std::unexpected(std::move(plan.error()));
  auto pool = new_resource_pool(*plan);
  publish_start(t, *scheduler, hardware, *plan);
  auto tablebase = load_tablebase(t.config);
  if (!tablebase) return std::unexpected(std::move(tablebase.error()));
  auto books = load_books(t);
  if (!books) return std::unexpected(std::move(books.error()));
  std::shared_ptr<EngineIdentities> identities;
  try {
    identities =
        std::make_shared<EngineIdentities>(RunEnvironmentCaptured{hardware, *plan}, t.participants,
                                           t.bus, engine_program_sha256, program_file_sha256);
  } catch (const std::system_error& e) {
    return std::unexpected(CoreError::from_error_code(e.code()));
  }
  // Supplied available memory takes precedence over measuring it now.
  const auto available =
      t.available_memory_mb ? t.available_memory_mb : capture_available_memory_mb();
  ResidentEngines resident =
      plan_resident_engines(resident_estimates_mb(t.participants), format_meetings(t.config),
                            t.config.concurrency, t.config.resources.max_memory_mb, available);
  return RunSetup{std::move(*scheduler), std::move(pool),       std::move(*books),
                  std::move(*tablebase), std::move(identities), std::move(resident)};
}

}  // namespace vantorelle
