/*
 * Splits a padded position request into per-shard plans and runs one shard's engine into a spool
 * file. It then merges the spools, in the order given, into the dataset. The plan fixes each
 * shard's seed and share up front. run_datagen_shard only forwards a plan to genfens.
 * pool_datagen_positions is the single place where repeats are dropped and the fingerprint hash is
 * built.
 */
#include "datagen/datagen_plan.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "engine/genfens.hpp"
#include "util/fnv.hpp"

namespace vantorelle {
namespace {

// Each shard's seed is offset from the base by its index times this constant, wrapping modulo
// 2^64.
constexpr uint64_t kSeedSpread = 0x9E3779B97F4A7C15ULL;
constexpr uint32_t kMinimumPadding = 16;

}  // namespace

uint32_t datagen_request_total(uint32_t count) {
  // Summed in 64 bits so nothing overflows before the clamp. For example, count 100 gives 100 +
  // max(10, 16) = 116, and count 1000 gives 1100.
  uint64_t total = uint64_t{count} + std::max(count / 10, kMinimumPadding);
  return static_cast<uint32_t>(std::min<uint64_t>(total, std::numeric_limits<uint32_t>::max()));
}

std::vector<DatagenShardPlan> plan_datagen_shards(uint32_t count, uint64_t shards,
                                                  uint64_t base_seed, const EngineProfile& profile,
                                                  const std::optional<std::string>& book) {
  const uint64_t total = datagen_request_total(count);
  std::vector<DatagenShardPlan> plans;
  plans.reserve(shards);
  for (uint64_t i = 0; i < shards; ++i) {
    // The division needs `shards` to be at least 1. For example, total 116 over 3 shards gives 38
    // each with remainder 2, so the shares are 39, 39, 38.
    auto share = static_cast<uint32_t>(total / shards + (i < total % shards ? 1 : 0));
    plans.push_back(DatagenShardPlan{i, base_seed + i * kSeedSpread, share, profile, book});
  }
  return plans;
}

Result<DatagenShardResult> run_datagen_shard(const DatagenShardPlan& plan,
                                             const std::filesystem::path& spool,
                                             const std::atomic<bool>* cancel) {
  auto produced =
      spool_engine_fens(plan.profile, plan.requested, plan.seed, plan.book, cancel, spool);
  if (!produced) return std::unexpected(produced.error());
  return DatagenShardResult{plan.index, plan.seed, plan.requested, *produced};
}

Result<DatagenPool> pool_datagen_positions(const std::vector<std::filesystem::path>& spools,
                                           uint64_t count, LineWriter& out) {
  // Only the first digest picks the bucket; set equality still compares both digests.
  struct DigestHash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& d) const { return d.first; }
  };
  std::unordered_set<std::pair<uint64_t, uint64_t>, DigestHash> seen;
  DatagenPool pool;
  // Starting from the hash of empty input means each extension yields the hash of everything
  // written so far.
  pool.fingerprint_hash = fnv1a_64({});
  for (const std::filesystem::path& spool : spools) {
    auto read = for_each_line(spool, [&](std::string_view fen) -> platform::IoResult<void> {
      ++pool.received;
      // A repeat still counts as received and returns success, so reading goes on to the next
      // line.
      if (!seen.insert({fnv1a_64(fen), std::hash<std::string_view>{}(fen)}).second) return {};
      // `distinct` keeps counting past `count`, so it can exceed it. Those extra positions are
      // neither written nor hashed.
      if (++pool.distinct > count) return {};
      // The hash takes the line and a line feed, matching what write_line puts in the file.
      pool.fingerprint_hash = fnv1a_64_extend(fnv1a_64_extend(pool.fingerprint_hash, fen), "\n");
      return out.write_line(fen);
    });
    if (!read) return std::unexpected(CoreError(read.error()));
  }
  return pool;
}

}  // namespace vantorelle
