// How a dataset request is spread over shards: each shard is one engine process asked through
// genfens for its part of a padded total, with its own seed derived from the base seed.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/engine_profile.hpp"
#include "error.hpp"

namespace vantorelle {

// count + max(count / 10, 16), saturating: repeats among the answers are expected, so more
// positions are asked for than are kept.
uint32_t datagen_request_total(uint32_t count);

struct DatagenShardPlan {
  uint64_t index = 0;
  uint64_t seed = 0;       // base + index × 0x9E3779B97F4A7C15, wrapping
  uint32_t requested = 0;  // an even share of the total, the first shards taking the remainder
  EngineProfile profile;
  std::optional<std::string> book;
};

// One plan per shard, index order. `shards` is between 1 and `count`.
std::vector<DatagenShardPlan> plan_datagen_shards(uint32_t count, uint64_t shards,
                                                  uint64_t base_seed, const EngineProfile& profile,
                                                  const std::optional<std::string>& book);

struct DatagenShardResult {
  uint64_t index = 0;
  uint64_t seed = 0;
  uint32_t requested = 0;
  std::vector<std::string> fens;  // as the engine sent them, possibly fewer than requested
};

// Asks the plan's engine for its positions; the engine's failure is returned unchanged. The
// engine is stopped, and the shard fails, once `*cancel` turns true.
Result<DatagenShardResult> run_datagen_shard(const DatagenShardPlan& plan,
                                             const std::atomic<bool>* cancel = nullptr);

// The positions of all shards in shard order with repeats dropped (the first occurrence stays).
struct DatagenPool {
  std::vector<std::string> fens;
  uint64_t received = 0;  // positions before the repeats were dropped
};

DatagenPool pool_datagen_positions(const std::vector<DatagenShardResult>& shards);

}  // namespace vantorelle
