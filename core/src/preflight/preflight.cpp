/*
 * Runs the preflight gate over a tournament configuration and a host profile, appending coded
 * errors, warnings and passed checks to a PreflightReport. run_preflight records the common fields
 * and output paths, then validates the human or engine entries, and a validation failure stops
 * that branch with one error keyed to the faulty field. The engine branch then runs the resource,
 * pairing, executable, schedule, memory, tablebase, book and kibitzer checks in a fixed order,
 * several of them reading what earlier ones stored. A ProgramOwner lets the same program check
 * serve playing engines, whose problems block the run, and kibitzers, whose problems only warn.
 * preflight_outputs and specification_warnings run narrow subsets of these checks.
 */
#include "preflight/preflight.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "chess/variant.hpp"
#include "config/engine_resolution.hpp"
#include "config/human_validation.hpp"
#include "config/kibitzer.hpp"
#include "config/validation.hpp"
#include "engine/engine_command.hpp"
#include "host/games_in_play.hpp"
#include "host/hardware_probe.hpp"
#include "host/resident_engines.hpp"
#include "host/resources.hpp"
#include "openings/polyglot.hpp"
#include "openings/suite.hpp"
#include "platform/access_check.hpp"
#include "platform/path_text.hpp"
#include "preflight/memory_cap_games.hpp"
#include "preflight/preflight_executables.hpp"
#include "preflight/preflight_output.hpp"
#include "preflight/preflight_schedule.hpp"
#include "preflight/preflight_settings.hpp"
#include "scheduler/format_meetings.hpp"
#include "tablebase/tablebase.hpp"

