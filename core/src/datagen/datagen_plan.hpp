// How a dataset request is spread over shards: each shard is one engine process asked through
// genfens for its part of a padded total, with its own seed derived from the base seed.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/engine_profile.hpp"
#include "datagen/dataset_file.hpp"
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
  uint64_t produced = 0;  // positions the engine sent, possibly fewer than requested
};

// Asks the plan's engine for its positions and writes each, as it arrives, as one line of the new
// file `spool`; the engine's failure is returned unchanged, and so is a failure to write. The
// engine is stopped, and the shard fails, once `*cancel` turns true.
Result<DatagenShardResult> run_datagen_shard(const DatagenShardPlan& plan,
                                             const std::filesystem::path& spool,
                                             const std::atomic<bool>* cancel = nullptr);

// The positions of all shards in shard order with repeats dropped (the first occurrence stays).
struct DatagenPool {
  uint64_t received = 0;  // positions before the repeats were dropped
  uint64_t distinct = 0;
  uint64_t fingerprint_hash = 0;  // FNV-1a of the bytes written
};

// Reads the shards' spools in order and writes the first `count` distinct positions to `out`,
// one line each. Positions are told apart by two independent 64-bit hashes of their text, so
// that only those digests, not the positions, are held; two positions that share both are taken
// for one, which is too unlikely to matter for any count a dataset can have.
Result<DatagenPool> pool_datagen_positions(const std::vector<std::filesystem::path>& spools,
                                           uint64_t count, LineWriter& out);
}  // namespace vantorelle
