// Splitting one fixed two-engine match into shards for `dispatch`: the checks that the match can
// be split, each shard's games, seed, event name and job id, and the job prefix.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/tournament_config.hpp"

namespace vantorelle {

// The shape checks, in order: a two-engine match, no SPRT, one round, at least one game, an even
// count when games are paired. The message of the first that fails.
std::expected<void, std::string> check_dispatchable(const TournamentConfig& spec);

struct ShardPlan {
  uint32_t games = 0;
  uint64_t seed = 0;
  std::string event;
  std::string job_id;
};

// One plan per worker, in worker order; fails when there are more workers than units (game pairs
// with `repeat`, single games without). The shards' games add up to the match's.
std::expected<std::vector<ShardPlan>, std::string> plan_shards(const TournamentConfig& spec,
                                                               size_t workers, uint64_t base_seed,
                                                               std::string_view job_prefix);

// The prefix from `--job`: its ASCII letters, digits, "-" and "_", at most 80 of them; fails
// when none is left.
std::expected<std::string, std::string> job_prefix_from_option(std::string_view option);

// "dispatch-{clock ^ pid}-{pid}", from nanoseconds since the Unix epoch and the process id.
std::string default_job_prefix(uint64_t unix_nanos, uint32_t pid);

// The configured seed, else the clock combined with the process id.
uint64_t dispatch_base_seed(const std::optional<uint64_t>& configured, uint64_t unix_nanos,
                            uint32_t pid);

// The shard's copy of the tournament specification: its games, seed and event replaced, nothing
// else.
TournamentConfig shard_config(const TournamentConfig& spec, const ShardPlan& plan);

}  // namespace vantorelle