namespace vantorelle {
namespace {

namespace fs = std::filesystem;

// Fields not named keep their defaults. Without openings the source is the variant's name, genfens
// marks generation as required, and otherwise the source is the file with its order.
OpeningSummary summarise_openings(const TournamentConfig& config) {
  if (!config.openings) {
    return {.source = std::string(debug_name(config.variant)), .selection = "not_applicable"};
  }
  const OpeningsConfig& openings = *config.openings;
  if (openings.genfens) {
    return {.source = fmt::format("genfens {}", *openings.genfens),
            .generation_required = true,
            .selection = "generated"};
  }
  std::string source = openings.file ? path_display(*openings.file) : "missing opening file";
  return {.source = std::move(source), .selection = std::string(debug_name(openings.order))};
}

void check_human_entries(PreflightReport& report, const TournamentConfig& config) {
  // The fault carries its own key and fix, so the error points at the exact field instead of the
  // whole tournament.
  auto players = check_human_tournament(config);
  if (!players) {
    const ConfigFault& fault = players.error();
    push_preflight_error(report, "config.invalid", fault.key, fault.error.display(), fault.fix);
    return;
  }
  for (const HumanPlayerConfig& player : *players)
    report.resolved_participants.push_back(player.name);
  // Odd players sit out: 9 players over 5 rounds plan 4 × 5 = 20 games.
  report.planned_games = players->size() / 2 * static_cast<std::uint64_t>(config.rounds);
  // Overrides the summary run_preflight set before branching, because human games use no openings.
  report.opening_summary = {.source = "not applicable", .selection = "not_applicable"};
  check_pairing_backend(report, config);
  push_preflight_warning(report, "human.fide_endorsement", "pairing-system",
                         "FIDE Dutch 2026 rules are selected, but this application has not been "
                         "endorsed by FIDE as a Tournament Handler Program",
                         "Independently verify pairings before using them in an officially "
                         "rated event.");
}

// Only with affinity off is a thread budget above the logical CPU count, such as 12 on 8, worth a
// warning. The memory warning needs both figures to be known.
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

// Without a memory limit nothing keeps the engines of the games that run at once within what the
// machine has: a machine that pages or refuses them loses games on time or to crashes. An engine
// that declares nothing is reckoned as the run reckons it (resident_estimates_mb).
void add_games_memory_warning(PreflightReport& report, const TournamentConfig& config,
                              std::span<const EngineProfile> engines) {
  const std::optional<std::uint64_t> machine_mb = report.hardware.physical_memory_mb;
  // With a limit set, add_memory_cap_warning speaks instead. Without a known machine size there is
  // nothing to compare against.
  if (config.resources.max_memory_mb || !machine_mb) return;
  // Passing no cap counts every game that may run at once together with its engines' memory. For
  // example, 12000 MiB against an 8192 MiB machine warns.
  const GamesInPlay in_play = games_in_play(resident_estimates_mb(engines), format_meetings(config),
                                            games_at_once(config, report), std::nullopt);
  if (in_play.memory_mb <= *machine_mb) return;
  push_preflight_warning(
      report, "resources.games_exceed_memory", "concurrency",
      fmt::format("with `concurrency = {}` up to {} game(s) run at once, and their engines declare "
                  "up to {} MiB, more than the {} MiB of memory this machine has",
                  config.concurrency, in_play.games, in_play.memory_mb, *machine_mb),
      fmt::format("Lower `concurrency` or the engines' Hash, or set `resources.max-memory-mb` "
                  "(at most {}) so that a game starts only while the memory its engines declare "
                  "fits.",
                  *machine_mb));
}

void check_resources(PreflightReport& report, const TournamentConfig& config,
                     std::span<const EngineProfile> engines,
                     std::optional<std::uint64_t> available_memory_mb) {
  // A failed plan records one error and leaves both resource_plan and resident_engines empty.
  auto plan = build_resource_plan(config.resources, engines, config.concurrency, report.hardware);
  if (!plan) {
    push_preflight_error(report, "resources.invalid", "resources", plan.error().display(),
                         "Increase the resource budget or lower the per-engine reservations.");
    return;
  }
  add_resource_warnings(report, *plan);
  report.resource_plan = std::move(*plan);
  // Uses the currently available memory from the host, not the installed physical memory used by
  // add_resource_warnings.
  report.resident_engines = plan_resident_engines(
      resident_estimates_mb(engines), format_meetings(config), config.concurrency,
      config.resources.max_memory_mb, available_memory_mb);
}

// Who starts a program: an engine that plays, which the run cannot do without, or a kibitzer,
// whose program missing costs only its comments (the run warns and goes on without it).
struct ProgramOwner {
  // Prefixes every finding code, so the same check yields "engine.executable_missing" or
  // "kibitzer.executable_missing".
  std::string_view role;  // "engine" or "kibitzer": its table and its findings' first word
  // Decides between push_preflight_error and push_preflight_warning for every finding of this
  // owner.
  bool required;          // a finding blocks the run
};

void push_program_finding(PreflightReport& report, const ProgramOwner& owner,
                          std::string_view finding, KeyPath field, std::string problem,
                          std::string_view fix) {
  // The code is the owner's role and the finding joined by a dot.
  const std::string code = fmt::format("{}.{}", owner.role, finding);
  if (owner.required) {
    push_preflight_error(report, code, std::move(field), std::move(problem), fix);
  } else {
    push_preflight_warning(report, code, std::move(field), std::move(problem), fix);
  }
}

// A working directory the engine cannot be started in would fail every start; a command found
// inside it cannot be judged, so the directory is the one finding for that engine.
bool check_engine_directory(PreflightReport& report, const ProgramOwner& owner,
                            const EngineProfile& engine, std::size_t i) {
  // Without `dir` the program starts in this program's working directory, so there is nothing to
  // check.
  if (!engine.dir) return true;
  auto enterable = platform::check_enterable_directory(*engine.dir);
  if (enterable) return true;
  IoError error = enterable.error();
  // The finding is keyed at the role's entry index and `dir`, and in_step adds the directory's
  // path to the OS error before it is displayed.
  push_program_finding(
      report, owner, "dir_unusable", KeyPath{owner.role}.at(i).key("dir"),
      std::move(error)
          .in_step(fmt::format("{} working directory '{}'", owner.role, path_display(*engine.dir)))
          .display(),
      fmt::format("Choose an existing directory, or leave `dir` out to start the {} in this "
                  "program's working directory.",
                  owner.role));
  // A false return makes check_programs skip the command check for this entry.
  return false;
}

// Finds each program as the run would start it.
void check_programs(PreflightReport& report, const ProgramOwner& owner,
                    std::span<const EngineProfile> engines) {
  for (std::size_t i = 0; i < engines.size(); ++i) {
    const EngineProfile& engine = engines[i];
    // Other entries are still checked after one fails.
    if (!check_engine_directory(report, owner, engine, i)) continue;
    auto resolved = resolve_executable(engine.cmd, engine.dir);
    if (resolved) {
      // Playing engines keep the shorter message, while kibitzers are named with their role.
      report.resource_checks.push_back(passed_check(
          "engine_executable", *resolved,
          owner.required
              ? fmt::format("resolved executable for {}", engine.name)
              : fmt::format("resolved executable for {} '{}'", owner.role, engine.name)));
      continue;
    }
    auto message = fmt::format("{} executable '{}' cannot be resolved", owner.role, engine.cmd);
    std::string fix = "Choose an existing executable or use a command available on PATH.";
    // A diagnosis, when there is one, extends the message and replaces the generic fix.
    if (auto problem = diagnose_engine_command(engine.cmd, engine.dir)) {
      message += ": " + problem->what;
      fix = problem->fix_sentence();
    }
    push_program_finding(report, owner, "executable_missing", KeyPath{owner.role}.at(i).key("cmd"),
                         std::move(message), fix);
  }
}

// Playing engines block the run and kibitzers only warn, as described for ProgramOwner.
constexpr ProgramOwner kPlayingEngine{"engine", true};
constexpr ProgramOwner kKibitzer{"kibitzer", false};

}  // namespace

void check_engine_executables(PreflightReport& report, std::span<const EngineProfile> engines) {
  // Entry point for playing engines: every finding becomes an error.
  check_programs(report, kPlayingEngine, engines);
}

namespace {

void check_tablebases(PreflightReport& report, const TbConfig& tb) {
  // A failure gives one error for the whole path list, and success records each directory as a
  // passed check.
  auto handle = init_tablebase(tb.path, tb.pieces);
  if (!handle) {
    push_preflight_error(report, "tablebase.invalid", "tb.path", handle.error().display(),
                         "Choose directories containing readable Syzygy tables.");
    return;
  }
  for (const fs::path& dir : tb.path) {
    report.resource_checks.push_back(passed_check("tablebase", dir, "tablebase directory loaded"));
  }
}

void check_engine_books(PreflightReport& report, std::span<const EngineProfile> engines) {
  // Each book loads on its own, so one bad book does not hide the findings of the others.
  for (std::size_t i = 0; i < engines.size(); ++i) {
    if (!engines[i].book) continue;
    const fs::path& path = *engines[i].book;
    if (auto book = load_shared_polyglot_book(path); !book) {
      push_preflight_error(report, "engine_book.invalid", engine_entry_key(i).key("book"),
                           book.error().display(),
                           "Choose a readable Polyglot book or remove the book setting.");
    } else {
      report.resource_checks.push_back(passed_check("engine_book", path, "Polyglot book loaded"));
    }
  }
}

// A Polyglot book holds standard chess: in a Chess960 game its lines would be played from the
// classical setup, and an engine's book gives no move for a Chess960 position at all.
void check_chess960_books(PreflightReport& report, const TournamentConfig& config,
                          std::span<const EngineProfile> engines) {
  // Only variants played under Chess960 rules are checked.
  if (!chess960_rules(config.variant)) return;
  const std::string_view variant = spelling(config.variant);
  const OpeningsConfig* openings = config.openings ? &*config.openings : nullptr;
  // Generated openings replace the file, so only a file with no genfens is judged. The field
  // points at `openings.format` when a format was given, since that is what made the file read as
  // Polyglot.
  if (openings && openings->file && !openings->genfens &&
      opening_file_format(*openings, *openings->file) == BookFormat::Polyglot) {
    push_preflight_error(
        report, "openings.polyglot_variant", openings->format ? "openings.format" : "openings.file",
        fmt::format("'{}' is a Polyglot book, which holds standard chess: with `variant = "
                    "\"{}\"` its lines would be played as standard chess from the classical setup",
                    path_display(*openings->file), variant),
        "For Chess960 use EPD or PGN openings, or leave `[openings]` out to play the variant's "
        "start positions.");
  }
  // Every engine book is refused here, even one check_engine_books has just loaded and recorded as
  // passed.
  for (std::size_t i = 0; i < engines.size(); ++i) {
    if (!engines[i].book) continue;
    push_preflight_error(
        report, "engine_book.polyglot_variant", engine_entry_key(i).key("book"),
        fmt::format("engine '{}': its `book` '{}' is a Polyglot book, which holds standard chess "
                    "and has no move for a position of `variant = \"{}\"`",
                    engines[i].name, path_display(*engines[i].book), variant),
        "For Chess960 leave `book` out, and give the games EPD or PGN openings, or none.");
  }
}

// A run refuses a bad kibitzer entry even without a live PGN, after archiving the previous log;
// the gate must refuse it first. A kibitzer that merely cannot start only warns during the run.
void check_kibitzers(PreflightReport& report, const TournamentConfig& config) {
  auto kibitzers = check_kibitzer_entries(config);
  // A malformed entry is an error even though a kibitzer that fails to start would only warn.
  if (!kibitzers) {
    const ConfigFault& fault = kibitzers.error();
    push_preflight_error(report, "kibitzer.invalid", fault.key, fault.error.display(), fault.fix);
    return;
  }
  // Transcript paths are checked whether or not a live PGN is configured.
  check_kibitzer_transcript_paths(report, config.output, *kibitzers);
  // Without a live PGN no kibitzer starts, which a warning of its own says.
  if (config.output.live_pgn) check_programs(report, kKibitzer, *kibitzers);
}

// The failure names the key it concerns as its field, and says what to write there.
void check_engine_entries(PreflightReport& report, const TournamentConfig& config,
                          std::optional<std::uint64_t> available_memory_mb) {
  // Validation failure ends the engine checks with one error keyed to the offending field.
  auto engines = check_engine_tournament(config);
  if (!engines) {
    const ConfigFault& fault = engines.error();
    push_preflight_error(report, "config.invalid", fault.key, fault.error.display(), fault.fix);
    return;
  }
  for (const EngineProfile& engine : *engines) report.resolved_participants.push_back(engine.name);
  check_transcript_paths(report, config.output, *engines, config.concurrency);
  add_setting_warnings(report, config, *engines);
  // add_memory_cap_warning returns early without the resource plan stored here, so it has to run
  // later.
  check_resources(report, config, *engines, available_memory_mb);
  // The pairing backend matters only for Swiss under FIDE Dutch 2026.
  if (config.format == FormatKind::Swiss &&
      config.pairing_system == SwissPairingSystem::FideDutch2026) {
    check_pairing_backend(report, config);
  }
  check_engine_executables(report, *engines);
  check_schedule(report, config, *engines);
  // Both memory warnings read report.planned_games through games_at_once, so they run after the
  // schedule check.
  add_games_memory_warning(report, config, *engines);
  add_memory_cap_warning(report, config, *engines);
  if (config.tb) check_tablebases(report, *config.tb);
  check_engine_books(report, *engines);
  check_chess960_books(report, config, *engines);
  // Kibitzers come last, and their findings never stop the engine checks above.
  check_kibitzers(report, config);
}

}  // namespace

// Checks only the planned artifacts and transcript paths, for a caller that needs just the output
// side. An invalid engine or kibitzer list is skipped silently, and a human tournament gets only
// the artifact checks.
PreflightReport preflight_outputs(const TournamentConfig& config) {
  PreflightReport report;
  report.artifact_paths = planned_artifacts(config.output);
  check_output_paths(report);
  if (config.mode == TournamentMode::Engine) {
    if (auto engines = validate_engine_tournament(config)) {
      check_transcript_paths(report, config.output, *engines, config.concurrency);
    }
    if (auto kibitzers = check_kibitzer_entries(config)) {
      check_kibitzer_transcript_paths(report, config.output, *kibitzers);
    }
  }
  return report;
}

// Gives the setting warnings that depend on the specification alone. A human or invalid
// specification yields none.
std::vector<PreflightIssue> specification_warnings(const TournamentConfig& config) {
  if (config.mode != TournamentMode::Engine) return {};
  auto engines = validate_engine_tournament(config);
  if (!engines) return {};
  PreflightReport report;
  // A host with CPUs enough for any concurrency: the machines that play judge their own.
  report.hardware.logical_cpus = std::numeric_limits<uint64_t>::max();
  add_setting_warnings(report, config, *engines);
  return std::move(report.warnings);
}

PreflightReport run_preflight(const TournamentConfig& config) {
  // Captures the live host: the hardware profile and the memory available right now.
  return run_preflight(config,
                       PreflightHost{capture_hardware_profile(), capture_available_memory_mb()});
}

// Taking the host as an argument lets a caller supply the hardware and available memory, and the
// hardware is moved into the report.
PreflightReport run_preflight(const TournamentConfig& config, PreflightHost host) {
  PreflightReport report;
  report.hardware = std::move(host.hardware);
  report.seed_policy = config.seed ? "configured" : "generated_at_start";
  report.opening_summary = summarise_openings(config);
  report.artifact_paths = planned_artifacts(config.output);
  check_output_paths(report);
  if (config.mode == TournamentMode::Human) {
    check_human_entries(report, config);
  } else {
    // Available memory reaches only the engine branch, where resident engines are planned.
    check_engine_entries(report, config, host.available_memory_mb);
  }
  return report;
}

}  // namespace vantorelle
