#include "datagen/datagen_plan.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <string_view>

#include "engine/genfens.hpp"

namespace vantorelle {
namespace {

constexpr uint64_t kSeedSpread = 0x9E3779B97F4A7C15ULL;
constexpr uint32_t kMinimumPadding = 16;

}  // namespace

uint32_t datagen_request_total(uint32_t count) {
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
    auto share = static_cast<uint32_t>(total / shards + (i < total % shards ? 1 : 0));
    plans.push_back(DatagenShardPlan{i, base_seed + i * kSeedSpread, share, profile, book});
  }
  return plans;
}

Result<DatagenShardResult> run_datagen_shard(const DatagenShardPlan& plan,
                                             const std::atomic<bool>* cancel) {
  auto openings =
      generate_engine_fens_stoppable(plan.profile, plan.requested, plan.seed, plan.book, cancel);
  if (!openings) return std::unexpected(openings.error());
  DatagenShardResult result{plan.index, plan.seed, plan.requested, {}};
  result.fens.reserve(openings->size());
  for (Opening& opening : *openings) {
    if (opening.fen) result.fens.push_back(std::move(*opening.fen));
  }
  return result;
}

DatagenPool pool_datagen_positions(const std::vector<DatagenShardResult>& shards) {
  DatagenPool pool;
  std::set<std::string_view> seen;
  for (const DatagenShardResult& shard : shards) {
    pool.received += shard.fens.size();
    for (const std::string& fen : shard.fens) {
      if (seen.insert(fen).second) pool.fens.push_back(fen);
    }
  }
  return pool;
}

}  // namespace vantorelle
