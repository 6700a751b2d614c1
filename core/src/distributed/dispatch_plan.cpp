/*
 * Splits one two-engine match into per-worker shards. check_dispatchable rejects shapes that
 * cannot be split. plan_shards divides the games and gives each shard a seed, event name and job
 * id, and shard_config applies one plan to a copy of the specification. Job prefixes come from
 * `--job` or from the clock and process id; the base seed comes from the configuration or from
 * that same pair. Run check_dispatchable before plan_shards: with `repeat`, plan_shards counts
 * games/2 pairs, so an odd count would silently lose a game.
 */
#include "distributed/dispatch_plan.hpp"

#include <fmt/format.h>

namespace vantorelle {
namespace {

// Shard i's seed is base_seed + i times this, wrapping modulo 2^64, so shard 0 always gets the
// base seed itself.
constexpr uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ULL;
constexpr size_t kMaxJobPrefix = 80;

// Plain ASCII comparisons, so letters outside A–Z and a–z, accented ones included, are not
// permitted.
bool permitted_in_job_id(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::expected<void, std::string> check_dispatchable(const TournamentConfig& spec) {
  if (spec.format != FormatKind::Match || spec.engine.size() != 2) {
    return std::unexpected("distributed dispatch currently requires a two-engine match");
  }
  if (spec.sprt) {
    return std::unexpected(
        "distributed dispatch does not split a sequential SPRT; use a fixed-game match");
  }
  if (spec.rounds != 1) {
    return std::unexpected(
        "distributed dispatch requires rounds = 1; fold the desired total into games");
  }
  if (spec.games == 0) return std::unexpected("distributed dispatch needs at least one game");
  if (spec.repeat && spec.games % 2 != 0) {
    return std::unexpected("paired distributed matches need an even games count");
  }
  return {};
}

std::expected<std::vector<ShardPlan>, std::string> plan_shards(const TournamentConfig& spec,
                                                               size_t workers, uint64_t base_seed,
                                                               std::string_view job_prefix) {
  // A unit is what one worker must get at least one of: a game pair under `repeat`, else a single
  // game.
  const uint64_t units = spec.repeat ? spec.games / 2 : spec.games;
  if (workers > units) {
    return std::unexpected(
        fmt::format("{} worker(s) cannot share {} {}: each worker needs at least one", workers,
                    units, spec.repeat ? "game pair(s)" : "game(s)"));
  }
  const std::string event = spec.event.value_or("Distributed match");
  std::vector<ShardPlan> plans;
  plans.reserve(workers);
  for (size_t i = 0; i < workers; ++i) {
    // The first units % workers shards take one extra unit. For example, 10 units on 3 workers
    // give 4, 3, 3; with `repeat` that is 8, 6, 6 games.
    uint64_t shard_units = units / workers + (i < units % workers ? 1 : 0);
    plans.push_back(ShardPlan{
        .games = static_cast<uint32_t>(spec.repeat ? shard_units * 2 : shard_units),
        .seed = base_seed + static_cast<uint64_t>(i) * kGoldenGamma,
        .event = fmt::format("{} \u00b7 shard {}/{}", event, i + 1, workers),
        .job_id = fmt::format("{}-{:03}", job_prefix, i + 1),
    });
  }
  return plans;
}

std::expected<std::string, std::string> job_prefix_from_option(std::string_view option) {
  std::string prefix;
  for (char c : option) {
    // The length cap counts only kept characters, so leading rejected characters do not use it up.
    if (prefix.size() == kMaxJobPrefix) break;
    // Other characters are dropped, not replaced, so "my job!" gives "myjob".
    if (permitted_in_job_id(c)) prefix.push_back(c);
  }
  if (prefix.empty()) {
    return std::unexpected("--job must contain at least one ASCII letter, digit, '-' or '_'");
  }
  return prefix;
}

std::string default_job_prefix(uint64_t unix_nanos, uint32_t pid) {
  // The pid appears both in the xor and on its own, so two processes with equal xors still get
  // different prefixes.
  return fmt::format("dispatch-{}-{}", unix_nanos ^ pid, pid);
}

uint64_t dispatch_base_seed(const std::optional<uint64_t>& configured, uint64_t unix_nanos,
                            uint32_t pid) {
  return configured ? *configured : unix_nanos ^ pid;
}

TournamentConfig shard_config(const TournamentConfig& spec, const ShardPlan& plan) {
  TournamentConfig shard = spec;
  shard.games = plan.games;
  shard.seed = plan.seed;
  shard.event = plan.event;
  return shard;
}

}  // namespace vantorelle
